// Certification limits, PHY init parameters and flash reads of the `wifi` command object.
//
// The running firmware keeps its PHY init data as a block of bytes; "init_para_chg" reads or
// writes one of them and answers with the parameter's value after an "=". The limit tables of
// TAV2A pack two 4-bit back-off values per byte, those of TAV3A one value per byte.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QRegularExpression>

#include <functional>

namespace {

const QString kRoute = QStringLiteral("com_thread");
const QString kFlashEnd = QStringLiteral("FLASH READ END.");
const QString kTav5aEnd = QStringLiteral("type_len: 1");
constexpr int kFlashChunk = 1024;
constexpr int kFlashTimeoutMs = 2000;

// A hexadecimal number: surrounding blanks and an optional "0x" allowed.
int parse_hex(const QString &text, const QString &what)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    bool ok = false;
    const int v = t.isEmpty() ? 0 : t.toInt(&ok, 16);
    if (!ok || t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        throw rfglobal::conversion_error(
            QStringLiteral("%1: \"%2\" is not a hexadecimal number").arg(what, text));
    return v;
}

QString list_text(const QList<int> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (int v : values) parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "read_flash" answers: the bytes after the last colon, ended by "FLASH READ END.".
QStringList flash_tokens(const QString &resp)
{
    const int colon = resp.lastIndexOf(QLatin1Char(':'));
    QString t = colon >= 0 ? resp.mid(colon + 1) : resp;
    t.remove(kFlashEnd);
    t.remove(QStringLiteral("\r\n"));
    t = t.trimmed();
    if (t.isEmpty()) return {};
    return t.split(QLatin1Char(' '));
}

// TAV5A answers: a line ending with a colon, then one line of bytes, then "type_len: 1".
QStringList flash_tokens_tav5a(const QString &resp)
{
    const QStringList lines = resp.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().endsWith(QLatin1Char(':'))) {
            if (i + 1 >= lines.size()) return {};
            return lines[i + 1].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        }
    }
    return {};
}

// Sends one "read_flash" line and gives its answer (all lines up to the end text).
using FlashSend = std::function<QString(const QString &line)>;

QList<int> read_flash_chunks(const FlashSend &send, qint64 flash_addr, int data_len,
                             const std::function<QStringList(const QString &)> &tokens_of, report::Sink &sink)
{
    if (data_len <= 0)
        throw rfglobal::command_error(
            QStringLiteral("read_flash: length %1 at flash address %2 is not a positive byte count")
                .arg(data_len)
                .arg(flash_addr));
    const int chunks = (data_len + kFlashChunk - 1) / kFlashChunk;
    const int chunk_len = chunks == 1 ? data_len : kFlashChunk;
    QList<int> out;
    out.reserve(chunks * chunk_len);
    for (int i = 0; i < chunks; ++i) {
        const qint64 addr = flash_addr + qint64(i) * kFlashChunk;
        const QString resp = send(QStringLiteral("read_flash %1 %2").arg(addr).arg(chunk_len));
        if (resp == QLatin1String("Timeout"))
            throw rfglobal::command_error(
                QStringLiteral("read_flash: no answer from the DUT for flash address %1").arg(addr));
        const QStringList tokens = tokens_of(resp);
        if (tokens.isEmpty())
            throw rfglobal::command_error(
                QStringLiteral("read_flash: no flash data in the answer for flash address %1").arg(addr));
        // A short chunk would shift every following byte to a wrong offset.
        if (tokens.size() < chunk_len)
            throw rfglobal::command_error(
                QStringLiteral("read_flash: the DUT gave %1 of %2 bytes for flash address %3")
                    .arg(tokens.size())
                    .arg(chunk_len)
                    .arg(addr));
        for (int k = 0; k < chunk_len; ++k)
            out << parse_hex(tokens[k], QStringLiteral("read_flash byte at flash address %1").arg(addr + k));
    }
    while (out.size() > data_len) out.removeLast();
    sink.note(QStringLiteral("bin_data ") + list_text(out));
    return out;
}

}  // namespace

QString wifi::init_para_chg(int wr, int index, int data)
{
    dut_pause(10);
    if (data < 0) data += 65536;
    const QString resp = dut_send(QStringLiteral("init_para_chg %1 %2 %3").arg(wr).arg(index).arg(data));
    const QStringList parts = resp.split(QLatin1Char('='));
    if (parts.size() < 2)
        throw rfglobal::index_error(
            QStringLiteral("init_para_chg %1: no \"=\" in the answer \"%2\"").arg(index).arg(resp));
    return parts[1];
}

void wifi::fcc_limit_set(int chan, int cbw40, int rate_index, int backoff_db)
{
    // Each back-off is a 4-bit half of a byte: a wider value would spill into the other half.
    if (backoff_db < 0 || backoff_db > 15)
        throw rfglobal::command_error(
            QStringLiteral("fcc_limit_set: back-off %1 is outside 0..15").arg(backoff_db));
    if (cbw40 == 0) {
        if (chan < 1 || chan > 14)
            throw rfglobal::command_error(
                QStringLiteral("fcc_limit_set: 20 MHz channel %1 is outside 1..14").arg(chan));
    } else if (cbw40 == 1) {
        if (chan < 3 || chan > 12)
            throw rfglobal::command_error(
                QStringLiteral("fcc_limit_set: 40 MHz channel %1 is outside 3..12").arg(chan));
    } else {
        throw rfglobal::command_error(
            QStringLiteral("fcc_limit_set: bandwidth flag %1 is neither 0 nor 1").arg(cbw40));
    }

    init_para_chg(1, 61, 2);

    int index = 0;
    bool upper = false;
    if (cbw40 == 0) {
        index = 62 + chan - 1;
        upper = rate_index < 8;  // 11b rates in the upper half
    } else {
        index = 76 + (chan - 1) / 2 - 1;
        upper = (chan - 1) % 2 == 1;  // the even channel of the pair in the upper half
    }
    const int old = parse_hex(init_para_chg(0, index, 0), QStringLiteral("init parameter %1").arg(index));
    const int value = upper ? ((old & 0x0F) | (backoff_db << 4)) : ((old & 0xF0) | backoff_db);
    init_para_chg(1, index, value);
}

void wifi::fcc_limit_set_tav3a(int chan, int cbw40, const QString &mode, int backoff_qdb)
{
    // A TAV3A limit is one whole byte of the init data holding the back-off in quarter-dB
    // (0..255, i.e. 0 to 63.75 dB), unlike the 4-bit halves of TAV2A. A value outside the byte
    // would reach the DUT as a 16-bit number that the firmware cuts to some other back-off, so
    // it is refused before anything is sent, the limit switch included.
    if (backoff_qdb < 0 || backoff_qdb > 255)
        throw rfglobal::command_error(
            QStringLiteral("fcc_limit_set_tav3a: back-off %1 is outside 0..255 (quarter-dB)")
                .arg(backoff_qdb));
    // One byte per channel and mode: a channel outside the table would land in the next one.
    if (cbw40 == 0 ? (chan < 1 || chan > 14) : (chan < 3 || chan > 11))
        throw rfglobal::command_error(
            QStringLiteral("fcc_limit_set_tav3a: channel %1 is outside %2")
                .arg(chan)
                .arg(cbw40 == 0 ? QStringLiteral("1..14") : QStringLiteral("3..11")));

    init_para_chg(1, 18, 1);

    int index = 0;
    if (cbw40 == 0) {
        if (mode == QLatin1String("11b"))
            index = 19 + chan - 1;
        else if (mode == QLatin1String("11g"))
            index = 33 + chan - 1;
        else if (mode == QLatin1String("11n"))
            index = 47 + chan - 1;
        else
            throw rfglobal::command_error(
                QStringLiteral("fcc_limit_set_tav3a: mode \"%1\" is not 11b, 11g or 11n").arg(mode));
    } else {
        index = 61 + chan - 3;
    }
    init_para_chg(1, index, backoff_qdb);
}

void wifi::fcc_limit_set_enable(bool enable) { init_para_chg(1, 61, enable ? 2 : 0); }

void wifi::fcc_limit_set_enable_tav3a(bool enable) { init_para_chg(1, 18, enable ? 1 : 0); }

void wifi::RF_init_sel(int en, qint64 flash_addr)
{
    dut_send(QStringLiteral("RF_init_sel %1 %2").arg(en).arg(flash_addr));
}

QList<int> wifi::read_flash(qint64 flash_addr, int data_len)
{
    return read_flash_chunks(
        [this](const QString &line) { return dut_send(line, kRoute, kFlashTimeoutMs, kFlashEnd); },
        flash_addr, data_len, flash_tokens, out());
}

QList<int> wifi::read_flash_tav5a(qint64 flash_addr, int data_len)
{
    return read_flash_chunks(
        [this](const QString &line) { return dut_send(line, kRoute, kFlashTimeoutMs, kTav5aEnd); },
        flash_addr, data_len, flash_tokens_tav5a, out());
}

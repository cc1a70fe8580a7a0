/*
 * Turns register, memory, flash and cache accesses into text commands for the DUT and decodes the
 * text that comes back. All commands leave through send; rd, wr and getbits first check the
 * address against a fixed map, and the field and mask helpers are built on rd and wr. rdmem and
 * wrmem cut long transfers into bursts, since one command carries a limited block. Failure shows
 * in different ways: a refused address gives 0 or an empty string with a warning, while used-up
 * retries throw a command_error.
 */
#include "wifi_auto_test/wifi_lib/mem.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Channel id for the commands whose methods take no chan_id.
const QString kRoute = QStringLiteral("com_thread");

QString hex(quint64 v) { return QStringLiteral("0x") + QString::number(v, 16); }

// Field 7..4 gives 256 - 16 = 0xF0. Expects 0 <= lsb <= msb <= 31.
quint32 field_mask(int msb, int lsb)
{
    // 2^(msb+1) - 2^lsb, computed in 64 bits so that msb 31 works.
    return static_cast<quint32>((quint64(1) << (msb + 1)) - (quint64(1) << lsb));
}

// Covers start up to, but not including, start + size, in bytes. The 0x3FF00000 entry runs to
// 0x3FFEFFFF and overlaps the smaller 0x3FF ones; all of them are writable, so their order starts
// to matter only when one becomes read-only.
struct Region {
    quint32 start;
    quint32 size;
    // Limits "wr" only; reads are allowed in each listed region.
    bool writable;
};

// First region containing the address decides.
const Region kAddressMap[] = {
    {0x40000000u, 64u * 1024, false}, {0x40100000u, 192u * 1024, true}, {0x40200000u, 1024u * 1024, false},
    {0x3FFE8000u, 96u * 1024, true},  {0x3FF90000u, 192u * 1024, true}, {0x3FF80000u, 2u * 1024, true},
    {0x3FF50000u, 12u * 1024, true},  {0x3FF20000u, 64u * 1024, true},  {0x3FF10000u, 1u * 1024, true},
    {0x3FF00000u, 960u * 1024, true}, {0x60000000u, 960u * 1024, true},
};

// Answer read as a hexadecimal number; nothing for an empty answer; conversion_error otherwise.
quint64 hex_answer_or_zero(const std::optional<QString> &resp, const QString &what)
{
    // A missing answer and a blank one both count as 0; only text that is present but unreadable
    // throws.
    const QString r = resp.value_or(QString());
    if (r.trimmed().isEmpty()) return 0;
    auto v = rfglobal::parse_int(r, 16);
    if (!v || *v < 0)
        throw rfglobal::conversion_error(
            QStringLiteral("%1: answer '%2' is not a hexadecimal number").arg(what, r));
    return static_cast<quint64>(*v);
}

}  // namespace

mem::mem(chn *c, userlog *l, report::Sink *s) : chn_(c), log(l), sink_(s) {}

// Without a channel the notes go to the null sink, so this works on an object built with no
// channel. A channel that is present must have a sink, because it is dereferenced unchecked.
report::Sink &mem::out() const
{
    if (sink_) return *sink_;
    return chn_ ? *chn_->sink : report::null_sink();
}

// Needs a non-null channel, unlike out().
std::optional<QString> mem::send(const QString &line, const QString &chan_id, int timeout)
{
    return chn_->runcmd(line, chan_id, timeout);
}

// Judges the one address given, not a length, and an address outside the map is refused for both
// modes. 0x40000000 may be read but not written; 0x40100000 allows both. An opmode other than "rd"
// or "wr" is refused too.
bool mem::addr_valid_ck(const QString &opmode, quint32 addr) const
{
    for (const Region &r : kAddressMap) {
        if (addr >= r.start && quint64(addr) < quint64(r.start) + r.size) {
            if (opmode == QLatin1String("wr")) return r.writable;
            return opmode == QLatin1String("rd");
        }
    }
    return false;
}

// Only the exact answer "Error!" is retried. An empty or unparsable answer, or one above 32 bits,
// ends the call with 0 at once, so a returned 0 does not prove that the register holds 0.
quint32 mem::rd(quint32 reg_addr, const QString &chan_id, int slv_sel)
{
    if (!addr_valid_ck(QStringLiteral("rd"), reg_addr)) {
        if (log) log->warn(QStringLiteral("Invalid address or operation!"));
        return 0;
    }
    const QString line = (slv_sel == 1 ? QStringLiteral("slv_rd ") : QStringLiteral("rd ")) + hex(reg_addr);
    for (int attempt = 0; attempt < max_tries; ++attempt) {
        const QString resp = send(line, chan_id, rdwr_timeout_ms).value_or(QString());
        if (resp == QLatin1String("Error!")) continue;
        auto v = rfglobal::parse_int(resp, 16);
        if (!v || *v < 0 || *v > 0xFFFFFFFFLL) return 0;
        return static_cast<quint32>(*v);
    }
    throw rfglobal::command_error(
        QStringLiteral("rd %1: the DUT answered \"Error!\" %2 times").arg(hex(reg_addr)).arg(max_tries));
}

// Retries only while the answer is empty. The first non-empty text ends the loop and is returned
// without being interpreted, so judging it is up to the caller.
QString mem::wr(quint32 reg_addr, quint32 value, const QString &chan_id, int slv_sel)
{
    if (!addr_valid_ck(QStringLiteral("wr"), reg_addr)) {
        if (log) log->warn(QStringLiteral("Invalid address or operation!"));
        return QString();
    }
    const QString line = (slv_sel == 1 ? QStringLiteral("slv_wr ") : QStringLiteral("wr ")) + hex(reg_addr) +
                         QLatin1Char(' ') + hex(value);
    for (int attempt = 0; attempt < max_tries; ++attempt) {
        const QString resp = send(line, chan_id, rdwr_timeout_ms).value_or(QString());
        if (!resp.isEmpty()) return resp;
    }
    throw rfglobal::command_error(
        QStringLiteral("wr %1: no answer from the DUT after %2 tries").arg(hex(reg_addr)).arg(max_tries));
}

// The field comes back shifted down to bit 0: a register holding 0xABCD read as 7..4 gives 0xC0 >>
// 4 = 0xC.
quint32 mem::rdm(quint32 reg_addr, int msb, int lsb, const QString &chan_id, int slv_sel)
{
    const quint32 v = (rd(reg_addr, chan_id, slv_sel) & field_mask(msb, lsb)) >> lsb;
    if (log)
        log->debug(QStringLiteral("rdm %1[%2:%3] = %4").arg(hex(reg_addr)).arg(msb).arg(lsb).arg(hex(v)));
    return v;
}

quint32 mem::wrm(quint32 reg_addr, int msb, int lsb, quint32 value, const QString &chan_id, int slv_sel)
{
    const quint32 mask = field_mask(msb, lsb);
    const quint32 old = rd(reg_addr, chan_id, slv_sel);
    // Bits outside the field keep their old value, and a value too wide for the field is cut by
    // the mask. With old 0xFF, field 7..4 and value 3 the result is 0x0F | 0x30 = 0x3F.
    const quint32 nv = (old & ~mask) | ((quint32(quint64(value) << lsb)) & mask);
    wr(reg_addr, nv, chan_id, slv_sel);
    return rd(reg_addr, chan_id, slv_sel);
}

// Read and write are two separate commands on the default channel id, so a change the DUT makes to
// the register in between is overwritten. clrmask works the same way.
void mem::setmask(quint32 reg_addr, quint32 mask)
{
    const quint32 old = rd(reg_addr);
    wr(reg_addr, old | mask);
}

void mem::clrmask(quint32 reg_addr, quint32 mask)
{
    const quint32 old = rd(reg_addr);
    wr(reg_addr, old & ~mask);
}

// Takes one command and no retry, where rdm reads the whole register and masks it here. An
// unreadable answer throws a conversion_error instead of giving 0.
quint64 mem::getbits(quint32 reg_addr, int highbit, int lowbit)
{
    if (!addr_valid_ck(QStringLiteral("rd"), reg_addr)) {
        if (log) log->warn(QStringLiteral("Invalid address or operation!"));
        return 0;
    }
    const auto resp = send(QStringLiteral("gb %1 %2 %3").arg(hex(reg_addr)).arg(highbit).arg(lowbit), kRoute);
    return hex_answer_or_zero(resp, QStringLiteral("gb ") + hex(reg_addr));
}

// The DUT gets each type as its position in the list, so the order of the three lists is part of
// the command: "sr", "ww", "encache" are sent as 1 2 1.
std::optional<QString> mem::memcheck(quint32 start_addr, int byte_len, const QString &rd_type,
                                     const QString &wr_type, const QString &cache_flag)
{
    static const QStringList rd_types = {"br", "sr", "wr"};
    static const QStringList wr_types = {"bw", "sw", "ww"};
    static const QStringList cache_types = {"uncache", "encache"};
    const int r = rd_types.indexOf(rd_type);
    if (r < 0) {
        if (log) log->warn(QStringLiteral("Read Type error,only available type: br,sr,wr"));
        return std::nullopt;
    }
    const int w = wr_types.indexOf(wr_type);
    if (w < 0) {
        if (log) log->warn(QStringLiteral("Write Type error, only available type: bw,sw,ww"));
        return std::nullopt;
    }
    const int c = cache_types.indexOf(cache_flag);
    if (c < 0) {
        if (log) log->warn(QStringLiteral("cache type error, only available type: uncache,encache"));
        return std::nullopt;
    }
    // A silent DUT gives an empty string, which keeps nullopt for a refused type.
    return send(QStringLiteral("MemCheck %1 %2 %3 %4 %5")
                    .arg(hex(start_addr))
                    .arg(byte_len)
                    .arg(r)
                    .arg(w)
                    .arg(c),
                kRoute)
        .value_or(QString());
}

// The address goes out without a look at the address map, as in the other flash and cache
// commands. No answer reads as 0.
quint64 mem::flashread(quint32 start_addr)
{
    return hex_answer_or_zero(send(QStringLiteral("FlashRead ") + hex(start_addr), kRoute),
                              QStringLiteral("FlashRead ") + hex(start_addr));
}

// Sent once, with the address in hexadecimal and the length in decimal; the answer is returned as
// it came.
QString mem::flasherase(quint32 start_addr, int byte_len)
{
    return send(QStringLiteral("FlashErase %1 %2").arg(hex(start_addr)).arg(byte_len), kRoute)
        .value_or(QString());
}

QString mem::flashwrite(quint32 start_addr, quint32 data)
{
    return send(QStringLiteral("FlashWrite %1 %2").arg(hex(start_addr), hex(data)), kRoute)
        .value_or(QString());
}

quint64 mem::cacheread(quint32 start_addr)
{
    return hex_answer_or_zero(send(QStringLiteral("CacheRead ") + hex(start_addr), kRoute),
                              QStringLiteral("CacheRead ") + hex(start_addr));
}

namespace {

// Bursts of at most 64 bytes covering `len` bytes from `start`; the last one takes the rest.
void split_bursts(quint64 start, qint64 len, QList<QPair<quint64, int>> &out)
{
    // 100 bytes from address 0 become (0, 64) and (64, 36). A length of zero or less adds no
    // burst.
    while (len > 0) {
        const int n = static_cast<int>(qMin<qint64>(64, len));
        out.append(qMakePair(start, n));
        start += n;
        len -= n;
    }
}

}  // namespace

std::variant<QString, QByteArray> mem::rdmem(quint32 mem_addr, int data_len, const QString &chan_id,
                                             const QString &mode, int loop_mode, quint32 loop_start,
                                             quint32 loop_end)
{
    const bool as_text = mode == QLatin1String("str");
    if (data_len <= 0) {
        if (log) log->warn(QStringLiteral("No data need read!"));
        if (as_text) return QString();
        return QByteArray();
    }
    // Bursts start on a word boundary, so the read is moved back by the misalignment and made
    // longer by as much. Five bytes from 0x40100003 give head 3, start 0x40100000 and length 8.
    const quint32 head = mem_addr & 3u;
    const quint64 start = mem_addr - head;
    const qint64 length = qint64(data_len) + head;

    QList<QPair<quint64, int>> bursts;
    // With loop_mode set, a read that would pass loop_end continues at loop_start, as in a ring
    // buffer. With 32 bytes left before loop_end and a length of 48, 32 come from start and 16
    // from loop_start. Start must lie below loop_end, and loop_end must be word aligned because
    // the unpacking below counts four bytes per returned word.
    if (loop_mode == 0 || start + quint64(length) <= quint64(loop_end)) {
        split_bursts(start, (length + 3) / 4 * 4, bursts);
    } else {
        const qint64 first = qint64(loop_end) - qint64(start);
        split_bursts(start, first, bursts);
        split_bursts(loop_start, length - first, bursts);
    }

    QStringList burst_lens;
    for (const auto &b : bursts) burst_lens << QString::number(b.second);
    if (log) log->warn(QStringLiteral("[") + burst_lens.join(QStringLiteral(", ")) + QStringLiteral("]"));

    QString joined;
    QList<quint32> words;
    for (const auto &b : bursts) {
        const QString line = QStringLiteral("RdMem %1 %2").arg(hex(b.first)).arg(b.second);
        const int want = (b.second + 3) / 4;
        bool done = false;
        for (int attempt = 0; attempt < max_tries && !done; ++attempt) {
            const QString resp = send(line, chan_id).value_or(QString());
            static const QRegularExpression blanks(QStringLiteral("\\s+"));
            const QStringList pieces = resp.split(blanks, Qt::SkipEmptyParts);
            // A wrong number of words, like an unreadable word below, makes the same burst go out
            // again. Text and words are added only once the whole burst has parsed, so a failed
            // try leaves nothing behind.
            if (pieces.size() != want) continue;
            QList<quint32> got;
            for (const QString &p : pieces) {
                auto v = rfglobal::parse_int(p, 16);
                if (!v || *v < 0 || *v > 0xFFFFFFFFLL) break;
                got.append(static_cast<quint32>(*v));
            }
            if (got.size() != want) continue;
            joined += QLatin1Char(' ') + resp;
            words += got;
            done = true;
        }
        if (!done)
            throw rfglobal::command_error(
                QStringLiteral("RdMem %1 %2: no readable answer from the DUT after %3 tries")
                    .arg(hex(b.first))
                    .arg(b.second)
                    .arg(max_tries));
    }
    // The text holds whole words, so it can also contain the bytes before mem_addr and those after
    // the requested end.
    if (as_text) return joined;

    QByteArray bytes;
    // Starting at head and stopping at length drops the alignment and rounding bytes. Bytes leave
    // each word lowest first: 0x44332211 with head 1 gives 0x22, 0x33, 0x44.
    for (qint64 i = head; i < length; ++i) {
        const int w = static_cast<int>(i / 4);
        if (w >= words.size()) break;
        bytes.append(static_cast<char>((words[w] >> (8 * (i % 4))) & 0xFF));
    }
    return bytes;
}

// The bytes 0x11, 0x22, 0x33, 0x44 become count 0x1 and word 0x44332211. Elements must lie in
// 0..255, since they are added together and a larger one would carry into its neighbour.
QString mem::mwr(quint32 start_addr, const QVector<int> &data_lst)
{
    const int count = data_lst.size() / 4;
    QString line = QStringLiteral("mwr %1 %2").arg(hex(start_addr), hex(quint32(count)));
    for (int k = 0; k < count; ++k) {
        const quint32 w = quint32(data_lst[4 * k]) + (quint32(data_lst[4 * k + 1]) << 8) +
                          (quint32(data_lst[4 * k + 2]) << 16) + (quint32(data_lst[4 * k + 3]) << 24);
        line += QLatin1Char(' ') + hex(w);
    }
    return send(line, kRoute).value_or(QString());
}

void mem::wrmem(quint32 start_addr, const QVector<int> &wrdata_content)
{
    // The whole list is checked before the first mwr, so a value above 255 leaves the memory
    // untouched.
    for (int i = 0; i < wrdata_content.size(); ++i) {
        if (wrdata_content[i] >= 256) {
            if (log) {
                log->warn(QStringLiteral("no.%1 data is %2, more than 255!").arg(i).arg(wrdata_content[i]));
                QStringList all;
                for (int v : wrdata_content) all << QString::number(v);
                log->debug(QStringLiteral("[") + all.join(QStringLiteral(", ")) + QStringLiteral("]"));
            }
            return;
        }
    }
    // Padding to whole words means that up to three bytes after the data are overwritten with 0:
    // five bytes are written as eight.
    QVector<int> bytes = wrdata_content;
    while (bytes.size() % 4) bytes.append(0);
    quint32 addr = start_addr;
    int pos = 0;
    // 70 bytes are padded to 72 and go out as 32, 32 and a last command of 8.
    while (bytes.size() - pos >= 32) {
        mwr(addr, bytes.mid(pos, 32));
        addr += 32;
        pos += 32;
    }
    mwr(addr, bytes.mid(pos));
}

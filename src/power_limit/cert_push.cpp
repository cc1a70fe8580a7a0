/*
 * Reads the PHY init data image from a DUT's flash, splits it into blocks by certification code
 * and writes one block into the running firmware, command by command. read_phy_init_bin gives a
 * FlashImage, block_for picks a block from it and refuses a damaged one, and push_block sends that
 * block as the chip's table row asks. A stop is noticed only between commands;
 * push_block_or_switch_off then turns the limits off.
 */
#include "power_limit/cert_push.h"

#include "catalogue/chip_table.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

namespace cert {

namespace {

// Keeps the low eight bits of each value. The length is kept too, so a short read stays visible to
// the caller's size check.
QByteArray to_bytes(const QList<int> &values)
{
    QByteArray out(values.size(), '\0');
    for (int i = 0; i < values.size(); ++i) out[i] = char(values[i] & 0xff);
    return out;
}

QString country_name(const QMap<int, QString> &names, int code)
{
    const auto it = names.constFind(code);
    if (it == names.constEnd())
        throw cert_error(
            QStringLiteral("the image holds certification code %1, which has no country name").arg(code));
    return it.value();
}

// Goes through uint8_t because char may be signed: a stored 0xC8 must read as 200, not -56. The
// index must lie inside the array, so callers check sizes first.
int byte(const QByteArray &b, int i) { return uint8_t(b.at(i)); }

}  // namespace

// Both "0x1fc000" and "1fc000" give 2080768.
qint64 parse_flash_address(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 16);
    // toLongLong accepts a sign, so signs are refused here; otherwise "0x-10" would pass as -16.
    if (!ok || t.isEmpty() || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        throw cert_error(QStringLiteral("\"%1\" is not a hexadecimal flash address").arg(text));
    return v;
}

int block_size(const QString &chip) { return phy_init::layout_for_chip(chip).block_size; }

// Works in up to two reads: a probe large enough for the flag and the country count, then, for a
// combined image, a longer read sized from that count.
std::optional<FlashImage> read_phy_init_bin(wifi &w, const QString &chip, qint64 addr,
                                            const QMap<int, QString> &bin_code_dic, userlog &log,
                                            report::Sink *sink)
{
    report::Sink &out = sink ? *sink : w.out();
    const phy_init::Layout l = phy_init::layout_for_chip(chip);
    const bool wide = chip_table::row_of_power_limit_name(chip).wide_flash_read;
    auto read = [&](int len) {
        return to_bytes(wide ? w.read_flash_tav5a(addr, len) : w.read_flash(addr, len));
    };
    QByteArray data = read(l.probe_size());
    if (!phy_init::looks_like_image(data)) {
        log.warn(QStringLiteral("***** The flsh address of phy init data bin is wrong, please check! *****"));
        return std::nullopt;
    }
    if (data.size() < l.probe_size())
        throw cert_error(QStringLiteral("the DUT gave %1 of %2 bytes of the PHY init data image")
                             .arg(data.size())
                             .arg(l.probe_size()));
    const bool multi = byte(data, l.flag_offset()) == 1;
    const int count = byte(data, l.count_offset());
    out.note(QStringLiteral("country_count:%1").arg(count));
    FlashImage img;
    img.combined = multi;
    if (multi) {
        const int length = l.combined_size(count);
        if (wide) out.note(QStringLiteral("read_data_length:%1").arg(length));
        // Starts again at addr and replaces the probe, so the parser gets the header and all
        // blocks in one piece.
        data = read(length);
    }
    // Structure errors (a count beyond the data) throw here; CRCs are only reported.
    const phy_init::Image parsed = phy_init::parse_image(data, l);
    img.problems = parsed.problems();
    if (multi) {
        // The first block is named by its own code but filed under 0, and a bad CRC is noted under
        // 0 as well, so block_for finds it with code 0. Later blocks, and the block of a single
        // image, are filed under their own codes.
        img.countries << country_name(bin_code_dic, parsed.blocks[0].code);
        img.blocks.insert(0, parsed.blocks[0].bytes);
        if (!parsed.blocks[0].crc_ok) img.bad_blocks << 0;
        for (int k = 1; k < parsed.blocks.size(); ++k) {
            const phy_init::Block &b = parsed.blocks[k];
            img.countries << country_name(bin_code_dic, b.code);
            img.blocks.insert(b.code, b.bytes);
            if (!b.crc_ok) img.bad_blocks << b.code;
        }
    } else {
        const phy_init::Block &b = parsed.blocks[0];
        out.note(QStringLiteral("country_code:%1").arg(b.code));
        img.countries << country_name(bin_code_dic, b.code);
        img.blocks.insert(b.code, b.bytes);
        if (!b.crc_ok) img.bad_blocks << b.code;
    }
    return img;
}

// Image problems are logged before the lookup, so they show up even when the wanted block is
// intact or absent.
QByteArray block_for(const FlashImage &img, int code, userlog &log)
{
    for (const QString &p : img.problems) log.warn(QStringLiteral("PHY init data image in flash: %1").arg(p));
    const auto it = img.blocks.constFind(code);
    if (it == img.blocks.constEnd())
        throw cert_error(
            QStringLiteral("the PHY init data image has no block for certification code %1").arg(code));
    if (img.bad_blocks.contains(code))
        throw cert_error(
            QStringLiteral("the block of certification code %1 fails its CRC-8 check; it is not pushed")
                .arg(code));
    return it.value();
}

bool can_push(const QString &chip)
{
    return chip_table::row_of_power_limit_name(chip).cert_push != chip_table::CertPush::none;
}

int push_block(wifi &w, const QString &chip, const QByteArray &block, const std::function<bool()> &keep_going)
{
    int sent = 0;
    const chip_table::CertPush how = chip_table::row_of_power_limit_name(chip).cert_push;
    if (how == chip_table::CertPush::none)
        throw cert_error(QStringLiteral("no certification push for chip \"%1\"").arg(chip));
    // The cases below read the block at fixed indexes, so nothing is sent until the size matches
    // the chip's layout.
    if (block.size() != block_size(chip))
        throw cert_error(QStringLiteral("a %1 block has %2 bytes, not %3")
                             .arg(chip)
                             .arg(block_size(chip))
                             .arg(block.size()));
    // An empty keep_going means the push can't be stopped.
    auto go_on = [&keep_going]() {
        if (keep_going && !keep_going()) throw cert_error(QStringLiteral("certification push stopped"));
    };
    // The index serves as both the parameter number and the offset in the block.
    auto put = [&](int index) {
        go_on();
        w.init_para_chg(1, index, byte(block, index));
        ++sent;
    };
    switch (how) {
    case chip_table::CertPush::none: break;
    case chip_table::CertPush::tav2a:
        // Sends 54 commands: 17 parameters, two limits for each of 14 channels, then nine more
        // limits. Each limit is half a byte; 0x5A at offset 62 gives channel 1 the values 5 and
        // 10.
        for (int i = 44; i <= 60; ++i) put(i);
        for (int ch = 1; ch <= 14; ++ch) {
            const int b = byte(block, 62 + ch - 1);
            go_on();
            w.fcc_limit_set(ch, 0, 0, b >> 4);
            go_on();
            w.fcc_limit_set(ch, 0, 16, b & 15);
            sent += 2;
        }
        // Two neighbouring channels share a byte: channel 3 takes the low half of byte 76 and
        // channel 4 its high half, up to channel 11 with the low half of byte 80.
        for (int ch = 3; ch <= 11; ++ch) {
            const int j = (ch - 1) / 2;
            const int b = byte(block, 76 + j - 1);
            go_on();
            w.fcc_limit_set(ch, 1, 16, ch % 2 == 1 ? (b & 15) : (b >> 4));
            ++sent;
        }
        break;
    case chip_table::CertPush::tav4a:
        for (int i = 2; i <= 75; ++i) put(i);
        break;
    case chip_table::CertPush::tav5a:
        for (int i = 1; i <= 203; ++i) put(i);
        break;
    case chip_table::CertPush::shared:
        for (int i = 2; i <= 15; ++i) put(i);
        go_on();
        // Parameter 18 gets a fixed 1 instead of the block's byte; 16 and 17 are not sent.
        w.init_para_chg(1, 18, 1);
        ++sent;
        for (int i = 19; i <= 69; ++i) put(i);
        break;
    }
    return sent;
}

// RF_init_sel runs for every kind of switch, including none, so chips without a limit switch still
// get this step.
void disable_limits(wifi &w, const QString &chip, qint64 addr)
{
    switch (chip_table::row_of_power_limit_name(chip).limit_switch) {
    case chip_table::LimitSwitch::fcc_limit_set_en: w.fcc_limit_set_enable(false); break;
    case chip_table::LimitSwitch::fcc_limit_set_en_tav3a: w.fcc_limit_set_enable_tav3a(false); break;
    case chip_table::LimitSwitch::none: break;
    }
    w.RF_init_sel(0, addr);
}

push_stopped::push_stopped(const QString &off_failure)
    : cert_error(
          off_failure.isEmpty()
              ? QStringLiteral("certification push stopped; the limits are switched off (built-in init data)")
              : QStringLiteral("certification push stopped; the limits could not be switched off: ") +
                    off_failure),
      off_failure(off_failure)
{}

int push_block_or_switch_off(wifi &w, const QString &chip, const QByteArray &block, qint64 addr,
                             const std::function<bool()> &keep_going)
{
    try {
        return push_block(w, chip, block, keep_going);
    } catch (const std::exception &) {
        // Asking again tells a stop from a real failure. A command error that arrives while a stop
        // is wanted also counts as a stop, so the limits still get switched off.
        if (keep_going()) throw;
    }
    QString off_failure;
    try {
        disable_limits(w, chip, addr);
    } catch (const std::exception &e) {
        // Kept rather than thrown, so the caller still learns that the push was stopped, along
        // with the reason the limits stayed on.
        off_failure = QString::fromUtf8(e.what());
    }
    throw push_stopped(off_failure);
}

}  // namespace cert

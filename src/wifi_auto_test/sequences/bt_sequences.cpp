/*
 * Turns the Bluetooth tab's choices into shell command lines and sends them. A start is checked
 * against what the chip and mode offer, built by one of two builders chosen by the chip's group,
 * and sent only once it is complete. The channel argument of the last start is then kept in the
 * run state, because a tone stop must name that channel again. The builders send nothing
 * themselves, so the lines can be produced without a DUT.
 */
#include "wifi_auto_test/sequences/bt_sequences.h"

#include "catalogue/bt_parameters.h"
#include "catalogue/chip_classification.h"
#include "catalogue/chip_table.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

namespace test_seq {

namespace {

// Sync words are compared as text, not as numbers: for the transmit modes "0x00000000" is not the
// same as "0x0" and is refused.
const QString kSyncNone = QStringLiteral("0x0");
const QString kSyncAccess = QStringLiteral("0x71764129");

bool is_ble50_chip(const QString &chip)
{
    return Chip_classification::in_group(Chip_classification::chip_wi_ble50_manual, chip);
}

// Chips in this group take one more field at the end of the transmit commands, and that field
// replaces the separate tx_contin_en lines.
bool is_newer_form(const QString &chip)
{
    return Chip_classification::in_group(Chip_classification::chip_wi_ble50_new_manual, chip);
}

// The Bluetooth Classic and BLE 4.2 command set.
bool is_ble42_chip(const QString &chip)
{
    return Chip_classification::in_group(Chip_classification::chip_wi_ble42_manual, chip);
}

// Takes the index off an "index/MHz" item: "0/2402" gives "0". A text without a slash passes
// whole, so a bare index works too.
QString channel_index_text(const QString &channel)
{
    const int slash = channel.indexOf(QLatin1Char('/'));
    return slash < 0 ? channel : channel.left(slash);
}

// Tone attenuation: nothing for a text that is no number (nothing is sent, and the log says
// why); a value out of range is only warned about.
std::optional<QString> tone_attenuation(const QString &power, userlog *log)
{
    // `log` may be null; the result is the same and just the message is lost. A value such as 300
    // is returned as typed after the warning.
    const auto v = to_int(power);
    if (!v) {
        if (log) log->warn(range_message(QStringLiteral("Attenuation"), 0, 255));
        return std::nullopt;
    }
    if ((*v > 255 || *v < 0) && log) log->warn(QStringLiteral("Attenuation is error"));
    return power;
}

QString join(const QStringList &fields) { return fields.join(QLatin1Char(' ')); }

// Fills `channel_arg` with the number the command really carries, which differs from the list
// index for BT RX and BLE TX. The index is parsed before the mode is looked at, so a channel that
// is no number fails the same way in each mode.
std::optional<bt_start_lines> build_tav2a(const bt_test &t, userlog *log)
{
    const QString m = t.test_mode;
    const int index = require_int(channel_index_text(t.channel), QStringLiteral("channel"));
    bt_start_lines out;
    if (m == QLatin1String("TX tone")) {
        const auto power = tone_attenuation(t.power_level, log);
        if (!power) return std::nullopt;
        out.channel_arg = index;
        out.lines << join({QStringLiteral("bt_tx_tone 1"), QString::number(index), *power});
        return out;
    }
    // Looked up after the tone branch has returned, since the tone line has no hopping field.
    const QString hop = BTParameters::BTChanJmp.at(t.hopping);
    if (m == QLatin1String("BT TX")) {
        out.channel_arg = index;
        out.lines << join({QStringLiteral("fcc_bt_tx"), t.power_level, hop, QString::number(index),
                           BTParameters::BTDataRateType.at(t.data_rate)});
    } else if (m == QLatin1String("BT RX")) {
        // The result is dropped on purpose: the lookup just rejects a rate name the table does not
        // hold.
        BTParameters::BTDataRateType.at(t.data_rate);
        // Receive channels interleave: even list indices on the lower half of the band.
        out.channel_arg = index % 2 == 0 ? index / 2 : (index + 79) / 2;
        // Two classes are enough here: a rate name with "1M" gives 0, another such as
        // "2M_DH3_prbs9" gives 1.
        const QString which =
            t.data_rate.contains(QLatin1String("1M")) ? QStringLiteral("0") : QStringLiteral("1");
        // The line carries the interleaved number, not the list index: index 6 sends 3, index 7
        // sends (7 + 79) / 2 = 43. Even indices 0 to 78 fill 0 to 39 and odd ones 1 to 77 fill 40
        // to 78, so no two share a channel.
        out.lines << join(
            {QStringLiteral("rw_rx_per"), which, QString::number(out.channel_arg), t.ulap, t.lt_addr});
    } else if (m == QLatin1String("BLE TX")) {
        const QString digit = BTParameters::BLEDataRateType.at(t.data_rate);
        // Transmit takes the mapped RF channel: list index 0 is sent as 1 and index 37 as 0.
        out.channel_arg = ble_channel_of_index(index);
        QString word;
        if (t.sync_word == kSyncNone)
            word = QStringLiteral("fcc_le_tx");
        else if (t.sync_word == kSyncAccess)
            word = QStringLiteral("fcc_le_tx_syncw");
        else
            throw sequence_error(QStringLiteral("unsupported sync word \"%1\" for BLE TX").arg(t.sync_word));
        out.lines << join(
            {word, t.power_level, QString::number(out.channel_arg), t.payload_length, digit, t.sync_word});
    } else if (m == QLatin1String("BLE RX")) {
        BTParameters::BLEDataRateType.at(t.data_rate);
        // Receive takes the list index unmapped, so index 37 goes out as 37 where BLE TX would
        // send 0.
        out.channel_arg = index;
        out.lines << join({QStringLiteral("rw_le_rx_per"), QString::number(index), t.sync_word});
    } else {
        throw sequence_error(QStringLiteral("unknown Bluetooth test mode \"%1\"").arg(m));
    }
    return out;
}

std::optional<bt_start_lines> build_ble50(const bt_test &t, userlog *log)
{
    const QString m = t.test_mode;
    const bool newer = is_newer_form(t.chip_type);
    const int index = require_int(channel_index_text(t.channel), QStringLiteral("channel"));
    bt_start_lines out;
    // Mapped before the mode is known, so an index outside 0 to 39 throws in every mode, even for
    // receive, which replaces the value below.
    out.channel_arg = ble_channel_of_index(index);
    const QString chan = QString::number(out.channel_arg);
    if (m == QLatin1String("TX tone")) {
        const auto power = tone_attenuation(t.power_level, log);
        if (!power) return std::nullopt;
        out.lines << join({QStringLiteral("bt_tx_tone 1"), chan, *power});
        return out;
    }
    // One rate name yields both codes, PHY and payload pattern. A tone has no rate and has already
    // returned.
    const QString phy = BTParameters::ble50_phy_code(t.data_rate);
    const QString pattern = BTParameters::ble50_pattern_code(t.data_rate);
    if (m == QLatin1String("BLE50 TX")) {
        QStringList f;
        if (t.sync_word == kSyncNone)
            f = QStringList{QStringLiteral("fcc_le_tx"), t.power_level, chan, t.payload_length, pattern, phy,
                            QStringLiteral("0")};
        else if (t.sync_word == kSyncAccess)
            f = QStringList{QStringLiteral("fcc_le_tx_syncw"),
                            t.power_level,
                            chan,
                            t.payload_length,
                            pattern,
                            t.sync_word,
                            phy,
                            QStringLiteral("0")};
        else
            throw sequence_error(
                QStringLiteral("unsupported sync word \"%1\" for BLE50 TX").arg(t.sync_word));
        // The extra field is 0 for this mode and 1 for the continuous one below, so the newer
        // chips need no second command.
        if (newer) f << QStringLiteral("0");
        out.lines << join(f);
    } else if (m == QLatin1String("BLE50 TX continue")) {
        QStringList f = {QStringLiteral("fcc_le_tx"), t.power_level, chan, t.payload_length, pattern, phy,
                         QStringLiteral("0")};
        if (newer) {
            f << QStringLiteral("1");
        } else {
            // The older form has no field for continuous sending, so the switch must go out as its
            // own line ahead of the transmit command. build_bt_stop switches it off again.
            out.lines << QStringLiteral("tx_contin_en 1");
        }
        out.lines << join(f);
    } else if (m == QLatin1String("BLE50 RX")) {
        out.channel_arg = index;  // the receive command takes the list index itself
        out.lines << join({QStringLiteral("rw_le_rx_per"), QString::number(index), t.sync_word, phy});
    } else {
        throw sequence_error(QStringLiteral("unknown Bluetooth test mode \"%1\"").arg(m));
    }
    return out;
}

}  // namespace

// Maps the 40 list indices one to one onto channels 0 to 39. The data indices skip the three
// advertising positions 0, 12 and 39: index 10 gives 11, index 11 gives 13 and index 36 gives 38.
// An index outside 0 to 39 throws.
int ble_channel_of_index(int index)
{
    if (index == 37) return 0;
    if (index == 38) return 12;
    if (index == 39) return 39;
    if (index >= 0 && index <= 10) return index + 1;
    if (index >= 11 && index <= 36) return index + 2;
    throw sequence_error(QStringLiteral("BLE channel index %1 out of range 0..39").arg(index));
}

std::optional<bt_start_lines> build_bt_start(const bt_test &t, userlog *log)
{
    // Every field goes into the command as typed: each must be one the tab offers. A tone's
    // attenuation out of range is only warned about below, as the tab always did.
    check_bt_offer(t, bt_tone_range::warn);
    // The mode, channel index and enabled settings have passed the check by now; the chip's group
    // alone picks the builder.
    if (is_ble42_chip(t.chip_type)) return build_tav2a(t, log);
    if (is_ble50_chip(t.chip_type)) return build_ble50(t, log);
    throw sequence_error(QStringLiteral("the chip %1 has no Bluetooth test commands").arg(t.chip_type));
}

bool run_bt_start(wifi &w, const bt_test &t, bt_run_state &state, userlog *log)
{
    // Everything is built before the first command, so a start that throws or is dropped changes
    // neither the DUT nor `state`.
    const auto built = build_bt_start(t, log);
    if (!built) return false;
    // The dual-band chip runs Bluetooth only on its 2.4 GHz setting.
    if (chip_table::row(t.chip_type).family->band_switch && w.get_5g_en() != 0) w.test_5g(0);
    for (const QString &line : built->lines) send_line(*w.chn_, line);
    // Stored after the last line went out; an exception while sending leaves the earlier channel
    // in place. One of the two fields is written and the other keeps its value.
    if (is_ble42_chip(t.chip_type))
        state.bt_channel = built->channel_arg;
    else
        state.ble_channel = built->channel_arg;
    return true;
}

std::optional<QStringList> build_bt_stop(const bt_test &t, const bt_run_state &state, userlog *log)
{
    if (t.test_mode.contains(QLatin1String("tone"))) {
        const auto power = tone_attenuation(t.power_level, log);
        if (!power) return std::nullopt;
        // The channel comes from the last start, not from `t.channel`, so moving the selector in
        // between does not change which channel is stopped. The attenuation is read from `t` as it
        // is now. A start at list index 0 on a BLE 5.0 chip sent channel 1, so the stop sends
        // "bt_tx_tone 0 1" and the attenuation.
        const std::optional<int> &chan = is_ble42_chip(t.chip_type) ? state.bt_channel : state.ble_channel;
        if (!chan) throw sequence_error(QStringLiteral("no tone was started: nothing to stop"));
        return QStringList{join({QStringLiteral("bt_tx_tone 0"), QString::number(*chan), *power})};
    }
    // Undoes the separate switch line of the older form; in the newer form the setting was part of
    // the transmit command, so "cmdstop" is enough.
    if (t.test_mode == QLatin1String("BLE50 TX continue") && !is_newer_form(t.chip_type))
        return QStringList{QStringLiteral("cmdstop"), QStringLiteral("tx_contin_en 0")};
    return QStringList{QStringLiteral("cmdstop")};
}

// `state` is not cleared, so a repeated tone stop sends the same line again.
bool run_bt_stop(wifi &w, const bt_test &t, const bt_run_state &state, userlog *log)
{
    const auto lines = build_bt_stop(t, state, log);
    if (!lines) return false;
    for (const QString &line : *lines) send_line(*w.chn_, line);
    return true;
}

}  // namespace test_seq

/*
 * Answers what a chip can do: which tabs, bands, modes, rates, bandwidths, channels and field
 * ranges belong to it. The answers come from membership in the catalogue's chip groups, combined
 * with the band, mode and rate chosen so far. The two offer checks recompute the same lists from a
 * finished test and throw sequence_error at the first setting outside them, so selectors filled
 * from these functions and the checks agree. Nothing is remembered between calls, and
 * run_chain_setup is the one function here that sends commands.
 */
#include "wifi_auto_test/sequences/chip_rules.h"

#include "catalogue/bt_parameters.h"
#include "catalogue/chip_classification.h"
#include "catalogue/chip_table.h"
#include "catalogue/wf_parameters.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QRegularExpression>

namespace test_seq {

namespace {

using CC = Chip_classification;

// These texts serve as selector items and as comparison keys at once: wifi_bands hands them out,
// and band_flag and wifi_bandwidths compare them exactly.
const QString k24G = QStringLiteral("2.4G");
const QString k5G = QStringLiteral("5G");
const QString k6G = QStringLiteral("6G");

bool in(const QStringList &group, const QString &chip) { return CC::in_group(group, chip); }

// Both ends are included: 0 and 15 give sixteen texts. The list is empty when `last` is below
// `first`.
QStringList range_texts(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString::number(i);
    return out;
}

// Goes from the shown rate name to its symbol and from there to the mode, such as "11n_20" or
// "11ax". The name must be one the tables know, so callers rule out an empty one first.
QString rate_mode_of(const QString &rate_name)
{
    return rfglobal::rate_mode_dic.at(WFParameters::rate_symbol(rate_name));
}

QString offered_list(const QStringList &items) { return items.join(QStringLiteral(", ")); }

}  // namespace

// ---- chip ------------------------------------------------------------------------------------

QStringList wifi_bands(const QString &chip)
{
    // An empty result means the chip has no choice of band, not that it lacks Wi-Fi;
    // check_wifi_offer then takes 2.4G alone.
    if (in(CC::chip_support_wifi6_2g4_5g_manual, chip)) return {k24G, k5G};
    if (in(CC::chip_support_wifi6_2g4_5g_mimo_manual, chip)) return {k24G, k5G, k6G};
    return {};
}

// This group decides more than the chain selector: the functions below also use it to pick the 5G
// and 6G rate lists, the wide bandwidths and the channel plans. Adding a chip to the group changes
// all of them.
bool has_chain_selector(const QString &chip) { return in(CC::chip_support_wifi6_2g4_5g_mimo_manual, chip); }

bool has_11ax(const QString &chip) { return in(CC::chip_support_11ax_20_manual, chip); }

bool has_wifi(const QString &chip) { return chip_table::row(chip).family->wifi_tests; }

std::optional<int> band_flag(const QString &band)
{
    if (band == k24G) return 0;
    if (band == k5G) return 1;
    if (band == k6G) return 2;
    return std::nullopt;
}

// Not a strict inverse of band_flag: a flag other than 1 or 2 reads as 2.4G, while band_flag gives
// nothing for an unknown text.
QString band_text(int flag_band) { return flag_band == 1 ? k5G : flag_band == 2 ? k6G : k24G; }

QStringList serial_modes(const QString &chip)
{
    if (in(CC::chip_support_uart_only_manual, chip)) return {QStringLiteral("UART")};
    return {QStringLiteral("UART"), QStringLiteral("USB")};
}

chip_tabs tabs_of(const QString &chip)
{
    // Starts from the defaults of `chip_tabs`, and the first matching group decides. A chip in
    // none of the groups keeps those defaults apart from the zigbee tab.
    chip_tabs t;
    t.zigbee = has_zigbee(chip);
    if (in(CC::chip_wo_bt_ble_manual, chip)) {
        t.bt = false;
        t.current = 0;
    } else if (in(CC::chip_wi_wifi_bt_ble42_manual, chip) || in(CC::chip_wi_wifi_ble50_manual, chip)) {
        t.bt = true;
        t.current = 0;
    } else if (in(CC::chip_wo_wifi_wi_ble50_manual, chip)) {
        t.bt = true;
        t.wifi = false;
        t.adaptivity = false;
        // The start page moves to 1 because the Wi-Fi and adaptivity pages are switched off for
        // these chips.
        t.current = 1;
    }
    return t;
}

// ---- Wi-Fi selectors --------------------------------------------------------------------------

bool is_wifi_tx_mode(const QString &mode)
{
    return mode == QLatin1String("TX continues") || mode == QLatin1String("TX packet");
}

// The rate list when the mode plays no part; offered_rates falls back to it. A chip without 11ax
// gets the Wi-Fi 4 list whatever the band, so that test must stay first.
QStringList chip_rates(const Chip_classification &cat, const QString &chip, int flag_band)
{
    if (!has_11ax(chip)) return CC::support_rate_wifi4;
    if (flag_band == 1)
        return has_chain_selector(chip) ? cat.support_tx_rate_5g_wifi6_tav6a : cat.support_tx_rate_5g_wifi6;
    if (flag_band == 2) return cat.support_tx_rate_6g_wifi6_tav6a;
    return CC::support_tx_rate_wifi6;
}

// Nothing is returned when the mode makes no difference, as for a chip without 11ax on 2.4 GHz.
// Just the two packet-sending modes count as transmit, so a tone mode gets the receive list.
std::optional<QStringList> mode_rates(const Chip_classification &cat, const QString &chip, int flag_band,
                                      const QString &mode)
{
    const bool tx = is_wifi_tx_mode(mode);
    if (flag_band == 0) {
        if (has_11ax(chip)) return tx ? CC::support_tx_rate_wifi6 : CC::support_rx_rate_wifi6;
        return std::nullopt;
    }
    if (flag_band == 1) {
        if (has_chain_selector(chip))
            return tx ? cat.support_tx_rate_5g_wifi6_tav6a : cat.support_rx_rate_5g_wifi6_tav6a;
        return tx ? cat.support_tx_rate_5g_wifi6 : cat.support_rx_rate_5g_wifi6;
    }
    if (flag_band == 2) return tx ? cat.support_tx_rate_6g_wifi6_tav6a : cat.support_rx_rate_6g_wifi6_tav6a;
    return std::nullopt;
}

// The list for the mode wins; the chip's general list is used where mode_rates has no answer.
QStringList offered_rates(const Chip_classification &cat, const QString &chip, int flag_band,
                          const QString &mode)
{
    const auto by_mode = mode_rates(cat, chip, flag_band, mode);
    return by_mode ? *by_mode : chip_rates(cat, chip, flag_band);
}

// Gives the widths to offer, or nothing when no rule fits, which check_wifi_offer treats as an
// empty list. Tone modes come first because they depend on chip and band but not on a rate, so an
// empty rate name is fine for them.
std::optional<QStringList> wifi_bandwidths(const QString &chip, const QString &band, const QString &mode,
                                           const QString &rate_name)
{
    static const QStringList bw20{QStringLiteral("20M")};
    static const QStringList bw20_40{QStringLiteral("20M"), QStringLiteral("40M")};
    static const QStringList bw_all{QStringLiteral("20M"), QStringLiteral("40M"), QStringLiteral("80M"),
                                    QStringLiteral("160M")};
    const bool old_chip = in(CC::chip_11n_20_only_manual, chip);
    const bool tav6a = has_chain_selector(chip);
    const bool wide_band = band == k5G || band == k6G;
    // The first matching rule decides.
    if (mode.contains(QLatin1String("Tone"))) {
        // An old chip must be tested ahead of the other rules, since the last return would
        // otherwise offer it 40M.
        if (old_chip) return bw20;
        if (tav6a && band == k24G) return bw20_40;
        if (tav6a && wide_band) return bw_all;
        return bw20_40;
    }
    if (old_chip) return bw20;
    if (tav6a) {
        // Without a rate there is no mode to look up, and rate_mode_of cannot take an empty name.
        if (rate_name.isEmpty()) return std::nullopt;
        const QString rate_mode = rate_mode_of(rate_name);
        // Both 11n modes offer both widths; the width in the mode's name does not narrow the
        // choice.
        const bool n = rate_mode == QLatin1String("11n_20") || rate_mode == QLatin1String("11n_40");
        if (band == k24G) return (n || rate_mode == QLatin1String("11ax")) ? bw20_40 : bw20;
        // On 5G and 6G, an 11n rate gives 20M and 40M, an 11ac or 11ax rate gives all four widths,
        // and the remaining modes give 20M.
        if (wide_band) {
            if (n) return bw20_40;
            if (rate_mode == QLatin1String("11ac") || rate_mode == QLatin1String("11ax")) return bw_all;
            return bw20;
        }
        return std::nullopt;
    }
    // For the other chips the shown name is searched, not the mode table: a name with "11n" gives
    // 20M and 40M, while an 11ax name gives 20M alone.
    if (band == k24G || band == k5G) return rate_name.contains(QLatin1String("11n")) ? bw20_40 : bw20;
    return std::nullopt;
}

// Picks a channel plan by band and width. Nothing is returned for a band or width the chip has no
// plan for, which check_wifi_offer turns into an empty list.
std::optional<QStringList> wifi_channels(const WFParameters &plan, const QString &chip, int flag_band,
                                         const QString &bw)
{
    const auto has = [&](const char *w) { return bw.contains(QLatin1String(w)); };
    // On this band just 40M has a plan of its own; another width text falls to the 20 MHz list.
    // check_wifi_offer therefore tests the bandwidth before it asks for channels.
    if (flag_band == 0) return has("40M") ? plan.WFChan2G_40M : plan.WFChan2G;
    if (has_chain_selector(chip)) {
        if (flag_band == 1) {
            if (has("20M")) return plan.WFChan5G;
            if (has("40M")) return plan.WFChan5G_40M;
            if (has("80M")) return plan.WFChan5G_80M;
            if (has("160M")) return plan.WFChan5G_160M;
        } else if (flag_band == 2) {
            if (has("20M")) return plan.WFChan6G_20M;
            if (has("40M")) return plan.WFChan6G_40M;
            if (has("80M")) return plan.WFChan6G_80M;
            if (has("160M")) return plan.WFChan6G_160M;
        }
        return std::nullopt;
    }
    // Chips without a chain selector have two 5 GHz plans, so a width other than 40M gets the 20
    // MHz one.
    if (flag_band == 1) return has("40M") ? plan.WFChan5G_40M : plan.WFChan5G;
    return std::nullopt;
}

wifi_mode_states wifi_mode_states_of(const QString &mode)
{
    // The three states are independent text searches. "TX continues" keeps attenuation and rate
    // but no duty cycle, "TX packet" has all three, and a name with "Tone" loses the rate.
    wifi_mode_states s;
    s.attenuation = !mode.contains(QLatin1String("RX"));
    s.duty_cycle = mode.contains(QLatin1String("TX packet"));
    s.rate = !mode.contains(QLatin1String("Tone"));
    return s;
}

bool duty_cycle_for_rate(const QString &rate_name)
{
    // The test looks at the rate's symbol, not at the name shown; "hetb" marks the trigger-based
    // rates, which take no duty cycle.
    return !WFParameters::rate_symbol(rate_name).contains(QLatin1String("hetb"));
}

bool wave_settings_enabled(const QString &mode, const QString &rate_name)
{
    // Both conditions are needed: a receive or tone mode has no wave settings even with an 11ax
    // rate selected.
    return is_wifi_tx_mode(mode) && rate_name.contains(QLatin1String("11ax"));
}

bool station_id_enabled(const QString &rate_name) { return rate_name.contains(QLatin1String("Hemu")); }

bool certification_enabled(const QString &chip) { return !in(CC::chip_old_sdk_manual, chip); }

QString adaptivity_socket_id(const QString &chip)
{
    // Uses the same chip group as adaptivity_old_chip, so the socket number and the command form
    // change together.
    return in(CC::chip_old_sdk_manual, chip) ? QStringLiteral("0") : QStringLiteral("54");
}

// Checks in the order chip, band, rate, bandwidth, channel, duty cycle, because each list depends
// on the settings accepted before it. The first mismatch throws, and for band, rate, bandwidth and
// channel the message lists what is offered. Attenuation is not examined here.
void check_wifi_offer(const Chip_classification &cat, const WFParameters &plan, const wifi_test &t)
{
    const QString &chip = t.chip_type;
    if (!has_wifi(chip))
        throw sequence_error(QStringLiteral("do not support the chip %1, please check!").arg(chip));
    const QString band = band_text(t.flag_band);
    // Chips without a band selector are held to 2.4G, so a flag of 1 or 2 is refused for them.
    const QStringList bands = wifi_bands(chip).isEmpty() ? QStringList{k24G} : wifi_bands(chip);
    if (!bands.contains(band))
        throw sequence_error(QStringLiteral("the band %1 is not offered by %2 (it offers %3)")
                                 .arg(band, chip, offered_list(bands)));
    const QString where = QStringLiteral("%1 on the %2 band for %3").arg(chip, band, t.test_mode);
    const QStringList rates = offered_rates(cat, chip, t.flag_band, t.test_mode);
    if (!rates.contains(t.rate_name))
        throw sequence_error(QStringLiteral("the rate \"%1\" is not offered by %2; the rates offered are: %3")
                                 .arg(t.rate_name, where, offered_list(rates)));
    // No matching rule becomes an empty list, so each bandwidth is refused and the message says
    // "none".
    const QStringList bandwidths =
        wifi_bandwidths(chip, band, t.test_mode, t.rate_name).value_or(QStringList());
    if (!bandwidths.contains(t.bandwidth))
        throw sequence_error(
            QStringLiteral("the bandwidth %1 is not offered by %2 with the rate \"%3\" (it offers %4)")
                .arg(t.bandwidth, where, t.rate_name,
                     bandwidths.isEmpty() ? QStringLiteral("none") : offered_list(bandwidths)));
    const QStringList channels = wifi_channels(plan, chip, t.flag_band, t.bandwidth).value_or(QStringList());
    // An empty channel passes; just a channel that is given has to be in the plan.
    if (!t.channel.isEmpty() && !channels.contains(t.channel))
        throw sequence_error(QStringLiteral("the channel %1 is not offered by %2 at %3 (it offers %4)")
                                 .arg(t.channel, where, t.bandwidth, offered_list(channels)));
    // "default" is accepted in every mode. Another value needs both a mode and a rate that take a
    // duty cycle; the value itself is not examined here.
    if (t.duty_cycle != QLatin1String("default")) {
        if (!wifi_mode_states_of(t.test_mode).duty_cycle)
            throw sequence_error(QStringLiteral("the duty cycle is no setting of %1").arg(t.test_mode));
        if (!duty_cycle_for_rate(t.rate_name))
            throw sequence_error(
                QStringLiteral("the duty cycle is no setting of the rate \"%1\" (trigger-based)")
                    .arg(t.rate_name));
    }
}

// ---- TAV6A chain set-up ------------------------------------------------------------------------

bool needs_chain_setup(const QString &chip) { return has_chain_selector(chip); }

// Selects the chip mode and then the chain, with a pause before each step. "MIMO" sends mode 2 and
// no chain; "C0" sends mode 1 and then chain 0. A text that is none of the three sends mode 1 and
// leaves the chain as it is.
void run_chain_setup(wifi &w, const QString &chain, const Pause &pause, int pause_ms)
{
    pause_for(pause, pause_ms);
    w.chip_mode_sel(chain == QLatin1String("MIMO") ? 2 : 1);
    pause_for(pause, pause_ms);
    if (chain == QLatin1String("C0"))
        w.chan_sel(0);
    else if (chain == QLatin1String("C1"))
        w.chan_sel(1);
}

QString chain_setup_failure_message()
{
    return QStringLiteral(
        "The command \"chip_mode_sel\" is not executed correctly.Please check whether the board "
        "is powered on or whether the uart line is connected correctly.");
}

// ---- Bluetooth ----------------------------------------------------------------------------------

QString bt_setting_name(bt_setting s)
{
    // The switch has no default, so compilers that check enum switches can report a newly added
    // setting without a name. The empty string below serves a value outside the enum.
    switch (s) {
    case bt_setting::power: return QStringLiteral("power level");
    case bt_setting::channel: return QStringLiteral("channel");
    case bt_setting::hopping: return QStringLiteral("hopping");
    case bt_setting::ulap: return QStringLiteral("ULAP");
    case bt_setting::lt_addr: return QStringLiteral("LT address");
    case bt_setting::sync_word: return QStringLiteral("sync word");
    case bt_setting::data_rate: return QStringLiteral("data rate");
    }
    return QString();
}

// An empty list means no Bluetooth commands at all, which check_bt_offer tests first. The chip
// groups used here differ from those in bt_offer_of, so a new chip has to be entered in both sets.
QStringList bt_modes(const QString &chip)
{
    if (in(CC::chip_wi_wifi_bt_ble42_manual, chip))
        return {QStringLiteral("BT TX"), QStringLiteral("BT RX"), QStringLiteral("BLE TX"),
                QStringLiteral("BLE RX"), QStringLiteral("TX tone")};
    if (in(CC::chip_wi_wifi_ble50_manual, chip) || in(CC::chip_wo_wifi_wi_ble50_manual, chip))
        return {QStringLiteral("BLE50 TX continue"), QStringLiteral("BLE50 TX"), QStringLiteral("BLE50 RX"),
                QStringLiteral("TX tone")};
    return {};
}

bool is_bt_tone(const QString &mode) { return mode.contains(QLatin1String("TX tone")); }

// Describes one mode of one chip. `known` turns true only when both chip and mode matched; the
// early returns leave it false, and check_bt_offer refuses such an offer. A setting not named in
// `disabled` counts as taken and gets checked, so a new mode must list each one it ignores.
bt_offer bt_offer_of(const QString &chip, const QString &mode)
{
    using S = bt_setting;
    bt_offer o;
    if (in(CC::chip_wi_ble42_manual, chip)) {
        o.power_max = 7;
        if (mode.contains(QLatin1String("BT TX"))) {
            o.disabled = {S::ulap, S::lt_addr, S::sync_word};
            o.rates = BTParameters::bt_tx_rate_names();
        } else if (mode.contains(QLatin1String("BT RX"))) {
            o.disabled = {S::power, S::hopping, S::sync_word};
            o.rates = BTParameters::bt_rx_rate_names();
        } else if (mode.contains(QLatin1String("BLE TX"))) {
            o.disabled = {S::hopping, S::ulap, S::lt_addr};
            o.channels = BTParameters::ble_channel_names();
            o.rates = BTParameters::ble_tx_rate_names();
        } else if (mode.contains(QLatin1String("BLE RX"))) {
            o.disabled = {S::power, S::hopping, S::ulap, S::lt_addr};
            o.channels = BTParameters::ble_channel_names();
            o.rates = BTParameters::ble_rx_rate_names();
            // Besides shaping the selector list, this flag makes check_bt_offer accept any
            // well-formed hexadecimal sync word.
            o.drop_first_sync_word = true;
        } else if (is_bt_tone(mode)) {
            o.disabled = {S::hopping, S::ulap, S::lt_addr, S::sync_word, S::data_rate};
            o.tone = true;
        } else {
            return o;
        }
        o.known = true;
    } else if (in(CC::chip_wi_ble50_manual, chip)) {
        o.power_max = 15;
        o.power_levels = range_texts(0, 15);
        // A substring search, so "BLE50 TX continue" lands here as well and shares the settings of
        // "BLE50 TX".
        if (mode.contains(QLatin1String("BLE50 TX"))) {
            o.disabled = {S::hopping, S::ulap, S::lt_addr};
            o.channels = BTParameters::ble_channel_names();
            o.rates = BTParameters::ble50_tx_rate_names();
        } else if (mode.contains(QLatin1String("BLE50 RX"))) {
            o.disabled = {S::power, S::hopping, S::ulap, S::lt_addr};
            o.channels = BTParameters::ble_channel_names();
            o.rates = BTParameters::ble50_rx_rate_names();
            o.drop_first_sync_word = true;
        } else if (is_bt_tone(mode)) {
            o.disabled = {S::hopping, S::ulap, S::lt_addr, S::sync_word, S::data_rate};
            // A tone on these chips uses the BLE list; on a BLE 4.2 chip `channels` stays unset
            // and bt_channels supplies the Classic list.
            o.channels = BTParameters::ble_channel_names();
            o.tone = true;
        } else {
            return o;
        }
        o.known = true;
    }
    // Must follow the chip branches: it replaces their 7 or 15, because for a tone the power field
    // holds the attenuation, 0 to 255.
    if (o.tone) o.power_max = 255;
    return o;
}

QStringList bt_channels(const QString &chip, const QString &mode)
{
    const bt_offer o = bt_offer_of(chip, mode);
    // A mode without its own list gets the Classic channels, and so does an unknown one.
    return o.channels ? *o.channels : BTParameters::classic_channel_names();
}

bool bt_takes(const bt_offer &offer, bt_setting s) { return !offer.disabled.contains(s); }

// Finds the full list item for a bare index: "3" gives the item that starts with "3/". Spaces
// around the index are ignored in the comparison. An index that is not found comes back as typed,
// for check_bt_offer to refuse.
QString bt_channel_item(const QString &chip, const QString &mode, const QString &index)
{
    for (const QString &item : bt_channels(chip, mode))
        if (item.section(QLatin1Char('/'), 0, 0) == index.trimmed()) return item;
    return index;
}

namespace {

// A field's name as the start of a message ("ULAP", "Sync word").
QString field_title(bt_setting s)
{
    const QString n = bt_setting_name(s);
    return n.left(1).toUpper() + n.mid(1);
}

// The hexadecimal words the DUT's Bluetooth commands take (at most 32 bits, as typed).
void check_hex_word(const QString &text, bt_setting s)
{
    // The "0x" prefix and one to eight digits are required: "0x6BC6967e" passes, while a ninth
    // digit or a missing prefix is refused. The pattern is static, so it is built once.
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]{1,8}$"));
    if (!hex.match(text).hasMatch())
        throw sequence_error(
            QStringLiteral(
                "%1 value is invalid: must be a hexadecimal word from 0x0 to 0xFFFFFFFF, not \"%2\"")
                .arg(field_title(s), text));
}

}  // namespace

// Goes from mode to channel, power, rate and the remaining settings, and throws at the first that
// is not offered. Settings the mode ignores are skipped, so leftovers in disabled fields do no
// harm here. `range` affects the tone attenuation alone.
void check_bt_offer(const bt_test &t, bt_tone_range range)
{
    using S = bt_setting;
    const QString &chip = t.chip_type;
    const QStringList modes = bt_modes(chip);
    if (modes.isEmpty())
        throw sequence_error(QStringLiteral("the chip %1 has no Bluetooth test commands").arg(chip));
    const bt_offer offer = bt_offer_of(chip, t.test_mode);
    // Both tests are needed because the mode list and the offer come from different chip groups,
    // and offers match by substring: a longer text containing "BT TX" would otherwise get through.
    if (!modes.contains(t.test_mode) || !offer.known)
        throw sequence_error(QStringLiteral("the chip %1 has no Bluetooth mode \"%2\" (%3)")
                                 .arg(chip, t.test_mode, offered_list(modes)));
    // The commands take the index before the "/"; the list says which indices the mode has.
    const QStringList channels = bt_channels(chip, t.test_mode);
    const QString index = t.channel.section(QLatin1Char('/'), 0, 0).trimmed();
    // The anchor and the slash make the match whole: "3" finds "3/..." but not "13/..." or
    // "37/...". Escaping keeps typed pattern characters literal, and exactly one hit is required.
    if (index.isEmpty() ||
        channels.filter(QRegularExpression(QStringLiteral("^%1/").arg(QRegularExpression::escape(index))))
                .size() != 1)
        throw sequence_error(
            QStringLiteral("channel %1 is not in the %2 channel list (indices 0 to %3)")
                .arg(index, offer.channels ? QStringLiteral("BLE") : QStringLiteral("Classic"))
                .arg(channels.size() - 1));
    if (offer.tone) {
        // A tone's attenuation that is no whole number has never been sent; now the user is told why.
        const auto v = to_int(t.power_level);
        // With `warn`, 300 passes here and tone_attenuation logs it; with `refuse` it throws. A
        // text that is no number throws either way.
        if (!v || (range == bt_tone_range::refuse && (*v < 0 || *v > offer.power_max)))
            throw sequence_error(range_message(QStringLiteral("Attenuation"), 0, offer.power_max));
    } else if (bt_takes(offer, S::power)) {
        field_in_range(t.power_level, QStringLiteral("Power level"), 0, offer.power_max);
    }
    if (bt_takes(offer, S::data_rate)) {
        // An offer without rates becomes an empty list, which refuses each rate instead of letting
        // it through.
        const QStringList rates = offer.rates.value_or(QStringList());
        if (!rates.contains(t.data_rate))
            throw sequence_error(QStringLiteral("%1 has no rate \"%2\" (%3)")
                                     .arg(t.test_mode, t.data_rate, offered_list(rates)));
    }
    if (bt_takes(offer, S::hopping) && !BTParameters::BTChanJmp.contains(t.hopping))
        throw sequence_error(QStringLiteral("the hopping \"%1\" is none of No, Yes").arg(t.hopping));
    if (bt_takes(offer, S::ulap)) check_hex_word(t.ulap, S::ulap);
    if (bt_takes(offer, S::lt_addr)) check_hex_word(t.lt_addr, S::lt_addr);
    // bt_offer_of sets `drop_first_sync_word` for the two receive modes alone, so it stands for
    // "receive" in this branch.
    if (bt_takes(offer, S::sync_word)) {
        // The receive modes listen for any access word; the TX commands know two.
        if (offer.drop_first_sync_word)
            check_hex_word(t.sync_word, S::sync_word);
        else if (t.sync_word != QLatin1String("0x0") && t.sync_word != QLatin1String("0x71764129"))
            throw sequence_error(
                QStringLiteral("unsupported sync word \"%1\" for %2").arg(t.sync_word, t.test_mode));
    }
}

// ---- 802.15.4 -----------------------------------------------------------------------------------

bool has_zigbee(const QString &chip) { return in(CC::chip_wi_zigbee_manual, chip); }

QStringList zigbee_modes()
{
    return {QStringLiteral("ZB TX continue"), QStringLiteral("ZB TX packet"), QStringLiteral("ZB RX"),
            QStringLiteral("TX tone")};
}

// Starts from the defaults of `zigbee_offer` and takes away what a mode does not use. The two
// transmit modes, and an unknown text, keep the defaults; the tone gets the same upper limit of
// 255 as a Bluetooth tone.
zigbee_offer zigbee_offer_of(const QString &mode)
{
    zigbee_offer o;
    if (mode == QLatin1String("ZB RX")) {
        o.power = false;
        o.payload = false;
    } else if (mode == QLatin1String("TX tone")) {
        o.payload = false;
        o.tone = true;
        o.power_max = 255;
    }
    return o;
}

// ---- field messages ---------------------------------------------------------------------------

QString range_message(const QString &field, int min, int max)
{
    // Shared by field_in_range, the Bluetooth check and the tone warning, so users meet one
    // wording. Both limits are part of the allowed range.
    return QStringLiteral("%1 value is invalid: must be an integer between %2 and %3")
        .arg(field)
        .arg(min)
        .arg(max);
}

// Returns the parsed number, so callers need not convert again. A text that is no integer and a
// number outside the inclusive limits throw the same message.
int field_in_range(const QString &text, const QString &field, int min, int max)
{
    const auto v = to_int(text);
    if (!v || *v < min || *v > max) throw sequence_error(range_message(field, min, max));
    return *v;
}

}  // namespace test_seq

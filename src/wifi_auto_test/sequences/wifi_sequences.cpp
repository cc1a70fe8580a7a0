/*
 * Starts and stops a Wi-Fi test on the DUT. A start first turns the field texts into a plan of
 * numbers and chip capabilities, so a field the plan refuses throws before the first command goes
 * out. The plan's family flags then choose the preamble, the set-up commands and the closing TX,
 * RX or tone command. A stop builds no plan: it reads the test settings directly and reports an
 * unreadable tone attenuation through its return value and the log.
 */
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include "catalogue/chip_table.h"
#include "catalogue/wf_parameters.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

namespace test_seq {

namespace {

const QString kTxContinues = QStringLiteral("TX continues");
const QString kTxPacket = QStringLiteral("TX packet");
const QString kRxPacket = QStringLiteral("RX packet");
const QString kTxTone = QStringLiteral("TX Tone");

bool is_hemu(const QString &rate_name)
{
    return rate_name.contains(QLatin1String("11ax")) && rate_name.contains(QLatin1String("Hemu"));
}

// "tav_tx", or the timing of the chosen duty cycle followed by "tav_tx_new".
void duty_cycle_tx(wifi &w, const wifi_test &t, const wifi_start_plan &p)
{
    if (t.duty_cycle == QLatin1String("default")) {
        w.tav_tx(p.channel_arg, p.rate_sym, p.backoff);
        return;
    }
    // plan_wifi_start has already refused other texts for packet TX, so the last branch stands for
    // 90%. The timing depends on both the rate and the cbw40 flag.
    QPair<int, int> ld;
    if (t.duty_cycle == QLatin1String("10%"))
        ld = w.get_length_delay_10per(p.rate_sym, p.cbw40);
    else if (t.duty_cycle == QLatin1String("50%"))
        ld = w.get_length_delay_50per(p.rate_sym, p.cbw40);
    else
        ld = w.get_length_delay_90per(p.rate_sym, p.cbw40);
    w.tav_tx_new(p.channel_arg, p.rate_sym, p.backoff, ld.first, ld.second);
}

void setup_11ax(wifi &w, const wifi_start_plan &p, const he_settings &he)
{
    // The format argument is derived from the rate symbol, the others come from the caller's
    // settings; a rate of another mode sends format 0 instead.
    if (p.rate_mode == QLatin1String("11ax"))
        w.phy_11ax_tx_set(w.get_he_format(p.rate_sym), he.nominal_pe, he.giltf_num, he.ru_allocation_tb);
    else
        w.phy_11ax_tx_set(0);
}

void setup_station(wifi &w, const wifi_test &t, const wifi_start_plan &p)
{
    if (is_hemu(t.rate_name)) w.phy_11ax_rx_set(p.station_id);
}

void tx_config(wifi &w, const wifi_test &t, const wifi_start_plan &p, const he_settings &he)
{
    // GI/LTF choice and stream count go to their own fields; coding stays BCC (the DUT forces
    // LDPC itself for the rates that need it).
    w.tav_tx_config(t.rate_name, p.rate_mode, t.bandwidth, 0, he.giltf_num, t.mimo ? 1 : 0);
}

// Band of a dual-band chip with the band switch: switch only when the DUT is not on the wanted band already.
void select_band_5g_chip(wifi &w, int flag_band)
{
    // A reading that is neither 0 nor 1 leads to a switch for both bands, while flag_band 2
    // matches neither branch and sends nothing.
    const int flag = w.get_5g_en();
    if (flag_band == 1 && flag != 1)
        w.test_5g(1);
    else if (flag_band == 0 && flag != 0)
        w.test_5g(0);
}

}  // namespace

QString attenuation_message()
{
    return QStringLiteral("Attention value is valid: must be an integer between 0 and 255");
}

int parse_attenuation(const QString &text)
{
    // Both ends are allowed: "0" and " 255 " pass, while "256", "-1" and empty text throw the same
    // message.
    const auto v = to_int(text);
    if (!v || *v < 0 || *v > 255) throw sequence_error(attenuation_message());
    return *v;
}

int channel_argument(const chip_table::Family &family, int flag_band, const QString &channel_text)
{
    // With "36/5180" on 5G, a family with freq_channel_5g gets 5180 and the others get 36. Text
    // without a slash serves as both number and frequency, and 2.4G takes the number.
    const int slash = channel_text.indexOf(QLatin1Char('/'));
    const QString number = slash < 0 ? channel_text : channel_text.left(slash);
    const QString freq = slash < 0 ? channel_text : channel_text.mid(slash + 1);
    const bool by_freq = flag_band == 1 ? family.freq_channel_5g : flag_band >= 2 && family.freq_channel_6g;
    return require_int(by_freq ? freq : number, QStringLiteral("channel"));
}

int channel_argument(int generation, int flag_band, const QString &channel_text)
{
    return channel_argument(chip_table::family(generation), flag_band, channel_text);
}

wifi_start_plan plan_wifi_start(const wifi_test &t)
{
    wifi_start_plan p;
    p.rate_sym = WFParameters::rate_symbol(t.rate_name);
    p.rate_mode = rfglobal::rate_mode_dic.at(p.rate_sym);
    p.backoff = parse_attenuation(t.attenuation);

    p.family = *chip_table::row(t.chip_type).family;
    p.generation = p.family.rf_generation;
    if (!p.family.wifi_tests)
        throw sequence_error(QStringLiteral("do not support the chip %1, please check!").arg(t.chip_type));
    // Refusing other modes here lets run_wifi_start treat its last branch as RX packet.
    if (t.test_mode != kTxContinues && t.test_mode != kTxPacket && t.test_mode != kRxPacket &&
        t.test_mode != kTxTone)
        throw sequence_error(QStringLiteral("unknown test mode \"%1\"").arg(t.test_mode));
    // The duty cycle is checked for packet TX alone, since the other modes do not use it.
    if (t.test_mode == kTxPacket && t.duty_cycle != QLatin1String("default") &&
        t.duty_cycle != QLatin1String("10%") && t.duty_cycle != QLatin1String("50%") &&
        t.duty_cycle != QLatin1String("90%"))
        throw sequence_error(QStringLiteral("unknown duty cycle \"%1\"").arg(t.duty_cycle));

    // A family limited to 20 MHz keeps 0 even when the bandwidth text contains "40M".
    p.cbw40 = (!p.family.wifi_20m_only && t.bandwidth.contains(QLatin1String("40M"))) ? 1 : 0;
    p.channel_arg = channel_argument(p.family, t.flag_band, t.channel);
    // These are the conditions under which the start sends the station id, so keep them in step
    // with setup_station and its caller; otherwise an id that was never parsed could go out.
    if (t.test_mode == kRxPacket && p.family.he_station_id && is_hemu(t.rate_name))
        p.station_id = require_int(t.station_id, QStringLiteral("station id"));
    return p;
}

void run_wifi_start(wifi &w, const wifi_test &t, const he_settings &he, const Pause &pause)
{
    const wifi_start_plan p = plan_wifi_start(t);
    const chip_table::Family &f = p.family;

    // Preamble: bandwidth (and, on the dual-band chip, the band) before the test command.
    if (f.band_switch) select_band_5g_chip(w, t.flag_band);
    if (f.cbw40_command) w.cbw40m_en(p.cbw40);
    if (!f.legacy_tx) pause_for(pause, step_pause_ms);

    if (t.test_mode == kTxTone) {
        w.wifiscwout(1, p.channel_arg, p.backoff);
    } else if (t.test_mode == kTxContinues) {
        // The continuous switch goes out before the transmit command, because tav_tx is also used
        // for packet TX, where the switch is set to 0 first.
        w.tx_contin_en(1);
        pause_for(pause, step_pause_ms);
        // Legacy families have their own transmit command and skip the 11ax and tx_config set-up.
        if (f.legacy_tx) {
            w.wifitxout2(p.channel_arg, p.rate_sym, p.backoff);
            return;
        }
        // Here he_tx_set takes precedence over tx_rx_config; the packet branch tests the two flags
        // independently.
        if (f.he_tx_set)
            setup_11ax(w, p, he);
        else if (f.tx_rx_config)
            tx_config(w, t, p, he);
        w.tav_tx(p.channel_arg, p.rate_sym, p.backoff);
    } else if (t.test_mode == kTxPacket) {
        if (f.he_tx_set) setup_11ax(w, p, he);
        w.tx_contin_en(0);
        pause_for(pause, step_pause_ms);
        if (f.tx_rx_config) tx_config(w, t, p, he);
        duty_cycle_tx(w, t, p);
    } else {  // RX packet
        // Station id and receive configuration are sent ahead of tav_rx, which starts the
        // reception.
        if (f.he_station_id) setup_station(w, t, p);
        if (f.tx_rx_config) w.tav_rx_config(t.bandwidth);
        w.tav_rx(p.channel_arg, p.rate_sym);
    }
}

// Returns false only when a tone's attenuation is not an integer, and then no command has been
// sent. When another tab is current, the mode is ignored and a plain cmdstop goes out. The log may
// be null.
bool run_wifi_stop(wifi &w, const wifi_test &t, bool wifi_tab_current, const he_settings &he,
                   const Pause &pause, userlog *log)
{
    if (wifi_tab_current && t.test_mode.contains(QLatin1String("TX Tone"))) {
        // The DUT's tone stop takes the list position counted from one.
        const int chan = t.channel_position + 1;
        const auto atten = to_int(t.attenuation);
        if (!atten) {
            if (log) log->warn(QStringLiteral("attenuation is error(type)"));
            return false;
        }
        // Unlike the start, a number outside the range is logged and the stop still goes out with
        // it, so 300 is sent as 300.
        if ((*atten > 255 || *atten < 0) && log) log->warn(QStringLiteral("attenuation is error(value)"));
        w.wifiscwout(0, chan, *atten);
    } else if (wifi_tab_current && t.test_mode.contains(QLatin1String("TX continues"))) {
        // The transmission is stopped first; after the pause, the continuous switch set by the
        // start is cleared.
        w.cmdstop();
        pause_for(pause, step_pause_ms);
        w.tx_contin_en(0);
    } else {
        w.cmdstop();
    }
    pause_for(pause, step_pause_ms);
    // Puts the format back to 0 after an 11ax transmission. "TX" also matches the tone mode, and
    // the current tab plays no part here.
    if (t.rate_name.contains(QLatin1String("11ax")) && t.test_mode.contains(QLatin1String("TX")))
        w.phy_11ax_tx_set(0, he.nominal_pe, he.giltf_num, he.ru_allocation_tb);
    return true;
}

}  // namespace test_seq

// What a chip of the TAV family offers in each test, and in which order: the bands, rates,
// bandwidths and channels of the Wi-Fi tests, the Bluetooth modes and the settings each mode
// takes, the 802.15.4 settings, the power ranges, and the chain set-up a TAV6A needs once the
// port is open. The console fills its selectors from these (same items, same order, same
// enabled states) and tavrf checks a command line against them before it opens a port, so
// both offer exactly the same choices.
#pragma once

#include "wifi_auto_test/sequences/sequence_common.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Chip_classification;
class WFParameters;
class wifi;

namespace test_seq {

struct wifi_test;
struct bt_test;

// ---- chip ------------------------------------------------------------------------------------

// Items of the band selector; empty when the chip has only 2.4 GHz (the selector is hidden).
QStringList wifi_bands(const QString &chip);
// Whether the chip has the RF chain selector ("C0", "C1", "MIMO").
bool has_chain_selector(const QString &chip);
// Whether the chip has the 11ax controls (waveform settings, station id).
bool has_11ax(const QString &chip);
// Whether the chip has the Wi-Fi tests (a test firmware generation the Wi-Fi sequences know).
bool has_wifi(const QString &chip);
// flag_band of a band text: "2.4G" 0, "5G" 1, "6G" 2; nothing for any other text.
std::optional<int> band_flag(const QString &band);
// The band text of a flag_band ("2.4G" for anything but 1 and 2).
QString band_text(int flag_band);
// Items of the serial mode selector ("UART", and "USB" where the chip has it); the selector is
// enabled only when it offers a choice.
QStringList serial_modes(const QString &chip);

// Which test tabs the chip opens. `bt` and `current` are unset for a chip the groups do not
// name (the tabs stay as they are).
struct chip_tabs {
    bool wifi = true;
    bool adaptivity = true;
    bool zigbee = false;
    std::optional<bool> bt;
    std::optional<int> current;
};
chip_tabs tabs_of(const QString &chip);

// ---- Wi-Fi selectors --------------------------------------------------------------------------

bool is_wifi_tx_mode(const QString &mode);  // "TX continues" or "TX packet"

// The rate list a chip change puts in the rate selector (before the test mode's list).
QStringList chip_rates(const Chip_classification &cat, const QString &chip, int flag_band);
// The rate list of a test mode; nothing where the chip change's list stays.
std::optional<QStringList> mode_rates(const Chip_classification &cat, const QString &chip, int flag_band,
                                      const QString &mode);
// What the rate selector offers for the chip, band and mode.
QStringList offered_rates(const Chip_classification &cat, const QString &chip, int flag_band,
                          const QString &mode);

// The bandwidth list for the chip, band text, mode and rate (rate name may be empty: none
// selected); nothing where the selector keeps its items. Throws the catalogue's lookup error for
// a rate name the rate maps lack.
std::optional<QStringList> wifi_bandwidths(const QString &chip, const QString &band, const QString &mode,
                                           const QString &rate_name);
// The channel list for the chip, band and bandwidth text; nothing where the selector keeps its
// items.
std::optional<QStringList> wifi_channels(const WFParameters &plan, const QString &chip, int flag_band,
                                         const QString &bandwidth);

// Enabled states that follow the test mode.
struct wifi_mode_states {
    bool attenuation = true;  // not in the receive mode
    bool duty_cycle = false;  // only for packet TX
    bool rate = true;         // not for a tone (its bandwidth goes back to the first item)
};
wifi_mode_states wifi_mode_states_of(const QString &mode);
// The duty cycle selector for a selected rate: not for trigger-based (HE TB) rates. Throws the
// catalogue's lookup error for an unknown rate name.
bool duty_cycle_for_rate(const QString &rate_name);
// The 11ax waveform settings: TX modes with an 11ax rate.
bool wave_settings_enabled(const QString &mode, const QString &rate_name);
// The station id: HE multi-user rates.
bool station_id_enabled(const QString &rate_name);
// Certification settings: not on the chips with the old firmware.
bool certification_enabled(const QString &chip);
// Socket id of the adaptivity pages.
QString adaptivity_socket_id(const QString &chip);

// Checks every Wi-Fi setting of `t` against what the console would offer for its chip, band and
// mode (band, rate, bandwidth, channel, duty cycle); sequence_error naming the setting and
// what the chip offers. An empty channel text is not checked (the caller looks it up later).
void check_wifi_offer(const Chip_classification &cat, const WFParameters &plan, const wifi_test &t);

// ---- TAV6A chain set-up ------------------------------------------------------------------------

constexpr int chain_pause_ms = 1000;
// Whether the chip needs the chain set-up after the port opens.
bool needs_chain_setup(const QString &chip);
// "chip_mode_sel" 2 for "MIMO" else 1, then "chan_sel" 0 for "C0", 1 for "C1"; `pause_ms`
// before each.
void run_chain_setup(wifi &w, const QString &chain, const Pause &pause, int pause_ms = chain_pause_ms);
// The warning shown after a failed chain set-up.
QString chain_setup_failure_message();

// ---- Bluetooth ----------------------------------------------------------------------------------

// The settings of the Bluetooth tab (the channel is always offered).
enum class bt_setting { power, channel, hopping, ulap, lt_addr, sync_word, data_rate };
// The tab's name of a setting ("power level", "sync word", ...).
QString bt_setting_name(bt_setting s);

// Modes of the chip; empty when it has no Bluetooth tests.
QStringList bt_modes(const QString &chip);
// Whether the mode is a tone (its power field is an attenuation).
bool is_bt_tone(const QString &mode);

// What the Bluetooth tab offers for a chip and mode (on top of its start state: every setting
// enabled, the Classic channels, power levels 0 to 7).
struct bt_offer {
    QList<bt_setting> disabled;               // greyed out, in this order
    std::optional<QStringList> power_levels;  // power level items where they change
    std::optional<QStringList> channels;      // channel items where they change
    std::optional<QStringList> rates;         // data rate items where they change
    bool tone = false;                        // the power field is the attenuation
    bool drop_first_sync_word = false;        // receive modes drop "0x0" from the sync words
    int power_max = 7;                        // power level (or attenuation) range 0..power_max
    bool known = false;                       // the chip and mode are ones the tab knows
};
bt_offer bt_offer_of(const QString &chip, const QString &mode);
// The channel list a mode uses, with the Classic list of the start state where the mode keeps it.
QStringList bt_channels(const QString &chip, const QString &mode);
// Whether the mode takes the setting.
bool bt_takes(const bt_offer &offer, bt_setting s);
// The channel list item ("3/2408") of a channel index typed as a number, in the mode's list; the
// index itself when the list lacks it (check_bt_offer names it then).
QString bt_channel_item(const QString &chip, const QString &mode, const QString &index);

// How a tone attenuation outside 0..255 is taken: the tab warns "Attenuation is error" and
// sends it all the same; a script or a plan, which nobody watches, refuses it.
enum class bt_tone_range { warn, refuse };

// Checks every setting of `t` that its mode takes against what the Bluetooth tab offers for
// its chip and mode: the mode, the channel, the power level (or a tone's attenuation), the data
// rate, hopping, and the ULAP, LT address and sync word as hexadecimal words of at most 32 bits
// (the TX modes send the sync words 0x0 and 0x71764129 only). sequence_error with the message
// the user sees, naming the setting; the caller then sends nothing. The console's start, tavrf
// bt and a plan's bt step all check through here.
void check_bt_offer(const bt_test &t, bt_tone_range range = bt_tone_range::refuse);

// ---- 802.15.4 -----------------------------------------------------------------------------------

bool has_zigbee(const QString &chip);
QStringList zigbee_modes();
struct zigbee_offer {
    bool power = true;
    bool payload = true;
    bool tone = false;  // the power field is the attenuation; it goes back to its first item
    int power_max = 15;
};
zigbee_offer zigbee_offer_of(const QString &mode);
constexpr int zigbee_channel_min = 11, zigbee_channel_max = 26;
constexpr int zigbee_payload_min = 3, zigbee_payload_max = 128;

// ---- field messages ---------------------------------------------------------------------------

// "<Field> value is invalid: must be an integer between <min> and <max>"
QString range_message(const QString &field, int min, int max);
// The integer of a field in min..max; sequence_error with range_message otherwise.
int field_in_range(const QString &text, const QString &field, int min, int max);

}  // namespace test_seq

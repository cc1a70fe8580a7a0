// Bluetooth test commands of the TAV family: the Classic / BLE 4.2 family of TAV2A and the
// BLE 5.0 family (an older form on TAV3A/TAV3B, a newer one with one more field on the later
// chips), the BLE channel mapping, the tone attenuation check and the stop of the last start.
#pragma once

#include "catalogue/chip_table.h"
#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>
#include <QStringList>

#include <optional>

class wifi;
class userlog;

namespace test_seq {

// The Bluetooth tab's choices as the selectors show them.
struct bt_test {
    QString chip_type = chip_table::default_bt_test_chip();
    QString test_mode;                           // "BT TX", "BLE50 TX continue", "TX tone", ...
    QString power_level = QStringLiteral("0");   // power level, or the tone attenuation
    QString channel = QStringLiteral("0/2402");  // "index/MHz"
    QString hopping = QStringLiteral("No");      // "No", "Yes"
    QString ulap = QStringLiteral("0x6BC6967e");
    QString lt_addr = QStringLiteral("0x0");
    QString sync_word = QStringLiteral("0x0");
    QString payload_length = QStringLiteral("250");
    QString data_rate;  // "2M_DH3_prbs9", "LE_prbs9", "LE_2M_prbs9"
};

// Channel arguments of the last start, used by the tone stop.
struct bt_run_state {
    std::optional<int> bt_channel;   // TAV2A
    std::optional<int> ble_channel;  // BLE 5.0 chips
};

// RF channel argument of a BLE list index (index 37, 38, 39 are the advertising channels).
int ble_channel_of_index(int index);

// The command lines of a start, in order, and the channel argument to keep. sequence_error for a
// start that cannot be built: a setting check_bt_offer refuses (a tone's attenuation that is no
// number among them), a chip without Bluetooth test commands.
struct bt_start_lines {
    QStringList lines;
    int channel_arg = 0;
};
std::optional<bt_start_lines> build_bt_start(const bt_test &t, userlog *log);

// Runs a start: on TAV5A the band goes to 2.4 GHz first; then the lines. Nothing is sent when
// the start cannot be built (sequence_error). Returns false when the start was dropped.
bool run_bt_start(wifi &w, const bt_test &t, bt_run_state &state, userlog *log);

// The lines of a stop; nothing when the tone attenuation is no number (a warning in `log` says
// why); sequence_error for a tone stop without a start before it.
std::optional<QStringList> build_bt_stop(const bt_test &t, const bt_run_state &state, userlog *log);
bool run_bt_stop(wifi &w, const bt_test &t, const bt_run_state &state, userlog *log);

}  // namespace test_seq

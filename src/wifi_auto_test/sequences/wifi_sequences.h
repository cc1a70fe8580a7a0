// Wi-Fi test start and stop: the command sequence of each RF generation of the TAV family
// (continuous TX, packet TX with an optional duty cycle, packet RX, single tone), run through
// a `wifi` command object. Everything the sequence needs is converted and checked before the
// first command goes out, so a bad field sends nothing.
#pragma once

#include "catalogue/chip_table.h"
#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>

class wifi;
class userlog;

namespace test_seq {

// The Wi-Fi tab's choices, as texts the way the selectors show them.
struct wifi_test {
    QString chip_type = chip_table::default_wifi_test_chip();
    QString test_mode =
        QStringLiteral("TX continues");              // "TX continues", "TX packet", "RX packet", "TX Tone"
    QString bandwidth = QStringLiteral("20M");       // "20M", "40M", "80M", "160M"
    QString rate_name = QStringLiteral("11n Mcs7");  // display name ("11ax Mcs3_Hesu")
    QString duty_cycle = QStringLiteral("default");  // "default", "10%", "50%", "90%"
    QString channel = QStringLiteral("1/2412");      // "number/MHz"
    int channel_position = 0;                        // place of `channel` in its list (tone stop)
    QString attenuation = QStringLiteral("0");       // back-off text, 0.25 dB steps
    int flag_band = 0;                               // 0 2.4 GHz, 1 5 GHz, 2 6 GHz
    bool mimo = false;                               // chain selector shows "MIMO"
    QString station_id = QStringLiteral("1");        // HE-MU receive station id
};

// 11ax settings kept by the window between tests (the waveform dialog replaces them).
struct he_settings {
    int nominal_pe = 16;
    int giltf_num = 1;
    int ru_allocation_tb = 61;
};

// What a start resolves from the texts before anything is sent.
struct wifi_start_plan {
    int generation = 0;
    int channel_arg = 0;  // channel number, or the centre frequency where the DUT wants it
    QString rate_sym;     // "mcs7", "mcs3_hesu"
    QString rate_mode;    // "11n_20", "11ax"
    int backoff = 0;
    int cbw40 = 0;
    int station_id = 1;
    chip_table::Family family;  // what the chip's test firmware generation sends
};

// The message of a back-off outside 0..255 or not a number.
QString attenuation_message();

// Back-off of the attenuation field; sequence_error with attenuation_message() otherwise.
int parse_attenuation(const QString &text);

// Channel argument of a channel text for a test firmware generation and band: the number, or the
// centre frequency on the bands where the generation wants it (generation 5 on 5 GHz,
// generation 6 on 5 and 6 GHz).
int channel_argument(const chip_table::Family &family, int flag_band, const QString &channel_text);
// The same for the generation of that number.
int channel_argument(int generation, int flag_band, const QString &channel_text);

// Checks and converts the choices; sequence_error (or the catalogue's lookup error for a rate
// name the maps lack) when the start cannot run.
wifi_start_plan plan_wifi_start(const wifi_test &t);

// Runs the start sequence of the chip's generation. Failures of commands on the way (an
// unreadable band flag, a rate without timing) travel to the caller; what was sent stays.
void run_wifi_start(wifi &w, const wifi_test &t, const he_settings &he, const Pause &pause);

// Stops the running test. `wifi_tab_current`: whether the Wi-Fi tab is the one shown (a tone or
// a continuous TX is only stopped its own way from there). Returns false when it gave up
// before sending (a tone back-off that is no number; logged as a warning through `log`).
bool run_wifi_stop(wifi &w, const wifi_test &t, bool wifi_tab_current, const he_settings &he,
                   const Pause &pause, userlog *log);

}  // namespace test_seq

// Manual_WiFi_Part: the Wi-Fi tab's start and stop of a test (continuous TX, packet TX with a
// duty cycle, packet RX, single tone) and the 11ax waveform dialog. The slots read the
// selectors and hand them to the GUI-free test sequences; the pauses between commands keep the
// window responsive. The certification settings of the same tab live in a file of their own.
//
// Like every sender of the console it talks to the DUT only through the session, holding its
// DUT busy guard (ConsoleSession::run_guarded).
#pragma once

#include "console/Manual_basic_pane.h"
#include "wifi_auto_test/sequences/sequence_common.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <QList>
#include <QPointer>

class TavWaveSet;

class Manual_WiFi_Part : public Manual_basic_pane {
    Q_OBJECT
public:
    explicit Manual_WiFi_Part(QWidget *parent = nullptr);
    ~Manual_WiFi_Part() override;

    // HE-SIG-A words last returned by the 11ax dialog (logged and kept; no command uses them).
    int he_sig_a1_set = 0;
    int he_sig_a2_set = 0;

    // The Wi-Fi tab's choices as the sequences take them.
    test_seq::wifi_test read_wifi_test() const;
    test_seq::he_settings he_settings() const;

    // The 11ax waveform dialog (one for the program's life, a window of its own); null until
    // "11ax wave set" is first pressed.
    QPointer<TavWaveSet> wave_dialog;
    TavWaveSet &ensure_wave_dialog();

public slots:
    void slot_start_wifi_test() override;
    void slot_stop_wifi_test() override;
    void slot_config_11ax_wave() override;
    void get11axWaveSet(const QList<int> &settings) override;

protected:
    // The Wi-Fi selectors a running test locks.
    void set_wifi_selectors_enabled(bool on);
};

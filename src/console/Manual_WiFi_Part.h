// Manual_WiFi_Part: the Wi-Fi tab's start and stop of a test (continuous TX, packet TX with a
// duty cycle, packet RX, single tone) and the 11ax waveform dialog. The slots read the
// selectors and hand them to the GUI-free test sequences; the pauses between commands keep the
// window responsive. The certification settings of the same tab live in a file of their own.
//
// Every sending slot of the console's test panes goes through run_guarded(): while one test
// sequence waits for the DUT, no other may start talking to it.
#pragma once

#include "console/Manual_download_pane.h"
#include "wifi_auto_test/sequences/sequence_common.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <QList>
#include <QPointer>

#include <functional>

class TavWaveSet;

class Manual_WiFi_Part : public Manual_download_pane {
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

    // The pause the panes hand to the sequences (a nested event loop).
    test_seq::Pause pane_pause() const;

    // True while a test sequence is talking to the DUT.
    bool sequence_running() const { return sequence_depth_ > 0; }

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
    // Runs `body` unless another sequence is running (then warns and returns false). Failures
    // thrown by `body` are logged at `level` ("error" or "warn") and give false.
    bool run_guarded(const std::function<void()> &body, const char *level = "error");

    // The Wi-Fi selectors a running test locks.
    void set_wifi_selectors_enabled(bool on);

    // The connection's command object; throws when no connection was ever opened.
    ::wifi &require_wifi() const;

private:
    int sequence_depth_ = 0;
};

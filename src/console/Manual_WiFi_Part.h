// Manual_WiFi_Part: the Wi-Fi tab. Starts and stops a test (continuous TX, packet TX with a
// duty cycle, packet RX, single tone), runs the 11ax waveform dialog's round trip and, in a file
// of its own (Manual_WiFi_Part_cert.cpp), the certification settings: with "Certification EN"
// ticked it reads the PHY init data image from the DUT's flash, offers its countries and pushes
// the chosen country's block as a job of the session. The slots read the selectors and hand them
// to the GUI-free test sequences and certification steps, run as jobs on the session's thread;
// the window stays responsive meanwhile.
//
// A console part: it is given the session and the form, and the window widget that hides while
// the 11ax dialog shows. Like every sender of the console it talks to the DUT only through the
// session's jobs (ConsoleSession::run); the push is stopped before the port is closed or
// replaced, or a new push starts.
#pragma once

#include "console/console_part.h"
#include "power_limit/cert_push.h"
#include "wifi_auto_test/sequences/sequence_common.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>

#include <memory>
#include <optional>

class TavWaveSet;

namespace cert {
struct FlashImage;
}  // namespace cert

class Manual_WiFi_Part : public ConsolePart {
    Q_OBJECT
public:
    // `window` hides while the 11ax dialog shows and comes back when the dialog returns.
    Manual_WiFi_Part(ConsoleSession &session, Ui_TavRFtestTool &ui, QWidget *window,
                     QObject *parent = nullptr);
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

    // ---- certification settings (Manual_WiFi_Part_cert.cpp) ----------------------------------
    int Certification_code = 0;                        // code of the country chosen when the push started
    qint64 phy_init_addr = cert::kDefaultPhyInitAddr;  // flash address of the PHY init data image
    QMap<int, QByteArray> multi_bin_dic;               // the image's blocks by certification code
    QByteArray single_bin;                             // the block being pushed

public slots:
    void slot_start_wifi_test();
    void slot_stop_wifi_test();
    void slot_config_11ax_wave();
    void get11axWaveSet(const QList<int> &settings);
    void slot_enable_certification_setting_test(bool checked);
    void slot_certification_code_update(const QString &code);
    void fcc_set_finish();
    // The DUT the box was ticked for is not the one now (`why`: what changed): a ticked box
    // would claim limits nothing has pushed, so it is unticked with a line saying why, and the
    // start button is usable again.
    void limits_not_pushed(const QString &why);

protected:
    // The Wi-Fi selectors a running test locks.
    void set_wifi_selectors_enabled(bool on);

private:
    void refill_certification_codes(const QStringList &names);
    // The read image's blocks into the selector and the push of the chosen country's block.
    void push_from_image(const std::optional<cert::FlashImage> &img);

    QWidget *window_;
    std::shared_ptr<cert::FlashImage> cert_image_;
};

// Wi-Fi test start and stop, and the 11ax waveform dialog's round trip.
#include "console/Manual_WiFi_Part.h"

#include "catalogue/wf_parameters.h"
#include "resource/widgets/fit_to_contents.h"
#include "wave_set/ui/TavWaveSet.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <exception>
#include <stdexcept>

Manual_WiFi_Part::Manual_WiFi_Part(ConsoleSession &session, Ui_TavRFtestTool &ui, QWidget *window,
                                   QObject *parent)
    : ConsolePart(session, ui, parent), window_(window)
{}

TavWaveSet &Manual_WiFi_Part::ensure_wave_dialog()
{
    // One dialog for the program's life, a window of its own (the console hides while it shows).
    // It is made at its first use: building it (with its picture) costs the console's start-up
    // about a quarter of its time, for a dialog many sessions never open.
    if (!wave_dialog) {
        wave_dialog = new TavWaveSet(nullptr);
        connect(wave_dialog.data(), &TavWaveSet::show_main_win_signal, this,
                &Manual_WiFi_Part::get11axWaveSet);
    }
    return *wave_dialog;
}

Manual_WiFi_Part::~Manual_WiFi_Part() { delete wave_dialog.data(); }

void Manual_WiFi_Part::set_wifi_selectors_enabled(bool on)
{
    for (QWidget *w : QList<QWidget *>{ui.cbWFTestMode, ui.cbWFBandWidth, ui.cbWFChannel, ui.cbWFDataRate,
                                       ui.leWFAtten, ui.cbWFDutyCycle})
        w->setEnabled(on);
}

test_seq::wifi_test Manual_WiFi_Part::read_wifi_test() const
{
    test_seq::wifi_test t;
    t.chip_type = ui.cbChipType->currentText();
    t.test_mode = ui.cbWFTestMode->currentText();
    t.bandwidth = ui.cbWFBandWidth->currentText();
    t.rate_name = ui.cbWFDataRate->currentText();
    t.duty_cycle = ui.cbWFDutyCycle->currentText();
    t.channel = ui.cbWFChannel->currentText();
    t.channel_position = ui.cbWFChannel->currentIndex();
    t.attenuation = ui.leWFAtten->text();
    t.flag_band = session.flag_band;
    t.mimo = ui.cbChanSel->currentText() == QLatin1String("MIMO");
    t.station_id = ui.cbStionID->currentText();
    return t;
}

test_seq::he_settings Manual_WiFi_Part::he_settings() const
{
    const Chip_classification &c = session.catalogue;
    return test_seq::he_settings{c.nominal_pe, c.giltf_num, c.ru_allocation_tb};
}

void Manual_WiFi_Part::slot_start_wifi_test()
{
    if (session.sequence_running()) {
        log_warn(QStringLiteral("a test sequence is still talking to the DUT, please wait"));
        return;
    }
    const test_seq::wifi_test t = read_wifi_test();
    // Every field is checked before the tab changes: a refused start leaves it as it was and
    // sends nothing.
    try {
        session.require_dut();
        test_seq::plan_wifi_start(t);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        return;
    }
    ui.pbWFTestStart->setEnabled(false);
    set_wifi_selectors_enabled(false);
    // Stop comes back once the sequence has ended: it must not interleave with the start.
    ui.pbWFTestStop->setEnabled(false);
    const test_seq::he_settings he = he_settings();
    session.run(
        this,
        [t, he](DutJob &job) {
            test_seq::run_wifi_start(job.wifi(), t, he, [&job](int ms) { job.pause(ms); });
        },
        // Started or failed: Stop brings the tab back either way.
        [this](const JobOutcome &) { ui.pbWFTestStop->setEnabled(true); });
}

void Manual_WiFi_Part::slot_stop_wifi_test()
{
    if (session.sequence_running()) {
        log_warn(QStringLiteral("a test sequence is still talking to the DUT, please wait"));
        return;
    }
    const test_seq::wifi_test t = read_wifi_test();
    const bool wifi_tab = ui.tabWidget->currentWidget() == ui.tab_3;
    const test_seq::he_settings he = he_settings();
    userlog *lg = log();
    auto stopped = std::make_shared<bool>(false);
    session.run(
        this,
        [t, wifi_tab, he, lg, stopped](DutJob &job) {
            *stopped = test_seq::run_wifi_stop(
                job.wifi(), t, wifi_tab, he, [&job](int ms) { job.pause(ms); }, lg);
        },
        [this, t, wifi_tab, stopped](const JobOutcome &) {
            if (!*stopped && wifi_tab && t.test_mode.contains(QLatin1String("TX Tone")))
                return;  // the tone back-off was no number: the buttons stay as they are
            ui.pbWFTestStart->setEnabled(true);
            ui.pbWFTestStop->setEnabled(false);
            set_wifi_selectors_enabled(true);
        });
}

void Manual_WiFi_Part::slot_config_11ax_wave()
{
    try {
        const QString rate = ui.cbWFDataRate->currentText();
        const QString sym = WFParameters::rate_symbol(rate);
        const Chip_classification &c = session.catalogue;
        if (!c.he_sig_a1_default_dic.contains(sym))
            throw std::runtime_error(
                QStringLiteral("no HE-SIG-A1 default for the rate %1").arg(sym).toStdString());
        TavWaveSet &dialog = ensure_wave_dialog();
        dialog.setDefaultHeSigA(c.he_sig_a1_default_dic.value(sym), c.he_sig_a2_default);
        dialog.setRate_Bandwidth(rate, ui.cbWFBandWidth->currentText());
        dialog.slot_setting_result_update();
        dialog.apply_config = 0;
        // Over the console it replaces, whole on the screen (a new window would otherwise open
        // where the window manager puts it, on a small desktop with its buttons off the edge).
        if (window_) widget_fit::centre_over(&dialog, window_);
        dialog.show();
        if (window_) window_->hide();
    } catch (const std::exception &e) {
        log_warn(QString::fromUtf8(e.what()));
    }
}

void Manual_WiFi_Part::get11axWaveSet(const QList<int> &settings)
{
    if (settings.size() != 5) return;
    log_debug(QStringLiteral(
                  "He_sig_a1 = %1, He_sig_a2 = %2, Nominal_pe = %3, giltf_num = %4, ru_allocation_tb = %5")
                  .arg(settings[0])
                  .arg(settings[1])
                  .arg(settings[2])
                  .arg(settings[3])
                  .arg(settings[4]));
    he_sig_a1_set = settings[0];
    he_sig_a2_set = settings[1];
    session.catalogue.nominal_pe = settings[2];
    session.catalogue.giltf_num = settings[3];
    session.catalogue.ru_allocation_tb = settings[4];
    if (window_) window_->show();
}

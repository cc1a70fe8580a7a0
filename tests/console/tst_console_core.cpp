// Console window core: start-up state, chip/band/Wi-Fi selector rules, help menu, and opening
// and closing the serial connection over a simulated DUT on a pseudo-terminal.
#include "console/Manual_Total_Part.h"
#include "support/console_fixture.h"

#include "catalogue/chip_classification.h"
#include "dut_sim/pty_dut.h"
#include "link/byte_transport.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "resource/widgets/myQComboBox.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

namespace {

// The console with the desktop hand-over and the help file dialog recorded instead of run.
class TestConsole : public Manual_Total_Part {
public:
    using Manual_Total_Part::Manual_Total_Part;
    // Paths handed to open_document(), oldest first, one entry per call. help_menu() reads both
    // last() and size(), and nothing empties the list during a window's life.
    QStringList opened;
    // How many times the help file dialog was asked for. help_menu() expects 0 after a topic that
    // opens, 1 after a missing file, and still 1 after the PSD topic.
    int dialogs = 0;

protected:
    // Records the path and reports success, so the window carries on as if a viewer had taken the
    // file. That is why help_menu() can look for the success line in the log and compare exact
    // paths.
    bool open_document(const QString &path) override
    {
        opened << path;
        return true;
    }
    // Counts the request and returns a null string, as if no file had been chosen. The test needs
    // nobody to answer a dialog, and nothing may be added to `opened` afterwards.
    QString ask_help_file() override
    {
        ++dialogs;
        return QString();
    }
};

// A control's own enabled state, whatever its tab page or the test tabs say (they are
// disabled until a connection is open).
bool on(const QWidget *x) { return !x->testAttribute(Qt::WA_ForceDisabled); }

// The bandwidth lists in the order the selector shows them. Comparing string lists checks length
// and order too, so a swapped or repeated entry fails just as a missing one does.
const QStringList kBw20{QStringLiteral("20M")};
const QStringList kBw20_40{QStringLiteral("20M"), QStringLiteral("40M")};
const QStringList kBwAll{QStringLiteral("20M"), QStringLiteral("40M"), QStringLiteral("80M"),
                         QStringLiteral("160M")};

}  // namespace

// Drives a whole console window. Qt Test calls init() and cleanup() around each test row, so a row
// starts with a fresh window in its start-up state, while the ConsoleHome with its captured
// streams lasts for the whole run. Selector tests work on the controls alone; the serial tests add
// a simulated DUT and wait for the window to react.
class TestConsoleCore : public QObject {
    Q_OBJECT

private:
    // Optional so that initTestCase() decides when it is built and cleanupTestCase() when it goes.
    // It is declared before `w`, so the window would be destroyed first even without
    // cleanupTestCase().
    std::optional<ConsoleHome> home_;
    std::unique_ptr<TestConsole> w;

    // Standard output as text, while logged() gives the logger's lines. Both grow through a test,
    // so a test clears the stream before an action whose own output, or silence, it wants to
    // check.
    QString printed() { return home_->printed(); }
    QString logged() { return home_->logged(); }
    // The answer to `cmd`, sent as a job of the window's DUT session.
    QString ask(const QString &cmd, int timeout = 2000)
    {
        // The job writes to this local by reference from the session's side, so the function has
        // to wait in get() before it returns. Without that wait the job could write to a variable
        // that no longer exists.
        QString answer;
        w->session.dut
            .submit_future([&](DutJob &j) {
                // A missing answer becomes an empty string. A command that times out is different:
                // it comes back as the text "Timeout", which open_close_reopen() checks with a 200
                // ms limit.
                answer = j.chn().runcmd(cmd, QStringLiteral("com_thread"), timeout).value_or(QString());
            })
            .get();
        return answer;
    }

    // A fresh window with its logger bound to the captured error stream.
    void make_window()
    {
        // The old window goes before the streams are cleared, so whatever it prints while closing
        // is not counted as output of the new one. The logger is put in last because it is a
        // member of the window just built.
        w.reset();
        home_->clear_streams();
        w = std::make_unique<TestConsole>();
        w->log.emplace(QStringLiteral("test"));
    }

    // The simulated DUT, announced like a running simulator so that the port list shows it.
    std::unique_ptr<PtyDut> start_dut(const QString &chip)
    {
        PtyDutOptions o;
        o.chip = chip;
        o.announce = true;
        auto dut = std::make_unique<PtyDut>(o);
        // A failed start gives just a warning and the object is returned all the same. Callers
        // therefore check running() before they use its path.
        if (!dut->start()) qWarning("simulator: %s", qPrintable(dut->error()));
        return dut;
    }

    // Chooses a port through the port selector the way a user does (press, pick).
    void pick_port(const QString &path)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The press makes the window refill the port list, which is how a simulator started a
        // moment ago becomes an entry that choose() can find. The popup is then closed so that it
        // does not stay open over the window and take later mouse events.
        QTest::mousePress(w->cbComPort, Qt::LeftButton);
        w->cbComPort->hidePopup();
        choose(w->cbComPort, path);
    }

private slots:
    // Has to come before the first init(), because make_window() clears the streams through home_.
    void initTestCase() { home_.emplace(false); }
    void cleanupTestCase()
    {
        // The window goes before the home it runs in. After a normal cleanup() it is already gone,
        // and resetting an empty pointer does nothing.
        w.reset();
        home_.reset();
    }
    void init() { make_window(); }
    void cleanup() { w.reset(); }

    // ---- start-up ----------------------------------------------------------------------------

    void startup_state()
    {
        // The banner is printed while the window is built.
        w.reset();
        // The window made by init() has printed its own banner by now. Clearing after it is gone
        // means the banner found below can come only from the window built next.
        home_->streams().out.clear();
        w = std::make_unique<TestConsole>();
        QVERIFY(
            printed().contains("***************** RF Tool version for release: v4.7 *****************\n"));
        // The banner goes to standard output but not into the serial pane, which has to start
        // empty.
        QVERIFY(w->tbSerial->toPlainText().isEmpty());

        QCOMPARE(items(w->cbChipType), Chip_classification::support_chips);
        QCOMPARE(w->cbChipType->currentText(), QStringLiteral("TAV1A"));
        QCOMPARE(items(w->cbBand), (QStringList{"2.4G", "5G", "6G"}));
        QVERIFY(w->cbBand->isHidden());
        QCOMPARE(items(w->cbComBaud), (QStringList{"74880", "115200", "138240", "custom"}));
        QCOMPARE(w->cbComBaud->currentText(), QStringLiteral("74880"));
        QCOMPARE(items(w->cbChanSel), (QStringList{"C0", "C1", "MIMO"}));
        QVERIFY(w->cbChanSel->isHidden());
        QVERIFY(!w->tabWidget->isEnabled());
        QVERIFY(w->pbOpenCom->isEnabled());
        // Close starts out enabled as well, although nothing is open. It is switched off only by a
        // close or by a lost port, as the serial tests show.
        QVERIFY(w->pbCloseCom->isEnabled());
        QVERIFY(!w->pbWFTestStop->isEnabled());
        QVERIFY(!w->lePhyInitAddr->isEnabled());
        QVERIFY(!w->cbCertificationCode->isEnabled());
        QVERIFY(w->ckbShowSend->isEnabled());
        QVERIFY(w->ckbTimeFlag->isEnabled());
        QCOMPARE(w->_CurrentTabIndex, 0);
        QCOMPARE(w->tbSerial->font().pointSize(), 10);
        QCOMPARE(w->progressBar->value(), 0);
        // The band as a number: 0 is 2.4G here, tav5a_5g_lists() expects 1 for 5G, and
        // tav6a_band_switch_rate_lists() expects 2 for 6G.
        QCOMPARE(w->flag_band, 0);
        QCOMPARE(w->tav_params.chip_type, QStringLiteral("TAV1A"));

        // TAV1A: Wi-Fi 4 rates, 20 MHz only, the 2.4 GHz channels, placeholders for 11ax.
        QCOMPARE(items(w->cbWFDataRate), Chip_classification::support_rate_wifi4);
        QCOMPARE(w->cbWFDataRate->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("11b 11M"));
        QCOMPARE(items(w->cbWFBandWidth), kBw20);
        QCOMPARE(items(w->cbWFChannel), w->wifi_parameters.WFChan2G);
        QVERIFY(w->findChild<QFrame *>("frame_1"));
        QVERIFY(w->findChild<QFrame *>("frame_2"));
        QVERIFY(w->pb11axSetWave->isHidden());
        QCOMPARE(items(w->cbSerialMode), QStringList{"UART"});
        QVERIFY(!w->cbSerialMode->isEnabled());

        // The other test pages are filled at their first show, in their start-up state.
        for (QWidget *page : {w->tab_4, w->tab_14, w->tab_2, w->tab_5}) QVERIFY(!w->testPageFilled(page));
        // No other tab is brought up in this test, so the pages are filled by an explicit call
        // before their controls are read. The checks below use on() because isEnabled() also
        // reports the disabled state of a parent and would be false here for every control on a
        // tab page.
        w->fillTestPages();
        QVERIFY(!on(w->STA_pbDisConnectAP));
        QVERIFY(!on(w->STA_pbSendData));
        QVERIFY(on(w->STA_pbConnectAP));
        QVERIFY(!on(w->pbZBTestStop));
        QVERIFY(on(w->pbZBTestStart));
        QCOMPARE(w->label_PowerLevel->text(), QStringLiteral("Power Level:"));
        QCOMPARE(w->STA_leSocketID->text(), QStringLiteral("0"));  // TAV1A: the old SDK's socket
        // Nothing was logged while the window was built or its pages filled.
        QVERIFY(logged().isEmpty());
    }

    // Without the support files the console cannot be built: the failure leaves the
    // constructor with a text naming what is missing.
    void missing_support_files_stop_startup()
    {
        // The window of init() is closed while the usual working directory is still set, since the
        // directory is changed for the whole process and not just for the console built below.
        w.reset();
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString old_cwd = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        // Stays empty if the constructor does not throw. Neither name is then found in it, so a
        // console that starts without its files fails the check at the end.
        QString failure;
        try {
            TestConsole c;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Put back before the check, because QVERIFY2 returns from the test when it fails. Left in
        // the temporary directory, which is deleted on return, the windows of later tests would
        // miss their support files.
        QDir::setCurrent(old_cwd);
        QVERIFY2(failure.contains("RFSupportRateConfig.txt") || failure.contains("support_tx_rate_5g_wifi6"),
                 qPrintable(failure));
    }

    // ---- chip rules --------------------------------------------------------------------------

    void chip_rules_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("bands");  // empty: band selector hidden
        QTest::addColumn<bool>("chain");
        QTest::addColumn<QList<bool>>("tabs");  // Wi-Fi, BT, adaptivity, 802.15.4
        // Index of the tab expected in front. It is 0 except for TAV7A, whose Wi-Fi tab is
        // disabled, so that the BT tab at index 1 takes its place.
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("bt_modes");  // empty: the form's list is kept
        QTest::addColumn<bool>("usb");
        // Decides two things in the checks: the socket ID fields hold "0" instead of "54", and the
        // certification box is disabled.
        QTest::addColumn<bool>("old_sdk");
        QTest::addColumn<bool>("ax");

        const QStringList ble42{"BT TX", "BT RX", "BLE TX", "BLE RX", "TX tone"};
        const QStringList ble50{"BLE50 TX continue", "BLE50 TX", "BLE50 RX", "TX tone"};
        const QStringList b2{"2.4G", "5G"}, b3{"2.4G", "5G", "6G"};
        using L = QList<bool>;
        // Read in full, this row says: no band selector, no chain selector, the Wi-Fi and
        // adaptivity tabs open with Wi-Fi in front, the BT mode list left alone, UART only, socket
        // ID "0", and the Wi-Fi 4 rates with placeholders instead of the 11ax controls.
        QTest::newRow("TAV1A") << "TAV1A" << QStringList() << false << L{true, false, true, false} << 0
                               << QStringList() << false << true << false;
        QTest::newRow("TAV1B") << "TAV1B" << QStringList() << false << L{true, false, true, false} << 0
                               << QStringList() << false << true << false;
        QTest::newRow("TAV2A") << "TAV2A" << QStringList() << false << L{true, true, true, false} << 0
                               << ble42 << false << false << false;
        QTest::newRow("TAV2B") << "TAV2B" << QStringList() << false << L{true, false, true, false} << 0
                               << QStringList() << true << false << false;
        QTest::newRow("TAV3A") << "TAV3A" << QStringList() << false << L{true, true, true, false} << 0
                               << ble50 << true << false << false;
        QTest::newRow("TAV4A") << "TAV4A" << QStringList() << false << L{true, true, true, true} << 0 << ble50
                               << true << false << true;
        QTest::newRow("TAV4B") << "TAV4B" << QStringList() << false << L{true, true, true, false} << 0
                               << ble50 << true << false << false;
        QTest::newRow("TAV5A") << "TAV5A" << b2 << false << L{true, true, true, true} << 0 << ble50 << true
                               << false << true;
        // The one row with a chain selector and with three bands, which is why chip_rules() uses
        // this chip as the starting point for the others.
        QTest::newRow("TAV6A") << "TAV6A" << b3 << true << L{true, true, true, true} << 0 << ble50 << true
                               << false << true;
        QTest::newRow("TAV7A") << "TAV7A" << QStringList() << false << L{false, true, false, true} << 1
                               << ble50 << true << false << false;
    }

    void chip_rules()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, bands);
        QFETCH(bool, chain);
        QFETCH(QList<bool>, tabs);
        QFETCH(int, current);
        QFETCH(QStringList, bt_modes);
        QFETCH(bool, usb);
        QFETCH(bool, old_sdk);
        QFETCH(bool, ax);

        // Start from a chip of another group so that every rule has to act.
        w->fillTestPages();
        // TAV2A and TAV6A differ in bands, chain selector, the 802.15.4 tab, BT modes, USB and
        // 11ax. TAV6A itself is reached from TAV2A, since starting from TAV6A would change
        // nothing.
        choose(w->cbChipType, chip == "TAV6A" ? "TAV2A" : "TAV6A");
        // Taken while the in-between chip is chosen. For a chip without BT, such as TAV1A, the
        // list must stay what TAV6A left there, which is the BLE50 set and not the form's own
        // list.
        const QStringList before_bt_modes = items(w->cbBTTestMode);
        choose(w->cbChipType, chip);

        // isHidden() tells whether the control itself was hidden. isVisible() would be no use,
        // because the window is not shown in this test and every control would count as invisible.
        QCOMPARE(w->cbBand->isHidden(), bands.isEmpty());
        QCOMPARE(w->lbBand->isHidden(), bands.isEmpty());
        // The list matters only while the selector is shown. A hidden one may keep the entries of
        // an earlier chip.
        if (!bands.isEmpty()) QCOMPARE(items(w->cbBand), bands);
        QCOMPARE(!w->cbChanSel->isHidden(), chain);
        QCOMPARE(!w->lbChanSel->isHidden(), chain);
        QCOMPARE(w->tabWidget->isTabEnabled(0), tabs[0]);
        QCOMPARE(w->tabWidget->isTabEnabled(1), tabs[1]);
        QCOMPARE(w->tabWidget->isTabEnabled(2), tabs[2]);
        QCOMPARE(w->tabWidget->isTabEnabled(3), tabs[3]);
        QCOMPARE(w->tabWidget->currentIndex(), current);
        QCOMPARE(items(w->cbBTTestMode), bt_modes.isEmpty() ? before_bt_modes : bt_modes);
        QCOMPARE(items(w->cbSerialMode), (usb ? QStringList{"UART", "USB"} : QStringList{"UART"}));
        QCOMPARE(on(w->cbSerialMode), usb);
        QCOMPARE(on(w->ckbCertificationEn), !old_sdk);
        QCOMPARE(w->STA_leSocketID->text(), old_sdk ? QStringLiteral("0") : QStringLiteral("54"));
        QCOMPARE(w->AP_leSocketID->text(), old_sdk ? QStringLiteral("0") : QStringLiteral("54"));
        QCOMPARE(!w->pb11axSetWave->isHidden(), ax);
        QCOMPARE(!w->cbStionID->isHidden(), ax);
        QCOMPARE(items(w->cbWFDataRate),
                 ax ? Chip_classification::support_tx_rate_wifi6 : Chip_classification::support_rate_wifi4);
        // One pair of placeholders where the 11ax controls would stand, none otherwise.
        QCOMPARE(w->findChildren<QFrame *>("frame_1").size(), ax ? 0 : 1);
        QCOMPARE(w->findChildren<QFrame *>("frame_2").size(), ax ? 0 : 1);
        // Every chip change ends on the 2.4 GHz band, also for TAV5A and TAV6A, which offer
        // others.
        QCOMPARE(w->flag_band, 0);
        QCOMPARE(w->tav_params.chip_type, chip);

        // The same rules reach pages filled later, at their first show (only a chip without
        // Wi-Fi brings the BT page up at once).
        make_window();
        choose(w->cbChipType, chip == "TAV6A" ? "TAV2A" : "TAV6A");
        choose(w->cbChipType, chip);
        QCOMPARE(w->testPageFilled(w->tab_4), current == 1);
        QVERIFY(!w->testPageFilled(w->tab_14));
        // Making a page current counts as its first show, which fills it, even though the window
        // is not on screen. Both pages are visited so that the controls read below exist in their
        // filled state.
        w->tabWidget->setCurrentWidget(w->tab_14);
        w->tabWidget->setCurrentWidget(w->tab_4);
        const QStringList form_bt_modes{"BT TX", "BT RX", "BLE TX", "BLE RX", "TX tone"};
        // For TAV1A this expects the form's list, while the first half of the test expected the
        // BLE50 set. The BT page was not yet filled when TAV6A was chosen here, so there was no
        // list for that chip to replace.
        QCOMPARE(items(w->cbBTTestMode), bt_modes.isEmpty() ? form_bt_modes : bt_modes);
        QCOMPARE(w->STA_leSocketID->text(), old_sdk ? QStringLiteral("0") : QStringLiteral("54"));
        QCOMPARE(w->AP_leSocketID->text(), old_sdk ? QStringLiteral("0") : QStringLiteral("54"));
    }

    void placeholders_stay_one_pair()
    {
        // TAV4A and TAV6A have the 11ax controls, the others placeholders, so the walk adds and
        // removes the pair more than once. The step from TAV1B to TAV3A goes between two chips
        // that both need placeholders, where a second pair could pile up. It ends on TAV2B, so one
        // pair must be left.
        for (const char *chip : {"TAV2A", "TAV4A", "TAV1B", "TAV3A", "TAV6A", "TAV2B"})
            choose(w->cbChipType, chip);
        QCOMPARE(w->findChildren<QFrame *>("frame_1").size(), 1);
        QCOMPARE(w->findChildren<QFrame *>("frame_2").size(), 1);
    }

    void tav5a_5g_lists()
    {
        choose(w->cbChipType, "TAV5A");
        QCOMPARE(items(w->cbBand), (QStringList{"2.4G", "5G"}));
        // The band drives the rate list, the rate drives the bandwidths, and band and bandwidth
        // together drive the channels. The test follows that order, because an earlier choice
        // refills the later lists.
        choose(w->cbBand, "5G");
        QCOMPARE(w->flag_band, 1);
        QCOMPARE(items(w->cbWFDataRate), w->session.catalogue.support_tx_rate_5g_wifi6);
        QCOMPARE(items(w->cbWFChannel), w->wifi_parameters.WFChan5G);
        // An 11n rate offers 40 MHz and the 5 GHz 40 MHz channels.
        choose(w->cbWFDataRate, "11n Mcs7");
        QCOMPARE(items(w->cbWFBandWidth), kBw20_40);
        choose(w->cbWFBandWidth, "40M");
        QCOMPARE(items(w->cbWFChannel), w->wifi_parameters.WFChan5G_40M);
        // Receiving at 5 GHz offers the 5 GHz receive list.
        choose(w->cbWFTestMode, "RX packet");
        QCOMPARE(items(w->cbWFDataRate), w->session.catalogue.support_rx_rate_5g_wifi6);
    }

    void tav6a_bandwidths_data()
    {
        QTest::addColumn<QString>("band");
        // Neither band nor rate settles the bandwidths alone: "11ax Mcs0_Hesu" gives all four at
        // 5G but only 20M and 40M at 2.4G, while an 11n rate stops at 40M in both.
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("bandwidths");
        QTest::newRow("5G 11ac") << "5G"
                                 << "11ac Mcs9_vht" << kBwAll;
        QTest::newRow("5G 11ax") << "5G"
                                 << "11ax Mcs0_Hesu" << kBwAll;
        QTest::newRow("5G 11a") << "5G"
                                << "11a 6M" << kBw20;
        QTest::newRow("5G 11n") << "5G"
                                << "11n Mcs3" << kBw20_40;
        QTest::newRow("6G 11ax") << "6G"
                                 << "11ax Mcs11_Hesu" << kBwAll;
        QTest::newRow("6G 11a") << "6G"
                                << "11a 54M" << kBw20;
        QTest::newRow("2.4G 11ax") << "2.4G"
                                   << "11ax Mcs0_Hesu" << kBw20_40;
        QTest::newRow("2.4G 11n") << "2.4G"
                                  << "11n Mcs0" << kBw20_40;
        QTest::newRow("2.4G 11b") << "2.4G"
                                  << "11b 1M" << kBw20;
        QTest::newRow("2.4G 11g") << "2.4G"
                                  << "11g 54M" << kBw20;
    }

    void tav6a_bandwidths()
    {
        QFETCH(QString, band);
        QFETCH(QString, rate);
        QFETCH(QStringList, bandwidths);
        // Chip, then band, then rate: a band change refills the rate list, so a rate chosen before
        // it would not be the one tested.
        choose(w->cbChipType, "TAV6A");
        choose(w->cbBand, band);
        choose(w->cbWFDataRate, rate);
        QCOMPARE(items(w->cbWFBandWidth), bandwidths);
    }

    void tav6a_channel_lists_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("bandwidth");
        // The list is passed by name because Qt Test runs the data function before init(), when
        // there is no window and so no wifi_parameters to copy from.
        QTest::addColumn<QString>("list");
        QTest::newRow("5G 20M") << "5G"
                                << "20M"
                                << "WFChan5G";
        QTest::newRow("5G 80M") << "5G"
                                << "80M"
                                << "WFChan5G_80M";
        QTest::newRow("5G 160M") << "5G"
                                 << "160M"
                                 << "WFChan5G_160M";
        QTest::newRow("6G 40M") << "6G"
                                << "40M"
                                << "WFChan6G_40M";
        QTest::newRow("6G 160M") << "6G"
                                 << "160M"
                                 << "WFChan6G_160M";
        QTest::newRow("2.4G 40M") << "2.4G"
                                  << "40M"
                                  << "WFChan2G_40M";
    }

    void tav6a_channel_lists()
    {
        QFETCH(QString, band);
        QFETCH(QString, bandwidth);
        QFETCH(QString, list);
        const WFParameters &p = w->wifi_parameters;
        const QMap<QString, QStringList> lists{
            {"WFChan5G", p.WFChan5G},           {"WFChan5G_80M", p.WFChan5G_80M},
            {"WFChan5G_160M", p.WFChan5G_160M}, {"WFChan6G_40M", p.WFChan6G_40M},
            {"WFChan6G_160M", p.WFChan6G_160M}, {"WFChan2G_40M", p.WFChan2G_40M}};
        choose(w->cbChipType, "TAV6A");
        choose(w->cbBand, band);
        // An 11ax rate is used because it offers every bandwidth named in the rows, up to 160M at
        // 5G and 6G and 40M at 2.4G. With an 11a rate the box would hold 20M only.
        choose(w->cbWFDataRate, "11ax Mcs0_Hesu");
        choose(w->cbWFBandWidth, bandwidth);
        // A name not in the map gives an empty list, so a mistyped row fails here against the
        // filled channel box.
        QCOMPARE(items(w->cbWFChannel), lists.value(list));
    }

    void tav6a_band_switch_rate_lists()
    {
        choose(w->cbChipType, "TAV6A");
        choose(w->cbBand, "5G");
        // TAV6A has rate lists of its own for 5G and 6G. The 5G list differs in name and source
        // from the one tav5a_5g_lists() expects, so the chip counts as well as the band.
        QCOMPARE(items(w->cbWFDataRate), w->session.catalogue.support_tx_rate_5g_wifi6_tav6a);
        choose(w->cbBand, "6G");
        QCOMPARE(w->flag_band, 2);
        QCOMPARE(items(w->cbWFDataRate), w->session.catalogue.support_tx_rate_6g_wifi6_tav6a);
        QCOMPARE(items(w->cbWFChannel), w->wifi_parameters.WFChan6G_20M);
        choose(w->cbWFTestMode, "RX packet");
        QCOMPARE(items(w->cbWFDataRate), w->session.catalogue.support_rx_rate_6g_wifi6_tav6a);
        // The band list is not refilled by a band change: "6G" stays chosen.
        QCOMPARE(w->cbBand->currentText(), QStringLiteral("6G"));
    }

    // A chip without a band selector follows the 2.4 GHz rules, whatever band the selector
    // still shows from a TAV6A chosen before.
    void band_rules_after_leaving_tav6a()
    {
        choose(w->cbChipType, "TAV6A");
        choose(w->cbBand, "6G");
        choose(w->cbWFDataRate, "11ax Mcs0_Hesu");
        QCOMPARE(items(w->cbWFBandWidth), kBwAll);
        choose(w->cbChipType, "TAV2A");
        // The hidden selector may still say "6G", but the rules go by this number. Taking the
        // selector's text instead would offer bandwidths and channels that TAV2A does not have.
        QCOMPARE(w->flag_band, 0);
        QCOMPARE(items(w->cbWFBandWidth), kBw20);
        QCOMPARE(items(w->cbWFChannel), w->wifi_parameters.WFChan2G);
        choose(w->cbWFDataRate, "11n Mcs1");
        QCOMPARE(items(w->cbWFBandWidth), kBw20_40);
    }

    void hetb_becomes_hemu_on_receive()
    {
        choose(w->cbChipType, "TAV4A");
        choose(w->cbWFTestMode, "TX packet");
        // Makes sure the rate is on offer for transmitting. Without this, its absence from the
        // receive list further down would prove nothing.
        QVERIFY(items(w->cbWFDataRate).contains("11ax Mcs0_Hetb"));
        choose(w->cbWFTestMode, "RX packet");
        QCOMPARE(items(w->cbWFDataRate), Chip_classification::support_rx_rate_wifi6);
        QVERIFY(!items(w->cbWFDataRate).contains("11ax Mcs0_Hetb"));
        QVERIFY(!on(w->leWFAtten));
        choose(w->cbWFDataRate, "11ax Mcs3_Hemu");
        // While receiving, the station ID applies to a Hemu rate and not to a Hesu one, so the
        // same mode is tried with both. The wave button stays off for either reason of mode, and
        // is tried again after the switch back to transmitting.
        QVERIFY(on(w->cbStionID));
        QVERIFY(on(w->lbStionID));
        // The 11ax wave settings are for transmitting only.
        QVERIFY(!on(w->pb11axSetWave));
        choose(w->cbWFDataRate, "11ax Mcs3_Hesu");
        QVERIFY(!on(w->cbStionID));
        choose(w->cbWFTestMode, "TX continues");
        QCOMPARE(items(w->cbWFDataRate), Chip_classification::support_tx_rate_wifi6);
        QVERIFY(on(w->leWFAtten));
        choose(w->cbWFDataRate, "11ax Mcs3_Hesu");
        QVERIFY(on(w->pb11axSetWave));
        QVERIFY(on(w->lb11axSetWave));
        // Transmitting alone is not enough for the wave settings: they also need an 11ax rate, and
        // 11g turns them off again.
        choose(w->cbWFDataRate, "11g 6M");
        QVERIFY(!on(w->pb11axSetWave));
    }

    void tone_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("band");
        QTest::addColumn<QStringList>("bandwidths");
        QTest::newRow("TAV1A") << "TAV1A"
                               << "" << kBw20;
        QTest::newRow("TAV3A") << "TAV3A"
                               << "" << kBw20_40;
        QTest::newRow("TAV6A 2.4G") << "TAV6A"
                                    << "2.4G" << kBw20_40;
        QTest::newRow("TAV6A 5G") << "TAV6A"
                                  << "5G" << kBwAll;
    }

    void tone()
    {
        QFETCH(QString, chip);
        QFETCH(QString, band);
        QFETCH(QStringList, bandwidths);
        choose(w->cbChipType, chip);
        if (!band.isEmpty()) choose(w->cbBand, band);
        choose(w->cbWFDataRate, "11n Mcs0");
        // Moves away from 20M where there is a second entry, so that the later check shows the
        // tone mode setting it back. With a single entry there is nothing to move to.
        if (w->cbWFBandWidth->count() > 1) w->cbWFBandWidth->setCurrentIndex(1);
        choose(w->cbWFTestMode, "TX Tone");
        QVERIFY(!on(w->cbWFDataRate));
        // The tone list does not follow the rate. On TAV6A at 5G, "11n Mcs0" offers 20M and 40M,
        // yet the tone mode has to widen that to all four.
        QCOMPARE(items(w->cbWFBandWidth), bandwidths);
        QCOMPARE(w->cbWFBandWidth->currentText(), QStringLiteral("20M"));
        QVERIFY(!on(w->cbWFDutyCycle));
        choose(w->cbWFTestMode, "TX packet");
        QVERIFY(on(w->cbWFDataRate));
        QVERIFY(on(w->cbWFBandWidth));
    }

    // The duty cycle can be set only in packet mode, and there not for a Hetb rate. Each condition
    // is broken in turn while the other one holds.
    void duty_cycle_rules()
    {
        choose(w->cbChipType, "TAV4A");
        choose(w->cbWFTestMode, "TX packet");
        QVERIFY(on(w->cbWFDutyCycle));
        choose(w->cbWFDataRate, "11ax Mcs2_Hetb");
        QVERIFY(!on(w->cbWFDutyCycle));
        choose(w->cbWFDataRate, "11ax Mcs2_Hesu");
        QVERIFY(on(w->cbWFDutyCycle));
        choose(w->cbWFTestMode, "TX continues");
        QVERIFY(!on(w->cbWFDutyCycle));
    }

    // A rate name the rate maps do not know is logged as an error; the window goes on.
    void unknown_rate_name_logged()
    {
        choose(w->cbChipType, "TAV5A");
        // Cleared after the chip change, so that the error caused by the rate is the very first
        // text in the log, as startsWith() demands.
        home_->streams().err.clear();
        // Added straight to the box, past the rate lists, since choose() needs an entry to pick
        // and no list holds such a name.
        w->cbWFDataRate->addItem("11zz Mcs99");
        choose(w->cbWFDataRate, "11zz Mcs99");
        QVERIFY2(logged().startsWith("ERROR:"), qPrintable(logged()));
        QVERIFY(logged().contains("11zz Mcs99"));
    }

    // ---- menus ---------------------------------------------------------------------------------

    void tool_menu_signals()
    {
        // The spies are connected before the actions are triggered, as they record only what comes
        // after. A count of 1 for both also shows that neither action sets off the other's signal.
        QSignalSpy dl(w.get(), &Basic_pane::show_download_win_signal);
        QSignalSpy pl(w.get(), &Basic_pane::show_powerlimit_win_signal);
        w->actiondownload_tool->trigger();
        w->actionPowerLimit_Tool->trigger();
        QCOMPARE(dl.count(), 1);
        QCOMPARE(pl.count(), 1);
    }

    void help_menu()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QDir(tmp.path()).mkpath("help");
        // Writes the list anew for each step. Truncating leaves no tail of a longer earlier list,
        // and the file is closed when the lambda ends, so its contents are on disk before a menu
        // action reads them.
        auto write_list = [&](const QString &rf_test, const QString &ce) {
            QFile f(tmp.path() + "/help/help_list.txt");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // With "guide.pdf" and "ce_a.pdf" the file holds the section line, then "RF Test =
            // guide.pdf" and "ce cer = ce_a.pdf". The window keeps the key in lower case, so the
            // test looks up "rf test".
            f.write(QStringLiteral("[help]\nRF Test = %1\nce cer = %2\n").arg(rf_test, ce).toUtf8());
        };
        // Empty files are enough: the window checks that the file is there, and open_document()
        // records the path without reading it.
        for (const char *name : {"guide.pdf", "ce_a.pdf", "ce_b.pdf"}) {
            QFile f(tmp.path() + "/help/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString old_cwd = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        const QString help = QDir(tmp.path() + "/help").absolutePath();

        // A topic mapped to a file of the help folder opens it.
        write_list("guide.pdf", "ce_a.pdf");
        w->actionRF_Test_help->trigger();
        QCOMPARE(w->opened, QStringList{help + "/guide.pdf"});
        QCOMPARE(w->help_type_dic.value("rf test"), QStringLiteral("guide.pdf"));
        QCOMPARE(w->dialogs, 0);
        QVERIFY(logged().contains("DEBUG:Open help file success!"));

        // The CE topic uses the map as the last request left it.
        write_list("guide.pdf", "ce_b.pdf");
        // The file now says "ce_b.pdf", but this action does not read it again, so "ce_a.pdf" is
        // still opened. After the update action the same topic gives "ce_b.pdf".
        w->actionCE_Certification->trigger();
        QCOMPARE(w->opened.last(), help + "/ce_a.pdf");
        w->actionUpdate_Help->trigger();
        w->actionCE_Certification->trigger();
        QCOMPARE(w->opened.last(), help + "/ce_b.pdf");

        // A file that is not in the folder: two warnings and the dialog, nothing opened.
        write_list("missing.pdf", "ce_b.pdf");
        home_->streams().err.clear();
        const int opened_before = w->opened.size();
        w->actionRF_Test_help->trigger();
        QCOMPARE(w->opened.size(), opened_before);
        QCOMPARE(w->dialogs, 1);
        // Both warnings are matched as one piece of text, so their order counts and no other line
        // may come between them.
        QVERIFY(logged().contains("WARNING:help file is not existed!\nWARNING:Open help file failed!\n"));

        // "PsdTool Help" does nothing.
        home_->streams().err.clear();
        w->actionPSD_Tool_Help->trigger();
        QCOMPARE(w->opened.size(), opened_before);
        QCOMPARE(w->dialogs, 1);
        QVERIFY(logged().isEmpty());

        QDir::setCurrent(old_cwd);
    }

    // ---- serial connection -----------------------------------------------------------------------

    void open_close_reopen()
    {
        // The simulator is a local, so it is gone before cleanup() destroys the window. The tests
        // that open a port on one therefore close the connection themselves at the end.
        auto dut = start_dut("TAV1A");
        QVERIFY(dut->running());
        const QString port = dut->announced_path();
        QVERIFY(!port.isEmpty());

        // The port list shows the running simulator, sorted.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A right press refills the list just as the left press in pick_port() does.
        QTest::mousePress(w->cbComPort, Qt::RightButton);
        w->cbComPort->hidePopup();
        QVERIFY(items(w->cbComPort).contains(port));
        QStringList sorted = items(w->cbComPort);
        sorted.sort();
        QCOMPARE(items(w->cbComPort), sorted);
        choose(w->cbComPort, port);
        choose(w->cbComBaud, "115200");

        // Both streams are emptied so that the lines checked below belong to this opening and not
        // to the window's start.
        home_->streams().err.clear();
        home_->streams().out.clear();
        QTest::mouseClick(w->pbOpenCom, Qt::LeftButton);
        // The opening line comes once the link has the port open.
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QVERIFY(w->tbSerial->toPlainText().contains(
            QStringLiteral("Serial port %1 opened with baudrate 115200.").arg(port)));
        QVERIFY(logged().contains(QStringLiteral("DEBUG:open %1 sucess!\n").arg(port)));
        QVERIFY(!w->pbOpenCom->isEnabled());
        QVERIFY(w->pbCloseCom->isEnabled());
        QVERIFY(w->session.dut.has_objects());
        QCOMPARE(w->chip_type, QStringLiteral("TAV1A"));

        // Whatever the DUT prints on its own is shown behind "Receive <- ".
        dut->send_unsolicited("tav rf test firmware ready");
        QTRY_VERIFY_WITH_TIMEOUT(printed().contains("Receive <- tav rf test firmware ready\n"), 3000);
        // A TAV1A gets no chain selection.
        QVERIFY(dut->received_lines().isEmpty());

        // Commands go through the channel made over the link, as jobs of the session.
        QVERIFY(!ask("get_ver").isEmpty());
        // Shows that the command really reached the DUT. A non-empty answer does not say so by
        // itself, because "Timeout" is text as well.
        QCOMPARE(dut->received_lines().last(), QStringLiteral("get_ver"));

        QTest::mouseClick(w->pbCloseCom, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("DEBUG:close %1 sucess!\n").arg(port)),
                                 5000);
        QVERIFY(!w->tabWidget->isEnabled());
        QVERIFY(w->pbOpenCom->isEnabled());
        // Unlike at start-up, Close is now disabled: there was a connection and it has ended.
        QVERIFY(!w->pbCloseCom->isEnabled());
        QCOMPARE(w->session.dut.state(), DutSession::State::Closed);
        // The objects stay; with the link ended a command times out.
        QVERIFY(w->session.dut.has_objects());
        // The short limit replaces the default of 2000 ms, since this command is meant to run out
        // of time.
        QCOMPARE(ask("get_ver", 200), QStringLiteral("Timeout"));

        // The port was released: it opens again.
        home_->streams().err.clear();
        QTest::mouseClick(w->pbOpenCom, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QVERIFY(logged().contains(QStringLiteral("open %1 sucess!").arg(port)));
        QVERIFY(!printed().contains("Receive <- Error"));

        // A finished firmware download reopens the connection without a click.
        QTest::mouseClick(w->pbCloseCom, Qt::LeftButton);
        // The tabs are locked before the click returns, so no wait is needed. It also makes sure
        // that the enabled tabs awaited below come from the reopening and not from the old
        // connection.
        QVERIFY(!w->tabWidget->isEnabled());
        emit w->download_done();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        w->slot_close_serial();
    }

    // The DUT vanishes while the connection is open: the pane names the port that is gone, the
    // window goes back to its closed state at once, and a port opens again without a close click.
    void vanished_dut_closes_and_reopens()
    {
        auto dut = start_dut("TAV1A");
        QVERIFY(dut->running());
        const QString port = dut->announced_path();
        pick_port(port);
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QString pts;
        // The error line names the port as the link knows it, which need not be the announced path
        // picked in the box. The name has to be read now, while the link is there.
        w->session.dut.submit_future([&](DutJob &j) { pts = j.chn().com->port; }).get();
        home_->streams().out.clear();
        dut->stop();
        // No close is requested here. The window must find out by itself that the port is gone and
        // then offer Open again.
        QTRY_VERIFY_WITH_TIMEOUT(w->pbOpenCom->isEnabled(), 5000);
        QVERIFY(!w->tabWidget->isEnabled());
        QVERIFY(!w->pbCloseCom->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            printed().contains(QStringLiteral("Receive <- Error: the port %1 is gone").arg(pts)), 3000);
        // The user gets a plain sentence, not the name of the system call that failed.
        QVERIFY(!printed().contains(QLatin1String("ioctl")));

        auto again = start_dut("TAV1A");
        QVERIFY(again->running());
        // The new simulator has its own path, so the port is picked again instead of relying on
        // the old entry.
        pick_port(again->announced_path());
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QVERIFY(w->pbCloseCom->isEnabled());
        w->slot_close_serial();
    }

    void tav6a_chain_selection_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QStringList>("sent");
        // Using both chains takes one command, mode 2. A single chain takes mode 1 followed by
        // chan_sel with the chain's number, so C1 sends "chan_sel 1" and C0 "chan_sel 0", in that
        // order.
        QTest::newRow("MIMO") << "MIMO" << QStringList{"chip_mode_sel 2"};
        QTest::newRow("C1") << "C1" << QStringList{"chip_mode_sel 1", "chan_sel 1"};
        QTest::newRow("C0") << "C0" << QStringList{"chip_mode_sel 1", "chan_sel 0"};
    }

    void tav6a_chain_selection()
    {
        QFETCH(QString, chain);
        QFETCH(QStringList, sent);
        auto dut = start_dut("TAV6A");
        QVERIFY(dut->running());
        // Chip and chain are set before the port is opened, because the selection is sent as part
        // of opening.
        choose(w->cbChipType, "TAV6A");
        choose(w->cbChanSel, chain);
        pick_port(dut->announced_path());
        home_->streams().out.clear();
        w->slot_open_serial();
        // The tabs open once the selection (pauses included) has run as a job.
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(dut->received_lines().size(), sent.size(), 6000);
        QCOMPARE(dut->received_lines(), sent);
        QVERIFY(printed().contains("Send -> " + sent.first() + "\n"));
        // Nothing more follows.
        QTest::qWait(300);
        QCOMPARE(dut->received_lines(), sent);
        w->slot_close_serial();
    }

    void open_failures()
    {
        // A baud text that is not a number: a clear message, no link.
        w->cbComPort->clear();
        w->cbComPort->addItem("/dev/ttyTAV-none");
        choose(w->cbComBaud, "custom");
        home_->streams().out.clear();
        w->slot_open_serial();
        // Checked without waiting: the baud text is refused before the slot returns, so no link is
        // started.
        QVERIFY2(printed().contains("The baud rate \"custom\" is not a whole number"), qPrintable(printed()));
        QCOMPARE(w->session.dut.state(), DutSession::State::Closed);
        // A refused opening creates no command objects at all, whereas after an ordinary close the
        // old ones stay.
        QVERIFY(!w->session.dut.has_objects());
        QVERIFY(w->tbSerial->toPlainText().isEmpty());

        // Closing without a link: the warning, the buttons as they were.
        home_->streams().err.clear();
        w->slot_close_serial();
        QVERIFY(logged().contains("WARNING:close /dev/ttyTAV-none fail\n"));
        QVERIFY(w->pbCloseCom->isEnabled());
    }

    // A port the link cannot open is the port's failure: no "opened" line first, and the reason
    // is not shown as if the DUT had said it.
    void failed_open_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");  // a part of the reason line
        QTest::newRow("no such device") << "missing"
                                        << "";
        QTest::newRow("the port box's placeholder") << "--"
                                                    << "";
        QTest::newRow("refused network port") << "refused"
                                              << "refused";
        QTest::newRow("unknown host") << "unknown host"
                                      << "";
        QTest::newRow("device locked by another program") << "locked"
                                                          << "";
    }
    void failed_open()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Declared outside the branches so that the simulator and the lock on its port last until
        // the end of the test. The holder comes second and is destroyed first, while the device it
        // has open still exists.
        std::unique_ptr<PtyDut> dut;
        std::unique_ptr<serial_link::ByteTransport> holder;
        QString port;
        if (kind == "missing") {
            port = "/dev/ttyTAV-none";
        } else if (kind == "--") {
            port = "--";
        } else if (kind == "refused") {
            // A port nobody listens on: bound, then let go.
            QTcpServer probe;
            // Listening without a port number lets the system pick a free one. Once the probe is
            // closed nobody answers on that number, so a connection to it is refused.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = QStringLiteral("rfc2217://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        } else if (kind == "unknown host") {
            // Names under "invalid" are reserved and do not resolve, so this fails the same way on
            // any network.
            port = "socket://no-such-host.invalid:4001";
        } else {
            dut = start_dut("TAV1A");
            QVERIFY(dut->running());
            // The holder and the console must use the same device path to get in each other's way.
            // The holder opens it first, which makes the console the one that is turned away.
            port = dut->slave_path();
            holder = serial_link::make_transport(port, 115200);
            QVERIFY2(holder->open(), qPrintable(holder->error_string()));
        }
        w->cbComPort->clear();
        w->cbComPort->addItem(port);
        choose(w->cbComBaud, "74880");
        home_->streams().out.clear();
        home_->streams().err.clear();
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("WARNING:open %1 failed!\n").arg(port)),
                                 8000);
        const QString line = QStringLiteral("WARNING:Serial port %1 could not be opened: ").arg(port);
        QVERIFY2(logged().contains(line), qPrintable(logged()));
        // Takes what follows the lead text up to the end of that line, so that other log lines
        // cannot supply the reason. It must not be blank, and in the refused case it has to
        // contain "refused" in upper or lower case.
        const QString why = logged().section(line, 1).section('\n', 0, 0);
        QVERIFY2(!why.trimmed().isEmpty() && why.contains(reason, Qt::CaseInsensitive), qPrintable(why));
        // Leaves time for a late "opened" line or a late message to arrive before their absence is
        // checked.
        QTest::qWait(100);
        QVERIFY2(!w->tbSerial->toPlainText().contains("opened with baudrate"),
                 qPrintable(w->tbSerial->toPlainText()));
        QVERIFY2(!printed().contains("Receive <- "), qPrintable(printed()));
        QVERIFY(!w->tabWidget->isEnabled());
        QVERIFY(w->pbOpenCom->isEnabled());
        QVERIFY(!w->session.dut.has_objects());

        // The same port, once free, opens with its line.
        if (holder) {
            // Only the locked case has a holder. Letting go of the port and opening it again shows
            // that the failed attempt left the window able to connect.
            holder->close();
            home_->streams().out.clear();
            w->slot_open_serial();
            QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
            QVERIFY(w->tbSerial->toPlainText().contains(
                QStringLiteral("Serial port %1 opened with baudrate 74880.").arg(port)));
            w->slot_close_serial();
        }
    }

    // A network address typed into the port box is in no port list: a refill keeps it chosen.
    void typed_address_survives_refill()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (const QString &typed :
             {QStringLiteral("rfc2217://lab-box:4001"), QStringLiteral("socket://10.0.0.7:5000")}) {
            // Sets the text only, so at this point the address is not an entry of the list.
            w->cbComPort->setEditText(typed);
            // Two refills, because the first may add the address as an entry and the second then
            // meets it already there. The count of 1 below rules out a second copy.
            for (int refill = 0; refill < 2; ++refill) {
                QTest::mousePress(w->cbComPort, Qt::LeftButton);
                w->cbComPort->hidePopup();
                QCOMPARE(w->cbComPort->currentText(), typed);
            }
            QCOMPARE(items(w->cbComPort).count(typed), 1);
        }
        // A local device that is gone is not kept: the list's first port is chosen instead.
        w->cbComPort->setEditText("/dev/ttyTAV-gone");
        QTest::mousePress(w->cbComPort, Qt::LeftButton);
        w->cbComPort->hidePopup();
        // The address kept before was a network one. A device path that no longer exists must give
        // way, or the box would offer a port that cannot be opened.
        QVERIFY(w->cbComPort->currentText() != "/dev/ttyTAV-gone");
    }
};

// Supplies main(), which creates the application object that widgets need and runs the private
// slots in the order they are declared. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestConsoleCore)
#include "tst_console_core.moc"

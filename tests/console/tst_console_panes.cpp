// The console's test panes driven through their widgets against the simulated DUT on a
// pseudo-terminal: the exact command lines the DUT receives, the buttons, the messages.
#include "console/Manual_Total_Part.h"
#include "console/Total_pane.h"
#include "shell/shell.h"
#include "support/console_fixture.h"
#include "support/ser2net_rig.h"

#include "dut_sim/pty_dut.h"
#include "plan/plan.h"
#include "resource/widgets/myQComboBox.h"
#include "wave_set/ui/TavWaveSet.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include "support/small_disk.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

namespace {

// The console without the TAV6A chain pauses and with the log file dialog scripted.
class PaneConsole : public Manual_Total_Part {
public:
    explicit PaneConsole() { chain_select_pause_ms = 0; }
    // Set before a click on Save. The path goes back to the console just as a user's choice would,
    // so one member covers both the chosen name and the cancelled dialog.
    QString save_path;  // what the save dialog "returns" (empty: cancelled)
    int save_dialogs = 0;

protected:
    // A real file dialog would wait for a user and block the test, so the override answers at once
    // with save_path.
    QString ask_log_file() override
    {
        ++save_dialogs;
        return save_path;
    }
};

// Gives a rate's index as decimal text. Looking it up in the rate table keeps the expected command
// lines in step with that table, where numbers written into them would have to be changed by hand.
QString idx(const char *sym) { return QString::number(rfglobal::ratedic.at(QString::fromLatin1(sym))); }

}  // namespace

// Qt Test runs the private slots: initTestCase() once at the start, then each test, once per row
// where a slot of the same name ending in _data supplies rows, with cleanup() after every run. A
// typical test calls connect_console(), sets the widgets, clicks Start and compares received()
// with the exact lines expected. home_ lives for the whole run, while the simulator, the network
// server and the window are made anew.
class TestConsolePanes : public QObject {
    Q_OBJECT

private:
    // Built in initTestCase() rather than with the object, so that a failure to set it up is
    // reported as a test failure. Its streams hold what the console prints to standard output and
    // standard error.
    std::optional<ConsoleHome> home_;
    // Members are destroyed in reverse order, so the window goes before the server it may talk
    // through, and that before the pseudo-terminal behind both. The explicit resets in
    // connect_console() and cleanup() keep the same order.
    std::unique_ptr<PtyDut> dut;
    std::unique_ptr<Ser2NetRig> rig;
    std::unique_ptr<PaneConsole> w;

    // What the window has sent and logged is looked at once its jobs have ended and their outcomes
    // have reached the window.
    void settle()
    {
        // Tests may read the log without having a window, in which case there is no job to wait
        // for.
        if (!w) return;
        QElapsedTimer t;
        t.start();
        // qWait() runs the event loop, so the window can go on working while the test waits. The
        // 15 s limit turns a job that never ends into a failed comparison instead of a test that
        // hangs.
        while ((w->session.dut.busy() || w->session.sequence_running()) && t.elapsed() < 15000)
            QTest::qWait(2);
        // The loop can end, or be passed over, with the outcome of the last job still queued for
        // the window. This delivers it before anybody looks at the buttons or the log.
        QCoreApplication::processEvents();
    }
    // Returns the error text gathered since the stream was last cleared. Unlike received() it
    // takes nothing away, so a test may call it once for the check and again for the failure
    // message.
    QString logged()
    {
        settle();
        return home_->streams().err.text();
    }

    // A window connected to a simulated `chip`.
    // With `network` ("rfc2217" or "raw") the window reaches the DUT through a ser2net on
    // loopback instead of its pseudo-terminal.
    void connect_console(const QString &chip, const QString &band = QString(),
                         const QString &chain = QString(), const QString &network = QString())
    {
        // A second call within one test starts from nothing: the old window must let go of its
        // port before the server and the simulator behind it disappear.
        w.reset();
        rig.reset();
        dut.reset();
        PtyDutOptions o;
        o.chip = chip;
        dut = std::make_unique<PtyDut>(o);
        QVERIFY2(dut->start(), qPrintable(dut->error()));
        // The window opens this path directly unless a network is asked for. In that case the
        // server takes the pseudo-terminal and the window gets the server's address instead.
        QString port = dut->slave_path();
        if (!network.isEmpty()) {
            rig = std::make_unique<Ser2NetRig>();
            QString why;
            QVERIFY2(rig->start({dut->slave_path()}, &why), qPrintable(why));
            port = network == QLatin1String("raw") ? rig->raw_address() : rig->rfc2217_address();
        }
        w = std::make_unique<PaneConsole>();
        w->log.emplace(QStringLiteral("test"));
        choose(w->cbChipType, chip);
        // An empty band or chain leaves the window's own default, which is what most rows ask for.
        if (!band.isEmpty()) choose(w->cbBand, band);
        if (!chain.isEmpty()) choose(w->cbChanSel, chain);
        // The box is emptied first so that the test's port is its one entry and therefore the one
        // that gets opened, whatever ports the machine has.
        w->cbComPort->clear();
        w->cbComPort->addItem(port);
        choose(w->cbComBaud, QStringLiteral("115200"));
        w->slot_open_serial();
        // The port is not necessarily open when the slot returns, so the tabs and the Close button
        // are polled for up to 5 s each.
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w->pbCloseCom->isEnabled(), 5000);
        // Whatever was exchanged or printed while connecting is thrown away, so a test's first
        // received() holds just what its own clicks caused. This has to come after the waits
        // above, or late lines would slip into the test.
        dut->sim().clear_received();
        home_->streams().out.clear();
        home_->streams().err.clear();
    }

    // Takes the lines away as it returns them, so each call yields what has arrived since the one
    // before: after Start the start sequence, after Stop the stop sequence. Some tests call it and
    // drop the result simply to discard lines they do not check.
    QStringList received()
    {
        settle();
        const QStringList l = dut->received_lines();
        dut->sim().clear_received();
        return l;
    }

    // Goes through the button's mouse events, so a disabled button does not fire. Tests that must
    // get past a disabled button call the slot itself.
    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Leaves the duty cycle and the station ID to the caller. The attenuation is typed as free
    // text and not chosen from a list, which lets wifi_bad_attenuation() pass values the console
    // has to refuse.
    void wifi_choices(const QString &mode, const QString &rate, const QString &bw, const QString &chan,
                      const QString &atten)
    {
        w->tabWidget->setCurrentWidget(w->tab_3);
        choose(w->cbWFTestMode, mode);
        choose(w->cbWFDataRate, rate);
        choose(w->cbWFBandWidth, bw);
        choose(w->cbWFChannel, chan);
        w->leWFAtten->setText(atten);
    }

private slots:
    void initTestCase()
    {
        home_.emplace();
        QVERIFY(home_->ok());
    }
    // The window and the simulator go before the home directory and the captured streams that they
    // were running with.
    void cleanupTestCase()
    {
        w.reset();
        dut.reset();
        home_.reset();
    }
    // Qt Test calls this after every test function and data row, also after a failed one, so a
    // window with an open port never reaches the next row. home_ stays.
    void cleanup()
    {
        w.reset();
        rig.reset();
        dut.reset();
    }

    // ---- Wi-Fi ---------------------------------------------------------------------------------

    void wifi_start_stop_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QStringList>("choices");  // mode, rate, bandwidth, channel, attenuation, duty
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("stop");
        QTest::addColumn<QString>("network");  // "" the pty itself, or the ser2net accepter

        // Traced through: "40M" gives cbw40m_en 1, "TX continues" gives tx_contin_en 1, and tav_tx
        // carries channel 3 from "3/2422", the rate index and attenuation 8. The stop takes the
        // continuous mode back but sends nothing about the bandwidth.
        QTest::newRow("TAV2A continuous 40M")
            << "TAV2A"
            << ""
            << "" << QStringList{"TX continues", "11n Mcs7", "40M", "3/2422", "8", "default"}
            << QStringList{"cbw40m_en 1", "tx_contin_en 1", "tav_tx 3 " + idx("mcs7") + " 8 75000"}
            << QStringList{"cmdstop", "tx_contin_en 0"} << QString();
        // The 3 in phy_11ax_rx_set is the station ID that wifi_start_stop() picks for a TAV4A. A
        // receive test never switched continuous mode on, so its stop is cmdstop alone.
        QTest::newRow("TAV4A HE-MU RX station 3")
            << "TAV4A"
            << ""
            << "" << QStringList{"RX packet", "11ax Mcs5_Hemu", "20M", "6/2437", "0", "default"}
            << QStringList{"cbw40m_en 0", "phy_11ax_rx_set 3", "tav_rx 6 " + idx("mcs5_hemu")}
            << QStringList{"cmdstop"} << QString();
        // For "42/5210" the line carries the frequency 5210, where the 2.4 GHz rows carry the
        // channel number. This chip gets a tav_tx_config line and no cbw40m_en, and its stop ends
        // with the 11ax setting switched off.
        QTest::newRow("TAV6A MIMO 80M 11ax")
            << "TAV6A"
            << "5G"
            << "MIMO" << QStringList{"TX continues", "11ax Mcs7_Hesu", "80M", "42/5210", "4", "default"}
            << QStringList{"tx_contin_en 1", "tav_tx_config 1 2 0 1 16 1",
                           "tav_tx 5210 " + idx("mcs7_hesu") + " 4 75000"}
            << QStringList{"cmdstop", "tx_contin_en 0", "phy_11ax_tx_set 0 16 1 61"} << QString();
        // The two tone lines differ in more than the leading on/off flag: the start has the
        // channel number 4 in second place, the stop has a 2 there, and both end with attenuation
        // 12. No cmdstop is expected for a tone.
        QTest::newRow("TAV2A tone, second 40M channel")
            << "TAV2A"
            << ""
            << "" << QStringList{"TX Tone", "11n Mcs7", "40M", "4/2427", "12", "default"}
            << QStringList{"cbw40m_en 1", "wifiscwout 1 4 12"} << QStringList{"wifiscwout 0 2 12"}
            << QString();
        // Packet mode sends tx_contin_en 0 before it transmits, so the stop has no continuous mode
        // to undo. It does have to undo the 11ax setting made by phy_11ax_tx_set 1.
        QTest::newRow("TAV4A 11ax packet stop leaves 11ax")
            << "TAV4A"
            << ""
            << "" << QStringList{"TX packet", "11ax Mcs3_Hesu", "20M", "1/2412", "0", "default"}
            << QStringList{"cbw40m_en 0", "phy_11ax_tx_set 1 16 1 61", "tx_contin_en 0",
                           "tav_tx 1 " + idx("mcs3_hesu") + " 0 75000"}
            << QStringList{"cmdstop", "phy_11ax_tx_set 0 16 1 61"} << QString();
        // The same sequence through a network serial server in front of the DUT.
        for (const char *net : {"rfc2217", "raw"})
            QTest::addRow("TAV2A continuous 40M via %s", net)
                << "TAV2A"
                << ""
                << "" << QStringList{"TX continues", "11n Mcs7", "40M", "3/2422", "8", "default"}
                << QStringList{"cbw40m_en 1", "tx_contin_en 1", "tav_tx 3 " + idx("mcs7") + " 8 75000"}
                << QStringList{"cmdstop", "tx_contin_en 0"} << QString::fromLatin1(net);
    }

    // Runs one row through a full cycle: connect, choose, Start, compare, Stop, compare. The
    // buttons are looked at after received(), which waits for the job, so the checks see the
    // settled state and not one in passing.
    void wifi_start_stop()
    {
        QFETCH(QString, chip);
        QFETCH(QString, band);
        QFETCH(QString, chain);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);
        QFETCH(QString, network);
        connect_console(chip, band, chain, network);
        wifi_choices(choices[0], choices[1], choices[2], choices[3], choices[4]);
        choose(w->cbWFDutyCycle, choices[5]);
        // Applies to the transmitting TAV4A row as well, where the station ID turns up in none of
        // the expected lines.
        if (chip == QLatin1String("TAV4A")) choose(w->cbStionID, QStringLiteral("3"));
        click(w->pbWFTestStart);
        QCOMPARE(received(), start);
        QVERIFY(!w->pbWFTestStart->isEnabled());
        QVERIFY(w->pbWFTestStop->isEnabled());
        // While the DUT transmits, the channel and the attenuation are locked, so the tab keeps
        // showing what the DUT was started with. The stop has to unlock them again.
        QVERIFY(!w->cbWFChannel->isEnabled() && !w->leWFAtten->isEnabled());
        click(w->pbWFTestStop);
        QCOMPARE(received(), stop);
        QVERIFY(w->pbWFTestStart->isEnabled());
        QVERIFY(!w->pbWFTestStop->isEnabled());
        QVERIFY(w->cbWFChannel->isEnabled() && w->leWFAtten->isEnabled());
    }

    // A duty cycle other than the default makes the transmit line longer. The continuous rows
    // expect five words, such as "tav_tx 3 <rate> 8 75000"; at 50% seven are expected, and the
    // last is 0.
    void wifi_packet_duty_cycle()
    {
        connect_console(QStringLiteral("TAV1A"));
        wifi_choices(QStringLiteral("TX packet"), QStringLiteral("11n Mcs7"), QStringLiteral("20M"),
                     QStringLiteral("6/2437"), QStringLiteral("0"));
        choose(w->cbWFDutyCycle, QStringLiteral("50%"));
        click(w->pbWFTestStart);
        const QStringList got = received();
        // Checked before the elements are used, since indexing a shorter list would go out of
        // range.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0], QStringLiteral("tx_contin_en 0"));
        // The start of the line, its last word and the word count are fixed, but the two words in
        // between are left open. Seven words are: tav_tx, 6, the rate index, 0, two computed
        // values and 0.
        QVERIFY2(got[1].startsWith("tav_tx 6 " + idx("mcs7") + " 0 ") && got[1].endsWith(" 0") &&
                     got[1].split(' ').size() == 7,
                 qPrintable(got[1]));
    }

    // The band is asked for at each start, but the switch is sent only when needed. The first
    // start expects get_5g_en followed by test_5g 1. The second, on the same simulator that has by
    // then been switched, expects the question without the switch.
    void wifi_5g_band_switch_once()
    {
        connect_console(QStringLiteral("TAV5A"), QStringLiteral("5G"));
        wifi_choices(QStringLiteral("TX continues"), QStringLiteral("11ax Mcs0_Hesu"), QStringLiteral("20M"),
                     QStringLiteral("36/5180"), QStringLiteral("0"));
        click(w->pbWFTestStart);
        // "36/5180" is sent as the frequency 5180. The line is the same for both starts, so it is
        // built once.
        const QString tx = "tav_tx 5180 " + idx("mcs0_hesu") + " 0 75000";
        QCOMPARE(received(), (QStringList{"get_5g_en", "test_5g 1", "cbw40m_en 0", "tx_contin_en 1",
                                          "phy_11ax_tx_set 1 16 1 61", tx}));
        click(w->pbWFTestStop);
        // Discards the stop lines, which would otherwise stand at the head of the next comparison.
        received();
        click(w->pbWFTestStart);
        QCOMPARE(received(), (QStringList{"get_5g_en", "cbw40m_en 0", "tx_contin_en 1",
                                          "phy_11ax_tx_set 1 16 1 61", tx}));
    }

    // One value just above the range of 0 to 255, one just below it, and one that begins with a
    // digit but is not a number.
    void wifi_bad_attenuation_data()
    {
        QTest::addColumn<QString>("atten");
        QTest::newRow("256") << "256";
        QTest::newRow("-1") << "-1";
        QTest::newRow("text") << "8dB";
    }

    void wifi_bad_attenuation()
    {
        QFETCH(QString, atten);
        connect_console(QStringLiteral("TAV2A"));
        wifi_choices(QStringLiteral("TX continues"), QStringLiteral("11n Mcs7"), QStringLiteral("20M"),
                     QStringLiteral("1/2412"), atten);
        // Compared with its own earlier state and not with a fixed value, because the rule under
        // test is that a refused start changes nothing.
        const bool stop_before = w->pbWFTestStop->isEnabled();
        click(w->pbWFTestStart);
        QVERIFY(logged().contains("ERROR:Attention value is valid: must be an integer between 0 and 255\n"));
        // Gives a line that should not have been sent time to arrive, so that the empty list below
        // means something.
        QTest::qWait(50);
        QCOMPARE(received(), QStringList());
        // A refused start leaves the tab exactly as it was: nothing to stop.
        QVERIFY(w->pbWFTestStart->isEnabled());
        QCOMPARE(w->pbWFTestStop->isEnabled(), stop_before);
        for (QWidget *f : QList<QWidget *>{w->cbWFTestMode, w->cbWFBandWidth, w->cbWFChannel, w->cbWFDataRate,
                                           w->leWFAtten})
            QVERIFY2(f->isEnabled(), qPrintable(f->objectName()));
        // The refused text stays in the field, so the user can correct it instead of typing it
        // anew.
        QCOMPARE(w->leWFAtten->text(), atten);
    }

    void wifi_dut_silent_mid_sequence()
    {
        // The band query of a TAV5A goes unanswered: the failure is logged, the GUI lives on.
        connect_console(QStringLiteral("TAV5A"), QStringLiteral("5G"));
        // Silences this one command, and only after the connection is up. The other commands keep
        // the simulator's normal behaviour, so the failure falls exactly on the first line of the
        // start.
        DutBehaviour silent;
        silent.no_answer = true;
        dut->set_behaviour(QStringLiteral("get_5g_en"), silent);
        wifi_choices(QStringLiteral("TX continues"), QStringLiteral("11ax Mcs0_Hesu"), QStringLiteral("20M"),
                     QStringLiteral("36/5180"), QStringLiteral("0"));
        click(w->pbWFTestStart);
        // The sequence ends at the unanswered question: of the six lines that a first 5G start
        // sends, the remaining five must not follow.
        QCOMPARE(received(), QStringList{"get_5g_en"});
        // The quoted Timeout is the text that came back in place of an answer, which shows that
        // the missing answer is what ended the start.
        QVERIFY2(logged().contains("ERROR:get_5g_en: no band flag in the answer \"Timeout\""),
                 qPrintable(logged()));
        // Differs from a refused start, where Stop keeps its earlier state: here a command has
        // already gone to the DUT, so Stop must be on offer.
        QVERIFY(w->pbWFTestStop->isEnabled());
    }

    void wifi_window_alive_during_pauses()
    {
        // The start runs as a job: a timer fires while it is on its way, and a second click on
        // Start in the meantime sends nothing more.
        connect_console(QStringLiteral("TAV2A"));
        wifi_choices(QStringLiteral("TX continues"), QStringLiteral("11n Mcs7"), QStringLiteral("20M"),
                     QStringLiteral("1/2412"), QStringLiteral("0"));
        // With one tick every 20 ms, the ten asked for below stand for about 200 ms in which the
        // event loop was running.
        int ticks = 0;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
        t.start(20);
        // The timer's callback only records what it saw. A failed check inside a lambda would
        // leave the lambda and not the test, so the values are checked at the end.
        bool start_off = false, stop_off = false;
        // Armed before the click and due 100 ms later, when the start is meant to be still under
        // way.
        QTimer::singleShot(100, [&] {
            start_off = !w->pbWFTestStart->isEnabled();
            stop_off = !w->pbWFTestStop->isEnabled();
            // Both buttons are off at this moment, so clicks would not get through. Calling the
            // slots shows that they refuse for themselves while a sequence runs.
            w->slot_start_wifi_test();
            w->slot_stop_wifi_test();
        });
        click(w->pbWFTestStart);
        // Three lines are one start: cbw40m_en, tx_contin_en and tav_tx. A second start would make
        // them six, and a stop that got through would add cmdstop.
        QCOMPARE(received().size(), 3);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(start_off && stop_off);
        QVERIFY(logged().contains("WARNING:a test sequence is still talking to the DUT, please wait"));
    }

    // Follows the 11ax settings from the dialog's widgets through the log line to the command the
    // DUT receives, then checks which of them Cancel puts back.
    void wave_dialog_round_trip()
    {
        connect_console(QStringLiteral("TAV4A"));
        w->show();
        wifi_choices(QStringLiteral("TX continues"), QStringLiteral("11ax Mcs7_Hesu"), QStringLiteral("20M"),
                     QStringLiteral("3/2422"), QStringLiteral("0"));
        click(w->pb11axSetWave);
        // The same pointer is used again after the dialog has been closed and reopened, so the
        // test relies on the dialog being kept and not rebuilt each time.
        TavWaveSet *d = w->wifi_part.wave_dialog.data();
        QVERIFY(d->isVisible());
        QVERIFY(!w->isVisible());
        // The console's default for the rate, then the engineer's choices.
        QCOMPARE(d->leHESIGA1->text(),
                 QString::number(1 + 2 + 4 + (7 << 3) + (32 << 8) + (1 << 14) + (1 << 21)));
        // The colour sits from bit 8 upwards. Going from the default 32 to 5 replaces 32 << 8 =
        // 8192 by 5 << 8 = 1280 in the register value.
        d->sbBssColor->setValue(5);
        choose(d->cbGILTFsize, QStringLiteral("4xHE-LTF + 3.2GI"));
        choose(d->cbNominalPE, QStringLiteral("8"));
        // The value by its parts: 7 for the three low bits, 7 << 3 = 56 for MCS 7, 1280 for colour
        // 5, 1 << 14 = 16384, and 3 << 21 = 6291456 for the GI+LTF choice. Together they make
        // 6309183, where the default was 2121791.
        const int a1 = 1 + 2 + 4 + (7 << 3) + (5 << 8) + (1 << 14) + (3 << 21);
        QCOMPARE(d->leHESIGA1->text(), QString::number(a1));
        // Accepts the settings, which also closes the dialog's turn and brings the console window
        // back.
        click(d->pushButton);
        QVERIFY(w->isVisible());
        QVERIFY(logged().contains(QStringLiteral("DEBUG:He_sig_a1 = %1, He_sig_a2 = 16384, Nominal_pe = 8, "
                                                 "giltf_num = 3, ru_allocation_tb = 0\n")
                                      .arg(a1)));
        click(w->pbWFTestStart);
        // The dialog's choices arrive in phy_11ax_tx_set as 8 (nominal PE), 3 (GI+LTF) and 0 (RU
        // allocation). With the defaults the same line would end in 16 1 61.
        QCOMPARE(received(), (QStringList{"cbw40m_en 0", "tx_contin_en 1", "phy_11ax_tx_set 1 8 3 0",
                                          "tav_tx 3 " + idx("mcs7_hesu") + " 0 75000"}));
        click(w->pbWFTestStop);
        // Cancel: the defaults of the rate and RU 61, the PE and GI+LTF shown.
        received();
        click(w->pb11axSetWave);
        // The dialog's Cancel button.
        click(d->pushButton_2);
        QVERIFY(logged().contains("ru_allocation_tb = 61\n"));
        // Cancel is not a plain undo: the RU allocation goes from 0 to 61, while the nominal PE
        // stays at the 8 chosen before.
        QCOMPARE(w->session.catalogue.ru_allocation_tb, 61);
        QCOMPARE(w->session.catalogue.nominal_pe, 8);
    }

    // ---- Bluetooth -----------------------------------------------------------------------------

    void bt_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("choices");  // mode, power, channel, rate, sync word
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("stop");
        // An empty choice in a row means that the box is left as the window set it. Here power 5
        // and channel 10 go into the line as they are, and the rate text is turned into the
        // numbers behind them.
        QTest::newRow("TAV2A BT TX") << "TAV2A" << QStringList{"BT TX", "5", "10/2412", "2M_DH3_prbs9", ""}
                                     << QStringList{"fcc_bt_tx 5 0 10 2 3 2"} << QStringList{"cmdstop"};
        // The chosen channel 11 does not appear in the classic receive line, so this row pins down
        // the receive defaults.
        QTest::newRow("TAV2A BT RX") << "TAV2A" << QStringList{"BT RX", "", "11/2413", "1M_DH1_prbs9", ""}
                                     << QStringList{"rw_rx_per 0 45 0x6BC6967e 0x0"}
                                     << QStringList{"cmdstop"};
        // Low-energy transmit lines carry the radio channel and not the index shown first in the
        // box. It follows from the frequency as (MHz - 2402) / 2, so "37/2402" is sent as 0.
        QTest::newRow("TAV2A BLE TX") << "TAV2A" << QStringList{"BLE TX", "3", "37/2402", "LE_prbs9", "0x0"}
                                      << QStringList{"fcc_le_tx 3 0 250 2 0x0"} << QStringList{"cmdstop"};
        // The same conversion applied to "0/2404": (2404 - 2402) / 2 = 1, hence the 1 after power
        // 10.
        QTest::newRow("TAV4A BLE50 TX")
            << "TAV4A" << QStringList{"BLE50 TX", "10", "0/2404", "LE_2M_prbs9", "0x0"}
            << QStringList{"fcc_le_tx 10 1 250 2 1 0 0"} << QStringList{"cmdstop"};
        // "38/2426" becomes (2426 - 2402) / 2 = 12. The continuous mode wraps the test just as in
        // the Wi-Fi tab: switched on before the start, off after cmdstop.
        QTest::newRow("TAV3A BLE50 TX continue")
            << "TAV3A" << QStringList{"BLE50 TX continue", "0", "38/2426", "LE_1M_prbs9", "0x0"}
            << QStringList{"tx_contin_en 1", "fcc_le_tx 0 12 250 2 0 0"}
            << QStringList{"cmdstop", "tx_contin_en 0"};
        // A tone ends with its own command, which repeats the channel and the attenuation with the
        // leading 1 turned to 0. No cmdstop is expected.
        QTest::newRow("TAV4B tone") << "TAV4B" << QStringList{"TX tone", "20", "39/2480", "", ""}
                                    << QStringList{"bt_tx_tone 1 39 20"} << QStringList{"bt_tx_tone 0 39 20"};
    }

    void bt()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);
        connect_console(chip);
        w->tabWidget->setCurrentWidget(w->tab_4);
        choose(w->cbBTTestMode, choices[0]);
        // The power and the sync word are set as text rather than chosen, so the box also takes
        // values that are not in its list.
        if (!choices[1].isEmpty()) w->cbBTPowerLevel->setCurrentText(choices[1]);
        choose(w->cbBTChannel, choices[2]);
        if (!choices[3].isEmpty()) choose(w->cbBTDateRate, choices[3]);
        if (!choices[4].isEmpty()) w->cbBTSyncw->setCurrentText(choices[4]);
        const QList<QWidget *> fields{w->cbBTPowerLevel, w->cbBTChannel, w->cbBTDateRate};
        const auto enabled = [&] {
            QList<bool> out;
            for (QWidget *f : fields) out << f->isEnabled();
            return out;
        };
        // Which boxes are on depends on the mode; receiving, for one, has no power level. The
        // state is therefore noted here, and after the stop exactly this state must be back, not
        // simply every box on.
        const QList<bool> before = enabled();
        click(w->pbBTTestStart);
        QCOMPARE(received(), start);
        QVERIFY(!w->pbBTTestStart->isEnabled() && !w->cbBTTestMode->isEnabled() &&
                w->pbBTTestStop->isEnabled());
        // What the DUT runs with cannot be changed under it.
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));
        // The stop keeps to the channel of the start.
        w->cbBTChannel->setCurrentIndex(w->cbBTChannel->count() - 2);
        // The tone row shows why the channel was moved just before: its stop must still say
        // channel 39, although the box now shows another one.
        click(w->pbBTTestStop);
        QCOMPARE(received(), stop);
        QVERIFY(w->pbBTTestStart->isEnabled() && w->cbBTTestMode->isEnabled() &&
                !w->pbBTTestStop->isEnabled());
        QCOMPARE(enabled(), before);
        // Locking and unlocking the box must not reset the power to a default. Rows without a
        // power have nothing to compare.
        if (!choices[1].isEmpty()) QCOMPARE(w->cbBTPowerLevel->currentText(), choices[1]);
    }

    // Three inputs the tab must handle without starting anything: an attenuation that is not a
    // number, a sync word that a transmit mode cannot use, and the change of the sync word list on
    // going to receive.
    void bt_refused()
    {
        connect_console(QStringLiteral("TAV4A"));
        w->tabWidget->setCurrentWidget(w->tab_4);
        choose(w->cbBTTestMode, QStringLiteral("TX tone"));
        // A tone has no power level. The same box then holds an attenuation, and the label has to
        // say so.
        QCOMPARE(w->label_PowerLevel->text(), QStringLiteral("Attenuation(0.25dB):"));
        // An attenuation that is no number is still not sent; a line now says why.
        w->cbBTPowerLevel->setCurrentText(QStringLiteral("abc"));
        click(w->pbBTTestStart);
        QTest::qWait(50);
        QCOMPARE(received(), QStringList());
        // The whole log is compared, not searched, so the warning must be the one line the refused
        // click produced.
        QCOMPARE(
            logged(),
            QStringLiteral("WARNING:Attenuation value is invalid: must be an integer between 0 and 255\n"));
        QVERIFY(w->pbBTTestStart->isEnabled());
        home_->streams().err.clear();

        // A typed sync word gives no TX command: a warning, the buttons as they were.
        choose(w->cbBTTestMode, QStringLiteral("BLE50 TX"));
        // Typed into the editable box and not picked from its list; the transmit modes have no
        // command that could carry such a word.
        w->cbBTSyncw->setCurrentText(QStringLiteral("0x12345678"));
        click(w->pbBTTestStart);
        QVERIFY(logged().contains("WARNING:unsupported sync word \"0x12345678\" for BLE50 TX"));
        QCOMPARE(received(), QStringList());
        QVERIFY(w->pbBTTestStart->isEnabled());

        // RX drops the first sync word entry for good.
        const int before = w->cbBTSyncw->count();
        // The count was taken before the mode change, so the check holds whatever the length of
        // the list was. Exactly one entry may go.
        choose(w->cbBTTestMode, QStringLiteral("BLE50 RX"));
        QCOMPARE(w->cbBTSyncw->count(), before - 1);
        QCOMPARE(w->cbBTDateRate->count(), 4);
        // A receiver has no transmit power, so its box is off. This is why bt() records the state
        // of the boxes instead of expecting them all to be on.
        QVERIFY(!w->cbBTPowerLevel->isEnabled());
    }

    // One table of Bluetooth settings, each run three ways: typed into the console's Bluetooth
    // tab and started over the simulated DUT, given to tavrf bt, and written as a plan's bt step.
    // All three check through the core's check_bt_offer: a refused setting sends nothing and
    // says why in the same words; an accepted one starts the test (tavrf then reaches its port
    // check, which fails on a port that does not exist). A tone attenuation beyond 0..255 is
    // the one difference: the tab warns and sends it, as it always did; a script or a plan,
    // which nobody watches, refuses it.
    void bt_offer_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("fields");  // channel index, power, rate, ULAP, LT address, sync word
        QTest::addColumn<QString>("message");     // why tavrf and the plan refuse (empty: accepted)
        QTest::addColumn<QString>("console");     // the console's first line to the DUT, or its warning
        // Each reason is written once and used for all three ways: as it stands for tavrf and the
        // plan, and behind "WARNING:" for the console. That makes the rows prove that the wording
        // is shared.
        const QString power15 = "Power level value is invalid: must be an integer between 0 and 15";
        const QString power7 = "Power level value is invalid: must be an integer between 0 and 7";
        const QString attenuation = "Attenuation value is invalid: must be an integer between 0 and 255";
        // Builds the refusal for a hexadecimal field. For example, ULAP with "abc" gives: ULAP
        // value is invalid: must be a hexadecimal word from 0x0 to 0xFFFFFFFF, not "abc".
        const auto hex = [](const char *field, const char *text) {
            return QStringLiteral(
                       "%1 value is invalid: must be a hexadecimal word from 0x0 to 0xFFFFFFFF, not \"%2\"")
                .arg(QLatin1String(field), QLatin1String(text));
        };
        const auto warned = [](const QString &m) { return "WARNING:" + m; };
        // TX
        QTest::newRow("BLE50 TX power 10") << "TAV4A"
                                           << "BLE50 TX" << QStringList{"0", "10", "LE_2M_prbs9"} << ""
                                           << "fcc_le_tx 10 1 250 2 1 0 0";
        QTest::newRow("BLE50 TX power xx")
            << "TAV4A"
            << "BLE50 TX" << QStringList{"3", "xx", "LE_1M_prbs9"} << power15 << warned(power15);
        // 16 is the first value above the limit of 15 that holds for the BLE50 modes.
        QTest::newRow("BLE50 TX continue power 16")
            << "TAV6A"
            << "BLE50 TX continue" << QStringList{"3", "16", "LE_1M_prbs9"} << power15 << warned(power15);
        // Classic Bluetooth and the older low-energy mode stop at 7, so 8 is already refused here,
        // though BLE50 would take it.
        QTest::newRow("BT TX power 8")
            << "TAV2A"
            << "BT TX" << QStringList{"3", "8", "1M_DH1_1010"} << power7 << warned(power7);
        QTest::newRow("BLE TX power -1")
            << "TAV2A"
            << "BLE TX" << QStringList{"3", "-1", "LE_prbs9"} << power7 << warned(power7);
        QTest::newRow("BLE50 TX sync word of RX")
            << "TAV4A"
            << "BLE50 TX" << QStringList{"3", "0", "LE_1M_prbs9", "", "", "0x1234"}
            << "unsupported sync word \"0x1234\" for BLE50 TX"
            << "WARNING:unsupported sync word \"0x1234\" for BLE50 TX";
        // RX: the fields the DUT's receive commands take as typed
        QTest::newRow("BT RX defaults") << "TAV2A"
                                        << "BT RX" << QStringList{"11", "", "1M_DH1_prbs9"} << ""
                                        << "rw_rx_per 0 45 0x6BC6967e 0x0";
        // The digits of "abc" would be valid hexadecimal, but without the 0x in front the word is
        // refused.
        QTest::newRow("BT RX ULAP abc") << "TAV2A"
                                        << "BT RX" << QStringList{"0", "", "1M_DH1_prbs9", "abc"}
                                        << hex("ULAP", "abc") << warned(hex("ULAP", "abc"));
        // Nine hexadecimal digits with a leading 1 need 33 bits, one more than the field has.
        QTest::newRow("BT RX ULAP beyond 32 bits")
            << "TAV2A"
            << "BT RX" << QStringList{"0", "", "1M_DH1_prbs9", "0x123456789"} << hex("ULAP", "0x123456789")
            << warned(hex("ULAP", "0x123456789"));
        QTest::newRow("BT RX LT address -1") << "TAV2A"
                                             << "BT RX" << QStringList{"0", "", "1M_DH1_prbs9", "", "-1"}
                                             << hex("LT address", "-1") << warned(hex("LT address", "-1"));
        // Receive lines carry the channel index itself: 37 stays 37, whereas a transmit on the
        // same channel sends 0. The sync word is the box's default, as the row gives none.
        QTest::newRow("BLE RX sync word") << "TAV2A"
                                          << "BLE RX" << QStringList{"37", "", "LE_prbs9"} << ""
                                          << "rw_le_rx_per 37 0x71764129";
        QTest::newRow("BLE50 RX sync word abc")
            << "TAV4A"
            << "BLE50 RX" << QStringList{"37", "", "LE_1M_prbs9", "", "", "abc"} << hex("Sync word", "abc")
            << warned(hex("Sync word", "abc"));
        QTest::newRow("BLE50 RX typed sync word")
            << "TAV4A"
            << "BLE50 RX" << QStringList{"37", "", "LE_1M_prbs9", "", "", "0x1234"} << ""
            << "rw_le_rx_per 37 0x1234 0";
        // Tone: the power field is the attenuation
        QTest::newRow("tone 20") << "TAV4B"
                                 << "TX tone" << QStringList{"39", "20"} << ""
                                 << "bt_tx_tone 1 39 20";
        QTest::newRow("tone abc") << "TAV4B"
                                  << "TX tone" << QStringList{"39", "abc"} << attenuation
                                  << warned(attenuation);
        // Too large for a 32-bit integer, so it counts as no number at all and the console refuses
        // it, unlike the 300 below, which is a number and is sent.
        QTest::newRow("tone beyond an integer")
            << "TAV4B"
            << "TX tone" << QStringList{"39", "99999999999"} << attenuation << warned(attenuation);
        // The one row in which the two expectations part: a message for tavrf and the plan, but a
        // real command line for the console.
        QTest::newRow("tone 300") << "TAV4B"
                                  << "TX tone" << QStringList{"39", "300"} << attenuation
                                  << "bt_tx_tone 1 39 300";
    }

    // Runs a row through the console, then tavrf, then the plan parser. An empty field means "not
    // given" in all three, so each falls back on its own default.
    void bt_offer()
    {
        QFETCH(QString, chip);
        QFETCH(QString, mode);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(QString, console);
        while (fields.size() < 6) fields << QString();
        // The short rows have been padded with empty strings by now, so all six elements exist.
        // The references must be taken after the padding, since appending can move the list's
        // storage.
        const QString &index = fields[0], &power = fields[1], &rate = fields[2], &ulap = fields[3],
                      &lt = fields[4], &sync = fields[5];

        // The console's tab over the simulated DUT.
        connect_console(chip);
        w->tabWidget->setCurrentWidget(w->tab_4);
        choose(w->cbBTTestMode, mode);
        if (!power.isEmpty()) w->cbBTPowerLevel->setCurrentText(power);
        // The slash belongs to the search: "3/" finds channel 3, where a bare "3" could also match
        // 30 or 39.
        const int channel = w->cbBTChannel->findText(index + "/", Qt::MatchStartsWith);
        QVERIFY2(channel >= 0, qPrintable(index));
        w->cbBTChannel->setCurrentIndex(channel);
        if (!rate.isEmpty()) choose(w->cbBTDateRate, rate);
        if (!ulap.isEmpty()) w->cbBTUlap->setCurrentText(ulap);
        if (!lt.isEmpty()) w->cbBTItaddr->setCurrentText(lt);
        if (!sync.isEmpty()) w->cbBTSyncw->setCurrentText(sync);
        click(w->pbBTTestStart);
        // Gives an unwanted command time to reach the simulator before the list is read.
        QTest::qWait(50);
        const QStringList sent = received();
        // The form of the expected text decides the case: a warning means nothing was sent and the
        // tab is free again, anything else is the first line that the DUT must have received.
        if (console.startsWith("WARNING:")) {
            QCOMPARE(sent, QStringList());
            QVERIFY2(logged().contains(console + "\n"), qPrintable(logged()));
            QVERIFY(w->pbBTTestStart->isEnabled() && w->cbBTTestMode->isEnabled());
        } else {
            // value(0) yields an empty string if nothing was sent, so the row fails with a
            // readable comparison instead of an access beyond the list. Later lines are left
            // unchecked.
            QCOMPARE(sent.value(0), console);
            QVERIFY(!w->pbBTTestStart->isEnabled());
            click(w->pbBTTestStop);
        }

        // tavrf bt with the same settings, against a port that does not exist.
        QStringList args{"bt"};
        // The mode's text is taken apart into tavrf's arguments: "BLE50 TX continue" becomes tx
        // --continuous, "BLE RX" becomes rx --le, and "TX tone" becomes tone.
        if (mode.contains("tone"))
            args << "tone";
        else
            args << (mode.contains("RX") ? "rx" : "tx");
        // The space after BLE matters, for without it the BLE50 modes would get --le as well.
        if (mode.startsWith("BLE ")) args << "--le";
        if (mode.endsWith("continue")) args << "--continuous";
        args << "--chip" << chip << "--chan" << index;
        if (!power.isEmpty()) args << "--power" << power;
        if (!rate.isEmpty()) args << "--rate" << rate;
        if (!ulap.isEmpty()) args << "--ulap" << ulap;
        if (!lt.isEmpty()) args << "--lt-addr" << lt;
        if (!sync.isEmpty()) args << "--sync-word" << sync;
        // Accepted settings need some point at which tavrf stops without a DUT, and a missing port
        // gives one.
        args << "--port"
             << "/dev/tav-bt-offer-no-such-port";
        QProcess p;
        p.start(QStringLiteral(TAV_TAVRF_EXE), args);
        QVERIFY(p.waitForFinished(20000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The exit code tells how far tavrf came: 2 means the settings were refused, 1 means they
        // were accepted and the port then failed. A row with a message expects 2, one without
        // expects 1.
        QVERIFY2(p.exitCode() == (message.isEmpty() ? 1 : 2), qPrintable(args.join(' ') + ": " + err));
        if (!message.isEmpty()) QVERIFY2(err.contains(message), qPrintable(err));

        // A plan's bt step takes the mode, channel, power and rate only.
        if (!ulap.isEmpty() || !lt.isEmpty() || !sync.isEmpty()) return;
        // The step is assembled as YAML, where the indentation carries the structure, so the
        // optional lines added below must keep the same four spaces.
        QByteArray step = "  - kind: bt\n    mode: " + mode.toUtf8() + "\n    channel: " + index.toUtf8() +
                          "\n    duration-ms: 10\n";
        // Quoted so that the value stays the text of the row, be it a number, "xx" or "-1".
        if (!power.isEmpty()) step += "    power: \"" + power.toUtf8() + "\"\n";
        if (!rate.isEmpty()) step += "    rate: " + rate.toUtf8() + "\n";
        const test_plan::ParseResult plan = test_plan::parse_plan(
            "name: bt\nversion: \"1\"\nchip: " + chip.toUtf8() + "\nsteps:\n" + step, home_->path());
        QStringList errors;
        for (const test_plan::Error &e : plan.errors) errors << e.message;
        // The lists are compared whole: an accepted step must give no error, and a refused one
        // exactly this message with nothing beside it.
        QCOMPARE(errors, message.isEmpty() ? QStringList() : QStringList{message});
    }

    // ---- 802.15.4 ------------------------------------------------------------------------------

    void zigbee_bad_fields_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("power");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");
        // This tab reports refused fields as errors, where the Bluetooth tab warns. The level is
        // part of the expected text.
        const QString power = "ERROR:Power level value is invalid: must be an integer between 0 and 15\n";
        const QString payload =
            "ERROR:Payload length value is invalid: must be an integer between 3 and 128\n";
        QTest::newRow("power 99") << "ZB TX packet"
                                  << "99"
                                  << "11/2405"
                                  << "50" << power;
        QTest::newRow("power text") << "ZB TX continue"
                                    << "high"
                                    << "11/2405"
                                    << "50" << power;
        // In tone mode the power box holds an attenuation, so the limit is 255 and not 15, and 256
        // is the first value beyond it.
        QTest::newRow("tone attenuation 256")
            << "TX tone"
            << "256"
            << "11/2405"
            << "3"
            << "ERROR:Attenuation value is invalid: must be an integer between 0 and 255\n";
        // The payload length is checked even though the receive command does not carry one.
        QTest::newRow("payload abc in RX") << "ZB RX"
                                           << "0"
                                           << "11/2405"
                                           << "abc" << payload;
        QTest::newRow("payload 200") << "ZB TX packet"
                                     << "0"
                                     << "11/2405"
                                     << "200" << payload;
        // One below the lower limit of 3; the row before it covers the upper side of the range.
        QTest::newRow("payload 2") << "ZB TX packet"
                                   << "0"
                                   << "11/2405"
                                   << "2" << payload;
        // The channel box takes typed text without a frequency. 30 is a proper number, but it lies
        // outside channels 11 to 26.
        QTest::newRow("typed channel 30")
            << "ZB RX"
            << "0"
            << "30"
            << "3"
            << "ERROR:Channel value is invalid: must be an integer between 11 and 26\n";
    }

    void zigbee_bad_fields()
    {
        QFETCH(QString, mode);
        QFETCH(QString, power);
        QFETCH(QString, channel);
        QFETCH(QString, payload);
        QFETCH(QString, message);
        connect_console(QStringLiteral("TAV4A"));
        w->tabWidget->setCurrentWidget(w->tab_2);
        choose(w->cbZigbeeTestMode, mode);
        w->cbZigbeePowerLevel->setCurrentText(power);
        w->cbZigbeeChannel->setCurrentText(channel);
        w->cbZigbeePacketLength->setCurrentText(payload);
        click(w->pbZBTestStart);
        QTest::qWait(50);
        QCOMPARE(received(), QStringList());
        QVERIFY2(logged().contains(message), qPrintable(logged()));
        // After a refusal there is nothing running, so Start must be free and Stop must stay off.
        QVERIFY(w->pbZBTestStart->isEnabled() && !w->pbZBTestStop->isEnabled());
    }

    // Takes one window through continuous transmit, tone and receive. What one mode leaves in the
    // boxes is still there when the next is chosen, so the order of the steps matters.
    void zigbee()
    {
        connect_console(QStringLiteral("TAV4A"));
        w->tabWidget->setCurrentWidget(w->tab_2);
        choose(w->cbZigbeeTestMode, QStringLiteral("ZB TX continue"));
        w->cbZigbeePacketLength->setCurrentText(QStringLiteral("50"));
        choose(w->cbZigbeeChannel, QStringLiteral("15/2425"));
        w->cbZigbeePowerLevel->setCurrentText(QStringLiteral("9"));
        const QList<QWidget *> fields{w->cbZigbeeTestMode, w->cbZigbeePowerLevel, w->cbZigbeeChannel,
                                      w->cbZigbeePacketLength};
        const auto enabled = [&] {
            QList<bool> out;
            for (QWidget *f : fields) out << f->isEnabled();
            return out;
        };
        // While a test runs all four boxes are off in every mode. It is after the stop that the
        // modes differ.
        const QList<bool> all_off{false, false, false, false};
        click(w->pbZBTestStart);
        // The typed values appear as payload length 50, channel 15 and power 9, in that order.
        QCOMPARE(received(), QStringList{"zb_tx 50 15 9 0 1"});
        QVERIFY(!w->pbZBTestStart->isEnabled() && w->pbZBTestStop->isEnabled());
        // What the DUT runs with cannot be changed under it.
        QCOMPARE(enabled(), all_off);
        click(w->pbZBTestStop);
        QCOMPARE(received(), QStringList{"cmdstop"});
        QCOMPARE(enabled(), (QList<bool>{true, true, true, true}));

        choose(w->cbZigbeeTestMode, QStringLiteral("TX tone"));
        QCOMPARE(w->label_PowerLevel_Zigbee->text(), QStringLiteral("Attenuation(0.25dB):"));
        choose(w->cbZigbeeChannel, QStringLiteral("26/2480"));
        click(w->pbZBTestStart);
        // Read without waiting for the job: the boxes must be locked as soon as the click returns,
        // not when the DUT has answered.
        QCOMPARE(enabled(), all_off);
        click(w->pbZBTestStop);
        // received() was not called between Start and Stop, so one list holds both lines. The
        // attenuation is 0: the power of 9 typed for the mode before is not carried over into the
        // tone.
        QCOMPARE(received(), (QStringList{"zb_tx_tone 1 26 0", "zb_tx_tone 0"}));
        // In the order mode, power, channel, payload: a tone has no packets, so the payload box
        // stays off after the stop.
        QCOMPARE(enabled(), (QList<bool>{true, true, true, false}));

        choose(w->cbZigbeeTestMode, QStringLiteral("ZB RX"));
        w->cbZigbeeChannel->setCurrentText(QStringLiteral("20"));
        click(w->pbZBTestStart);
        // A channel typed as a bare "20" works just as an entry with its frequency does.
        QCOMPARE(received(), QStringList{"zb_rx 20"});
        QCOMPARE(enabled(), all_off);
        click(w->pbZBTestStop);
        received();
        // Receiving uses neither a power nor a payload length, so those two boxes stay off.
        QCOMPARE(enabled(), (QList<bool>{true, false, true, false}));

        // A payload that is no number fails even a receive start.
        w->cbZigbeePacketLength->setCurrentText(QStringLiteral("abc"));
        // The payload box is off in this mode, but setting its text from code still works, and the
        // start checks what it holds.
        click(w->pbZBTestStart);
        QTest::qWait(50);
        QCOMPARE(received(), QStringList());
        QVERIFY(logged().contains(
            "ERROR:Payload length value is invalid: must be an integer between 3 and 128\n"));
        QVERIFY(w->pbZBTestStart->isEnabled());
    }

    // ---- adaptivity ----------------------------------------------------------------------------

    void adaptivity()
    {
        connect_console(QStringLiteral("TAV2A"));
        w->tabWidget->setCurrentWidget(w->tab_14);
        // Defaults from the setting file, shown masked.
        QCOMPARE(w->STA_leAPpassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w->STA_leAPpassword->text(), QStringLiteral("12345678"));
        QCOMPARE(w->STA_leServerIP->text(), QStringLiteral("192.168.1.100"));
        click(w->STA_pbConnectAP);
        // The interface is brought up before the connection is made. The DUT needs the real
        // password, so this line carries it in full.
        QCOMPARE(received(), (QStringList{"op -S -o 1", "sta -C -s CMW-AP -p 12345678"}));
        // The echo of the command that the user can see and save must not show the password,
        // although the DUT has just received it.
        QVERIFY(!home_->streams().out.text().contains("12345678"));
        QVERIFY(!w->STA_pbConnectAP->isEnabled() && w->STA_pbSendData->isEnabled());
        // Connecting leaves a socket number in this box for this chip, and the data line further
        // down uses it as its -s argument.
        QCOMPARE(w->STA_leSocketID->text(), QStringLiteral("54"));
        click(w->STA_pbSendData);
        QCOMPARE(received(), (QStringList{"gpiotmp -C -e 1 -c 50", "soc -T", "soc -B -t UDP -p 8080",
                                          "soc -S -s 54 -i 192.168.1.100 -p 8080 -l 1000 -n 2000 -j 10"}));
        click(w->STA_pbDisConnectAP);
        QCOMPARE(received(), QStringList{"sta -D"});
        QVERIFY(w->STA_pbConnectAP->isEnabled() && !w->STA_pbSendData->isEnabled());

        // Brings up the page on which the DUT is the access point itself, with its own name,
        // password and channel.
        w->twAdaptivity->setCurrentIndex(1);
        click(w->AP_pbCreateAP);
        QCOMPARE(received(),
                 (QStringList{"op -S -o 2", "ap -S -s tav -p 12345678 -n 6", "phy -S -o 1 -m n"}));

        // Connecting anew replaces the window and the simulator, so the second chip starts with
        // untouched defaults. Compared with the TAV2A it gets no gpiotmp line, and its data line
        // has socket 0 and an added "-a noack".
        connect_console(QStringLiteral("TAV1A"));
        w->tabWidget->setCurrentWidget(w->tab_14);
        click(w->STA_pbConnectAP);
        received();
        click(w->STA_pbSendData);
        QCOMPARE(received(),
                 (QStringList{"soc -T", "soc -B -t UDP -p 8080",
                              "soc -S -a noack -s 0 -i 192.168.1.100 -p 8080 -l 1000 -n 2000 -j 10"}));
    }

    // ---- manual commands and the log group -----------------------------------------------------

    // A DUT slow to answer (or silent until the time-out) keeps the window's event loop turning:
    // the command waits on the session's thread, never in the window's.
    void window_responsive_while_the_dut_is_slow_data()
    {
        QTest::addColumn<bool>("silent");  // no answer at all: the command's 2 s time-out
        QTest::newRow("answer after 1.5 s") << false;
        QTest::newRow("time-out") << true;
    }
    void window_responsive_while_the_dut_is_slow()
    {
        QFETCH(bool, silent);
        connect_console(QStringLiteral("TAV2A"));
        DutBehaviour slow;
        slow.delay_ms = 1500;
        slow.no_answer = silent;
        // Set after connecting, so the delay hits the command under test and not the opening of
        // the port.
        dut->set_behaviour(QStringLiteral("get_ver"), slow);
        w->tabWidget->setCurrentWidget(w->tab_5);
        w->teManualSend->setPlainText(QStringLiteral("get_ver"));
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        QTimer tick;
        // A coarse timer may be shifted by some percent to save wake-ups. The gaps measured here
        // are a matter of milliseconds, so the precise kind is asked for.
        tick.setTimerType(Qt::PreciseTimer);
        // Measures the longest gap between two ticks. With a free event loop it stays near 5 ms; a
        // window that waited for the answer itself would show a gap of about 1500 ms.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = qMax(worst, now - last);
            last = now;
        });
        tick.start(5);
        click(w->pbManualSend);
        while (w->session.sequence_running() && clock.elapsed() < 10000) QTest::qWait(1);
        tick.stop();
        // Guards the check below: had the command returned at once, a smooth event loop would
        // prove nothing. The bound lies 100 ms under the DUT's delay of 1500 ms.
        QVERIFY2(clock.elapsed() >= 1400, "the command came back before the DUT answered");
        // Ten times the tick's interval, which leaves room for a busy machine but not for a wait
        // on the DUT.
        QVERIFY2(worst <= 50, qPrintable(QStringLiteral("the window's loop stalled %1 ms").arg(worst)));
        QCOMPARE(received(), QStringList{"get_ver"});
        QVERIFY(home_->streams().out.text().contains(silent ? "Send -> get_ver\n"
                                                            : "Send -> get_ver\nReceive <- OK\n"));
    }

    void manual_history()
    {
        // The history outlives a window, so a file left by an earlier test would put its entries
        // into the lists compared below.
        QFile::remove(QStringLiteral("config/manual_cmd.txt"));
        connect_console(QStringLiteral("TAV2A"));
        w->tabWidget->setCurrentWidget(w->tab_5);
        // "a" comes twice to show what a repetition does. The last command has a quote, a comma
        // and a backslash, the characters that could upset the way the history is stored.
        for (const char *c : {"a", "b", "a", "it's, \\odd"}) {
            w->teManualSend->setPlainText(QString::fromLatin1(c));
            click(w->pbManualSend);
        }
        QCOMPARE(received(), (QStringList{"a", "b", "a", "it's, \\odd"}));
        // Reads the box through the window pointer on each call, so it goes on working after the
        // window has been replaced.
        const auto history = [this] {
            QStringList out;
            for (int i = 0; i < w->cbAddCmd->count(); ++i) out << w->cbAddCmd->itemText(i);
            return out;
        };
        // Newest first and without repetitions: after a, b, a the second "a" moves to the front
        // instead of being listed twice, and the last command then goes before it.
        QCOMPARE(history(), (QStringList{"it's, \\odd", "a", "b"}));

        // An empty command is sent (a bare CR, which the DUT passes over) and recorded.
        w->teManualSend->clear();
        home_->streams().out.clear();
        click(w->pbManualSend);
        QVERIFY(logged().contains("WARNING:Cmd is empty\n"));
        QVERIFY(home_->streams().out.text().contains("Send -> \n"));
        QCOMPARE(history().first(), QString());

        // A restart shows the same history in the same order.
        const QStringList before = history();
        // The old window is gone before the new one is built, as on a real restart, so what the
        // new one shows must come from the file.
        w.reset();
        w = std::make_unique<PaneConsole>();
        w->tabWidget->setCurrentWidget(w->tab_5);
        QCOMPARE(history(), before);

        // The older one-line form is still read.
        QFile f(QStringLiteral("config/manual_cmd.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("['x', 'y']");
        // Closing writes the buffered text out; the window built next would otherwise find the
        // file empty.
        f.close();
        w.reset();
        w = std::make_unique<PaneConsole>();
        w->tabWidget->setCurrentWidget(w->tab_5);
        QCOMPARE(history(), (QStringList{"x", "y"}));
        // The newest entry is also placed in the editor, ready to be sent again.
        QCOMPARE(w->teManualSend->toPlainText(), QStringLiteral("x"));
        choose(w->cbAddCmd, QStringLiteral("y"));
        QCOMPARE(w->teManualSend->toPlainText(), QStringLiteral("y"));
    }

    // Needs no DUT: the pane is filled by hand, and each part sets save_path to what the user is
    // supposed to have answered.
    void log_save_and_clear()
    {
        w = std::make_unique<PaneConsole>();
        w->tbSerial->setPlainText(QStringLiteral("Send -> cmdstop\nReceive <- OK\n"));
        w->save_path = home_->filePath(QStringLiteral("uart.txt"));
        click(w->pbSaveLog);
        QFile f(w->save_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), w->tbSerial->toPlainText());
        f.close();
        // Cancelled: nothing written, nothing said.
        QFile::remove(w->save_path);
        // The file saved before has just been removed, so finding it again after this cancelled
        // save would show that something was written.
        w->save_path.clear();
        home_->streams().err.clear();
        click(w->pbSaveLog);
        QVERIFY(!QFile::exists(home_->filePath(QStringLiteral("uart.txt"))));
        QVERIFY(!logged().contains("ERROR") && !logged().contains("WARNING"));
        // A name typed without a suffix under the text filter gets ".txt".
        w->save_path = home_->filePath(QStringLiteral("uart"));
        click(w->pbSaveLog);
        QVERIFY(QFile::exists(home_->filePath(QStringLiteral("uart.txt"))));
        QVERIFY(!QFile::exists(home_->filePath(QStringLiteral("uart"))));
        QFile::remove(home_->filePath(QStringLiteral("uart.txt")));
        // A full disk: the log saved before stays as it was, and the pane says why.
        SmallDisk disk(256);
        // Not every machine lets the test set up a small disk. There the case is reported as
        // skipped and the rest of the test still runs.
        if (disk.ok()) {
            w->save_path = disk.path(QStringLiteral("uart.txt"));
            QFile old_log(w->save_path);
            QVERIFY(old_log.open(QIODevice::WriteOnly));
            old_log.write("the log of yesterday");
            old_log.close();
            // With no room left, the 20000 characters put into the pane below cannot be stored
            // next to the old log.
            disk.fill_leaving(0);
            w->tbSerial->setPlainText(QString(20000, QLatin1Char('z')));
            home_->streams().out.clear();
            click(w->pbSaveLog);
            QVERIFY(old_log.open(QIODevice::ReadOnly));
            QCOMPARE(old_log.readAll(), QByteArray("the log of yesterday"));
            // The reason is looked for on standard output, the stream that feeds the pane.
            QVERIFY2(home_->streams().out.text().contains(QStringLiteral("the log was not saved")),
                     qPrintable(home_->streams().out.text()));
            // The failed save must leave no temporary or half-written file beside the old log.
            QCOMPARE(disk.entries(), QStringList{QStringLiteral("uart.txt")});
        } else {
            qInfo("full-disk case skipped: %s", qPrintable(disk.reason()));
        }
        click(w->pbClearLog);
        QCOMPARE(w->tbSerial->toPlainText(), QString());
    }
    // ---- the window on the desktop -------------------------------------------------------------

    void window_fits_and_shows_whole_texts()
    {
        w = std::make_unique<PaneConsole>();
        // A 1366x768 desktop with a panel shows the whole window, frame included.
        QVERIFY2(w->height() <= 692, qPrintable(QString::number(w->height())));
        // If the layout needed more than this height, the window would grow when shown and the
        // limit above would mean little.
        QVERIFY(w->minimumSizeHint().height() <= w->height());
        const QString long_port = QStringLiteral("/tmp/tav-dut-sim/ttyTAVSIM123456");
        // A port name longer than usual, put in before the window is shown, so the layout has to
        // make room for it.
        w->cbComPort->clear();
        w->cbComPort->addItem(long_port);
        choose(w->cbChipType, QStringLiteral("TAV6A"));
        w->show();
        // Positions and widths are settled only once the window is on the screen, so nothing is
        // measured before this.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The cast gives the list one common type, as the port box is of a class derived from
        // QComboBox. A box narrower than its size hint would cut off its text.
        for (QComboBox *c : {static_cast<QComboBox *>(w->cbComPort), w->cbSerialMode, w->cbLoadType,
                             w->cbChanSel, w->cbBand})
            QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(QStringLiteral("%1 %2 < %3")
                                                                         .arg(c->objectName())
                                                                         .arg(c->width())
                                                                         .arg(c->sizeHint().width())));
        QCOMPARE(w->cbComPort->toolTip(), long_port);
        // Each label stays against its own field, also on a wide window.
        w->resize(1900, w->height());
        QTest::qWait(20);
        // The distance from the label's right edge to the field's left edge: a label at 10 that is
        // 60 wide, with its field at 74, gives 4. Below 0 they overlap; above 8 they have drifted
        // apart.
        const auto gap = [](QWidget *lab, QWidget *field) { return field->x() - (lab->x() + lab->width()); };
        for (const auto &p : {qMakePair<QWidget *, QWidget *>(w->label_2, w->cbComPort),
                              qMakePair<QWidget *, QWidget *>(w->label_3, w->cbComBaud),
                              qMakePair<QWidget *, QWidget *>(w->lbChanSel, w->cbChanSel)})
            QVERIFY2(
                gap(p.first, p.second) >= 0 && gap(p.first, p.second) <= 8,
                qPrintable(p.first->objectName() + QStringLiteral(" gap %1").arg(gap(p.first, p.second))));
        QVERIFY(w->cbComBaud->x() - (w->cbComPort->x() + w->cbComPort->width()) >= 8);
    }

    void port_box_keeps_the_open_port()
    {
        PtyDutOptions o;
        // The simulator makes itself known under a path of its own, so the console's port search
        // can find it like a real port.
        o.announce = true;
        dut = std::make_unique<PtyDut>(o);
        QVERIFY2(dut->start(), qPrintable(dut->error()));
        w = std::make_unique<PaneConsole>();
        w->log.emplace(QStringLiteral("test"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        home_->streams().err.clear();
        // Pressing the box is what makes it look for ports. The popup is put away at once, as the
        // entry is chosen by its text.
        QTest::mousePress(w->cbComPort, Qt::LeftButton);
        w->cbComPort->hidePopup();
        choose(w->cbComPort, dut->announced_path());
        choose(w->cbComBaud, QStringLiteral("115200"));
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        // Clicking the box again (and dismissing it) keeps the open port chosen.
        QTest::mousePress(w->cbComPort, Qt::LeftButton);
        QTest::keyClick(w->cbComPort->view(), Qt::Key_Escape);
        w->cbComPort->hidePopup();
        QCOMPARE(w->cbComPort->currentText(), dut->announced_path());
        // The port list goes to the debug log only when it changed. (Tests running beside this
        // one start and end announced simulators, so the list itself may change meanwhile.)
        QStringList lists;
        // The port lists are picked out of the log by their opening bracket.
        for (const QString &l : logged().split('\n'))
            if (l.startsWith(QStringLiteral("DEBUG:["))) lists << l;
        // Without at least one list the loop below would pass without having compared anything.
        QVERIFY(!lists.isEmpty());
        // Only neighbours are compared: a list may return later after a different one, but the
        // same list twice in a row means that it was logged without a change.
        for (int i = 1; i < lists.size(); ++i) QVERIFY2(lists[i] != lists[i - 1], qPrintable(lists[i]));
        // Close names the open port even when the box shows another one.
        w->cbComPort->setCurrentIndex(0);
        // If the first entry happens to be the open port, another name is added and selected, so
        // that the box and the open port really differ before the close.
        if (w->cbComPort->currentText() == dut->announced_path())
            w->cbComPort->addItem(QStringLiteral("/dev/ttyS0")),
                w->cbComPort->setCurrentText(QStringLiteral("/dev/ttyS0"));
        w->slot_close_serial();
        QVERIFY2(logged().contains(QStringLiteral("DEBUG:close %1 sucess!").arg(dut->announced_path())),
                 qPrintable(logged()));
    }

    void show_send_and_show_time()
    {
        {
            // Lives in a block of its own because it takes over the process's output streams and
            // must be gone before the test's capture is put back.
            Total_pane tp;
            tp.std_RFTool();
            // Empties the pane, prints the text, lets the event loop deliver it and returns what
            // the pane then shows, so each call stands for itself.
            const auto shown = [&tp](const char *text) {
                tp.tbSerial->clear();
                std::cout << text << std::flush;
                QCoreApplication::processEvents();
                return tp.tbSerial->toPlainText();
            };
            // At start the pane shows the echo and no time.
            QVERIFY(tp.ckbShowSend->isChecked() && !tp.ckbTimeFlag->isChecked());
            QCOMPARE(shown("Send -> cmdstop\nReceive <- OK\n"),
                     QStringLiteral("Send -> cmdstop\nReceive <- OK\n"));
            // With the box unticked, lines that begin with "Send -> " are left out and the answers
            // remain.
            tp.ckbShowSend->click();
            QCOMPARE(shown("Send -> cmdstop\nReceive <- OK\n"), QStringLiteral("Receive <- OK\n"));
            tp.ckbTimeFlag->click();
            const QString stamped = shown("Send -> a\nline 1\nline 2\n");
            // The echo is still switched off, so of the three lines printed two remain, each with
            // its own time down to the millisecond. The anchors and the {2} rule out any further
            // line.
            QVERIFY2(QRegularExpression(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d{3} line \\d\\n){2}$"))
                         .match(stamped)
                         .hasMatch(),
                     qPrintable(stamped));
            // A saved log holds what the pane shows.
            tp.tbSerial->clear();
            // The save writes the pane's text, so a line hidden here is missing from the saved
            // file too.
            std::cout << "Send -> x\nReceive <- y\n" << std::flush;
            QCoreApplication::processEvents();
            const QString pane = tp.tbSerial->toPlainText();
            QVERIFY(!pane.contains("Send -> "));
        }
        // The window gave the process streams back: capture again.
        std::cout.rdbuf(&home_->streams().out);
        std::cerr.rdbuf(&home_->streams().err);
    }

    // A burst of DUT output reaches the pane as the DUT sent it, every line behind
    // "Receive <- " and stamped while "Show Time" is ticked, in a few edits of the pane rather
    // than two per line (which froze the window under a flood).
    void dut_burst_shown_line_by_line()
    {
        connect_console(QStringLiteral("TAV2A"));
        // Sends standard output to this window's pane. The window's own filter is attached next,
        // so that its Show Time box acts on the text.
        StdRedirect rec(w->tbSerial);
        rec.filter = &w->pane_filter;
        w->ckbTimeFlag->click();
        w->tbSerial->clear();
        int edits = 0;
        // Counts how often the pane's document changes, which is the cost that grows with a flood
        // of output.
        connect(w->tbSerial->document(), &QTextDocument::contentsChange, this, [&edits] { ++edits; });
        const int lines = 5000;
        QByteArray burst;
        for (int i = 0; i < lines; ++i) burst += "a" + QByteArray::number(i) + "\r\n";
        dut->send_raw(burst);
        const QString last = QStringLiteral("Receive <- a%1\n").arg(lines - 1);
        // Waits for the last line of the burst, "Receive <- a4999", since the output arrives in
        // pieces and over several turns of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(w->tbSerial->toPlainText().endsWith(last), 10000);
        const QStringList shown = w->tbSerial->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), lines);
        const QRegularExpression stamped(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Receive <- a(\\d+)$"));
        // Line i must carry number i, so the loop finds lost, doubled, swapped and run-together
        // lines alike.
        for (int i = 0; i < lines; ++i) {
            const QRegularExpressionMatch m = stamped.match(shown[i]);
            QVERIFY2(m.hasMatch() && m.captured(1).toInt() == i, qPrintable(shown[i]));
        }
        // For 5000 lines fewer than 250 edits are allowed. Two edits per line would be 10000.
        QVERIFY2(edits < lines / 20, qPrintable(QString::number(edits)));
        w->ckbTimeFlag->click();
        // Hands standard output back while the pane still exists; cleanup() destroys the window
        // afterwards.
        rec.restoreStd_main();
    }

    void screenshots()
    {
        // Pictures of each tab and of the 11ax dialog for a look by eye: TAV_SHOTS_DIR=/tmp/x.
        const QString dir = qEnvironmentVariable("TAV_SHOTS_DIR");
        // Makes pictures on request only, so an ordinary run reports this test as skipped.
        if (dir.isEmpty()) QSKIP("TAV_SHOTS_DIR not set");
        QDir().mkpath(dir);
        connect_console(QStringLiteral("TAV6A"), QStringLiteral("5G"), QStringLiteral("MIMO"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (int i = 0; i < w->tabWidget->count(); ++i) {
            w->tabWidget->setCurrentIndex(i);
            // Lets the newly chosen tab lay itself out and paint before it is grabbed.
            QTest::qWait(30);
            QVERIFY(w->grab().save(QStringLiteral("%1/console_tab_%2.png").arg(dir).arg(i)));
        }
        w->tabWidget->setCurrentWidget(w->tab_3);
        choose(w->cbWFDataRate, QStringLiteral("11ax Mcs5_Hesu"));
        click(w->pb11axSetWave);
        TavWaveSet *d = w->wifi_part.wave_dialog.data();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QVERIFY(d->grab().save(dir + QStringLiteral("/wave_set_hesu.png")));
        // Leaves the dialog by Cancel, so the next picture starts from the defaults of the rate
        // chosen for it.
        click(d->pushButton_2);
        w->show();
        choose(w->cbWFDataRate, QStringLiteral("11ax Mcs5_Hetb"));
        choose(w->cbWFBandWidth, QStringLiteral("160M"));
        click(w->pb11axSetWave);
        // The pointer from the first opening still serves, as it is the same dialog shown again
        // with another rate and bandwidth.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QVERIFY(d->grab().save(dir + QStringLiteral("/wave_set_hetb_160m.png")));
        click(d->pushButton_2);
    }
};

// Supplies main() with the QApplication that the widgets need. The include after it brings in the
// moc output, which has to be compiled here because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_MAIN(TestConsolePanes)
#include "tst_console_panes.moc"

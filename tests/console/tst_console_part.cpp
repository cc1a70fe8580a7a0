// One console part on its own: the Wi-Fi part built on a bare form (a plain main window with the
// generated form, none of the console's window classes) and a session opened over the simulated
// DUT. Starting and stopping a test sends the same lines as through the whole window, so the part
// needs nothing but the session and the form.
#include "console/Manual_WiFi_Part.h"
#include "console/console_session.h"
#include "console/forms/Ui_TavRFtestTool.h"

#include "dut_sim/pty_dut.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

QString idx(const char *sym) { return QString::number(rfglobal::ratedic.at(QString::fromLatin1(sym))); }

// Puts `text` into a selector of the bare form as its only item (the window's selector rules
// are not there to fill it).
void set_only(QComboBox *box, const QString &text)
{
    box->clear();
    box->addItem(text);
}

// The form connects its widgets to the window's slots by name; a plain main window has none of
// them, and the warnings that says so are expected here.
void quiet_setup(Ui_TavRFtestTool &ui, QMainWindow &host)
{
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    ui.setupUi(&host);
    qInstallMessageHandler(previous);
}

}  // namespace

class TestConsolePart : public QObject {
    Q_OBJECT

private slots:
    void wifi_part_on_a_bare_form_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("flag_band");
        QTest::addColumn<QStringList>("choices");  // mode, rate, bandwidth, channel, attenuation, station
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("stop");
        QTest::newRow("TAV2A continuous 40M")
            << "TAV2A" << 0 << QStringList{"TX continues", "11n Mcs7", "40M", "3/2422", "8", "0"}
            << QStringList{"cbw40m_en 1", "tx_contin_en 1", "tav_tx 3 " + idx("mcs7") + " 8 75000"}
            << QStringList{"cmdstop", "tx_contin_en 0"};
        // The 11ax settings come from the session's catalogue, the band from the session's flag.
        QTest::newRow("TAV4A 11ax packet")
            << "TAV4A" << 0 << QStringList{"TX packet", "11ax Mcs3_Hesu", "20M", "1/2412", "0", "3"}
            << QStringList{"cbw40m_en 0", "phy_11ax_tx_set 1 16 1 61", "tx_contin_en 0",
                           "tav_tx 1 " + idx("mcs3_hesu") + " 0 75000"}
            << QStringList{"cmdstop", "phy_11ax_tx_set 0 16 1 61"};
        QTest::newRow("TAV5A 5G continuous")
            << "TAV5A" << 1 << QStringList{"TX continues", "11ax Mcs0_Hesu", "20M", "36/5180", "0", "0"}
            << QStringList{"get_5g_en",
                           "test_5g 1",
                           "cbw40m_en 0",
                           "tx_contin_en 1",
                           "phy_11ax_tx_set 1 16 1 61",
                           "tav_tx 5180 " + idx("mcs0_hesu") + " 0 75000"}
            << QStringList{"cmdstop", "tx_contin_en 0", "phy_11ax_tx_set 0 16 1 61"};
    }

    void wifi_part_on_a_bare_form()
    {
        QFETCH(QString, chip);
        QFETCH(int, flag_band);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);

        PtyDutOptions o;
        o.chip = chip;
        PtyDut dut(o);
        QVERIFY2(dut.start(), qPrintable(dut.error()));

        QMainWindow form_host;
        Ui_TavRFtestTool ui;
        quiet_setup(ui, form_host);
        ConsoleSession session;
        QStringList said;
        session.report = [&said](const char *level, const QString &text) {
            said << QStringLiteral("%1: %2").arg(QLatin1String(level), text);
        };
        Manual_WiFi_Part part(session, ui, &form_host);

        // Without a connection the start is refused through the session, and nothing changes.
        set_only(ui.cbChipType, chip);
        part.slot_start_wifi_test();
        QCOMPARE(said, QStringList{"error: the serial port is not open"});
        QVERIFY(ui.pbWFTestStart->isEnabled());
        said.clear();

        // The session opened over the simulated DUT, as the window's Open does.
        bool opened = false;
        session.dut.open(dut.slave_path(), 115200, nullptr, &form_host,
                         [&](bool ok, const QString &) { opened = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(opened, 5000);
        session.chip_type = chip;
        session.flag_band = flag_band;
        QVERIFY(session.dut.has_objects());
        dut.sim().clear_received();

        set_only(ui.cbWFTestMode, choices[0]);
        set_only(ui.cbWFDataRate, choices[1]);
        set_only(ui.cbWFBandWidth, choices[2]);
        set_only(ui.cbWFChannel, choices[3]);
        ui.leWFAtten->setText(choices[4]);
        set_only(ui.cbStionID, choices[5]);
        set_only(ui.cbWFDutyCycle, QStringLiteral("default"));
        set_only(ui.cbChanSel, QStringLiteral("C0"));
        ui.tabWidget->setCurrentWidget(ui.tab_3);

        part.slot_start_wifi_test();
        // The sequence runs as a job; the tab follows once it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!session.sequence_running(), 10000);
        QCOMPARE(dut.received_lines(), start);
        QVERIFY(!ui.pbWFTestStart->isEnabled());
        QVERIFY(ui.pbWFTestStop->isEnabled());
        QVERIFY(!ui.cbWFChannel->isEnabled() && !ui.leWFAtten->isEnabled());
        dut.sim().clear_received();

        part.slot_stop_wifi_test();
        QTRY_VERIFY_WITH_TIMEOUT(!session.sequence_running(), 10000);
        QCOMPARE(dut.received_lines(), stop);
        QVERIFY(ui.pbWFTestStart->isEnabled());
        QVERIFY(!ui.pbWFTestStop->isEnabled());
        QVERIFY(ui.cbWFChannel->isEnabled() && ui.leWFAtten->isEnabled());
        // Nothing went wrong on the way, and the session is idle again.
        for (const QString &s : said) QVERIFY2(s.startsWith("debug: "), qPrintable(s));
        QVERIFY(!session.dut.busy());

        session.dut.close();
        QVERIFY(session.dut.wait_idle(5000));
    }
};

QTEST_MAIN(TestConsolePart)
#include "tst_console_part.moc"

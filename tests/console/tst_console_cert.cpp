// Certification settings of the console, end to end: the window offscreen, a real serial link
// to the simulated DUT, images placed in its flash and the parameters it received.
#include "console/Manual_Total_Part.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_flash.h"
#include "link/chn.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/cert_push.h"
#include "resource/widgets/myQComboBox.h"
#include "support/test_capture.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The "init_para_chg 1 INDEX VALUE" lines the DUT received, in order.
QStringList writes(const QStringList &lines) { return lines.filter(QRegularExpression("^init_para_chg 1 ")); }

QStringList expected_writes(const QByteArray &block, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString("init_para_chg 1 %1 %2").arg(i).arg(uint8_t(block[i]));
    return out;
}

}  // namespace

class TestConsoleCert : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyDut> dut;
    std::unique_ptr<Manual_Total_Part> w;
    std::unique_ptr<LogCapture> logs;
    std::unique_ptr<CoutCapture> out;

    // A window connected to a simulated `chip` whose flash holds `image` at 0x1fc000.
    void connect_to(const QString &chip, const QByteArray &image)
    {
        PtyDutOptions o;
        o.chip = chip;
        dut = std::make_unique<PtyDut>(o);
        QVERIFY2(dut->start(), qPrintable(dut->error()));
        sim_set_phy_image(dut->sim(), image);
        w = std::make_unique<Manual_Total_Part>();
        w->log.emplace(QStringLiteral("cert_console"));
        logs = std::make_unique<LogCapture>(*w->log);
        w->cbChipType->setCurrentIndex(w->cbChipType->findText(chip));
        w->cbComPort->clear();
        w->cbComPort->addItem(dut->slave_path());
        w->cbComBaud->setCurrentIndex(w->cbComBaud->findText("115200"));
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        QVERIFY(w->session.dut.has_objects());
        w->session.dut.submit_future([](DutJob &j) { j.wifi().pause_hook = [](int) {}; }).get();
        dut->sim().clear_received();
    }
    void choose_country(const QString &name)
    {
        const int i = w->cbCertificationCode->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        w->cbCertificationCode->setCurrentIndex(i);
    }
    // Ticks the box and waits for the push to end in success.
    void tick_and_wait()
    {
        w->ckbCertificationEn->click();
        QVERIFY(w->ckbCertificationEn->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(w->pbWFTestStart->isEnabled(), 15000);
        QVERIFY(logs->messages("DEBUG").contains("***** Set certification parameters successfully! *****"));
    }
    QStringList errors() const { return logs->messages("ERROR"); }

    // Ticks the box with every parameter write answered after `delay_ms`, and returns once the
    // push has written `written` parameters (it is still running then).
    void start_slow_push(int delay_ms, int written)
    {
        DutBehaviour slow;
        slow.delay_ms = delay_ms;
        dut->set_behaviour("init_para_chg", slow);
        w->ckbCertificationEn->click();
        QTRY_VERIFY_WITH_TIMEOUT(writes(dut->received_lines()).size() >= written, 10000);
        QVERIFY(w->session.push_running());
    }

private slots:
    void init() { out = std::make_unique<CoutCapture>(); }
    void cleanup()
    {
        if (w) w->slot_close_serial();
        w.reset();
        logs.reset();
        if (dut) dut->stop();
        dut.reset();
        out.reset();
    }

    void tav4a_pushes_the_selected_block()
    {
        connect_to("TAV4A", phy_fixtures::combined_image("TAV4A", {2, 3}));
        choose_country("FCC");
        tick_and_wait();
        const QByteArray fcc = phy_fixtures::block(128, 2, 1);
        QCOMPARE(writes(dut->received_lines()), expected_writes(fcc, 2, 75));
        QCOMPARE(int(sim_written_params(dut->sim()).size()), 74);
        QVERIFY(dut->received_lines().first().startsWith("read_flash 2080768 176"));
        // The selector now lists the image's countries, default block first; the refill
        // started no push of its own.
        QCOMPARE(items(w->cbCertificationCode), (QStringList{"Default", "FCC", "CE"}));
        QCOMPARE(w->cbCertificationCode->currentText(), QString("FCC"));
        QCOMPARE(writes(dut->received_lines()).size(), 74);
    }

    void single_country_image()
    {
        connect_to("TAV3A", phy_fixtures::single_image("TAV3A", 2));
        choose_country("FCC");
        tick_and_wait();
        QCOMPARE(items(w->cbCertificationCode), QStringList{"FCC"});
        const QByteArray block = phy_fixtures::block(128, 2, 0);
        QStringList expected = expected_writes(block, 2, 15);
        expected << "init_para_chg 1 18 1" << expected_writes(block, 19, 69);
        QCOMPARE(writes(dut->received_lines()), expected);
    }

    // The default block goes only with code 0; a country change while ticked pushes again.
    void combined_image_default_and_change()
    {
        connect_to("TAV3A", phy_fixtures::combined_image("TAV3A", {3, 2}));
        choose_country("Default");
        tick_and_wait();
        QCOMPARE(items(w->cbCertificationCode), (QStringList{"Default", "FCC", "CE"}));
        const QByteArray def = phy_fixtures::single_image("TAV3A", 0, 1).mid(8, 128);
        QCOMPARE(writes(dut->received_lines()).mid(0, 14), expected_writes(def, 2, 15));
        dut->sim().clear_received();
        logs->clear();
        choose_country("CE");
        QTRY_VERIFY_WITH_TIMEOUT(
            logs->messages("DEBUG").contains("***** Set certification parameters successfully! *****"),
            15000);
        QCOMPARE(writes(dut->received_lines()).mid(0, 14),
                 expected_writes(phy_fixtures::block(128, 3, 1), 2, 15));
    }

    void tav5a_pushes_203_parameters()
    {
        connect_to("TAV5A", phy_fixtures::combined_image("TAV5A", {2}));
        choose_country("FCC");
        tick_and_wait();
        QCOMPARE(writes(dut->received_lines()), expected_writes(phy_fixtures::block(256, 2, 1), 1, 203));
        QVERIFY(dut->received_lines().first().startsWith("read_flash 2080768 304"));
    }

    void refused_before_any_push_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("warned");
        QByteArray notImage = phy_fixtures::combined_image("TAV4B", {2});
        notImage[0] = 0x4f;
        QByteArray corrupt = phy_fixtures::combined_image("TAV4B", {2});
        corrupt[176 + 30] = char(corrupt[176 + 30] ^ 4);
        QTest::newRow("no image") << "TAV4B" << notImage << "0x1fc000"
                                  << "FCC"
                                  << "no PHY init data image" << true;
        QTest::newRow("address not hex") << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fz000"
                                         << "FCC"
                                         << "is not a hexadecimal flash address" << false;
        QTest::newRow("no block for the country")
            << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fc000"
            << "CE"
            << "no block for certification code 3" << false;
        QTest::newRow("corrupt block") << "TAV4B" << corrupt << "0x1fc000"
                                       << "FCC"
                                       << "fails its CRC-8 check" << true;
        QTest::newRow("unknown country") << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fc000"
                                         << "Atlantis"
                                         << "the country \"Atlantis\" has no certification code" << false;
    }
    void refused_before_any_push()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, image);
        QFETCH(QString, address);
        QFETCH(QString, country);
        QFETCH(QString, error);
        QFETCH(bool, warned);
        connect_to(chip, image);
        w->lePhyInitAddr->setText(address);
        if (w->cbCertificationCode->findText(country) < 0) w->cbCertificationCode->addItem(country);
        choose_country(country);
        w->ckbCertificationEn->click();
        QTest::qWait(200);
        const QStringList e = errors();
        QCOMPARE(e.size(), 2);
        QVERIFY2(e[0].contains(error), qPrintable(e[0]));
        QCOMPARE(e[1], QString("***** Set certification parameters failed! *****"));
        QCOMPARE(!logs->messages("WARNING").isEmpty(), warned);
        if (QString(QTest::currentDataTag()) == "no image")
            QCOMPARE(
                logs->messages("WARNING"),
                QStringList{"***** The flsh address of phy init data bin is wrong, please check! *****"});
        QVERIFY(!w->pbWFTestStart->isEnabled());
        QVERIFY(writes(dut->received_lines()).isEmpty());
    }

    // Closing or reopening the port during a push stops the push first: no write after the
    // stop, no failure, no use of the replaced command objects (the sanitizer build checks).
    void port_closed_or_reopened_during_a_push_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("close") << false;
        QTest::newRow("reopen") << true;
    }
    void port_closed_or_reopened_during_a_push()
    {
        QFETCH(bool, reopen);
        connect_to("TAV5A", phy_fixtures::combined_image("TAV5A", {2}));
        choose_country("FCC");
        start_slow_push(20, 5);
        // The reopened port's objects are new ones, but the allocator may well give them the
        // old addresses: the log tells that the port was opened again.
        const auto opened = [&] {
            return logs->messages("DEBUG").filter(QRegularExpression("^open .* sucess!$")).size();
        };
        const int opened_before = opened();
        if (reopen)
            w->slot_open_serial();
        else
            w->slot_close_serial();
        QVERIFY(!w->session.push_running());
        // The push ends at its next command; its outcome says it was stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!logs->messages("WARNING").isEmpty(), 5000);
        // (A reopen that has finished meanwhile has said why the box is unticked: checked below.)
        QCOMPARE(logs->messages("WARNING").value(0),
                 QString("***** Set certification parameters stopped! *****"));
        const int written = writes(dut->received_lines()).size();
        QVERIFY2(written < 203, qPrintable(QString::number(written)));
        if (reopen) {
            QTRY_VERIFY_WITH_TIMEOUT(opened() > opened_before, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(w->pbCloseCom->isEnabled(), 5000);
            QString answer;
            w->session.dut
                .submit_future(
                    [&](DutJob &j) { answer = j.chn().runcmd("get_ver", "com_thread").value_or(QString()); })
                .get();
            QCOMPARE(answer, QString("OK"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w->session.dut.busy(), 5000);
        QTest::qWait(200);
        QCOMPARE(writes(dut->received_lines()).size(), written);
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
        if (!reopen) {
            QVERIFY(!w->pbWFTestStart->isEnabled());  // the limits are not all in: no test yet
            // The user opens the port again after the push was cut by Close.
            w->slot_open_serial();
            QTRY_VERIFY_WITH_TIMEOUT(opened() > opened_before, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(w->pbCloseCom->isEnabled(), 5000);
        }
        // The box says what the connection has: nothing pushed over it, so it is unticked with a
        // line saying why, and a test can be started.
        QVERIFY(!w->ckbCertificationEn->isChecked());
        QVERIFY(w->pbWFTestStart->isEnabled());
        QVERIFY(w->lePhyInitAddr->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(w->cbCertificationCode->testAttribute(Qt::WA_ForceDisabled));
        const QStringList warnings = logs->messages("WARNING");
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings.at(1).startsWith("Certification EN is unticked: the port was opened again"),
                 qPrintable(warnings.at(1)));
        QVERIFY(warnings.at(1).contains("FCC"));
        QCOMPARE(writes(dut->received_lines()).size(), written);  // nothing was pushed meanwhile

        // Ticking again pushes the whole block over the new connection.
        dut->set_behaviour("init_para_chg", DutBehaviour{});
        dut->sim().clear_received();
        tick_and_wait();
        QCOMPARE(writes(dut->received_lines()).size(), 203);
    }

    // Another chip chosen with the box ticked: the limits pushed were for the chip of before, so
    // the box is unticked with a line saying why and start stays usable.
    void chip_change_unticks_certification()
    {
        connect_to("TAV3A", phy_fixtures::single_image("TAV3A", 2));
        choose_country("FCC");
        tick_and_wait();
        dut->sim().clear_received();
        w->cbChipType->setCurrentIndex(w->cbChipType->findText("TAV4A"));
        QVERIFY(!w->ckbCertificationEn->isChecked());
        QVERIFY(w->pbWFTestStart->isEnabled());
        QVERIFY2(
            logs->messages("WARNING").contains(
                "Certification EN is unticked: the chip is now TAV4A and no power limits have been pushed "
                "since; tick it to push the limits of FCC."),
            qPrintable(logs->messages("WARNING").join('|')));
        QVERIFY(dut->received_lines().isEmpty());  // the box changed, the DUT was not told anything
    }

    // A sender of another page during a push waits for the push to end (the window stays
    // alive meanwhile), then sends: the DUT gets no line of it between the push's writes.
    void senders_wait_for_a_running_push_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::newRow("manual command") << "manual";
        QTest::newRow("802.15.4 start") << "zigbee";
        QTest::newRow("Wi-Fi stop") << "wifi";
    }
    void senders_wait_for_a_running_push()
    {
        QFETCH(QString, sender);
        connect_to("TAV4A", phy_fixtures::combined_image("TAV4A", {2, 3}));
        w->fillTestPages();
        w->teManualSend->setPlainText("get_ver");
        choose_country("FCC");
        start_slow_push(10, 3);
        int ticks = 0;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
        t.start(20);
        if (sender == "manual")
            w->slot_manual_cmd_send();
        else if (sender == "zigbee")
            w->slot_start_zigbee_test();
        else
            w->slot_stop_wifi_test();
        // The sender's job waits for the push's; the window's timer keeps firing meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!w->session.dut.busy(), 10000);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        const QStringList got = dut->received_lines();
        const int last_write = got.lastIndexOf(QRegularExpression("^init_para_chg 1 "));
        QStringList others;
        for (int i = 0; i < got.size(); ++i)
            if (!got[i].startsWith("init_para_chg 1 ") && !got[i].startsWith("read_flash "))
                others << QString("%1:%2").arg(i).arg(got[i]);
        QVERIFY2(!others.isEmpty(), "the sender sent nothing");
        QVERIFY2(others.first().section(':', 0, 0).toInt() > last_write, qPrintable(others.join('|')));
        QCOMPARE(writes(got), expected_writes(phy_fixtures::block(128, 2, 1), 2, 75));
        QTRY_VERIFY_WITH_TIMEOUT(
            logs->messages("DEBUG").contains("***** Set certification parameters successfully! *****"), 5000);
        QVERIFY2(logs->messages("WARNING").isEmpty(), qPrintable(logs->messages("WARNING").join('|')));
        if (sender == "manual") QCOMPARE(others, QStringList{QString("%1:get_ver").arg(got.size() - 1)});
    }

    // A manual command waiting behind a push that a close stops: the push ends between two of its
    // writes, the command waiting is dropped (it was meant for the connection being closed),
    // nothing is sent after the close and no line of one job falls between those of the other.
    void command_waiting_behind_a_push_that_a_close_stops()
    {
        connect_to("TAV5A", phy_fixtures::combined_image("TAV5A", {2}));
        w->fillTestPages();
        w->teManualSend->setPlainText("get_ver");
        choose_country("FCC");
        start_slow_push(20, 3);
        w->slot_manual_cmd_send();
        w->slot_close_serial();
        QTRY_VERIFY_WITH_TIMEOUT(!w->session.dut.busy(), 5000);
        QCOMPARE(logs->messages("WARNING"), QStringList{"***** Set certification parameters stopped! *****"});
        const QStringList got = dut->received_lines();
        QVERIFY(!got.contains("get_ver"));
        for (const QString &l : got)
            QVERIFY2(l.startsWith("init_para_chg 1 ") || l.startsWith("read_flash "), qPrintable(l));
        QVERIFY(writes(got).size() < 203);
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
    }

    void unticking_switches_the_limits_off()
    {
        connect_to("TAV3A", phy_fixtures::single_image("TAV3A", 2));
        choose_country("FCC");
        tick_and_wait();
        dut->sim().clear_received();
        w->ckbCertificationEn->click();
        QVERIFY(!w->ckbCertificationEn->isChecked());
        // The window hears of the job's end after the session does: wait for what it then says.
        QTRY_VERIFY_WITH_TIMEOUT(
            logs->messages("DEBUG").contains("***** Disable certification parameters. *****"), 15000);
        QVERIFY(!w->session.dut.busy());
        QCOMPARE(dut->received_lines(), (QStringList{"init_para_chg 1 18 0", "RF_init_sel 0 2080768"}));
        QCOMPARE(sim_rf_init_sel(dut->sim()).en, 0);
        QVERIFY(w->pbWFTestStart->isEnabled());
        QVERIFY(w->lePhyInitAddr->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(w->cbCertificationCode->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(logs->messages("DEBUG").contains("***** Disable certification parameters. *****"));
    }
};

QTEST_MAIN(TestConsoleCert)
#include "tst_console_cert.moc"

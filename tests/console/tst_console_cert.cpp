// Certification settings of the console, end to end: the window offscreen, a real serial link
// to the simulated DUT, images placed in its flash and the parameters it received.
#include "console/Manual_Total_Part.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_flash.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/cert_push.h"
#include "resource/widgets/myQComboBox.h"
#include "wifi_auto_test/wifi_lib/wifi.h"
#include "support/test_capture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The "init_para_chg 1 INDEX VALUE" lines the DUT received, in order.
QStringList writes(const QStringList &lines)
{
    return lines.filter(QRegularExpression("^init_para_chg 1 "));
}

QStringList expected_writes(const QByteArray &block, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString("init_para_chg 1 %1 %2").arg(i).arg(uint8_t(block[i]));
    return out;
}

} // namespace

class tst_console_cert : public QObject {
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
        QVERIFY(w->wifi);
        w->wifi->pause_hook = [](int) {};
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

private slots:
    void init() { out = std::make_unique<CoutCapture>(); }
    void cleanup()
    {
        if (w)
            w->slot_close_serial();
        w.reset();
        logs.reset();
        if (dut)
            dut->stop();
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
        QTRY_VERIFY_WITH_TIMEOUT(logs->messages("DEBUG").contains("***** Set certification parameters successfully! *****"), 15000);
        QCOMPARE(writes(dut->received_lines()).mid(0, 14), expected_writes(phy_fixtures::block(128, 3, 1), 2, 15));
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
        QTest::newRow("no image") << "TAV4B" << notImage << "0x1fc000" << "FCC" << "no PHY init data image" << true;
        QTest::newRow("address not hex") << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fz000" << "FCC"
                                         << "is not a hexadecimal flash address" << false;
        QTest::newRow("no block for the country") << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fc000"
                                                  << "CE" << "no block for certification code 3" << false;
        QTest::newRow("corrupt block") << "TAV4B" << corrupt << "0x1fc000" << "FCC" << "fails its CRC-8 check" << true;
        QTest::newRow("unknown country") << "TAV4B" << phy_fixtures::single_image("TAV4B", 2) << "0x1fc000"
                                         << "Atlantis" << "the country \"Atlantis\" has no certification code" << false;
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
        if (w->cbCertificationCode->findText(country) < 0)
            w->cbCertificationCode->addItem(country);
        choose_country(country);
        w->ckbCertificationEn->click();
        QTest::qWait(200);
        const QStringList e = errors();
        QCOMPARE(e.size(), 2);
        QVERIFY2(e[0].contains(error), qPrintable(e[0]));
        QCOMPARE(e[1], QString("***** Set certification parameters failed! *****"));
        QCOMPARE(!logs->messages("WARNING").isEmpty(), warned);
        if (QString(QTest::currentDataTag()) == "no image")
            QCOMPARE(logs->messages("WARNING"),
                     QStringList{"***** The flsh address of phy init data bin is wrong, please check! *****"});
        QVERIFY(!w->pbWFTestStart->isEnabled());
        QVERIFY(writes(dut->received_lines()).isEmpty());
    }

    void unticking_switches_the_limits_off()
    {
        connect_to("TAV3A", phy_fixtures::single_image("TAV3A", 2));
        choose_country("FCC");
        tick_and_wait();
        dut->sim().clear_received();
        w->ckbCertificationEn->click();
        QVERIFY(!w->ckbCertificationEn->isChecked());
        QCOMPARE(dut->received_lines(), (QStringList{"init_para_chg 1 18 0", "RF_init_sel 0 2080768"}));
        QCOMPARE(sim_rf_init_sel(dut->sim()).en, 0);
        QVERIFY(w->pbWFTestStart->isEnabled());
        QVERIFY(w->lePhyInitAddr->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(w->cbCertificationCode->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(logs->messages("DEBUG").contains("***** Disable certification parameters. *****"));
    }
};

QTEST_MAIN(tst_console_cert)
#include "tst_console_cert.moc"

// Certification limits, flash reads and the band/calibration/receiver answers through the
// real channel, a pseudo-terminal and the DUT simulator.
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The simulator's flash content and power-on PHY init parameters (sim_cert_commands.cpp).
quint8 sim_cert_flash_byte(qint64 addr);
int sim_cert_init_param(int index);

// One simulator, link and channel serve the whole class, so parameter bytes written by one test
// can still be there in the next. Tests that compare with sim_cert_init_param() rely on nobody
// having written that index before them.
class TestWifiCertSim : public QObject {
    Q_OBJECT
private:
    userlog log_;
    // Each object below is built on a raw pointer or path from the one above it. Declared in this
    // order, they are also destroyed users first.
    std::unique_ptr<PtyDut> dut_;
    std::unique_ptr<SerialThread> link_;
    std::unique_ptr<chn> chn_;
    std::unique_ptr<wifi> w_;

    // Asks for the parameter with operation 0 and turns the answer into a number: the two prefix
    // characters are cut and the rest is read as hex, so "0x25" gives 37.
    int read_param(int index)
    {
        bool ok = false;
        const int v = w_->init_para_chg(0, index, 0).trimmed().mid(2).toInt(&ok, 16);
        // Throwing keeps a bad answer from passing as a parameter value of 0.
        if (!ok) throw std::runtime_error("unreadable parameter");
        return v;
    }

private slots:
    void initTestCase()
    {
        dut_ = std::make_unique<PtyDut>();
        QVERIFY2(dut_->start(), qPrintable(dut_->error()));
        link_ = std::make_unique<SerialThread>(dut_->slave_path(), 115200);
        // The spy has to exist before start(), or a fast connect_ready would go unseen.
        QSignalSpy ready(link_.get(), &SerialThread::connect_ready);
        link_->start();
        // The signal may already have arrived; wait() alone would then sit out its 5 s for a
        // second one.
        QVERIFY(ready.count() > 0 || ready.wait(5000));
        chn_ = std::make_unique<chn>(link_.get(), &log_);
        // No mem object is passed, so only wifi calls that work without register access belong in
        // this class.
        w_ = std::make_unique<wifi>(chn_.get(), nullptr, &log_);
        w_->pause_hook = [](int) {};
    }
    void cleanupTestCase()
    {
        // Users go before what they use. The null checks matter because Qt Test runs this even
        // when initTestCase() failed halfway.
        w_.reset();
        chn_.reset();
        if (link_) link_->stop();
        link_.reset();
        if (dut_) dut_->stop();
    }
    // Undoes what a test may have left behind: silent commands and the TAV5A chip setting.
    void init()
    {
        dut_->clear_behaviours();
        dut_->sim().set_chip(QStringLiteral("TAV2A"));
    }

    void init_para_chg_round_trip();
    void fcc_limit_set_20m_updates_one_half_data();
    void fcc_limit_set_20m_updates_one_half();
    void fcc_limit_set_40m_pair_shares_a_byte();
    void fcc_limit_set_tav3a_writes_byte();
    void read_flash_1072();
    void read_flash_tav5a_format();
    void read_flash_without_answer();
    void init_para_chg_without_answer();
    void band_cal_receiver_answers();
};

void TestWifiCertSim::init_para_chg_round_trip()
{
    QCOMPARE(read_param(100), sim_cert_init_param(100));
    w_->init_para_chg(1, 100, -3);
    // The answer is the 16-bit pattern of -3: 65536 - 3 = 65533.
    QCOMPARE(read_param(100), 65533);
}

void TestWifiCertSim::fcc_limit_set_20m_updates_one_half_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<int>("rate_index");
    QTest::addColumn<int>("backoff");
    QTest::newRow("ch1 11b") << 1 << 0 << 3;
    QTest::newRow("ch7 OFDM") << 7 << 16 << 9;
    QTest::newRow("ch14 11b") << 14 << 2 << 15;
}

void TestWifiCertSim::fcc_limit_set_20m_updates_one_half()
{
    QFETCH(int, chan);
    QFETCH(int, rate_index);
    QFETCH(int, backoff);
    // Channels 1 to 14 use parameters 62 to 75, one byte each.
    const int index = 62 + chan - 1;
    // Read before the call, because the half that is not addressed must survive it.
    const int old = read_param(index);
    dut_->sim().clear_received();
    w_->fcc_limit_set(chan, 0, rate_index, backoff);
    // Rate indexes below 8 own the upper half, the others the lower. With an old byte of 0xAB,
    // backoff 3 for 11b gives 0x3B and backoff 9 for OFDM gives 0xA9.
    const int expected = rate_index < 8 ? ((old & 0x0f) | (backoff << 4)) : ((old & 0xf0) | backoff);
    QCOMPARE(read_param(index), expected);
    QCOMPARE(read_param(61), 2);
    // The order is enable, read, write back. Only the first three lines count, since the
    // read_param() calls above added their own.
    QCOMPARE(dut_->received_lines().mid(0, 3),
             (QStringList{QStringLiteral("init_para_chg 1 61 2"),
                          QStringLiteral("init_para_chg 0 %1 0").arg(index),
                          QStringLiteral("init_para_chg 1 %1 %2").arg(index).arg(expected)}));
}

void TestWifiCertSim::fcc_limit_set_40m_pair_shares_a_byte()
{
    w_->fcc_limit_set(4, 1, 16, 2);  // upper half of 76
    w_->fcc_limit_set(3, 1, 16, 5);  // lower half of 76
    // The second call has to keep the half set by the first: 2 << 4 | 5 = 0x25.
    QCOMPARE(read_param(76), 0x25);
    w_->fcc_limit_set(12, 1, 16, 1);
    // Channel 12 is the upper half of 80; the lower half must still hold its power-on value.
    QCOMPARE(read_param(80), (sim_cert_init_param(80) & 0x0f) | 0x10);
}

void TestWifiCertSim::fcc_limit_set_tav3a_writes_byte()
{
    // Here the limit fills a whole byte, with no halves to merge, and parameter 18 switches to 1
    // along with it.
    w_->fcc_limit_set_tav3a(6, 0, QStringLiteral("11g"), 44);
    QCOMPARE(read_param(38), 44);
    QCOMPARE(read_param(18), 1);
    w_->fcc_limit_set_enable_tav3a(false);
    QCOMPARE(read_param(18), 0);
}

void TestWifiCertSim::read_flash_1072()
{
    dut_->sim().clear_received();
    const QList<int> got = w_->read_flash(61440, 1072);
    // Requests are always 1024 long here: the second one fetches 1024 bytes for the last 48, and
    // the surplus is cut from the result.
    QCOMPARE(dut_->received_lines(),
             (QStringList{QStringLiteral("read_flash 61440 1024"), QStringLiteral("read_flash 62464 1024")}));
    QCOMPARE(got.size(), 1072);
    for (int i = 0; i < got.size(); ++i) QCOMPARE(got[i], int(sim_cert_flash_byte(61440 + i)));
}

void TestWifiCertSim::read_flash_tav5a_format()
{
    dut_->sim().set_chip(QStringLiteral("TAV5A"));
    const QList<int> got = w_->read_flash_tav5a(196608, 1100);  // clear of the firmware at 0x2000
    QCOMPARE(got.size(), 1100);
    for (int i = 0; i < got.size(); ++i) QCOMPARE(got[i], int(sim_cert_flash_byte(196608 + i)));
}

void TestWifiCertSim::read_flash_without_answer()
{
    DutBehaviour silent;
    silent.no_answer = true;
    dut_->set_behaviour(QStringLiteral("read_flash"), silent);
    bool failed = false;
    // Caught by hand because the message is checked too: it must name the address that failed.
    try {
        w_->read_flash(61440, 16);
    } catch (const rfglobal::command_error &e) {
        failed = QString::fromUtf8(e.what()).contains(QLatin1String("61440"));
    }
    QVERIFY(failed);
}

void TestWifiCertSim::init_para_chg_without_answer()
{
    DutBehaviour silent;
    silent.no_answer = true;
    dut_->set_behaviour(QStringLiteral("init_para_chg"), silent);
    // The call needs the old byte before it can merge, so silence surfaces as index_error, not as
    // the command_error of a flash read.
    QVERIFY_EXCEPTION_THROWN(w_->fcc_limit_set(1, 0, 0, 1), rfglobal::index_error);
}

void TestWifiCertSim::band_cal_receiver_answers()
{
    w_->test_5g(1);
    QCOMPARE(w_->get_5g_en(), 1);
    w_->test_5g(0);
    QCOMPARE(w_->get_5g_en(), 0);
    const auto temp = w_->temp_read(QStringLiteral("TAV3A"));
    QVERIFY(temp.has_value());
    QCOMPARE(*temp, qMakePair(38, 35));
    // 252 and -4 are the same byte: 252 - 256 = -4.
    QCOMPARE(w_->tav_set_bt_correct(QStringLiteral("1"), QStringLiteral("252")), (QList<int>{-4, 30, 52}));
    QVERIFY(w_->init_print().endsWith(QLatin1String("\nprint end")));
    QCOMPARE(w_->RTL_rx_stop(), (QList<int>{1000, 3}));
    dut_->sim().clear_received();
    w_->tav_tx_config(QStringLiteral("11ax Mcs11_Hesu"), QStringLiteral("11ax"), QStringLiteral("80M"), 0, 2,
                      1, 16);
    QCOMPARE(dut_->received_lines(), QStringList{QStringLiteral("tav_tx_config 1 2 1 2 16 1")});
}

QTEST_GUILESS_MAIN(TestWifiCertSim)
#include "tst_wifi_cert_sim.moc"

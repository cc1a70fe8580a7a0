// The test sequences through the real channel, a pty and the DUT simulator: the lines the DUT
// received, the band flag it keeps, and the RX counters.
#include "support/link_test_support.h"

#include "link/chn.h"
#include "wifi_auto_test/sequences/adaptivity_sequences.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

using namespace test_seq;

// Runs the Wi-Fi, Bluetooth, Zigbee and network sequences over an opened link to a simulated DUT
// and compares the lines that DUT received. Each test gets its own stack from init(): the link,
// then a channel on it, then the command object on that channel. Tests call a sequence with the
// command object, then read back either the received lines or an answer to a direct question.
// State carries over within one test, such as the band flag, but not into the next.
class TestTestSequencesSim : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wifi_5g_band_kept();
    void rx_counters_grow();
    void every_pane_command_accepted();

private:
    std::unique_ptr<OpenLink> ol_;
    std::unique_ptr<userlog> log_;
    std::unique_ptr<chn> ch_;
    std::unique_ptr<wifi> w_;
    std::unique_ptr<CoutCapture> quiet_;
    // qWait keeps handling events while it waits, so Qt work on this thread goes on during a
    // sequence's pauses.
    Pause pause_ = [](int ms) { QTest::qWait(ms); };

    // Hands over the lines received so far and empties the list, so each comparison covers just
    // the commands sent since the previous call.
    QStringList take_received()
    {
        const QStringList l = ol_->dut.received_lines();
        ol_->dut.sim().clear_received();
        return l;
    }
    // An absent answer becomes an empty string, so a caller can split or compare the result
    // without testing an optional first.
    QString ask(const QString &line)
    {
        return ch_->runcmd(line, QStringLiteral("com_thread")).value_or(QString());
    }
};

void TestTestSequencesSim::init()
{
    PtyDutOptions opt;
    opt.chip = QStringLiteral("TAV5A");
    ol_ = std::make_unique<OpenLink>(opt);
    QString why;
    // QVERIFY2 returns from init() on failure, so no channel is built on a link that did not open.
    QVERIFY2(ol_->open(&why), qPrintable(why));
    log_ = std::make_unique<userlog>(QStringLiteral("seq_sim_test"));
    ch_ = std::make_unique<chn>(ol_->link.get(), log_.get());
    w_ = std::make_unique<wifi>(ch_.get(), nullptr, log_.get());
    quiet_ = std::make_unique<CoutCapture>();
}

void TestTestSequencesSim::cleanup()
{
    // Reverse of the order in init(): the command object points at the channel, and the channel at
    // the link.
    quiet_.reset();
    w_.reset();
    ch_.reset();
    ol_.reset();
}

void TestTestSequencesSim::wifi_5g_band_kept()
{
    wifi_test t;
    t.chip_type = QStringLiteral("TAV5A");
    t.flag_band = 1;
    t.channel = QStringLiteral("36/5180");
    t.rate_name = QStringLiteral("11ax Mcs0_Hesu");
    const QString tx =
        QStringLiteral("tav_tx 5180 %1 0 75000").arg(rfglobal::ratedic.at(QStringLiteral("mcs0_hesu")));
    run_wifi_start(*w_, t, he_settings{}, pause_);
    // The flag is asked first and test_5g 1 follows because the DUT starts on 2.4 GHz. The 5180 in
    // the last line is the part of "36/5180" after the slash.
    QCOMPARE(take_received(), (QStringList{"get_5g_en", "test_5g 1", "cbw40m_en 0", "tx_contin_en 1",
                                           "phy_11ax_tx_set 1 16 1 61", tx}));
    QVERIFY(run_wifi_stop(*w_, t, true, he_settings{}, pause_, log_.get()));
    // Stopping sends no band command, which is what leaves the 5 GHz flag set for the next start.
    QCOMPARE(take_received(), (QStringList{"cmdstop", "tx_contin_en 0", "phy_11ax_tx_set 0 16 1 61"}));
    // The DUT stays on 5 GHz: the next start does not switch again.
    run_wifi_start(*w_, t, he_settings{}, pause_);
    QCOMPARE(take_received().mid(0, 2), (QStringList{"get_5g_en", "cbw40m_en 0"}));
    // A Bluetooth start takes it back to 2.4 GHz.
    bt_test b;
    b.chip_type = QStringLiteral("TAV5A");
    b.test_mode = QStringLiteral("BLE50 RX");
    b.data_rate = QStringLiteral("LE_1M_prbs9");
    bt_run_state st;
    QVERIFY(run_bt_start(*w_, b, st, log_.get()));
    QCOMPARE(take_received(), (QStringList{"get_5g_en", "test_5g 0", "rw_le_rx_per 0 0x0 0"}));
    QCOMPARE(w_->get_5g_en(), 0);
}

void TestTestSequencesSim::rx_counters_grow()
{
    const auto total = [this] {
        return wifi::GetDesirePackNum(ask(QStringLiteral("rx_stat")).split(' ')).toLongLong();
    };
    QCOMPARE(total(), 0);
    wifi_test t;
    t.chip_type = QStringLiteral("TAV2A");
    t.test_mode = QStringLiteral("RX packet");
    run_wifi_start(*w_, t, he_settings{}, pause_);
    QTest::qWait(60);
    const qint64 a = total();
    QTest::qWait(60);
    const qint64 b = total();
    // Strict growth over two waits shows that reception is still running, not just that one batch
    // was counted.
    QVERIFY2(a > 0 && b > a, qPrintable(QStringLiteral("%1 then %2").arg(a).arg(b)));
    // Good and total from one answer: the counters keep growing between two questions.
    const QStringList counters = ask(QStringLiteral("rx_stat")).split(' ');
    const qint64 good_now = wifi::GetGoodPackNum(counters).toLongLong();
    const qint64 total_now = wifi::GetDesirePackNum(counters).toLongLong();
    QVERIFY2(good_now <= total_now && total_now >= b,
             qPrintable(QStringLiteral("%1 good of %2 (earlier %3)").arg(good_now).arg(total_now).arg(b)));
    QVERIFY(run_wifi_stop(*w_, t, true, he_settings{}, pause_, log_.get()));
    // The baseline is read after the stop, so packets counted between the last reading and the
    // stop do not matter.
    const qint64 stopped = total();
    QTest::qWait(30);
    QCOMPARE(total(), stopped);
}

void TestTestSequencesSim::every_pane_command_accepted()
{
    // The simulated firmware checks argument counts: every line the builders make is answered "OK".
    QStringList lines;
    for (const char *m : {"ZB TX continue", "ZB TX packet", "ZB RX", "TX tone"})
        lines << build_zigbee_start(zigbee_test{QString::fromLatin1(m), "3", "15/2425", "50"});
    struct B {
        const char *chip, *mode, *rate, *sync;
    };
    for (const B &c :
         {B{"TAV2A", "BT TX", "2M_DH3_prbs9", "0x0"}, B{"TAV2A", "BT RX", "1M_DH1_prbs9", "0x0"},
          B{"TAV2A", "BLE TX", "LE_prbs9", "0x71764129"}, B{"TAV2A", "BLE RX", "LE_prbs9", "0x0"},
          B{"TAV3A", "BLE50 TX", "LE_2M_prbs9", "0x71764129"},
          B{"TAV4A", "BLE50 TX", "LE_S8_prbs9", "0x71764129"},
          B{"TAV3B", "BLE50 TX continue", "LE_1M_1010", "0x0"},
          B{"TAV6A", "BLE50 TX continue", "LE_1M_1010", "0x0"}, B{"TAV4B", "BLE50 RX", "LE_S2_prbs9", "0x0"},
          B{"TAV7A", "TX tone", "", "0x0"}}) {
        bt_test t;
        t.chip_type = QString::fromLatin1(c.chip);
        t.test_mode = QString::fromLatin1(c.mode);
        t.data_rate = QString::fromLatin1(c.rate);
        t.sync_word = QString::fromLatin1(c.sync);
        lines << build_bt_start(t, nullptr)->lines;
    }
    // The command stands on both sides so that a mismatch names it, for example "rx_stat -> ..."
    // against "rx_stat -> OK".
    for (const QString &l : lines) QCOMPARE(l + " -> " + ask(l), l + " -> OK");

    // Drops the builder lines sent above, so the final list starts with the first network command.
    ol_->dut.sim().clear_received();
    // The six values all differ, so a swapped field shows up: 54 must come out after -s, 20 after
    // -n, 100 after -l and 10 after -j.
    const udp_traffic u{"10.0.0.2", "8080", "54", "20", "100", "10"};
    run_sta_connect(*w_, "CMW-AP", "pa55word");
    run_sta_send_data(*w_, "TAV2A", u, pause_);
    run_ap_create(*w_, soft_ap{"tav", "pa55word", "6", "n"});
    QCOMPARE(ol_->dut.received_lines(),
             (QStringList{"op -S -o 1", "sta -C -s CMW-AP -p pa55word", "gpiotmp -C -e 1 -c 50", "soc -T",
                          "soc -B -t UDP -p 8080", "soc -S -s 54 -i 10.0.0.2 -p 8080 -l 100 -n 20 -j 10",
                          "op -S -o 2", "ap -S -s tav -p pa55word -n 6", "phy -S -o 1 -m n"}));
}

// Creates a QCoreApplication, which gives qWait an event loop without needing a display.
QTEST_GUILESS_MAIN(TestTestSequencesSim)
#include "tst_test_sequences_sim.moc"

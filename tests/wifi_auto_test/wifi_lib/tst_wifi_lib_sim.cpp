// The command library through the real channel: SerialThread on a pty served by the in-process
// DUT simulator, chn, and the `wifi` / `mem` objects on top.
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/report_capture.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Silences std::cout (the channel's echo) while alive.
using QuietCout = CoutCapture;

// A simulator on a pty, an open link on its slave, and the command objects on the channel.
struct Bench {
    // Declared first so that it is destroyed last, after everything that talks to it.
    PtyDut dut;
    std::unique_ptr<SerialThread> link;
    std::unique_ptr<userlog> log;
    RecordingSink out;  // what the channel reports (the commands sent)
    std::unique_ptr<chn> ch;
    std::unique_ptr<mem> m;
    std::unique_ptr<wifi> w;

    // Runs before the members are destroyed, so the link stops while the channel still exists, and
    // the simulator goes last. The link is null if the simulator never started.
    ~Bench()
    {
        if (link) link->stop();
        dut.stop();
    }

    // On failure it returns false with the reason in *why and leaves the command objects null; a
    // test must not go on with such a bench.
    bool open(QString *why)
    {
        if (!dut.start()) {
            *why = dut.error();
            return false;
        }
        link = std::make_unique<SerialThread>(dut.slave_path(), 115200);
        bool ready = false;
        QObject::connect(link.get(), &SerialThread::connect_ready, [&ready] { ready = true; });
        link->start();
        QElapsedTimer t;
        t.start();
        while (!ready && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!ready) {
            *why = QStringLiteral("the link did not open ") + dut.slave_path();
            return false;
        }
        // The command objects are made only once the link is up, each on raw pointers to the ones
        // before it.
        log = std::make_unique<userlog>(QStringLiteral("wifi_lib_sim_test"));
        ch = std::make_unique<chn>(link.get(), log.get(), &out);
        m = std::make_unique<mem>(ch.get(), log.get());
        w = std::make_unique<wifi>(ch.get(), m.get(), log.get());
        return true;
    }
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in and a failed
// open has to end the test itself. The inner braces keep `why` out of the test's scope while `b`
// stays visible.
#define OPEN_BENCH(b)                                                                                        \
    Bench b;                                                                                                 \
    {                                                                                                        \
        QString why;                                                                                         \
        QVERIFY2(b.open(&why), qPrintable(why));                                                             \
    }

}  // namespace

// Every test opens its own Bench, so registers and the list of received lines start fresh and can
// be compared from index 0.
class TestWifiLibSim : public QObject {
    Q_OBJECT

private slots:
    void txrx_lines_reach_the_dut();
    void txrx_read_mac();
    void txrx_silent_dut_gives_timeout();
    void duty_packet_tx_sequence();
    void rxstat_noise_check();
    void mem_rd_wr_round_trip();
    void mem_block_round_trip();
    void mem_rd_gives_up_on_error_answers();
};

void TestWifiLibSim::txrx_lines_reach_the_dut()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    QCOMPARE(b.w->tav_tx(), QStringLiteral("OK"));
    QCOMPARE(b.w->tav_tx_new(6, QStringLiteral("11m"), 8, 1000, 500), QStringLiteral("OK"));
    QVERIFY(b.w->txstart(QStringLiteral("mcs7"), 100));
    b.w->tx_cbw40m_en(1);
    QCOMPARE(b.w->cmdstop(), QStringLiteral("OK"));
    // Compared as exact text, including the blank that ends the tx_cbw40m_en line. The rate names
    // have become numbers on the way: "11m" goes out as 3.
    QCOMPARE(b.dut.received_lines(),
             (QStringList{"tav_tx 1 23 0 75000", "tav_tx 6 3 8 1000 500 0", "WifiTxStart 65559 100 100 0 0 1",
                          "tx_cbw40m_en 1 ", "cmdstop"}));
    QVERIFY(b.out.text().contains(QStringLiteral("Send -> tav_tx 1 23 0 75000")));
}

void TestWifiLibSim::txrx_read_mac()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    QCOMPARE(b.w->read_mac(), QStringLiteral("0x240ac412ab7e"));
}

void TestWifiLibSim::txrx_silent_dut_gives_timeout()
{
    OPEN_BENCH(b);
    DutBehaviour silent;
    silent.no_answer = true;
    // Only this command falls silent; the others keep answering.
    b.dut.set_behaviour(QStringLiteral("WifiTxStart"), silent);
    QuietCout quiet;
    // No answer reads as "Timeout", which still counts as sent.
    QVERIFY(b.w->txstart(QStringLiteral("54m"), 1));
    // A later command still gets its own answer, so the timeout has not put the channel out of
    // step.
    QCOMPARE(b.w->tav_rx(1, QStringLiteral("54m")), QStringLiteral("OK"));
}

void TestWifiLibSim::duty_packet_tx_sequence()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    // Four commands in a fixed order: stop, fill the packet, set the backoff, start. The backoff
    // of -4 travels as an unsigned byte, 256 - 4 = 252.
    b.w->txout_90per(QStringLiteral("11m"), 3, 0, 0, -4);
    QCOMPARE(b.dut.received_lines(),
             (QStringList{"cmdstop", "FillTxPacket 656483 28  0 0 0 0  5 4 3 2 1 0",
                          "target_power_backoff 252", "WifiTxStart 655363 3 67 0 0 1"}));
    const auto ld = b.w->get_length_delay_10per(QStringLiteral("mcs11_hesu_160"));
    QCOMPARE(ld, qMakePair(24020, 1754));
    // The pair is passed on unchanged, length first and delay second, and shows up in that order
    // in the line.
    b.w->tav_tx_new(36, QStringLiteral("mcs11_hesu_160"), 0, ld.first, ld.second);
    QCOMPARE(b.dut.received_lines().last(), QStringLiteral("tav_tx 36 43 0 24020 1754 0"));
}

void TestWifiLibSim::rxstat_noise_check()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    // Known start values, so that the checks after the measurement can tell kept bits from changed
    // ones.
    b.m->wr(0x6001C02C, 0xAB123456);
    b.m->wr(0x6001C018, 0x10000001);
    QElapsedTimer t;
    t.start();
    // The reading is a signed 10-bit count of quarters: 0x390 is 912, 912 - 1024 = -112, and -112
    // / 4 = -28.
    QCOMPARE(b.w->noise_check(), -28.0);  // the simulator's reading 0x390
    // No pause_hook is set yet, so the pauses take real time.
    QVERIFY2(t.elapsed() >= 1000, qPrintable(QString::number(t.elapsed())));
    // Gain control keeps the forced gain, enable cleared; measurement control restored.
    QCOMPARE(b.m->rd(0x6001C02C), 0x46123456u);
    QCOMPARE(b.m->rd(0x6001C018), 0x10000001u);

    // Changes the reading the simulator gives: 0x3A0 is 928, 928 - 1024 = -96, and a quarter of
    // that is -24.
    b.m->wr(0x6001C050, 0x3A0);
    QList<int> pauses;
    // From here on the hook gets the pause lengths, which lets the test check them one by one.
    b.w->pause_hook = [&pauses](int ms) { pauses << ms; };
    QCOMPARE(b.w->noise_check(1, 6, 0, 1, 0x40, 7), -24.0);
    QCOMPARE(pauses, (QList<int>{500, 500, 500}));
    QVERIFY(b.dut.received_lines().contains(QStringLiteral("RFChannelSel 6 0")));
    // The forced gain 0x40 sits in the top byte and bit 23 is the enable; the low 23 bits,
    // 0x123456, are carried over from the register.
    QVERIFY(b.dut.received_lines().contains(QStringLiteral("wr 0x6001c02c 0x40923456")));
}

void TestWifiLibSim::mem_rd_wr_round_trip()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    QCOMPARE(b.m->wr(0x3FFE8010, 0xDEADBEEF), QStringLiteral("OK"));
    QCOMPARE(b.m->rd(0x3FFE8010), 0xDEADBEEFu);
    // An address never written reads as 0 in the simulator.
    QCOMPARE(b.m->rd(0x3FFE8014), 0u);
    // 1 << 25 = 0x2000000. The call reads the register first and then writes the merged word.
    QCOMPARE(b.m->wrm(0x60000018, 25, 25, 1), 0x2000000u);
    // Index 4, because one wr, two rd and the read inside wrm() come before it.
    QCOMPARE(b.dut.received_lines().at(4), QStringLiteral("wr 0x60000018 0x2000000"));
    // Bits 15 to 8 of 0xDEADBEEF; the field comes back shifted down to bit 0.
    QCOMPARE(b.m->rdm(0x3FFE8010, 15, 8), 0xBEu);
    QCOMPARE(b.m->getbits(0x3FFE8010, 31, 16), quint64(0xDEAD));
    b.m->clrmask(0x3FFE8010, 0xFF);
    QCOMPARE(b.m->rd(0x3FFE8010), 0xDEADBE00u);
    // Refused write: nothing reaches the DUT.
    const int before = b.dut.received_lines().size();
    // The address can be read but not written; the refusal shows only as an empty answer where a
    // good write gives "OK".
    QCOMPARE(b.m->wr(0x40000004, 1), QString());
    QCOMPARE(b.dut.received_lines().size(), before);
}

void TestWifiLibSim::mem_block_round_trip()
{
    OPEN_BENCH(b);
    QuietCout quiet;
    QVector<int> data;
    // The step of 7 gives 75 different bytes, so a result shifted by even one position is noticed.
    // 75 is also no multiple of 4, which forces padding.
    for (int i = 0; i < 75; ++i) data << (i * 7 + 3) % 256;
    b.m->wrmem(0x3FFE8100, data);
    QCOMPARE(b.dut.received_lines().size(), 3);  // 8 + 8 + 3 words
    // The start lies 3 bytes into a word. Reading begins at 0x3ffe8100, and 3 + 70 = 73 bytes
    // round up to 76, sent as 64 + 12; the 3 leading bytes are dropped again.
    const auto r = b.m->rdmem(0x3FFE8103, 70, QStringLiteral("com_thread"), QStringLiteral("list"));
    const QByteArray got = std::get<QByteArray>(r);
    QCOMPARE(got.size(), 70);
    for (int i = 0; i < 70; ++i) QCOMPARE(int(quint8(got[i])), data[i + 3]);
    // Skips the three write lines.
    QCOMPARE(b.dut.received_lines().mid(3), (QStringList{"RdMem 0x3ffe8100 64", "RdMem 0x3ffe8140 12"}));
    // Without a format the words come back as text, a blank before the answer. The bytes 3, 10,
    // 17, 24 make the little-endian word 18110a03.
    const auto text = std::get<QString>(b.m->rdmem(0x3FFE8100, 4));
    QCOMPARE(text, QStringLiteral(" %1").arg(quint32(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24),
                                             8, 16, QLatin1Char('0')));
}

void TestWifiLibSim::mem_rd_gives_up_on_error_answers()
{
    OPEN_BENCH(b);
    DutBehaviour err;
    // The fixed answer comes back for each rd, so no retry can succeed.
    err.fixed = true;
    err.lines = QStringList{"Error!"};
    b.dut.set_behaviour(QStringLiteral("rd"), err);
    QuietCout quiet;
    QVERIFY_EXCEPTION_THROWN(b.m->rd(0x60000504), rfglobal::command_error);
    // The limit counts all attempts, the first one included.
    QCOMPARE(b.dut.received_lines().size(), mem::max_tries);
}

QTEST_GUILESS_MAIN(TestWifiLibSim)
#include "tst_wifi_lib_sim.moc"

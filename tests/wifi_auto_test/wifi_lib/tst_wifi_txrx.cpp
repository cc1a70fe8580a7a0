// TX/RX/tone/stop command lines, RX statistics accessors, the noise check and the duty-cycle
// timing of the `wifi` object, against a recording channel.
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/recording_chn.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

#include <functional>
#include <map>

using WifiOp = std::function<void(wifi &)>;
// Makes the callable storable in a QVariant, which QtTest needs to keep it in a data column and to
// fetch it again.
Q_DECLARE_METATYPE(WifiOp)
using TokenOp = std::function<QVariant(const QStringList &)>;
// These callables return a QVariant so that accessors yielding text and accessors yielding numbers
// can share one column and one test body.
Q_DECLARE_METATYPE(TokenOp)

namespace {

// The route expected on each recorded command. Rows pass it explicitly only when they need to set
// a later argument.
const QString kRoute = QStringLiteral("com_thread");

// A register file answering "rd"/"wr" like the firmware. The noise done bit (24 of
// 0x6001c018) reads 1 once `done_after` control-register reads have followed the write that
// sets bit 23 (-1: never).
struct FakeRegs {
    // Reading an address that was never written creates it with the value 0, so a test needs to
    // preset only the registers it cares about.
    std::map<quint32, quint32> regs;
    int done_after = 1;
    // Counts the reads of the control register since the measurement was started; -1 means that
    // none is running.
    int reads_since_start = -1;

    std::optional<QString> answer(const QString &line)
    {
        // Splits a line such as "wr 0x6001c018 0x7" into command, address and value. value()
        // yields an empty string for a missing word and so the number 0, which lets commands
        // without arguments pass through here.
        const QStringList w = line.split(QLatin1Char(' '));
        const quint32 addr = w.value(1).toUInt(nullptr, 16);
        if (w[0] == QLatin1String("rd")) {
            quint32 v = regs[addr];
            if (addr == 0x6001C018 && reads_since_start >= 0) {
                ++reads_since_start;
                // With done_after at 1 the first read after the start still shows the bit low and
                // the second shows it high. The bit goes into the answer only and is never stored
                // in regs, so a later comparison of the register contents is not disturbed by it.
                if (done_after >= 0 && reads_since_start > done_after) v |= 1u << 24;
            }
            return QStringLiteral("0x") + QString::number(v, 16);
        }
        if (w[0] == QLatin1String("wr")) {
            const quint32 v = w.value(2).toUInt(nullptr, 16);
            // Setting bit 23 starts the count at 0, and a further write that keeps the bit set
            // leaves a running count as it is. Writing the bit as 0 ends the measurement.
            if (addr == 0x6001C018) reads_since_start = (v & (1u << 23)) ? qMax(reads_since_start, 0) : -1;
            regs[addr] = v;
            return QStringLiteral("OK");
        }
        // Other commands, such as a channel selection, are simply acknowledged.
        return QStringLiteral("OK");
    }
};

}  // namespace

// Checks the wifi object from the outside: each test gives it a channel that records what is sent,
// runs a method and compares the recorded lines, printed text, warnings or results. Tables hold
// the method call itself as a callable, so one body serves many commands. Channel, wifi object and
// register file are built anew in each test; only the log is shared. Tests that need register
// access also pass a mem object on the same channel, and the others pass null for it.
class TestWifiTxrx : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<userlog> log_;

private slots:
    // QtTest calls this before the first test, so log_ is set wherever the tests use it.
    void initTestCase() { log_ = std::make_unique<userlog>(QStringLiteral("wifi_txrx_test")); }

    void command_lines_data();
    void command_lines();
    void unknown_rate_warns_and_still_sends();
    void answers_returned_unchanged_data();
    void answers_returned_unchanged();
    void success_flags_data();
    void success_flags();
    void rxstart_text_symbol_fails_without_sending();
    void printed_lines_data();
    void printed_lines();
    void que_check_data();
    void que_check();
    void read_mac_data();
    void read_mac();
    void rfchsel_warns_for_unknown_channel();

    void accessors_data();
    void accessors();
    void accessor_errors_data();
    void accessor_errors();

    void noise_check_reads_noise_and_restores();
    void noise_check_selects_channel_when_asked();
    void noise_check_gives_up_when_done_bit_never_rises();

    void fixed_duty_data();
    void fixed_duty();
    void fixed_duty_without_bit_rate();
    void general_duty_data();
    void general_duty();
    void general_duty_errors();
};

// ---- TX / RX / tone / stop ----------------------------------------------------------------

void TestWifiTxrx::command_lines_data()
{
    QTest::addColumn<WifiOp>("op");
    QTest::addColumn<QStringList>("lines");
    // The tail that filltxpacket() puts after its first number. The double blanks are part of the
    // command text and are compared exactly.
    const QString fill = QStringLiteral(" 28  0 0 0 0  5 4 3 2 1 0");
    // With no arguments the command uses channel 1, index 23 (mcs7), 0 and 75000.
    QTest::newRow("tav_tx defaults") << WifiOp([](wifi &w) { w.tav_tx(); })
                                     << QStringList{"tav_tx 1 23 0 75000"};
    QTest::newRow("tav_tx_new") << WifiOp([](wifi &w) { w.tav_tx_new(6, "11m", 8, 1000, 500); })
                                << QStringList{"tav_tx 6 3 8 1000 500 0"};
    // The channel argument is sent as given, so a frequency such as 5180 can stand in its place.
    QTest::newRow("tav_tx_new 5G freq")
        << WifiOp([](wifi &w) { w.tav_tx_new(5180, "mcs0_hesu", 12, 0, 0, 100); })
        << QStringList{"tav_tx 5180 32 12 0 0 100"};
    // wifitxout() sends the tav_tx command with three numbers; it is wifitxout2() that sends the
    // command named wifitxout.
    QTest::newRow("wifitxout") << WifiOp([](wifi &w) { w.wifitxout(1, "1m"); })
                               << QStringList{"tav_tx 1 0 0"};
    QTest::newRow("wifitxout2") << WifiOp([](wifi &w) { w.wifitxout2(1, "1m"); })
                                << QStringList{"wifitxout 1 0 0"};
    QTest::newRow("tav_rx") << WifiOp([](wifi &w) { w.tav_rx(11, "54m"); }) << QStringList{"tav_rx 11 12"};
    QTest::newRow("wifiscwout") << WifiOp([](wifi &w) { w.wifiscwout(1, 6, 4); })
                                << QStringList{"wifiscwout 1 6 4"};
    QTest::newRow("tx_contin_en") << WifiOp([](wifi &w) { w.tx_contin_en(1); })
                                  << QStringList{"tx_contin_en 1"};
    QTest::newRow("cbw40m_en") << WifiOp([](wifi &w) { w.cbw40m_en(); }) << QStringList{"cbw40m_en 0"};
    QTest::newRow("tx_cbw40m_en trailing blank")
        << WifiOp([](wifi &w) { w.tx_cbw40m_en(1); }) << QStringList{"tx_cbw40m_en 1 "};
    QTest::newRow("cmdstop") << WifiOp([](wifi &w) { w.cmdstop(); }) << QStringList{"cmdstop"};
    QTest::newRow("cmdstop_cont") << WifiOp([](wifi &w) { w.cmdstop_cont(); }) << QStringList{"cmdstop_cont"};
    QTest::newRow("rfchsel 14") << WifiOp([](wifi &w) { w.rfchsel(14, kRoute, 1); })
                                << QStringList{"RFChannelSel 14 1"};
    // Channels outside 1 to 14 send nothing and still return true. QVERIFY inside the lambda
    // leaves only the lambda, so the line comparison in the test body runs as well.
    QTest::newRow("rfchsel 15 nothing") << WifiOp([](wifi &w) { QVERIFY(w.rfchsel(15)); }) << QStringList{};
    QTest::newRow("rfchsel 0 nothing") << WifiOp([](wifi &w) { QVERIFY(w.rfchsel(0)); }) << QStringList{};
    // The 5 GHz channel is sent as a frequency of 5000 + 5 * channel: 40 gives 5200 and 177 gives
    // 5885. Numbers without a channel in the table, such as 42, 68 and 146, send nothing.
    QTest::newRow("rfchsel_5g 40") << WifiOp([](wifi &w) { w.rfchsel_5g(40); })
                                   << QStringList{"RFChannelSel 5200 0"};
    QTest::newRow("rfchsel_5g 38 40M")
        << WifiOp([](wifi &w) { w.rfchsel_5g(38, kRoute, 1); }) << QStringList{"RFChannelSel 5190 1"};
    QTest::newRow("rfchsel_5g 177") << WifiOp([](wifi &w) { w.rfchsel_5g(177); })
                                    << QStringList{"RFChannelSel 5885 0"};
    QTest::newRow("rfchsel_5g 46 40M")
        << WifiOp([](wifi &w) { w.rfchsel_5g(46); }) << QStringList{"RFChannelSel 5230 0"};
    QTest::newRow("rfchsel_5g 42 nothing") << WifiOp([](wifi &w) { w.rfchsel_5g(42); }) << QStringList{};
    QTest::newRow("rfchsel_5g 68 nothing") << WifiOp([](wifi &w) { w.rfchsel_5g(68); }) << QStringList{};
    QTest::newRow("rfchsel_5g 146 nothing") << WifiOp([](wifi &w) { w.rfchsel_5g(146); }) << QStringList{};
    QTest::newRow("rfchsel_offset") << WifiOp([](wifi &w) { w.rfchsel_offset(-3); })
                                    << QStringList{"set_chan_offset -3"};
    // The rate index goes out in hex, 23 as 0x17. The third argument is placed above bit 16, so 6m
    // (index 11) with mode 1 gives 0x10000 + 0xb = 0x1000b.
    QTest::newRow("rxstart") << WifiOp([](wifi &w) { w.rxstart("mcs7"); }) << QStringList{"WifiRxStart 0x17"};
    QTest::newRow("rxstart product mode")
        << WifiOp([](wifi &w) { w.rxstart("6m", kRoute, 1); }) << QStringList{"WifiRxStart 0x1000b"};
    // Text that is no rate symbol but a whole number is passed on as it was written, without the
    // hex form.
    QTest::newRow("rxstart raw index")
        << WifiOp([](wifi &w) { w.rxstart("45"); }) << QStringList{"WifiRxStart 45"};
    // The first number packs the queue above bit 16 and the rate index below it. The default queue
    // 1 with mcs7 gives 65536 + 23 = 65559, and queue 2 in the next row gives 131072 + 23 =
    // 131095.
    QTest::newRow("txstart") << WifiOp([](wifi &w) { w.txstart("mcs7", 100); })
                             << QStringList{"WifiTxStart 65559 100 100 0 0 1"};
    QTest::newRow("txstart all args")
        << WifiOp([](wifi &w) { w.txstart("mcs7_40", 5, 2, kRoute, 300, 1, 1, 0); })
        << QStringList{"WifiTxStart 131095 5 300 1 1 0"};
    // An unknown rate stops txstart() with false before anything is sent, unlike tav_rx() and
    // tav_tx(), which go on with -1.
    QTest::newRow("txstart unknown rate nothing")
        << WifiOp([](wifi &w) { QVERIFY(!w.txstart("mcs8", 1)); }) << QStringList{};
    QTest::newRow("filltxpacket") << WifiOp([](wifi &w) { w.filltxpacket(66560, 7, 8); })
                                  << QStringList{"FillTxPacket 66560" + fill};
    QTest::newRow("target_power_backoff")
        << WifiOp([](wifi &w) { w.target_power_backoff(12); }) << QStringList{"target_power_backoff 12"};
    // The order is channel, packet, start, so the packet is filled before sending begins. The fill
    // number packs the queue with the length: 65536 + 1000 = 66536.
    QTest::newRow("txframe") << WifiOp([](wifi &w) {
        w.txframe(6, "mcs7", 1000, 10);
    }) << QStringList{"RFChannelSel 6 0", "FillTxPacket 66536" + fill, "WifiTxStart 65559 10 100 0 0 1"};
    // Channel 20 is not selected, but the frame is still filled and started. Queue 3 is 196608, so
    // a length of 100 gives 196708.
    QTest::newRow("txframe queue 3 bad chan")
        << WifiOp([](wifi &w) { w.txframe(20, "1m", 100, 0, "short", 3); })
        << QStringList{"FillTxPacket 196708" + fill, "WifiTxStart 196608 0 100 0 0 1"};
    // txout() stops the running test first, then sets the back-off, fills and starts. It uses
    // queue 10, so 655360 + 1024 = 656384. A negative back-off is sent as a byte: -8 becomes 256 -
    // 8 = 248, and -256 in the next row becomes 0.
    QTest::newRow("txout") << WifiOp([](wifi &w) { w.txout("54m", 5, 1024, 0, 0, -8); })
                           << QStringList{"cmdstop", "target_power_backoff 248", "FillTxPacket 656384" + fill,
                                          "WifiTxStart 655372 5 1500 0 0 1"};
    QTest::newRow("txout -256 wraps to 0")
        << WifiOp([](wifi &w) { w.txout("1m", 0, 100, 1, 1, -256, 200); })
        << QStringList{"cmdstop", "target_power_backoff 0", "FillTxPacket 655460" + fill,
                       "WifiTxStart 655360 0 200 1 1 1"};
    QTest::newRow("gentone") << WifiOp([](wifi &w) { w.gentone(); }) << QStringList{"WifiTxTone 14 1 6"};
    QTest::newRow("txtone_step") << WifiOp([](wifi &w) { w.txtone_step(1, 128, 0, 0, 4096 - 128, 8); })
                                 << QStringList{"txtone_step 1 128 0 0 3968 8"};
    QTest::newRow("stoptone") << WifiOp([](wifi &w) { w.stoptone(); }) << QStringList{"stoptone"};
    QTest::newRow("force_txon_mode") << WifiOp([](wifi &w) { w.force_txon_mode(0); })
                                     << QStringList{"force_txon_mode 0"};
    QTest::newRow("read_mac") << WifiOp([](wifi &w) { w.read_mac(); }) << QStringList{"tav_origin_mac"};
    // The length and gap come from the fixed-duty calculation: mcs7 at 10 percent gives 1300 and
    // 1754, hence 655360 + 1300 = 656660. Here the packet is filled before the back-off is set,
    // the other way round from txout().
    QTest::newRow("txout_10per") << WifiOp([](wifi &w) { w.txout_10per("mcs7"); })
                                 << QStringList{"cmdstop", "FillTxPacket 656660" + fill,
                                                "target_power_backoff 0", "WifiTxStart 655383 0 1754 0 0 1"};
    QTest::newRow("txout_50per") << WifiOp([](wifi &w) { w.txout_50per("1m", 7, 1, 0, 16); })
                                 << QStringList{"cmdstop", "FillTxPacket 655410" + fill,
                                                "target_power_backoff 16", "WifiTxStart 655360 7 554 1 0 1"};
    // Length 1123 and gap 67 are the same pair that fixed_duty_data() expects for 11m at 90
    // percent, so a change in the calculation has to be made in both tables.
    QTest::newRow("txout_90per") << WifiOp([](wifi &w) { w.txout_90per("11m", 3, 0, 0, -4); })
                                 << QStringList{"cmdstop", "FillTxPacket 656483" + fill,
                                                "target_power_backoff 252", "WifiTxStart 655363 3 67 0 0 1"};
}

void TestWifiTxrx::command_lines()
{
    QFETCH(WifiOp, op);
    QFETCH(QStringList, lines);
    RecordingChn ch(log_.get());
    // Some methods treat an empty answer as failure, so a non-empty one is set for the rows that
    // check a result.
    ch.default_answer = QStringLiteral("OK");
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    // Sends the printed text of the channel to out for as long as this object lives, so it has to
    // exist before the operation runs.
    const ChannelSink to_out(ch, out);
    op(w);
    QCOMPARE(ch.lines(), lines);
    // Each command must use the default route, the 2000 ms timeout and no end string of its own,
    // so a method that passes its arguments in the wrong order is caught here.
    for (const RecordedCall &c : ch.calls) {
        QCOMPARE(c.chan_id, kRoute);
        QCOMPARE(c.timeout, 2000);
        QVERIFY(!c.endstr.has_value());
        QVERIFY(c.expecting_response);
    }
}

void TestWifiTxrx::unknown_rate_warns_and_still_sends()
{
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    LogCapture logs(*log_);
    w.tav_rx(1, QStringLiteral("mcs8"));
    // The rate is reported as unknown, yet the command still goes out with -1 as the rate. The
    // warning is the only sign, because nothing is thrown.
    QCOMPARE(ch.lines(), QStringList{"tav_rx 1 -1"});
    QCOMPARE(logs.messages("WARNING"),
             (QStringList{"Rate error, only rate available:", "1m,2m,2ms,2ml,5.5m,5.5ms,5.5ml,11m,11ms,11ml,",
                          "6m,9m,12m,18m,24m,36m,48m,54m,mcs0-7"}));
    // Drops the commands recorded so far, so the next comparison sees one line only.
    ch.clear();
    // Upper case is not folded, so MCS7 counts as unknown and is sent as -1 too.
    w.tav_tx(3, QStringLiteral("MCS7"), 2, 100);
    QCOMPARE(ch.lines(), QStringList{"tav_tx 3 -1 2 100"});
}

void TestWifiTxrx::answers_returned_unchanged_data()
{
    QTest::addColumn<QString>("answer");
    // "Timeout" is handed back as ordinary text. These methods do not interpret the reply, so
    // recognising a timeout is left to the caller.
    QTest::newRow("timeout") << "Timeout";
    QTest::newRow("multi-line") << "line one\nline two";
    QTest::newRow("empty") << "";
}

void TestWifiTxrx::answers_returned_unchanged()
{
    QFETCH(QString, answer);
    RecordingChn ch(log_.get());
    ch.default_answer = answer;
    wifi w(&ch, nullptr, log_.get());
    QCOMPARE(w.tav_tx(), answer);
    QCOMPARE(w.tav_tx_new(), answer);
    QCOMPARE(w.tav_rx(), answer);
    QCOMPARE(w.wifitxout2(), answer);
    QCOMPARE(w.cmdstop(), answer);
    QCOMPARE(w.gentone(), answer);
    QCOMPARE(w.target_power_backoff(1), answer);
    // A channel that gives nothing at all reads as an empty answer.
    ch.default_answer = std::nullopt;
    QCOMPARE(w.cbw40m_en(1), QString());
}

void TestWifiTxrx::success_flags_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << "OK" << true;
    // Only an empty answer counts as failure. A timeout report is non-empty text and therefore
    // gives true, so the flag does not prove that the command was carried out.
    QTest::newRow("Timeout still true") << "Timeout" << true;
    QTest::newRow("empty") << "" << false;
}

void TestWifiTxrx::success_flags()
{
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    RecordingChn ch(log_.get());
    ch.default_answer = answer;
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    QCOMPARE(w.txstart(QStringLiteral("mcs7"), 100), ok);
    QCOMPARE(w.rxstart(QStringLiteral("mcs7")), ok);
    QCOMPARE(w.filltxpacket(66560), ok);
}

void TestWifiTxrx::rxstart_text_symbol_fails_without_sending()
{
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    // rxstart() first tries the text as a rate and then as a number; "mcs8" is neither. "4 5"
    // fails because of the blank between the digits, whereas "45" is accepted.
    QVERIFY_EXCEPTION_THROWN(w.rxstart(QStringLiteral("mcs8")), rfglobal::command_error);
    QVERIFY_EXCEPTION_THROWN(w.rxstart(QStringLiteral("4 5")), rfglobal::command_error);
    // The error has to come before any traffic, so the device is left as it was.
    QVERIFY(ch.calls.isEmpty());
}

void TestWifiTxrx::printed_lines_data()
{
    QTest::addColumn<WifiOp>("op");
    QTest::addColumn<QStringList>("printed");
    // The echo shows the packed first number in hex (0x10017) while the command itself carries it
    // in decimal (65559), so printed and sent lines cannot be compared as text.
    QTest::newRow("txstart") << WifiOp([](wifi &w) { w.txstart("mcs7", 100); })
                             << QStringList{"WifiTxStart 0x10017 100 100 0 0 1"};
    // An invalid queue number is reported but does not stop the command: queue 5 is still packed
    // as 5 * 65536 = 0x50000.
    QTest::newRow("txstart bad queue") << WifiOp([](wifi &w) { w.txstart("1m", 1, 5); })
                                       << QStringList{"que_no is error!", "WifiTxStart 0x50000 1 100 0 0 1"};
    QTest::newRow("rxstart") << WifiOp([](wifi &w) { w.rxstart("mcs7", kRoute, 2); })
                             << QStringList{"0x20017"};
    QTest::newRow("filltxpacket") << WifiOp([](wifi &w) { w.filltxpacket(5); })
                                  << QStringList{"FillTxPacket 5 28  0 0 0 0  5 4 3 2 1 0"};
    QTest::newRow("txout back-off") << WifiOp([](wifi &w) { w.txout("mcs7", 0, 10, 0, 0, -4); })
                                    << QStringList{"backoff_qdb=252",
                                                   "FillTxPacket 655370 28  0 0 0 0  5 4 3 2 1 0",
                                                   "WifiTxStart 0xa0017 0 1500 0 0 1"};
    // The text of the length and gap calculation appears twice, each time with its blank line, so
    // the expected list has to repeat it. cmdstop prints nothing.
    QTest::newRow("txout_10per") << WifiOp([](wifi &w) { w.txout_10per("54m", 0, 0, 0, 3); })
                                 << QStringList{"len=1215, delay=1754",
                                                "",
                                                "len=1215, delay=1754",
                                                "",
                                                "FillTxPacket 656575 28  0 0 0 0  5 4 3 2 1 0",
                                                "backoff_qdb=3",
                                                "WifiTxStart 0xa000c 0 1754 0 0 1"};
}

void TestWifiTxrx::printed_lines()
{
    QFETCH(WifiOp, op);
    QFETCH(QStringList, printed);
    RecordingChn ch(log_.get());
    ch.default_answer = QStringLiteral("OK");
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    op(w);
    QCOMPARE(out.lines(), printed);
}

void TestWifiTxrx::que_check_data()
{
    QTest::addColumn<int>("que");
    QTest::addColumn<bool>("error");
    // The rows sit on both sides of each border: 1 to 3, 10 to 17 and 20 to 27 pass, while 0, 4,
    // 9, 18, 19 and 28 do not.
    for (int q : {0, 4, 9, 18, 19, 28, 100}) QTest::newRow(qPrintable(QString::number(q))) << q << true;
    for (int q : {1, 3, 10, 17, 20, 27}) QTest::newRow(qPrintable(QString::number(q))) << q << false;
}

void TestWifiTxrx::que_check()
{
    QFETCH(int, que);
    QFETCH(bool, error);
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    // The return value is the same for good and bad numbers, so a caller learns of a bad queue
    // only from the printed line.
    QCOMPARE(w.que_check(que), QStringLiteral("Success!"));
    QCOMPARE(out.lines(), error ? QStringList{"que_no is error!"} : QStringList{});
    QVERIFY(ch.calls.isEmpty());
}

void TestWifiTxrx::read_mac_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("mac");
    // The text before the first colon is dropped, the groups after it are joined and 0x is put in
    // front. The label itself is not checked, as the next row with "MAC" shows.
    QTest::newRow("six groups") << "tav_origin_mac:24:0a:c4:12:ab:7e"
                                << "0x240ac412ab7e";
    QTest::newRow("line ends removed") << "MAC:aa:bb:cc:dd:ee:ff\r\n"
                                       << "0xaabbccddeeff";
    // Without a colon there are no groups, which leaves the bare prefix. A caller can recognise a
    // failed read by the result "0x".
    QTest::newRow("no colon") << "Timeout"
                              << "0x";
    QTest::newRow("empty") << ""
                           << "0x";
}

void TestWifiTxrx::read_mac()
{
    QFETCH(QString, answer);
    QFETCH(QString, mac);
    RecordingChn ch(log_.get());
    ch.default_answer = answer;
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    QCOMPARE(w.read_mac(), mac);
    QCOMPARE(out.lines(), QStringList{mac});
}

void TestWifiTxrx::rfchsel_warns_for_unknown_channel()
{
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    LogCapture logs(*log_);
    QVERIFY(w.rfchsel(15));
    w.rfchsel_5g(30);
    // The two methods cover different channel sets but use the same warning text. The true result
    // of rfchsel(15) therefore means only that nothing went wrong in sending, not that the channel
    // was selected.
    QCOMPARE(logs.messages("WARNING"), (QStringList{"RF Channel 15 not exist", "RF Channel 30 not exist"}));
    QVERIFY(ch.calls.isEmpty());
}

// ---- RX statistics ------------------------------------------------------------------------

void TestWifiTxrx::accessors_data()
{
    QTest::addColumn<TokenOp>("op");
    QTest::addColumn<QVariant>("expected");
    // tokens: "k0 v1 k2 v3 ..." with the numbers the accessors convert at their positions.
    QTest::newRow("GetGoodPackNum") << TokenOp([](const QStringList &t) {
        // The accessors are static and work on a split reply line alone, so no wifi object or
        // channel is needed.
        return QVariant(wifi::GetGoodPackNum(t));
    }) << QVariant("v1");
    QTest::newRow("GetDesirePackNum")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetDesirePackNum(t)); })
        << QVariant("v3");
    QTest::newRow("GetRssi") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRssi(t)); })
                             << QVariant("v5");
    // Gain, noise and frame count all read position 7. The first two return it as text and
    // GetFrmCount() as a number, which is why 123 appears in both forms.
    QTest::newRow("GetGain") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetGain(t)); })
                             << QVariant("123");
    QTest::newRow("GetNoise") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetNoise(t)); })
                              << QVariant("123");
    QTest::newRow("GetFrmCount") << TokenOp([](const QStringList &t) {
        return QVariant(wifi::GetFrmCount(t));
    }) << QVariant(qint64(123));
    QTest::newRow("GetTotErr") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetTotErr(t)); })
                               << QVariant("v9");
    QTest::newRow("GetFcsErr") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetFcsErr(t)); })
                               << QVariant("v11");
    QTest::newRow("GetFreqoff") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetFreqoff(t)); })
                                << QVariant("v13");
    // GetGoodData() and GetEntryAddr() share position 15: one keeps the text 0x3ffc0000, the other
    // converts it from hex to 1073479680.
    QTest::newRow("GetGoodData") << TokenOp([](const QStringList &t) {
        return QVariant(wifi::GetGoodData(t));
    }) << QVariant("0x3ffc0000");
    QTest::newRow("GetEntryAddr") << TokenOp([](const QStringList &t) {
        return QVariant(wifi::GetEntryAddr(t));
    }) << QVariant(qint64(1073479680));
    QTest::newRow("GetRxState") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRxState(t)); })
                                << QVariant("v17");
    QTest::newRow("GetKeyMatch") << TokenOp([](const QStringList &t) {
        return QVariant(wifi::GetKeyMatch(t));
    }) << QVariant("v19");
    // Positions 21 and 23 are read as decimal numbers, and a negative value is allowed.
    QTest::newRow("GetValidCount") << TokenOp([](const QStringList &t) {
        return QVariant(wifi::GetValidCount(t));
    }) << QVariant(qint64(-21));
    QTest::newRow("GetRxHung") << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRxHung(t)); })
                               << QVariant(qint64(0));
    QTest::newRow("GetRxHung_status")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRxHung_status(t)); })
        << QVariant("v25");
}

static QStringList stat_tokens()
{
    QStringList t;
    // Each token carries its own position, so an accessor that reads the wrong place returns a
    // visibly wrong value. There are 26 tokens because the last position in use is 25.
    for (int i = 0; i < 26; ++i) t << (i % 2 ? QStringLiteral("v%1").arg(i) : QStringLiteral("k%1").arg(i));
    // The positions that are converted get real numbers, since v7 and the like would raise a
    // conversion error.
    t[7] = QStringLiteral("123");
    t[15] = QStringLiteral("0x3ffc0000");
    t[21] = QStringLiteral("-21");
    t[23] = QStringLiteral("0");
    return t;
}

void TestWifiTxrx::accessors()
{
    QFETCH(TokenOp, op);
    QFETCH(QVariant, expected);
    QCOMPARE(op(stat_tokens()), expected);
}

void TestWifiTxrx::accessor_errors_data()
{
    QTest::addColumn<TokenOp>("op");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QString>("kind");
    const QStringList good = stat_tokens();
    QStringList bad = good;
    // The bad tokens can share one list because each accessor reads a single position. 0x10 is
    // rejected since position 7 is read in base 10, and the others are non-hex text, a fraction
    // and an empty string.
    bad[7] = QStringLiteral("0x10");
    bad[15] = QStringLiteral("zz");
    bad[21] = QStringLiteral("1.5");
    bad[23] = QString();
    // One token leaves position 1 out of reach by exactly one, and the 25 tokens of the next row
    // do the same for position 25, so the bounds are tested at their edge.
    QTest::newRow("GoodPackNum short")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetGoodPackNum(t)); })
        << QStringList(good.mid(0, 1)) << "index";
    QTest::newRow("RxHung_status short")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRxHung_status(t)); })
        << QStringList(good.mid(0, 25)) << "index";
    QTest::newRow("FrmCount empty list")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetFrmCount(t)); }) << QStringList{}
        << "index";
    QTest::newRow("FrmCount hex token")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetFrmCount(t)); }) << bad
        << "conversion";
    QTest::newRow("EntryAddr non-hex")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetEntryAddr(t)); }) << bad
        << "conversion";
    QTest::newRow("ValidCount fraction")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetValidCount(t)); }) << bad
        << "conversion";
    QTest::newRow("RxHung empty token")
        << TokenOp([](const QStringList &t) { return QVariant(wifi::GetRxHung(t)); }) << bad << "conversion";
}

void TestWifiTxrx::accessor_errors()
{
    QFETCH(TokenOp, op);
    QFETCH(QStringList, tokens);
    QFETCH(QString, kind);
    // A short list and an unreadable token raise different types, so a caller can tell a truncated
    // reply from a garbled one.
    if (kind == QLatin1String("index"))
        QVERIFY_EXCEPTION_THROWN(op(tokens), rfglobal::index_error);
    else
        QVERIFY_EXCEPTION_THROWN(op(tokens), rfglobal::conversion_error);
}

// ---- noise check ----------------------------------------------------------------------------

void TestWifiTxrx::noise_check_reads_noise_and_restores()
{
    RecordingChn ch(log_.get());
    FakeRegs regs;
    regs.regs[0x6001C02C] = 0x12ABCDEF;  // gain control: bit 23 set, forced gain 0x12
    regs.regs[0x6001C018] = 0x10000003;  // measurement control: bit 28 set, level 3
    // Only the low ten bits count. 0x390 is 912, and (912 - 1024) / 4 = -28; the bits set by
    // 0xFC00 check that the rest of the register is masked off.
    regs.regs[0x6001C050] = 0xFC00 | 0x390;
    // The register file is captured by reference because it has to keep its contents and its read
    // count from one command to the next.
    ch.responder = [&regs](const QString &l) { return regs.answer(l); };
    mem m(&ch, log_.get());
    wifi w(&ch, &m, log_.get());
    QList<int> pauses;
    // Records the length of each requested pause, so the waiting itself can be checked.
    w.pause_hook = [&pauses](int ms) { pauses << ms; };

    QCOMPARE(w.noise_check(), -28.0);
    // After forcing the gain and after the field writes (no channel selection by default).
    QCOMPARE(pauses, (QList<int>{500, 500}));
    const QStringList lines = ch.lines();
    // Both registers are read before the first write, so their starting values are known for
    // later. Forcing the gain puts 0x46 in the top byte and clears bit 23, which turns 0x12abcdef
    // into 0x462bcdef.
    QCOMPARE(lines.mid(0, 3), (QStringList{"rd 0x6001c02c", "rd 0x6001c018", "wr 0x6001c02c 0x462bcdef"}));
    // Field writes: level 7, bit 28 off, bit 23 off, bit 25 pulse, bit 23 on (rd, wr, rd each).
    QStringList field_writes;
    for (const QString &l : lines.mid(3))
        if (l.startsWith(QLatin1String("wr 0x6001c018"))) field_writes << l;
    // The steps run from 0x10000003: level 3 to 7, then bit 28 off, giving 0x7. Clearing bit 23
    // changes nothing but is still written. Bit 25 goes up and down again before bit 23 starts the
    // measurement, and the last entry is the write that puts the starting value back.
    QCOMPARE(field_writes, (QStringList{"wr 0x6001c018 0x10000007", "wr 0x6001c018 0x7", "wr 0x6001c018 0x7",
                                        "wr 0x6001c018 0x2000007", "wr 0x6001c018 0x7",
                                        "wr 0x6001c018 0x800007", "wr 0x6001c018 0x10000003"}));
    // The result is read only after a control read has shown the done bit. At the end the gain
    // register is written as 0x462bcdef, with the forced gain and bit 23 clear, while the control
    // register gets its starting value.
    QCOMPARE(lines.mid(lines.size() - 4),
             (QStringList{"rd 0x6001c018", "rd 0x6001c050", "wr 0x6001c02c 0x462bcdef",
                          "wr 0x6001c018 0x10000003"}));
    for (const RecordedCall &c : ch.calls) {
        QCOMPARE(c.chan_id, kRoute);
        // Register access uses a timeout of 3000 ms, longer than the 2000 ms of the plain
        // commands.
        QCOMPARE(c.timeout, 3000);
    }
}

void TestWifiTxrx::noise_check_selects_channel_when_asked()
{
    RecordingChn ch(log_.get());
    FakeRegs regs;
    regs.regs[0x6001C050] = 0x3FF;
    ch.responder = [&regs](const QString &l) { return regs.answer(l); };
    mem m(&ch, log_.get());
    wifi w(&ch, &m, log_.get());
    QList<int> pauses;
    w.pause_hook = [&pauses](int ms) { pauses << ms; };

    // 0x3FF is 1023, and (1023 - 1024) / 4 = -0.25, the highest value ten bits can give.
    QCOMPARE(w.noise_check(1, 6, 1, 1, 0x50, 2), -0.25);
    QCOMPARE(ch.lines().first(), QStringLiteral("RFChannelSel 6 1"));
    // The gain register starts at 0, so the line shows what the call itself sets: 0x50 in the top
    // byte and bit 23. The write near the end has the same gain with bit 23 clear.
    QVERIFY(ch.lines().contains(QStringLiteral("wr 0x6001c02c 0x50800000")));
    QCOMPARE(ch.lines().at(ch.lines().size() - 2), QStringLiteral("wr 0x6001c02c 0x50000000"));
    // Selecting a channel adds a third pause to the two of a plain measurement.
    QCOMPARE(pauses, (QList<int>{500, 500, 500}));

    // Channel 15 and above: no channel selection.
    ch.clear();
    pauses.clear();
    regs.regs[0x6001C050] = 0;
    // A raw 0 is the lowest value, (0 - 1024) / 4 = -256. Channel 15 skips the selection although
    // it was asked for, so the first command is a register read and only two pauses remain.
    QCOMPARE(w.noise_check(1, 15), -256.0);
    QVERIFY(ch.lines().first().startsWith(QLatin1String("rd ")));
    QCOMPARE(pauses.size(), 2);
}

void TestWifiTxrx::noise_check_gives_up_when_done_bit_never_rises()
{
    RecordingChn ch(log_.get());
    FakeRegs regs;
    // With -1 the done bit stays low whatever the number of reads, which makes the polling run
    // out.
    regs.done_after = -1;
    regs.regs[0x6001C02C] = 0x00000001;
    regs.regs[0x6001C018] = 0x5;
    ch.responder = [&regs](const QString &l) { return regs.answer(l); };
    mem m(&ch, log_.get());
    wifi w(&ch, &m, log_.get());
    QList<int> pauses;
    w.pause_hook = [&pauses](int ms) { pauses << ms; };

    try {
        w.noise_check();
        QFAIL("no failure");
    } catch (const rfglobal::command_error &e) {
        // The message has to name the register that was polled. QVERIFY2 prints the actual message
        // if it does not.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("0x6001c018")), e.what());
    }
    // There is a pause between polls but none after the last, so n polls give n - 1 pauses. The
    // count relies on noise_poll_ms differing from the 500 ms pauses, which would otherwise be
    // included.
    QCOMPARE(pauses.count(wifi::noise_poll_ms), wifi::noise_done_polls - 1);
    // Registers put back before giving up.
    QCOMPARE(regs.regs[0x6001C02C], 0x46000001u);
    QCOMPARE(regs.regs[0x6001C018], 0x5u);
    // The result register must not be read when the measurement never finished, as its content
    // would be no valid noise value.
    QVERIFY(!ch.lines().contains(QStringLiteral("rd 0x6001c050")));
}

// ---- duty-cycle timing ------------------------------------------------------------------------

void TestWifiTxrx::fixed_duty_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("gap");
    QTest::newRow("10 1m") << 10 << "1m" << 50 << 5354;
    // 1215 bytes at 54 Mbit/s last 180 us, and the 1300 bytes of mcs7 at 65 Mbit/s last 160 us, so
    // the length follows the bit rate to keep a fixed air time. The 11b rates use 400 us instead,
    // which is 50 bytes at 1 Mbit/s.
    QTest::newRow("10 54m") << 10 << "54m" << 1215 << 1754;
    QTest::newRow("10 mcs7") << 10 << "mcs7" << 1300 << 1754;
    // The gap is 46 shorter than the one general_duty_data() expects for the same index, length
    // and duty: 154 against 200 here, and 1754 against 1800 at 10 percent.
    QTest::newRow("50 mcs7") << 50 << "mcs7" << 1300 << 154;
    QTest::newRow("90 mcs7") << 90 << "mcs7" << 4647 << 22;
    QTest::newRow("90 11m") << 90 << "11m" << 1123 << 67;
    // 24020 bytes are 160 us at 1201 Mbit/s. The fixed calculation does not cap the length,
    // whereas get_length_delay_duty() does.
    QTest::newRow("10 mcs11_hesu_160 no limit") << 10 << "mcs11_hesu_160" << 24020 << 1754;
    QTest::newRow("50 5.5m") << 50 << "5.5m" << 275 << 554;
    QTest::newRow("90 mcs0_vht_80") << 90 << "mcs0_vht_80" << 2094 << 22;
    // Only in the bit-rate table: index -1 (three warnings) takes the 11b long-preamble row.
    QTest::newRow("10 mcs2_heer_20") << 10 << "mcs2_heer_20" << 545 << 5354;
}

void TestWifiTxrx::fixed_duty()
{
    QFETCH(int, percent);
    QFETCH(QString, rate);
    QFETCH(int, length);
    QFETCH(int, gap);
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    QPair<int, int> got;
    if (percent == 10)
        got = w.get_length_delay_10per(rate);
    else if (percent == 50)
        got = w.get_length_delay_50per(rate, 1);
    else
        got = w.get_length_delay_90per(rate);
    QCOMPARE(got, qMakePair(length, gap));
    // The trailing blank line belongs to the output of the helper, which is why it also shows up
    // in the printed lines of txout_10per().
    QCOMPARE(out.text(), QStringLiteral("len=%1, delay=%2\n\n").arg(length).arg(gap));
    // These methods only calculate; nothing may be sent.
    QVERIFY(ch.calls.isEmpty());
}

void TestWifiTxrx::fixed_duty_without_bit_rate()
{
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    RecordingSink out;
    const ChannelSink to_out(ch, out);
    // These symbols have a rate index, such as 5 for 2ms and 57 for mcs9_vht, but no entry in the
    // bit-rate table. The exception carries the symbol, so the caller can see which one failed.
    for (const char *sym : {"2ms", "mcs9_vht", "mcs0_hemu", "mcs3_hetb", "test"}) {
        try {
            w.get_length_delay_10per(QString::fromLatin1(sym));
            QFAIL("no lookup error");
        } catch (const rfglobal::lookup_error &e) {
            QCOMPARE(e.key, QString::fromLatin1(sym));
        }
    }
    // Capturing starts after the loop, so only the warnings for "nope" are counted. Three of them
    // are one run of ratecheck(), which shows that the index is looked up before the bit rate
    // throws.
    LogCapture logs(*log_);
    QVERIFY_EXCEPTION_THROWN(w.get_length_delay_90per(QStringLiteral("nope")), rfglobal::lookup_error);
    QCOMPARE(logs.messages("WARNING").size(), 3);
    // The packet TX at a fixed duty cycle stops the running test, then fails before filling.
    QVERIFY_EXCEPTION_THROWN(w.txout_50per(QStringLiteral("11ms")), rfglobal::lookup_error);
    QCOMPARE(ch.lines(), QStringList{"cmdstop"});
    QVERIFY(!out.text().contains(QStringLiteral("len=")));
}

void TestWifiTxrx::general_duty_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("duty");
    QTest::addColumn<double>("time_us");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("out_len");
    QTest::addColumn<int>("out_gap");
    // With neither time nor length given, index 23 gets 160 us of data: 160 * 65 / 8 = 1300 bytes.
    // Adding 40 us gives 200 us on air, and a duty of 0.1 needs nine times that as a gap, 1800.
    QTest::newRow("defaults") << 23 << 0.1 << 0.0 << 0 << 1300 << 1800;
    QTest::newRow("duty 0.5") << 23 << 0.5 << 0.0 << 0 << 1300 << 200;
    // Index 0 uses 400 us of data plus 200 us for the long preamble, so the gap is 600 * 9 = 5400.
    QTest::newRow("index 0") << 0 << 0.1 << 0.0 << 0 << 50 << 5400;
    // The length is capped at 12095 for this index, and the gap is worked out from the capped
    // length: 12095 * 8 / 65 is 1488 in whole us, and (1488 + 40) * 9 = 13752.
    QTest::newRow("time 2000 limited") << 23 << 0.1 << 2000.0 << 0 << 12095 << 13752;
    // Index 11 has the lower cap of 4095. At 6 Mbit/s that is 5460 us, and with 40 added a duty of
    // 0.5 gives a gap of the same 5500.
    QTest::newRow("length 5000 limited") << 11 << 0.5 << 0.0 << 5000 << 4095 << 5500;
    // The short preamble counts 100 us and the data 500 us, 125 bytes at 2 Mbit/s, so the total is
    // again 600.
    QTest::newRow("short preamble") << 5 << 0.5 << 0.0 << 0 << 125 << 600;
    // 1080 bytes at 54 Mbit/s are 160 us. A duty of 1.0 means sending without a break, so the gap
    // is 0.
    QTest::newRow("OFDM uses 40") << 12 << 1.0 << 0.0 << 0 << 1080 << 0;
    QTest::newRow("HE index") << 41 << 0.9 << 0.0 << 100 << 100 << 5;
}

void TestWifiTxrx::general_duty()
{
    QFETCH(int, rate);
    QFETCH(double, duty);
    QFETCH(double, time_us);
    QFETCH(int, length);
    QFETCH(int, out_len);
    QFETCH(int, out_gap);
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    // The rate is given as an index here, not a symbol, and the bit rate comes from the table
    // keyed by index.
    QCOMPARE(w.get_length_delay_duty(rate, duty, time_us, length), qMakePair(out_len, out_gap));
}

void TestWifiTxrx::general_duty_errors()
{
    RecordingChn ch(log_.get());
    wifi w(&ch, nullptr, log_.get());
    // These indexes have no entry in rate_bps_dict. -1 matters most, because it is what
    // ratecheck() returns for an unknown symbol and it must not be turned into a timing.
    for (int idx : {42, 43, 48, -1})
        QVERIFY_EXCEPTION_THROWN(w.get_length_delay_duty(idx), rfglobal::lookup_error);
    // The gap is the air time times (1 - duty) / duty, so a duty of 0 would divide by zero and a
    // negative one would give a negative gap. Both are refused with command_error, while a missing
    // index raises lookup_error.
    QVERIFY_EXCEPTION_THROWN(w.get_length_delay_duty(23, 0.0), rfglobal::command_error);
    QVERIFY_EXCEPTION_THROWN(w.get_length_delay_duty(23, -0.5), rfglobal::command_error);
}

QTEST_GUILESS_MAIN(TestWifiTxrx)
#include "tst_wifi_txrx.moc"

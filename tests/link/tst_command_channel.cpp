// The command channel over the live link: a real pty, SerialThread and the in-process simulator.
#include "link/chn.h"
#include "support/link_test_support.h"
#include "support/report_capture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <future>
#include <stdexcept>

namespace {
// QCOMPARE wants the same type on both sides, which a bare std::nullopt would not give; it also
// serves as the absent terminator in a runcmd call.
std::optional<QString> none() { return std::nullopt; }

// Stands in for the port behind the "com" channel: it returns the answer set beforehand and keeps
// the last request, so com_path can check what was passed on without a link.
class FakeRequestPort : public RequestPort {
public:
    QString answer;
    QString last_cmd, last_term;
    int last_timeout = 0;
    QString req(const QString &cmd, int timeout_ms, const QString &terminator) override
    {
        last_cmd = cmd;
        last_timeout = timeout_ms;
        last_term = terminator;
        return answer;
    }
};
}  // namespace

class TestCommandChannel : public QObject {
    Q_OBJECT
private slots:
    void masked_echo_data();
    void masked_echo();
    void answer_and_echo();
    void terminated_answer();
    void timeout_keeps_event_loop_running();
    void late_answer_does_not_reach_next_caller();
    void stale_answer_racing_the_next_command_is_ignored();
    void second_command_during_wait_shares_first_answer();
    void send_only_returns_at_once_and_disarms();
    void pass_phrase_masked_in_echo_sent_in_clear();
    void unknown_chan_id_warns_and_sends_nothing();
    void runcmd_from_worker_thread();
    void stopped_link_times_out();
    void com_path_data();
    void com_path();
};

// Each row pairs a command with its echo. Every character of the phrase becomes one star and the
// blanks stay, so the echo is as long as the command.
void TestCommandChannel::masked_echo_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("echo");
    QTest::newRow("sta eight chars") << "sta -C -s CMW-AP -p 12345678"
                                     << "sta -C -s CMW-AP -p ********";
    QTest::newRow("ap with channel after") << "ap -S -s tav -p secret99 -n 6"
                                           << "ap -S -s tav -p ******** -n 6";
    // Here -p is followed by a port number, so masking must depend on the command word and not on
    // the option alone.
    QTest::newRow("other command untouched") << "soc -B -t UDP -p 8080"
                                             << "soc -B -t UDP -p 8080";
    QTest::newRow("prefix must lead") << "x sta -C -p abc"
                                      << "x sta -C -p abc";
    QTest::newRow("no -p") << "sta -C -s net"
                           << "sta -C -s net";
    QTest::newRow("-p last") << "sta -C -s net -p"
                             << "sta -C -s net -p";
    // With no option after it, the phrase runs to the end of the line: both words are masked and
    // the blank between them stays.
    QTest::newRow("phrase with a blank") << "sta -C -s net -p two words"
                                         << "sta -C -s net -p *** *****";
    // -p-net is the name given to -s; only a -p standing alone as a word starts a phrase.
    QTest::newRow("ssid not masked") << "ap -S -s -p-net -p abcd -n 1"
                                     << "ap -S -s -p-net -p **** -n 1";
    // A leading dash does not make the phrase an option; it is masked with the rest, eleven
    // characters giving eleven stars.
    QTest::newRow("phrase starting with -") << "sta -C -s lab -p -Xylophone7"
                                            << "sta -C -s lab -p ***********";
    QTest::newRow("phrase -p") << "sta -C -s lab -p -p"
                               << "sta -C -s lab -p **";
    // The second -p is the phrase and gets two stars, while the -n after it is an option again and
    // stays readable.
    QTest::newRow("phrase -p, then an option") << "ap -S -s lab -p -p -n 6"
                                               << "ap -S -s lab -p ** -n 6";
    QTest::newRow("TAB after -p") << "sta -C -s lab -p\tTabbed12"
                                  << "sta -C -s lab -p\t********";
    QTest::newRow("TABs between words") << "sta\t-C\t-s lab\t-p Tabs1234"
                                        << "sta\t-C\t-s lab\t-p ********";
    QTest::newRow("leading blank") << " sta -C -s lab -p Leading99"
                                   << " sta -C -s lab -p *********";
    QTest::newRow("blanks doubled") << "sta -C  -s lab  -p   Two22  -n 1"
                                    << "sta -C  -s lab  -p   *****  -n 1";
}

void TestCommandChannel::masked_echo()
{
    QFETCH(QString, cmd);
    QFETCH(QString, echo);
    QCOMPARE(chn::masked_echo(cmd), echo);
}

void TestCommandChannel::answer_and_echo()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    // Without a terminator the first line alone is the answer. The second line finds nothing armed
    // and is passed on as unsolicited data.
    l.dut.set_behaviour("get_5g_en", fixed_lines({"5g_en=1", "extra"}));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    const auto r = ch.runcmd("get_5g_en", "com_thread");
    QCOMPARE(r, std::optional<QString>("5g_en=1"));
    QCOMPARE(out.lines(), QStringList{"Send -> get_5g_en"});
    QCOMPARE(l.dut.received_lines(), QStringList{"get_5g_en"});
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"extra"}, 3000);
    // The console's printer sees the answer before the caller goes on.
    QCOMPARE(l.rec->order.first(), QString("R:5g_en=1"));
}

void TestCommandChannel::terminated_answer()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    // The behaviour is set for the command word and also serves the command with its argument. The
    // answer runs up to and including the terminator line, joined by line feeds, so "after" is not
    // part of it.
    l.dut.set_behaviour("flash_read", fixed_lines({"x", "y", "FLASH READ END.", "after"}));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    const auto r = ch.runcmd("flash_read 0x1000", "com_thread", 2000, QString("FLASH READ END."));
    QCOMPARE(r, std::optional<QString>("x\ny\nFLASH READ END."));
}

// The ticker lives in the test thread, the one runcmd blocks, so it can only count if the wait
// keeps handling events. Without that a console would freeze for the whole timeout.
void TestCommandChannel::timeout_keeps_event_loop_running()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour silent;
    silent.no_answer = true;
    l.dut.set_behaviour("mute", silent);
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    QElapsedTimer t;
    t.start();
    const auto r = ch.runcmd("mute", "com_thread");
    const qint64 took = t.elapsed();
    QCOMPARE(r, std::optional<QString>("Timeout"));
    // No limit is passed to runcmd, so this also pins the default of 2000 ms.
    QVERIFY2(took >= 2000, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));  // ~40 expected
    QCOMPARE(l.dut.received_lines(), QStringList{"mute"});
}

void TestCommandChannel::late_answer_does_not_reach_next_caller()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    // The answer comes 500 ms after the command, about 300 ms after the caller with its 200 ms
    // limit has given up.
    DutBehaviour slow = fixed_lines({"late"});
    slow.delay_ms = 500;
    l.dut.set_behaviour("slow", slow);
    l.dut.set_behaviour("fast", fixed_lines({"fresh"}));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    QCOMPARE(ch.runcmd("slow", "com_thread", 200), std::optional<QString>("Timeout"));
    // The late answer completes the stale arming and is only printed.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses, QStringList{"late"}, 3000);
    // Sent only once "late" has arrived. Sent earlier, it would have taken "late" as its own
    // answer, since a wait ends with the first line that comes.
    QCOMPARE(ch.runcmd("fast", "com_thread"), std::optional<QString>("fresh"));
    QCOMPARE(l.rec->responses, (QStringList{"late", "fresh"}));
}

void TestCommandChannel::stale_answer_racing_the_next_command_is_ignored()
{
    // A late answer that completes the previous arming just as the next command is being sent
    // reaches the waiting caller's thread after it armed: it is told apart by its number.
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour slow = fixed_lines({"fresh"});
    slow.delay_ms = 200;
    l.dut.set_behaviour("next", slow);
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    QCOMPARE(ch.runcmd("first", "com_thread"), std::optional<QString>("OK"));  // answer number 1
    // Set up before runcmd because that call blocks. It fires 20 ms into the wait, well ahead of
    // the real answer at 200 ms, and carries number 1, which belonged to "first"; the wait for
    // "next" must pass over it.
    QTimer::singleShot(20, l.link.get(), [&l] { emit l.link->answer_complete(1, QStringLiteral("stale")); });
    QCOMPARE(ch.runcmd("next", "com_thread"), std::optional<QString>("fresh"));
}

void TestCommandChannel::second_command_during_wait_shares_first_answer()
{
    // A control pressed while a command waits sends at once and re-arms; both waits end with
    // the first line that arrives, the next is unsolicited output.
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour slow = fixed_lines({"S"});
    slow.delay_ms = 300;
    l.dut.set_behaviour("slow", slow);
    l.dut.set_behaviour("fast", fixed_lines({"F"}));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    std::optional<QString> inner;
    // Fires inside the outer wait, so the inner runcmd runs on top of the outer one in the same
    // thread and has to return before the outer can. The line S, due at 300 ms, ends both.
    QTimer::singleShot(50, [&] { inner = ch.runcmd("fast", "com_thread"); });
    const auto outer = ch.runcmd("slow", "com_thread");
    QTRY_VERIFY_WITH_TIMEOUT(inner.has_value(), 3000);
    QCOMPARE(outer, std::optional<QString>("S"));
    QCOMPARE(inner, std::optional<QString>("S"));
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"F"}, 3000);
}

void TestCommandChannel::send_only_returns_at_once_and_disarms()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour silent;
    silent.no_answer = true;
    l.dut.set_behaviour("mute", silent);
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    // Leaves an arming behind on purpose, for the send-only command below to clear.
    QCOMPARE(ch.runcmd("mute", "com_thread", 100), std::optional<QString>("Timeout"));
    QVERIFY(l.link->armed());  // a timed-out answer stays armed
    QElapsedTimer t;
    t.start();
    // The last argument, false, asks for no wait: the call returns no value at all, as distinct
    // from the text "Timeout", and takes the old arming away.
    QCOMPARE(ch.runcmd("cmdstop", "com_thread", 2000, none(), "\r\n", false), none());
    QVERIFY(t.elapsed() < 1000);
    QVERIFY(!l.link->armed());
    // The DUT still answers cmdstop. With nothing armed its OK arrives as plain data; had the
    // arming of "mute" been left, it would have been taken for that command's response.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"OK"}, 3000);
    QVERIFY(l.rec->responses.isEmpty());
    QCOMPARE(out.lines(), (QStringList{"Send -> mute", "Send -> cmdstop"}));
    QCOMPARE(l.dut.received_lines(), (QStringList{"mute", "cmdstop"}));
}

void TestCommandChannel::pass_phrase_masked_in_echo_sent_in_clear()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    QCOMPARE(ch.runcmd("sta -C -s CMW-AP -p 12345678", "com_thread"), std::optional<QString>("OK"));
    QCOMPARE(out.lines(), QStringList{"Send -> sta -C -s CMW-AP -p ********"});
    // Looks through the whole output, not only the echo line, so the phrase may not turn up in any
    // other text either.
    QVERIFY(!out.text().contains("12345678"));
    QCOMPARE(l.dut.received_lines(), QStringList{"sta -C -s CMW-AP -p 12345678"});
}

void TestCommandChannel::unknown_chan_id_warns_and_sends_nothing()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    userlog log;
    LogCapture captured;
    RecordingSink out;
    chn ch(l.link.get(), &log, &out);
    QCOMPARE(ch.runcmd("tav_tx 1 2", "sock"), none());
    QCOMPARE(captured.records(), QStringList{"WARNING:Unknown chan_id:sock"});
    // Nothing can signal that a command was not sent, so a wrongly sent one gets 200 ms to reach
    // the simulator before the check.
    QTest::qWait(200);
    QVERIFY(l.dut.received_lines().isEmpty());
    QVERIFY(out.text().isEmpty());
}

void TestCommandChannel::runcmd_from_worker_thread()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.dut.set_behaviour("init_para_chg", fixed_lines({"val=0x3"}));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    QThread worker;
    worker.start();
    QObject ctx;
    // invokeMethod runs the call in the thread its context object lives in, so the object must be
    // moved before the call is posted; otherwise runcmd would be queued to the test thread.
    ctx.moveToThread(&worker);
    std::promise<std::optional<QString>> p;
    auto fut = p.get_future();
    QMetaObject::invokeMethod(&ctx, [&] { p.set_value(ch.runcmd("init_para_chg 1 2", "com_thread")); });
    // The test thread does not run its event loop meanwhile: the answer is queued to the worker.
    const bool done = fut.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The worker is ended before the first check, because a failing QVERIFY returns at once and
    // destroying a QThread that still runs aborts the program.
    worker.quit();
    worker.wait(5000);
    QVERIFY(done);
    QCOMPARE(fut.get(), std::optional<QString>("val=0x3"));
}

// A stopped link sends nothing, yet the caller is not left hanging: the wait ends by its own
// limit, here 150 ms, with the usual "Timeout".
void TestCommandChannel::stopped_link_times_out()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.link->stop();
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);
    QCOMPARE(ch.runcmd("tav_tx 1", "com_thread", 150), std::optional<QString>("Timeout"));
    QVERIFY(l.dut.received_lines().isEmpty());
}

// has_endstr tells an absent terminator from an empty one, which a QString column alone could not
// show clearly. Both must reach the port as a line feed.
void TestCommandChannel::com_path_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("has_endstr");
    QTest::addColumn<QString>("endstr");
    QTest::addColumn<QString>("terminator");
    QTest::addColumn<bool>("throws");
    QTest::newRow("absent terminator is LF") << "v=1" << false << QString() << "\n" << false;
    QTest::newRow("empty terminator is LF") << "v=1" << true << QString() << "\n" << false;
    QTest::newRow("named terminator") << "a\n#" << true << "#"
                                      << "#" << false;
    // The port has only its text to report with, so an empty answer counts as a failure and runcmd
    // throws.
    QTest::newRow("empty answer fails") << QString() << false << QString() << "\n" << true;
}

void TestCommandChannel::com_path()
{
    QFETCH(QString, answer);
    QFETCH(bool, has_endstr);
    QFETCH(QString, endstr);
    QFETCH(QString, terminator);
    QFETCH(bool, throws);
    FakeRequestPort port;
    port.answer = answer;
    // No link is needed, as "com" goes through com_port. The channel keeps just the address of the
    // port, which is declared first and so outlives it.
    chn ch(nullptr);
    ch.com_port = &port;
    const std::optional<QString> end = has_endstr ? std::optional<QString>(endstr) : std::nullopt;
    if (throws) {
        try {
            ch.runcmd("rd 0x10", "com", 700, end);
            // QFAIL records the failure and returns from the test; it is not an exception the
            // catch below could swallow.
            QFAIL("no failure raised");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString(e.what()), QString("fail to send command to com"));
        }
    } else {
        QCOMPARE(ch.runcmd("rd 0x10", "com", 700, end), std::optional<QString>(answer));
    }
    // Checked for the throwing row too: the request goes out with its limit and terminator before
    // the empty answer is refused.
    QCOMPARE(port.last_cmd, QString("rd 0x10"));
    QCOMPARE(port.last_timeout, 700);
    QCOMPARE(port.last_term, terminator);
}

// A core application without a display is enough: the tests need an event loop for timers and
// queued answers, but no windows.
QTEST_GUILESS_MAIN(TestCommandChannel)
#include "tst_command_channel.moc"

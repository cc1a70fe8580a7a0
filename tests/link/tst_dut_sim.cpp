// The DUT simulator core: dispatch, scripted behaviours, control lines, and its pty framing.
#include "dut_sim/dut_simulator.h"
#include "dut_sim/sim_identity.h"
#include "support/link_test_support.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Bytes of a reply with the pauses written as "<+N>".
QByteArray render(const DutReply &r)
{
    QByteArray out;
    for (const auto &c : r.chunks()) {
        // A chunk with zero delay gets no mark, so it joins the text before it; a 300 ms pause
        // before the answer reads "<+300>OK\r\n".
        if (c.delay_ms) out += "<+" + QByteArray::number(c.delay_ms) + ">";
        out += c.bytes;
    }
    return out;
}

// Reads from fd until `want` bytes came or 3 s passed.
QByteArray read_some(int fd, int want)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // On timeout the short result is returned as it is, and the caller's QCOMPARE then shows what
    // is missing. One read takes up to 512 bytes, so the result can also be longer than `want`.
    while (got.size() < want && t.elapsed() < 3000) {
        pollfd p{fd, POLLIN, 0};
        // The descriptor is opened in blocking mode, so read() is called only after poll() reports
        // something; the 50 ms slices let the loop check its 3 s limit on a silent line.
        if (::poll(&p, 1, 50) > 0) {
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, int(n));
        }
    }
    return got;
}
}  // namespace

// QTest::addColumn and QFETCH carry the behaviour through QVariant, which needs the type declared
// here.
Q_DECLARE_METATYPE(DutBehaviour)

class TestDutSim : public QObject {
    Q_OBJECT
private slots:
    void shaping_data();
    void shaping();
    void handlers_and_state();
    void control_lines_data();
    void control_lines();
    void station_address();
    void pty_framing_and_log();
};

void TestDutSim::shaping_data()
{
    QTest::addColumn<DutBehaviour>("behaviour");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("default answer") << DutBehaviour() << "tav_tx 1" << QByteArray("OK\r\n");
    DutBehaviour b;
    b.delay_ms = 300;
    QTest::newRow("delay") << b << "x" << QByteArray("<+300>OK\r\n");
    // Start from a fresh value, or the delay of the row above would carry over into this one.
    b = DutBehaviour();
    b.no_answer = true;
    // No answer means no bytes at all, not even an empty line.
    QTest::newRow("no answer") << b << "x" << QByteArray();
    b = DutBehaviour();
    b.echo = true;
    b.blank_first = true;
    QTest::newRow("echo then blank") << b << "get 1" << QByteArray("get 1\r\n\r\nOK\r\n");
    b = fixed_lines({"x", "FLASH READ END."});
    // Only the last line loses its CR LF; the one after "x" stays.
    b.no_line_end = true;
    QTest::newRow("fixed lines, no end") << b << "f" << QByteArray("x\r\nFLASH READ END.");
    b = fixed_lines({"abcd"});
    b.garbage = "\xff";
    // The garbage lands after two of the four characters. The literal is split because "\xffcd"
    // would be read as one long hex escape.
    QTest::newRow("garbage mid-line") << b << "g"
                                      << QByteArray("ab\xff"
                                                    "cd\r\n");
}

void TestDutSim::shaping()
{
    QFETCH(DutBehaviour, behaviour);
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    DutSimulator sim;
    sim.set_behaviour("*", behaviour);
    QCOMPARE(render(sim.handle_line(line)), bytes);
    // The line is logged whatever the behaviour does with the answer, including when there is
    // none.
    QCOMPARE(sim.received_lines(), QStringList{line});
}

void TestDutSim::handlers_and_state()
{
    struct Counter {
        int n = 0;
    };
    auto install = [](DutSimulator &sim) {
        sim.add_handler("count", [&sim](const QString &, const QStringList &words, DutReply &r) {
            // The state is looked up by key in the simulator that owns the handler, so n lasts
            // from one call to the next: 2, then 2 + 3 = 5.
            auto &c = sim.family_state<Counter>("count");
            // value(1) yields an empty string when the argument is absent, which toInt() turns
            // into 0.
            c.n += words.value(1).toInt();
            r.line(QString("n=%1").arg(c.n));
        });
        // A handler that adds nothing leaves the reply empty; the default "OK" does not step in.
        sim.add_handler("quiet", [](const QString &, const QStringList &, DutReply &) {});
    };
    DutSimulator a, b;
    install(a);
    install(b);
    QCOMPARE(render(a.handle_line("count 2")), QByteArray("n=2\r\n"));
    QCOMPARE(render(a.handle_line("count  3")), QByteArray("n=5\r\n"));  // double blank: same words
    QCOMPARE(render(b.handle_line("count 1")), QByteArray("n=1\r\n"));   // own state per simulator
    QCOMPARE(render(a.handle_line("quiet")), QByteArray());
    // A per-word behaviour beats the global one.
    DutBehaviour mute;
    mute.no_answer = true;
    a.set_behaviour("*", mute);
    a.set_behaviour("count", fixed_lines({"fixed"}));
    // The behaviour also takes the place of the installed handler, otherwise the answer would be
    // "n=6".
    QCOMPARE(render(a.handle_line("count 1")), QByteArray("fixed\r\n"));
    QCOMPARE(render(a.handle_line("other")), QByteArray());
    a.clear_behaviours();
    // An empty default answer sends nothing rather than a blank line.
    a.set_default_answer(QString());
    QCOMPARE(render(a.handle_line("other")), QByteArray());
    // The log keeps the text as it was sent, double blank included, and also lists commands that
    // got no answer.
    QCOMPARE(a.received_lines(), (QStringList{"count 2", "count  3", "quiet", "count 1", "other", "other"}));
}

void TestDutSim::control_lines_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("bytes");
    // The "|" separates answer lines, and the blanks inside the last one are kept.
    QTest::newRow("lines") << QStringList{"@sim lines fr x|y|FLASH READ END."} << "fr 0"
                           << QByteArray("x\r\ny\r\nFLASH READ END.\r\n");
    // Two controls for the same word add up: the second does not undo the first, and the one pause
    // comes before the echo.
    QTest::newRow("delay+echo") << QStringList{"@sim delay rd 40", "@sim echo rd"} << "rd 1"
                                << QByteArray("<+40>rd 1\r\nOK\r\n");
    QTest::newRow("global noanswer") << QStringList{"@sim noanswer *"} << "tav_tx" << QByteArray();
    QTest::newRow("reset") << QStringList{"@sim noanswer *", "@sim reset"} << "tav_tx"
                           << QByteArray("OK\r\n");
    // With no controls to apply first, the control line is itself the line under test, and its
    // text comes back without "SIM OK".
    QTest::newRow("say") << QStringList{} << "@sim say hello there" << QByteArray("hello there\r\n");
    QTest::newRow("bad delay") << QStringList{} << "@sim delay rd x" << QByteArray("SIM ERROR bad delay\r\n");
}

void TestDutSim::control_lines()
{
    QFETCH(QStringList, controls);
    QFETCH(QString, line);
    QFETCH(QByteArray, bytes);
    DutSimulator sim;
    sim.set_control_enabled(true);
    for (const QString &c : controls) QCOMPARE(render(sim.handle_line(c)), QByteArray("SIM OK\r\n"));
    QCOMPARE(render(sim.handle_line(line)), bytes);
    // Control lines steer the simulator and stay out of the log of commands, so the expected log
    // is empty for them.
    const bool is_control = line.startsWith("@sim");
    QCOMPARE(sim.received_lines(), is_control ? QStringList{} : QStringList{line});

    DutSimulator off;  // control off: an ordinary command
    QCOMPARE(render(off.handle_line("@sim noanswer *")), QByteArray("OK\r\n"));
}

// The station address the firmware answers: the same for every simulator until one is told
// its own (a run over several simulated DUTs tells them apart by it).
void TestDutSim::station_address()
{
    DutSimulator sim;
    register_all_commands(sim);
    sim.set_control_enabled(true);
    const auto mac = [&sim] { return render(sim.handle_line("tav_origin_mac")); };
    QCOMPARE(mac(), QByteArray("tav_origin_mac:24:0a:c4:12:ab:7e\r\n"));
    // Mixed case is accepted on input, and the answer comes back in lower case.
    QCOMPARE(render(sim.handle_line("@sim mac 02:AB:cd:00:00:01")), QByteArray("SIM OK\r\n"));
    QCOMPARE(mac(), QByteArray("tav_origin_mac:02:ab:cd:00:00:01\r\n"));
    // One byte too few, the wrong separator, no address, and a digit that is not hexadecimal.
    for (const char *bad :
         {"@sim mac 02:00:00:00:00", "@sim mac 02-00-00-00-00-01", "@sim mac", "@sim mac 02:00:00:00:00:0g"})
        QCOMPARE(render(sim.handle_line(bad)), QByteArray("SIM ERROR usage: @sim mac AA:BB:CC:DD:EE:FF\r\n"));
    // A rejected address leaves the earlier one in force.
    QCOMPARE(mac(), QByteArray("tav_origin_mac:02:ab:cd:00:00:01\r\n"));

    // One address per announced simulator, the first keeping the default; the last byte wraps.
    QCOMPARE(sim_mac_for_instance(0), QString(kSimDefaultMac));
    QCOMPARE(sim_mac_for_instance(1), QString("24:0a:c4:12:ab:7f"));
    QCOMPARE(sim_mac_for_instance(2), QString("24:0a:c4:12:ab:80"));
    // 0x7e + 0x82 = 0x100, so the last byte becomes 00 and nothing is carried into the "ab" before
    // it.
    QCOMPARE(sim_mac_for_instance(0x82), QString("24:0a:c4:12:ab:00"));
}

void TestDutSim::pty_framing_and_log()
{
    PtyDutOptions opt;
    opt.boot = true;
    opt.chip = "TAV5A";
    // Without the command families, the commands below get the plain default "OK".
    opt.register_families = false;
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
    const int fd = ::open(QFile::encodeName(dut.slave_path()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QByteArray boot;
    for (const QString &l : dut.sim().boot_lines()) boot += l.toUtf8() + "\r\n";
    // The boot text has to be read off first, or it would be mixed into the answers compared
    // below.
    QCOMPARE(read_some(fd, boot.size()), boot);
    QVERIFY2(boot.contains("TAV5A"), boot.constData());
    // CR ends a command, LF is accepted, empty lines are ignored, a command split over writes
    // is joined.
    QVERIFY(::write(fd, "a 1\r\r\nb", 7) == 7);
    QVERIFY(::write(fd, " 2\nc\r", 5) == 5);
    // Three commands at four bytes per "OK\r\n" make 12; an answer to one of the empty lines would
    // show up as extra bytes or a longer log.
    const QByteArray got = read_some(fd, 12);
    QCOMPARE(got, QByteArray("OK\r\nOK\r\nOK\r\n"));
    QCOMPARE(dut.received_lines(), (QStringList{"a 1", "b 2", "c"}));
    dut.send_unsolicited("spontaneous");
    // 11 characters plus CR LF; no command was written to prompt this line.
    QCOMPARE(read_some(fd, 13), QByteArray("spontaneous\r\n"));
    ::close(fd);
    // A second client may open the slave after the first closed it.
    const int fd2 = ::open(QFile::encodeName(dut.slave_path()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd2 >= 0);
    QVERIFY(::write(fd2, "d\r", 2) == 2);
    QCOMPARE(read_some(fd2, 4), QByteArray("OK\r\n"));
    ::close(fd2);
    dut.stop();
}

QTEST_GUILESS_MAIN(TestDutSim)
#include "tst_dut_sim.moc"

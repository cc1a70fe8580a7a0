// The serial link thread over a real pseudo-terminal, against the in-process DUT simulator.
#include "support/link_test_support.h"

#include <QElapsedTimer>
#include <QtTest>

// Drives a serial thread against a simulated device over a pseudo-terminal and checks where each
// received line ends up. A command sent armed makes the link collect an answer, delivered as a
// response; other lines arrive as data, and so do port errors, as text starting with "Error: ".
// Most slots open a link, script the simulator's reply to a command, send it, then wait with a
// timeout, since the link works in its own thread. The metatype declaration lets a scripted
// behaviour be a column in a test data table.
Q_DECLARE_METATYPE(DutBehaviour)

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    void decode_line_data();
    void decode_line();
    void armed_answer_data();
    void armed_answer();
    void terminator_line_unarmed_is_output();
    void garbage_bytes_dropped_end_to_end();
    void send_only_disarms();
    void rearm_empties_buffer();
    void send_on_closed_port_is_ignored();
    void opens_at_console_baud_rates_data();
    void opens_at_console_baud_rates();
    void missing_port_reports_one_error();
    void port_failure_while_open_reports_one_error();
    void stop_with_partial_line_is_prompt();
    void lines_are_not_batched();
};

void TestSerialLink::decode_line_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("line");
    QTest::newRow("crlf and blanks") << QByteArray("  a=1 \t\r\n") << QString("a=1");
    QTest::newRow("empty line") << QByteArray("\r\n") << QString();
    QTest::newRow("lf only") << QByteArray("OK\n") << QString("OK");
    QTest::newRow("stray 0xff") << QByteArray("O\xffK\r\n") << QString("OK");
    // Bad bytes must go before the blanks are stripped: stripping first would stop at 0xFE and
    // 0xFF and leave the inner spaces in the result.
    QTest::newRow("garbage at edges") << QByteArray("\xfe  OK  \xff\r\n") << QString("OK");
    QTest::newRow("valid two-byte") << QByteArray("caf\xc3\xa9\r\n") << QString::fromUtf8("caf\xc3\xa9");
    QTest::newRow("valid three-byte")
        << QByteArray("\xe2\x82\xac 5\r\n") << QString::fromUtf8("\xe2\x82\xac 5");
    // The two bytes open a three-byte character that X cannot complete, so they are dropped and X,
    // which is not part of the fault, stays.
    QTest::newRow("truncated three-byte") << QByteArray("\xe2\x82X\r\n") << QString("X");
    // 0xC0 0xAF is a two-byte spelling of "/", which UTF-8 forbids. The literal is split because A
    // is a hex digit and would be read as part of the escape.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf"
                                            "A\r\n")
                              << QString("A");
    // These three bytes would encode U+D800, half of a UTF-16 pair and not a character by itself.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80Z\r\n") << QString("Z");
    QTest::newRow("lone continuation") << QByteArray("a\x80\x80"
                                                     "b\r\n")
                                       << QString("ab");
    QTest::newRow("cut at end") << QByteArray("ok\xf0\x9f") << QString("ok");
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80!") << QString::fromUtf8("\xf0\x9f\x98\x80!");
}

void TestSerialLink::decode_line()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, line);
    QCOMPARE(SerialThread::decode_line(raw), line);
}

// One armed command against a scripted firmware: which lines form the answer, which are output.
void TestSerialLink::armed_answer_data()
{
    QTest::addColumn<DutBehaviour>("behaviour");
    // A separate flag, because a plain string column could not tell "no terminator" from an empty
    // one; armed_answer() turns it into nullopt or a value.
    QTest::addColumn<bool>("has_endstr");
    QTest::addColumn<QString>("endstr");
    QTest::addColumn<QStringList>("responses");
    QTest::addColumn<QStringList>("data");

    QTest::newRow("first line is the answer")
        << fixed_lines({"a=1", "b"}) << false << QString() << QStringList{"a=1"} << QStringList{"b"};
    // Lines before the terminator show up twice: at once as data, and again joined by line feeds
    // in the response. The terminator itself goes to the response alone.
    QTest::newRow("terminator collects up to it")
        << fixed_lines({"x", "y", "FLASH READ END."}) << true << QString("FLASH READ END.")
        << QStringList{"x\ny\nFLASH READ END."} << QStringList{"x", "y"};
    QTest::newRow("terminator compared after stripping")
        << fixed_lines({"v=3", "  print end \t"}) << true << QString("print end")
        << QStringList{"v=3\nprint end"} << QStringList{"v=3"};
    DutBehaviour blank = fixed_lines({"OK"});
    blank.blank_first = true;
    // The expected list holds one empty string, not nothing: a blank line completes the answer,
    // and the OK after it is ordinary output.
    QTest::newRow("empty first line is the whole answer")
        << blank << false << QString() << QStringList{QString()} << QStringList{"OK"};
    DutBehaviour echo = fixed_lines({"OK"});
    echo.echo = true;
    // With no terminator the first line wins whatever it says, so an echoing device has its echo
    // taken as the answer and the real reply lands in data.
    QTest::newRow("echo before answer becomes the answer")
        << echo << false << QString() << QStringList{"probe 1 2"} << QStringList{"OK"};
}

void TestSerialLink::armed_answer()
{
    QFETCH(DutBehaviour, behaviour);
    QFETCH(bool, has_endstr);
    QFETCH(QString, endstr);
    QFETCH(QStringList, responses);
    QFETCH(QStringList, data);

    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.dut.set_behaviour("probe", behaviour);
    l.link->send_command("probe 1 2", has_endstr ? std::optional<QString>(endstr) : std::nullopt, "\r\n",
                         true);
    // Waits on the sum because either kind may come last. The terminator row, for example, expects
    // 1 response and 2 data lines, so it waits for 3.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses.size() + l.rec->data.size(), responses.size() + data.size(),
                              3000);
    QTest::qWait(50);  // nothing more may come
    QCOMPARE(l.rec->responses, responses);
    QCOMPARE(l.rec->data, data);
    QCOMPARE(l.dut.received_lines(), QStringList{"probe 1 2"});
    QVERIFY(!l.link->armed());
}

void TestSerialLink::terminator_line_unarmed_is_output()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.dut.send_unsolicited("FLASH READ END.");
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"FLASH READ END."}, 3000);
    QVERIFY(l.rec->responses.isEmpty());
}

void TestSerialLink::garbage_bytes_dropped_end_to_end()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour b = fixed_lines({"rssi=-42", "done"});
    // 0xC3 starts a two-byte character, so it also tests that a lead byte without its continuation
    // is dropped and does not swallow the text next to it.
    b.garbage = QByteArray("\xff\xc3");
    l.dut.set_behaviour("rx", b);
    l.link->send_command("rx", std::nullopt, "\r\n", true);
    // "done" is sent after the answer line, so once it is here the response can be checked without
    // another wait.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data.size(), 1, 3000);
    QCOMPARE(l.rec->responses, QStringList{"rssi=-42"});
    QCOMPARE(l.rec->data, QStringList{"done"});
    l.dut.send_raw(QByteArray(" \t\xfe"
                              "boot\xff ok \r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data.size(), 2, 3000);
    QCOMPARE(l.rec->data.last(), QString("boot ok"));
}

void TestSerialLink::send_only_disarms()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour silent;
    silent.no_answer = true;
    l.dut.set_behaviour("wait_me", silent);
    l.link->send_command("wait_me", std::nullopt, "\r\n", true);
    // Once the device has the line and stays silent, the link must still be armed; the next
    // command then meets a pending answer.
    QTRY_COMPARE_WITH_TIMEOUT(l.dut.received_lines().size(), 1, 3000);
    QVERIFY(l.link->armed());
    // Had the link stayed armed, the OK to this command would have been taken as the answer to
    // wait_me.
    l.link->send_command("cmdstop");  // defaults: send only
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"OK"}, 3000);
    QVERIFY(l.rec->responses.isEmpty());
    QVERIFY(!l.link->armed());
    QCOMPARE(l.dut.received_lines(), (QStringList{"wait_me", "cmdstop"}));
}

void TestSerialLink::rearm_empties_buffer()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    // First command: one line of a terminated answer, then silence.
    l.dut.set_behaviour("part", fixed_lines({"half"}));
    l.link->send_command("part", QString("#"), "\r\n", true);
    // Waiting for the line as data proves it was received before the second command re-arms the
    // link; otherwise there might be nothing to drop.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"half"}, 3000);
    // Re-armed: the collected line is dropped from the new answer.
    l.dut.set_behaviour("full", fixed_lines({"v", "#"}));
    l.link->send_command("full", QString("#"), "\r\n", true);
    // A buffer that was not emptied would give "half\nv\n#" here.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses, QStringList{"v\n#"}, 3000);
}

void TestSerialLink::send_on_closed_port_is_ignored()
{
    PtyDut dut(plain_dut());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    SerialThread link(dut.slave_path(), 115200);
    // A command sent before the port opens must be neither armed nor kept for later; a queued one
    // would reach the device after start() and show up in the last check.
    link.send_command("before_start", std::nullopt, "\r\n", true);
    QVERIFY(!link.armed());  // nothing armed either
    LinkRecorder rec(&link);
    link.start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.ready, 1, 3000);
    link.stop();
    QVERIFY(link.isFinished());
    link.send_command("after_stop", std::nullopt, "\r\n", true);
    QVERIFY(!link.armed());
    QTest::qWait(100);
    QVERIFY(dut.received_lines().isEmpty());
}

void TestSerialLink::opens_at_console_baud_rates_data()
{
    QTest::addColumn<int>("baud");
    // Unlike 115200, the rates 74880 and 138240 have no standard termios constant, so an open that
    // knew just the standard ones would fail on them.
    QTest::newRow("74880") << 74880;
    QTest::newRow("115200") << 115200;
    QTest::newRow("138240") << 138240;
}

void TestSerialLink::opens_at_console_baud_rates()
{
    QFETCH(int, baud);
    PtyDut dut(plain_dut());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    SerialThread link(dut.slave_path(), baud);
    LinkRecorder rec(&link);
    link.start();
    // Either outcome ends the wait, so a failed open shows its error text in the next comparison
    // instead of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(rec.ready == 1 || !rec.data.isEmpty(), 3000);
    QCOMPARE(rec.data, QStringList{});
    link.send_command("ping", std::nullopt, "\r\n", true);
    // A pseudo-terminal passes bytes whatever the rate, so this shows the port still works with
    // the setting, not that its timing is right.
    QTRY_COMPARE_WITH_TIMEOUT(rec.responses, QStringList{"OK"}, 3000);
    link.stop();
}

void TestSerialLink::missing_port_reports_one_error()
{
    SerialThread link("/dev/tav-no-such-port-0", 115200);
    LinkRecorder rec(&link);
    link.start();
    QVERIFY(link.wait(5000));
    // wait() blocks this thread without running its event loop, so signals queued to it arrive
    // from here on. The pause also gives a second, unwanted error time to appear.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(rec.ready, 0);
    QCOMPARE(rec.data.size(), 1);
    // The prefix is 7 characters long, so a longer text means a reason follows it.
    QVERIFY2(rec.data[0].startsWith("Error: ") && rec.data[0].size() > 7, qPrintable(rec.data[0]));
    qInfo("%s", qPrintable(rec.data[0]));
    QVERIFY(rec.responses.isEmpty());
    QVERIFY(!link.is_port_open());
    link.stop();  // harmless on an ended link
}

void TestSerialLink::port_failure_while_open_reports_one_error()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.dut.stop();  // the pty goes away under the open port
    // The thread must end by itself when the port fails; nothing here calls stop().
    QVERIFY(l.link->wait(5000));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(l.rec->data.size(), 1);
    QVERIFY2(l.rec->data[0].startsWith("Error: "), qPrintable(l.rec->data[0]));
    QVERIFY(!l.link->is_port_open());
}

void TestSerialLink::stop_with_partial_line_is_prompt()
{
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    DutBehaviour silent;
    silent.no_answer = true;
    l.dut.set_behaviour("probe", silent);
    l.link->send_command("probe", std::nullopt, "\r\n", true);
    l.dut.send_raw("half a line, no LF");
    // Time for the fragment to reach the link, so that stop() meets both a pending answer and an
    // unfinished line.
    QTest::qWait(100);
    QVERIFY(l.rec->data.isEmpty() && l.rec->responses.isEmpty());
    QElapsedTimer t;
    t.start();
    l.link->stop();
    const qint64 took = t.elapsed();
    qInfo("stop() with a partial line pending took %lld ms", took);
    QVERIFY2(took < 500, qPrintable(QString::number(took)));
    QVERIFY(l.link->isFinished());
    QVERIFY(!l.link->is_port_open());
}

void TestSerialLink::lines_are_not_batched()
{
    // The first line is handed on while the second has not even been printed.
    OpenLink l;
    QString why;
    QVERIFY2(l.open(&why), qPrintable(why));
    l.dut.sim().add_handler("slow2", [](const QString &, const QStringList &, DutReply &r) {
        r.line("first");
        r.delay(1500);
        r.line("second");
    });
    l.link->send_command("slow2", std::nullopt, "\r\n", true);
    // The limit of 1000 ms lies below the 1500 ms pause in the handler, so a link that held the
    // first line back until the second came would time out here.
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses, QStringList{"first"}, 1000);
    QVERIFY(l.rec->data.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"second"}, 3000);
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_serial_link.moc"

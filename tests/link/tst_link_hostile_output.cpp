// What the link does with DUT output no firmware should send but a broken or hostile one does:
// NUL bytes, CR-only line ends, a line without end, an endless stream after a timed-out answer,
// and a port that vanishes while open. Each ends in clear text, nothing else lost, bounded memory.
#include "support/link_test_support.h"

#include <QtTest>

#include <atomic>

namespace {
DutBehaviour answers_nothing()
{
    DutBehaviour b;
    b.no_answer = true;
    return b;
}
// Arms an answer ended by "flood end", then has the DUT print `lines` lines a0, a1, ..., the end
// line and `after`, while this (the receiving) thread takes no events until the link has read
// the end line. False when the answer never came.
bool answer_while_busy(OpenLink &l, int lines, const QByteArray &after)
{
    l.dut.set_behaviour("flood", answers_nothing());
    l.link->send_command("flood", QStringLiteral("flood end"), "\r\n", true);
    if (!wait_until([&] { return l.dut.received_lines().contains(QStringLiteral("flood")); })) return false;
    QTest::qWait(50);
    QCoreApplication::processEvents();
    std::atomic<bool> answered{false};
    const QMetaObject::Connection c = QObject::connect(
        l.link.get(), &SerialThread::answer_complete, l.link.get(), [&] { answered = true; },
        Qt::DirectConnection);
    QByteArray burst;
    for (int i = 0; i < lines; ++i) burst += "a" + QByteArray::number(i) + "\r\n";
    l.dut.send_raw(burst + "flood end\r\n" + after);
    QElapsedTimer t;
    t.start();
    while (!answered && t.elapsed() < 20000) QThread::msleep(5);
    QObject::disconnect(c);
    return answered;
}
}  // namespace

class TestLinkHostileOutput : public QObject {
    Q_OBJECT
private slots:
    void nul_bytes_dropped_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("line");
        QTest::newRow("inside") << QByteArray("OK\0tail\r\n", 9) << QString("OKtail");
        QTest::newRow("leading") << QByteArray("\0OK\r\n", 5) << QString("OK");
        QTest::newRow("only NULs") << QByteArray("\0\0\r\n", 4) << QString();
        QTest::newRow("around UTF-8")
            << QByteArray("\0caf\xc3\xa9\0!\n", 9) << QString::fromUtf8("caf\xc3\xa9!");
    }
    void nul_bytes_dropped()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, line);
        QCOMPARE(SerialThread::decode_line(raw), line);
    }

    // The DUT echoes a 2 MiB burst back at full rate while the host keeps writing it: the
    // port's output buffer fills again and again (the kernel refuses writes for now). That
    // only delays the host's bytes: all of them go out in order, the link stays open and the
    // next command is answered.
    void busy_port_is_not_lost()
    {
        OpenLink l;
        register_core_commands(l.dut.sim());
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        QStringList lost;
        connect(l.link.get(), &SerialThread::port_lost, this, [&](const QString &t) { lost << t; });
        const int line_bytes = 4095;  // with its CR, one 4 KiB line per command
        const int lines = 512;
        const qint64 total = qint64(lines) * (line_bytes + 1);
        QVERIFY(total == 2 * 1024 * 1024);
        l.link->send_command(QStringLiteral("echo_burst %1").arg(total), std::nullopt, "\r\n", true);
        QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses, QStringList{"echo_burst ready"}, 5000);
        for (int i = 0; i < lines; ++i) {
            QString line(line_bytes, QLatin1Char('a' + i % 26));
            line.replace(0, 6, QString::number(100000 + i));  // numbered: the order shows
            l.link->send_command(line, std::nullopt, "\r\n", false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            l.rec->data.contains(QStringLiteral("echo_burst done %1").arg(total)) || !lost.isEmpty(), 60000);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join('\n')));
        QVERIFY(l.link->is_port_open());
        // Every echoed line came back whole and in order.
        int seen = 0;
        for (const QString &d : l.rec->data) {
            if (d.size() != line_bytes) continue;
            QCOMPARE(d.left(6), QString::number(100000 + seen));
            ++seen;
        }
        QCOMPARE(seen, lines);
        l.dut.set_behaviour("get_status", fixed_lines({"status ok"}));
        l.link->send_command(QStringLiteral("get_status"), std::nullopt, "\r\n", true);
        QTRY_COMPARE_WITH_TIMEOUT(l.rec->responses, (QStringList{"echo_burst ready", "status ok"}), 5000);
        QVERIFY(l.link->is_port_open());
    }

    void line_ends_end_to_end()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        // CR only, CR LF, LF, and a CR LF whose LF comes in a later write; a final lone CR with
        // nothing after it still ends its line.
        l.dut.send_raw(QByteArray("one\rtwo\r\nthree\nfour\r", 20));
        QTest::qWait(30);
        l.dut.send_raw(QByteArray("\nfive\0six\r", 10));
        QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, (QStringList{"one", "two", "three", "four", "fivesix"}), 3000);
        QTest::qWait(100);
        QCOMPARE(l.rec->data.size(), 5);  // no empty line from the split CR LF
    }

    // A line without end is handed on in pieces of bounded size, each marked, nothing lost.
    void endless_line_in_pieces()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        const int total = 3 * SerialThread::max_line_bytes + 1000;
        l.dut.send_raw(QByteArray(total, 'x'));
        l.dut.send_raw("\r\nafter\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(l.rec->data.isEmpty() ? QString() : l.rec->data.last(), QString("after"),
                                  10000);
        int xs = 0;
        for (int i = 0; i + 1 < l.rec->data.size(); ++i) {
            const QString &piece = l.rec->data[i];
            xs += QString(piece).remove(SerialThread::cut_marker()).count(QLatin1Char('x'));
            QVERIFY(piece.size() <= SerialThread::max_line_bytes + 100);
            if (i < 3) QVERIFY2(piece.endsWith(SerialThread::cut_marker()), qPrintable(piece.right(80)));
        }
        QCOMPARE(l.rec->data.size(), 5);
        QCOMPARE(xs, total);
    }

    // After a command waiting for an end line times out, whatever the DUT keeps printing is
    // shown but not collected without bound: past the limit the answer is given up.
    void unended_answer_is_bounded()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        l.dut.set_behaviour("dump", answers_nothing());
        l.link->send_command("dump", QStringLiteral("never printed"), "\r\n", true);
        QVERIFY(l.link->armed());
        const QByteArray line = QByteArray(99, 'u') + "\n";
        const int lines = SerialThread::max_answer_chars / 99 + 500;
        QByteArray burst;
        for (int i = 0; i < lines; ++i) burst += line;
        l.dut.send_raw(burst);
        QTRY_VERIFY_WITH_TIMEOUT(l.rec->data.size() >= lines, 20000);
        QVERIFY(!l.link->armed());
        QVERIFY(l.rec->responses.isEmpty());
        bool told = false;
        for (const QString &d : l.rec->data) told = told || d.contains(QLatin1String("answer given up"));
        QVERIFY(told);
    }

    // A flood while the receiving thread is busy: however many reads it took, the lines wait
    // in one pending hand-over instead of one queued event each (a flood of those starved the
    // console's event loop and every runcmd waiting in it). Order with the answer is kept.
    void flood_handed_over_in_one_batch()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        QVector<int> batches;
        connect(l.link.get(), &SerialThread::lines_received, this,
                [&](const QStringList &lines) { batches << lines.size(); });
        struct MetaCallCounter : QObject {
            int calls = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                calls += e->type() == QEvent::MetaCall;
                return false;
            }
        } counter;
        QCoreApplication::instance()->installEventFilter(&counter);

        const int lines = 20000;
        QVERIFY(answer_while_busy(l, lines, "b0\r\nb1\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(l.rec->data.size(), lines + 2, 10000);
        QCoreApplication::instance()->removeEventFilter(&counter);
        QVERIFY2(!batches.isEmpty() && batches.first() >= lines,
                 qPrintable(QString::number(batches.value(0))));
        QVERIFY2(counter.calls <= 5, qPrintable(QString::number(counter.calls)));

        // Every line once, in order; the answer between the lines around it.
        QCOMPARE(l.rec->data.first(), QString("a0"));
        QCOMPARE(l.rec->data[lines - 1], QStringLiteral("a%1").arg(lines - 1));
        QCOMPARE(l.rec->data.mid(lines), (QStringList{"b0", "b1"}));
        QCOMPARE(l.rec->responses.size(), 1);
        QVERIFY(l.rec->responses[0].startsWith(QLatin1String("a0\na1\n")));
        QVERIFY(l.rec->responses[0].endsWith(QStringLiteral("a%1\nflood end").arg(lines - 1)));
        QCOMPARE(l.rec->order.indexOf(QRegularExpression(QStringLiteral("R:[\\s\\S]*"))), lines);
    }

    // A receiving thread that takes nothing while the DUT prints on: what waits for it is
    // bounded; the oldest lines go, the next batch says how many, the answer stays whole.
    void blocked_receiver_backlog_bounded()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        const int bound = 10000;
        l.link->set_max_pending_chars(bound);
        const int lines = 5000;  // about 29,000 characters
        QVERIFY(answer_while_busy(l, lines, "b0\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!l.rec->data.isEmpty() && l.rec->data.last() == QLatin1String("b0"), 10000);
        const QStringList data = l.rec->data;
        const QString note = data.first();
        QVERIFY2(note.startsWith(QLatin1String("[... ")) &&
                     note.contains(QLatin1String("lines of DUT output dropped")),
                 qPrintable(note));
        const int dropped = note.section(QLatin1Char(' '), 1, 1).toInt();
        const QStringList kept = data.mid(1, data.size() - 2);
        QCOMPARE(dropped + kept.size(), lines);
        QVERIFY(kept.join(QString()).size() <= bound);
        for (int i = 0; i < kept.size(); ++i) QCOMPARE(kept[i], QStringLiteral("a%1").arg(dropped + i));
        QCOMPARE(l.rec->responses.size(), 1);
        QVERIFY(l.rec->responses[0].startsWith(QLatin1String("a0\na1\n")));
        QVERIFY(l.rec->responses[0].endsWith(QLatin1String("\nflood end")));
    }

    // A port that goes away while open: one clear line naming the port, the link ends closed,
    // and the same port opens again at once.
    void vanished_port_named()
    {
        OpenLink l;
        QString why;
        QVERIFY2(l.open(&why), qPrintable(why));
        QSignalSpy lost(l.link.get(), &SerialThread::port_lost);
        l.dut.stop();
        QVERIFY(l.link->wait(5000));
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QCOMPARE(l.rec->data.size(), 1);
        const QString text = l.rec->data[0];
        QVERIFY2(text.startsWith("Error: ") && text.contains(l.link->port) &&
                     text.contains(QLatin1String("gone")),
                 qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("ioctl")));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!l.link->is_port_open());
    }
};

QTEST_GUILESS_MAIN(TestLinkHostileOutput)
#include "tst_link_hostile_output.moc"

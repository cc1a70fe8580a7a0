// What the log pane shows of printed text with "Show Send" and "Show Time".
#include "shell/pane_line_filter.h"

#include <QtTest>

// Feeds text to a PaneLineFilter in arbitrary pieces and compares the joined output with the text
// expected in the pane. Each data row sets both switches, and a new filter per row keeps a
// half-finished line from reaching the next. A last case checks a filter whose settings are
// untouched.
class TestPaneLineFilter : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void untouched_at_start_values();
};

void TestPaneLineFilter::lines_data()
{
    QTest::addColumn<bool>("show_send");
    QTest::addColumn<bool>("show_time");
    QTest::addColumn<QStringList>("pieces");  // as the stream hands them over
    QTest::addColumn<QString>("shown");

    const QStringList echo{"Send -> ", "cmdstop", "\n", "Receive <- OK\n"};
    QTest::newRow("send shown") << true << false << echo << "Send -> cmdstop\nReceive <- OK\n";
    QTest::newRow("send hidden, echo in pieces") << false << false << echo << "Receive <- OK\n";
    QTest::newRow("send hidden, one piece")
        << false << false << QStringList{"Send -> a\nSend -> b\nx\n"} << "x\n";
    // The first three pieces join to "Send -> a" and vanish; "Sen" and "t 3" start alike but make
    // "Sent 3", which must appear whole.
    QTest::newRow("prefix split inside")
        << false << false << QStringList{"Se", "nd -", "> a\n", "Sen", "t 3\n"} << "Sent 3\n";
    // A line ending before the prefix is complete is no echo, nor is an empty one.
    QTest::newRow("short line") << false << false << QStringList{"S\n", "\n", "Send\n"} << "S\n\nSend\n";
    QTest::newRow("echo not at line start")
        << false << false << QStringList{"x Send -> y\n"} << "x Send -> y\n";
    // The stamp belongs to the line, not the piece: "a" and "b" share one, and the unfinished "d"
    // already has its own.
    QTest::newRow("time on each new line")
        << true << true << QStringList{"a", "b\nc\n", "d"} << "T ab\nT c\nT d";
    QTest::newRow("time and hidden send") << false << true << echo << "T Receive <- OK\n";
}

void TestPaneLineFilter::lines()
{
    QFETCH(bool, show_send);
    QFETCH(bool, show_time);
    QFETCH(QStringList, pieces);
    QFETCH(QString, shown);
    PaneLineFilter f;
    f.show_send = show_send;
    f.show_time = show_time;
    // A fixed stamp allows exact comparison.
    f.stamp = [] { return QStringLiteral("T "); };
    QString out;
    for (const QString &p : pieces) out += f.feed(p);
    QCOMPARE(out, shown);
}

void TestPaneLineFilter::untouched_at_start_values()
{
    PaneLineFilter f;
    QVERIFY(!f.active());
    QCOMPARE(f.feed(QStringLiteral("Send -> x\n")), QStringLiteral("Send -> x\n"));
    // The default stamp is the local time, "hh:mm:ss.zzz ".
    f.show_time = true;
    // The text fed before ended its line, so "y" starts a new one and is stamped.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d y\\n$"))
                .match(f.feed(QStringLiteral("y\n")))
                .hasMatch());
}

QTEST_GUILESS_MAIN(TestPaneLineFilter)
#include "tst_pane_line_filter.moc"

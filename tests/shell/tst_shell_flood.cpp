// The log pane under more output than it can show: it keeps the newest lines with a note of how
// many were dropped, text waiting for the GUI is shed (with a note) instead of piling up, a
// flood printed from the GUI thread itself reaches the pane over several turns of the event
// loop instead of one long stall, and a very long line is shown cut but saved whole.
#include "shell/shell.h"
#include "support/test_capture.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <optional>

#include <iostream>
#include <sstream>
#include <thread>

class tst_shell_flood : public QObject {
    Q_OBJECT

private:
    std::optional<StdStreamsCapture> quiet_;

    static int lineCount(const QString &text, const QString &needle) { return text.count(needle); }

private slots:
    void init() { quiet_.emplace(); }
    void cleanup() { quiet_.reset(); }

    // The pane keeps the newest lines; the first line says how many older ones went, and what
    // "Log Save" writes (the pane's plain text) says so too. Lines printed one by one and lines
    // printed in batches (as the console prints a burst of DUT output) are counted alike.
    void pane_keeps_newest_lines_data()
    {
        QTest::addColumn<int>("per_write");
        QTest::newRow("one line per write") << 1;
        QTest::newRow("batches") << 37;
        QTest::newRow("batches longer than a block") << StdRedirect::lines_per_block + 44;
    }
    void pane_keeps_newest_lines()
    {
        QFETCH(int, per_write);
        QTextBrowser pane;
        StdRedirect rec(&pane);
        const int limit = 1000;
        rec.set_max_pane_lines(limit);
        const int total = 10000;
        for (int i = 0; i < total;) {
            std::ostringstream batch;
            for (int k = 0; k < per_write && i < total; ++k, ++i) batch << "line " << i << '\n';
            std::cout << batch.str() << std::flush;
        }
        QTRY_VERIFY(pane.toPlainText().contains(QStringLiteral("line %1\n").arg(total - 1)));
        const QString text = pane.toPlainText();
        QVERIFY(!text.contains(QChar::LineSeparator));
        const int kept = lineCount(text, QStringLiteral("line "));
        // Dropped in whole blocks of lines: a few more than the limit may stay.
        QVERIFY2(kept >= limit && kept <= limit + limit / 10 + StdRedirect::lines_per_block,
                 qPrintable(QString::number(kept)));
        const QString first = text.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(first.contains(QLatin1String("older lines dropped")), qPrintable(first));
        // The note counts exactly the lines that are gone.
        QVERIFY2(first.contains(QStringLiteral("[... %1 older").arg(total - kept)),
                 qPrintable(first + " kept " + QString::number(kept)));
        // The lines kept are the newest, in order.
        QVERIFY(text.indexOf(QStringLiteral("line %1\n").arg(total - 2)) <
                text.indexOf(QStringLiteral("line %1\n").arg(total - 1)));
        QVERIFY(!text.contains(QStringLiteral("line 0\n")));
        QCOMPARE(text.count(QLatin1Char('\n')), kept + 1);
        rec.restoreStd_main();
    }

    // A worker prints far more than the GUI takes in: what waits beyond the bound is shed with
    // a note, the newest lines arrive, and nothing is shown twice.
    void backlog_shed_with_note()
    {
        QTextBrowser pane;
        StdRedirect rec(&pane);
        const QString pad(90, QLatin1Char('p'));
        const int lines = 2 * Outbox::max_pending / 100 + 1000;
        std::thread worker([&] {
            for (int i = 0; i < lines; ++i)
                std::cout << (QStringLiteral("w%1 ").arg(i, 7, 10, QLatin1Char('0')) + pad).toStdString()
                          << '\n';
            std::cout << std::flush;
        });
        worker.join();  // all of it written before the GUI runs once
        QTRY_VERIFY_WITH_TIMEOUT(
            pane.toPlainText().contains(QStringLiteral("w%1").arg(lines - 1, 7, 10, QLatin1Char('0'))),
            20000);
        const QString text = pane.toPlainText();
        const int shown = lineCount(text, QStringLiteral(" ") + pad);
        QVERIFY(shown < lines);
        const int at = text.indexOf(QLatin1String("lines not shown"));
        QVERIFY2(at >= 0, "no note of the shed lines");
        // The note's count and the lines shown add up to what was printed.
        const QString note = text.mid(text.lastIndexOf(QLatin1Char('\n'), at) + 1, 80);
        const int shed = note.section(QLatin1Char(' '), 1, 1).toInt();
        QCOMPARE(shed + shown, lines);
        rec.restoreStd_main();
    }

    // Lines printed in the GUI thread (the console prints every DUT line there) go out at once
    // while they are few; a flood of them is spread over several turns of the event loop.
    void gui_thread_flood_spread_over_turns()
    {
        QTextBrowser pane;
        StdRedirect rec(&pane);
        std::cout << "first" << std::endl;
        QVERIFY(pane.toPlainText().contains(QLatin1String("first")));  // shown at once
        const int lines = Outbox::max_pending / 100;  // well below Outbox::max_pending: nothing is shed
        for (int i = 0; i < lines; ++i)
            std::cout << "g" << i << " some DUT text of moderate length for the pane" << std::endl;
        QVERIFY(!pane.toPlainText().contains(QStringLiteral("g%1 ").arg(lines - 1)));
        QTRY_VERIFY(pane.toPlainText().contains(QStringLiteral("g%1 ").arg(lines - 1)));
        QCOMPARE(lineCount(pane.toPlainText(), QStringLiteral(" some DUT text")), lines);
        rec.restoreStd_main();
    }

    // A line far longer than the pane shows (a DUT printing without line ends): the pane shows
    // its start and a note of the rest, the lines around it as they are and in order, and what
    // "Log Save" writes holds the whole line. Printed at once, in small pieces, from another
    // thread, or continuing a line the pane already holds beside others.
    void long_line_shown_cut_saved_whole_data()
    {
        QTest::addColumn<int>("piece");
        QTest::addColumn<bool>("worker");
        QTest::addColumn<QString>("before");
        QTest::newRow("one write") << 0 << false << QString();
        QTest::newRow("pieces of 1000") << 1000 << false << QString();
        QTest::newRow("pieces of 7, another thread") << 7 << true << QString();
        QTest::newRow("after lines in the same write") << 0 << false << QStringLiteral("a\nb\nc");
    }
    void long_line_shown_cut_saved_whole()
    {
        QFETCH(int, piece);
        QFETCH(bool, worker);
        QFETCH(QString, before);
        QTextBrowser pane;
        StdRedirect rec(&pane);
        QString line;
        for (int i = 0; line.size() < 100000; ++i) line += QStringLiteral("%1,").arg(i);
        const QString printed = QStringLiteral("first\n") + before + line + QStringLiteral("\nlast\n");
        auto print = [&] {
            const std::string all = printed.toStdString();
            if (piece == 0) {
                std::cout << all << std::flush;
                return;
            }
            for (size_t at = 0; at < all.size(); at += size_t(piece))
                std::cout << all.substr(at, size_t(piece));
            std::cout << std::flush;
        };
        if (worker) {
            std::thread t(print);
            t.join();
        } else {
            print();
        }
        QTRY_VERIFY_WITH_TIMEOUT(pane.toPlainText().endsWith(QLatin1String("last\n")), 20000);
        const QString shown = pane.toPlainText();
        const QStringList lines = shown.split(QLatin1Char('\n'));
        const QString whole = before.section(QLatin1Char('\n'), -1) + line;
        QVERIFY2(shown.size() < StdRedirect::max_shown_line_chars + 1000,
                 qPrintable(QString::number(shown.size())));
        const int at = lines.indexOf(
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(whole.left(50)) + ".*"));
        QVERIFY(at > 0);
        QVERIFY(lines[at].startsWith(whole.left(StdRedirect::max_shown_line_chars)));
        QVERIFY2(lines[at].contains(QStringLiteral("%1 more characters of this line are not shown")
                                        .arg(whole.size() - StdRedirect::max_shown_line_chars)),
                 qPrintable(lines[at].mid(StdRedirect::max_shown_line_chars)));
        QCOMPARE(lines.first(), QStringLiteral("first"));
        QCOMPARE(lines[at + 1], QStringLiteral("last"));
        QCOMPARE(StdRedirect::saved_text(&pane), printed);
        // Lines that come after are shown whole again.
        std::cout << "after\n" << std::flush;
        QTRY_VERIFY(pane.toPlainText().endsWith(QLatin1String("last\nafter\n")));
        QCOMPARE(StdRedirect::saved_text(&pane), printed + QStringLiteral("after\n"));
        rec.restoreStd_main();
    }

    // A line still growing with no end yet: saving writes all of it received so far.
    void open_long_line_saved_so_far()
    {
        QTextBrowser pane;
        StdRedirect rec(&pane);
        const QString part(StdRedirect::max_shown_line_chars * 3, QLatin1Char('x'));
        std::cout << "head\n" << part.toStdString() << std::flush;
        // (More than a turn's share of text: it reaches the pane over a few turns.)
        QTRY_COMPARE(StdRedirect::saved_text(&pane), QStringLiteral("head\n") + part);
        QCOMPARE(pane.toPlainText().size(), 5 + StdRedirect::max_shown_line_chars);
        std::cout << "yy" << std::flush;
        QTRY_COMPARE(StdRedirect::saved_text(&pane), QStringLiteral("head\n") + part + QStringLiteral("yy"));
        rec.restoreStd_main();
    }
};

QTEST_MAIN(tst_shell_flood)
#include "tst_shell_flood.moc"

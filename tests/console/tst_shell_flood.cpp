// The log pane under more output than it can show: it keeps the newest lines with a note of how
// many were dropped, text waiting for the GUI is shed (with a note) instead of piling up, and a
// flood printed from the GUI thread itself reaches the pane over several turns of the event
// loop instead of one long stall.
#include "console/shell/shell.h"

#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <iostream>
#include <sstream>
#include <thread>

class tst_shell_flood : public QObject {
    Q_OBJECT

private:
    std::streambuf *origOut_ = nullptr;
    std::streambuf *origErr_ = nullptr;
    std::stringbuf quiet_;

    static int lineCount(const QString &text, const QString &needle) { return text.count(needle); }

private slots:
    void init()
    {
        origOut_ = std::cout.rdbuf();
        origErr_ = std::cerr.rdbuf();
        std::cout.rdbuf(&quiet_);
        std::cerr.rdbuf(&quiet_);
    }
    void cleanup()
    {
        std::cout.rdbuf(origOut_);
        std::cerr.rdbuf(origErr_);
    }

    // The pane keeps the newest lines; the first line says how many older ones went, and what
    // "Log Save" writes (the pane's plain text) says so too.
    void pane_keeps_newest_lines()
    {
        QTextBrowser pane;
        StdRedirect rec(&pane);
        rec.set_max_pane_lines(100);
        for (int i = 0; i < 1000; ++i)
            std::cout << "line " << i << std::endl;
        QTRY_VERIFY(pane.toPlainText().contains(QLatin1String("line 999")));
        const int blocks = pane.document()->blockCount();
        QVERIFY2(blocks <= 100 + 10 + 1, qPrintable(QString::number(blocks)));
        const QString first = pane.document()->firstBlock().text();
        QVERIFY2(first.contains(QLatin1String("older lines dropped")), qPrintable(first));
        const QString text = pane.toPlainText();
        // The note counts exactly the lines that are gone.
        const int kept = lineCount(text, QStringLiteral("line "));
        QVERIFY2(first.contains(QString::number(1000 - kept)), qPrintable(first + " kept " + QString::number(kept)));
        // The lines kept are the newest, in order.
        QVERIFY(text.indexOf(QStringLiteral("line 998\n")) < text.indexOf(QStringLiteral("line 999")));
        QVERIFY(!text.contains(QStringLiteral("line 0\n")));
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
                std::cout << (QStringLiteral("w%1 ").arg(i, 7, 10, QLatin1Char('0')) + pad).toStdString() << '\n';
            std::cout << std::flush;
        });
        worker.join();  // all of it written before the GUI runs once
        QTRY_VERIFY_WITH_TIMEOUT(pane.toPlainText().contains(QStringLiteral("w%1").arg(lines - 1, 7, 10, QLatin1Char('0'))),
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
        const int lines = 10000;  // well below Outbox::max_pending: nothing is shed
        for (int i = 0; i < lines; ++i)
            std::cout << "g" << i << " some DUT text of moderate length for the pane" << std::endl;
        QVERIFY(!pane.toPlainText().contains(QStringLiteral("g%1 ").arg(lines - 1)));
        QTRY_VERIFY(pane.toPlainText().contains(QStringLiteral("g%1 ").arg(lines - 1)));
        QCOMPARE(lineCount(pane.toPlainText(), QStringLiteral(" some DUT text")), lines);
        rec.restoreStd_main();
    }
};

QTEST_MAIN(tst_shell_flood)
#include "tst_shell_flood.moc"

// A window taking the process's output over and giving it back: after the release printed and
// logged text goes where it went before, a second window gets it alone, and text printed by a
// worker but not yet shown when the window lets go still reaches the window's pane.
#include "shell/stream_stand_ins.h"
#include "shell/window_output.h"

#include <QTextBrowser>
#include <QtTest>

#include <iostream>
#include <sstream>
#include <thread>

class TestWindowOutput : public QObject {
    Q_OBJECT

    // What was current before a window took the output over.
    StreamStandIns before_;

private slots:
    void initTestCase() { before_.remember_originals(); }
    void init() { before_.install(); }
    void cleanup() { before_.uninstall(); }

    void release_gives_the_streams_back()
    {
        QTextBrowser pane;
        WindowOutput w;
        w.install(&pane);
        QVERIFY(w.std && w.log);
        std::cout << "printed" << std::endl;
        w.log->info("logged");
        QCOMPARE(pane.toPlainText(), QStringLiteral("printed\nINFO:logged\n"));

        w.release();
        QVERIFY(!w.std);
        QCOMPARE(std::cout.rdbuf(), before_.out_buf());
        QCOMPARE(std::cerr.rdbuf(), before_.err_buf());
        std::cout << "after" << std::endl;
        std::cerr << "error after" << std::endl;
        // The logger handle made at install still writes: to what its record had replaced.
        w.log->warn("late record");
        QCoreApplication::processEvents();
        QCOMPARE(pane.toPlainText(), QStringLiteral("printed\nINFO:logged\n"));
        QCOMPARE(before_.out(), QStringLiteral("after\n"));
        QCOMPARE(before_.err(), QStringLiteral("error after\nWARNING:late record\n"));

        w.release();  // again: nothing to give back, nothing changes
        QCOMPARE(std::cout.rdbuf(), before_.out_buf());
    }

    void second_window_gets_the_output_alone()
    {
        QTextBrowser first, second;
        WindowOutput a, b;
        a.install(&first);
        std::cout << "to first" << std::endl;
        a.release();
        b.install(&second);
        std::cout << "to second" << std::endl;
        b.log->info("second's record");
        a.log->info("first's handle");  // the logger is one per process: it follows the output
        QCoreApplication::processEvents();
        QCOMPARE(first.toPlainText(), QStringLiteral("to first\n"));
        QCOMPARE(second.toPlainText(),
                 QStringLiteral("to second\nINFO:second's record\nINFO:first's handle\n"));
        b.release();
        QCOMPARE(std::cout.rdbuf(), before_.out_buf());
        QCOMPARE(before_.out(), QString());
    }

    // A worker's lines wait for the next turn of the event loop; a release before that turn
    // still puts them in the pane, in order, and nothing of them in the previous stream.
    void release_with_queued_text_loses_nothing()
    {
        QTextBrowser pane;
        WindowOutput w;
        w.install(&pane);
        std::cout << "first" << std::endl;
        std::thread([] {
            for (int i = 0; i < 200; ++i) std::cout << "worker " << i << std::endl;
        }).join();
        QStringList expected{"first"};
        for (int i = 0; i < 200; ++i) expected << QStringLiteral("worker %1").arg(i);
        QVERIFY(pane.toPlainText().split('\n', Qt::SkipEmptyParts) != expected);  // still queued
        w.release();
        QCOMPARE(pane.toPlainText().split('\n', Qt::SkipEmptyParts), expected);
        std::thread([] { std::cout << "after release" << std::endl; }).join();
        QCoreApplication::processEvents();
        QCOMPARE(before_.out(), QStringLiteral("after release\n"));
        QCOMPARE(pane.toPlainText().split('\n', Qt::SkipEmptyParts), expected);
    }
};

QTEST_MAIN(TestWindowOutput)
#include "tst_window_output.moc"

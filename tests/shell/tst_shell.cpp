// Application shell: printed and logged text reaches the console's log pane `tbSerial` in order,
// from any thread; the banner stays out of it; the streams come back as they were.
#include "console/Total_pane.h"
#include "shell/shell.h"
#include "shell/stream_stand_ins.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QProcess>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

class TestShell : public QObject {
    Q_OBJECT

private:
    // Stand-ins for the process's own standard output and error (the test's real ones stay clean).
    StreamStandIns streams_;

    static QString paneText(const Total_pane &w) { return w.tbSerial->toPlainText(); }

private slots:
    void initTestCase() { streams_.remember_originals(); }
    void init() { streams_.install(); }
    void cleanup() { streams_.uninstall(); }

    // The banner printed while the window is built goes to the standard output of the start,
    // not into the pane; later prints and log records land in the pane.
    void banner_not_in_pane_and_prints_arrive()
    {
        const QString banner =
            QStringLiteral("***************** RF Tool version for release: v4.7 *****************\n");
        Total_pane w;
        const QString before = streams_.out();
        QVERIFY2(before.contains(banner), qPrintable(before));
        w.std_RFTool();
        QCOMPARE(paneText(w), QString());
        std::cout << "Send -> "
                  << "cmdstop" << std::endl;
        w.log->debug(QStringLiteral("Open help file success!"));
        w.log->warn(QStringLiteral("Open help file failed!"));
        QCOMPARE(paneText(w), QStringLiteral("Send -> cmdstop\nDEBUG:Open help file success!\n"
                                             "WARNING:Open help file failed!\n"));
        QCOMPARE(streams_.out(), before);
        QCOMPARE(streams_.err(), QString());
    }

    // Printing a line is two writes; both land at the end even when the user moved the cursor.
    void appends_at_end_after_cursor_moved()
    {
        Total_pane w;
        w.std_RFTool();
        std::cout << "first" << std::endl;
        std::cout << "second" << std::endl;
        QTextCursor c = w.tbSerial->textCursor();
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);  // a selection, too
        w.tbSerial->setTextCursor(c);
        std::cout << "third";
        QCOMPARE(paneText(w), QStringLiteral("first\nsecond\nthird"));
        std::cout << std::endl;
        QCOMPARE(paneText(w), QStringLiteral("first\nsecond\nthird\n"));
        QCOMPARE(w.tbSerial->textCursor().position(), w.tbSerial->document()->characterCount() - 1);
        // Every block gets 6 px of extra line distance.
        const QTextBlockFormat fmt = w.tbSerial->document()->findBlockByNumber(1).blockFormat();
        QCOMPARE(fmt.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
        QCOMPARE(fmt.lineHeight(), 6.0);
    }

    // Text from another thread is queued to the GUI thread and keeps its order, also relative to
    // text the GUI thread writes afterwards.
    void worker_thread_text_in_order()
    {
        Total_pane w;
        w.std_RFTool();
        const int lines = 3000;
        std::thread worker([&] {
            for (int i = 0; i < lines; ++i) std::cout << "Receive <- line " << i << std::endl;
            w.log->info(QStringLiteral("worker done"));
        });
        worker.join();
        // Nothing handed over yet (no event loop turn); the GUI thread's own write must not
        // overtake the worker's text.
        std::cout << "gui after worker" << std::endl;
        QString expected;
        for (int i = 0; i < lines; ++i) expected += QStringLiteral("Receive <- line %1\n").arg(i);
        expected += QStringLiteral("INFO:worker done\ngui after worker\n");
        QVERIFY(expected.size() > Outbox::max_chunk);  // handed over in several turns
        QTRY_COMPARE_WITH_TIMEOUT(paneText(w), expected, 10000);
    }

    // A log record (std::cerr) written after a printed line (std::cout) of another thread comes
    // after it in the pane.
    void order_kept_across_both_streams()
    {
        Total_pane w;
        w.std_RFTool();
        std::thread([] {
            for (int i = 0; i < 3; ++i) std::cout << "Receive <- " << i << std::endl;
        }).join();
        w.log->debug("Open help file success!");
        std::cerr << "err text" << std::endl;
        std::cout << "out text" << std::endl;
        QTRY_COMPARE_WITH_TIMEOUT(paneText(w),
                                  QStringLiteral("Receive <- 0\nReceive <- 1\nReceive <- 2\n"
                                                 "DEBUG:Open help file success!\nerr text\nout text\n"),
                                  5000);
    }

    void worker_text_arrives_through_event_loop()
    {
        Total_pane w;
        w.std_RFTool();
        std::atomic<bool> go{false};
        std::thread worker([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                std::cout << "n" << i << std::endl;
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        go = true;
        QString expected;
        for (int i = 0; i < 200; ++i) expected += QStringLiteral("n%1\n").arg(i);
        QTRY_COMPARE_WITH_TIMEOUT(paneText(w), expected, 5000);
        worker.join();
    }

    // Log records from several threads: whole lines, each thread in its own order.
    void log_lines_from_threads_stay_whole()
    {
        Total_pane w;
        w.std_RFTool();
        const int threads = 3, per = 500;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&w, t] {
                for (int i = 0; i < per; ++i) w.log->info(QStringLiteral("T%1 %2").arg(t).arg(i));
            });
        for (auto &th : pool) th.join();
        QTRY_COMPARE_WITH_TIMEOUT(paneText(w).count(QLatin1Char('\n')), threads * per, 5000);
        const QStringList got = paneText(w).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(got.size(), threads * per);
        QVector<int> next(threads, 0);
        for (const QString &line : got) {
            const QStringList parts = line.mid(QStringLiteral("INFO:T").size()).split(QLatin1Char(' '));
            QVERIFY2(line.startsWith(QLatin1String("INFO:T")) && parts.size() == 2, qPrintable(line));
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[t]++);
        }
    }

    // A multi-byte character written one byte at a time is shown as one character.
    void split_utf8_sequence()
    {
        Total_pane w;
        w.std_RFTool();
        const QByteArray bytes = QStringLiteral("µ±").toUtf8();
        for (char b : bytes) std::cout.put(b);
        std::cout << 42 << std::endl;
        QCOMPARE(paneText(w), QStringLiteral("µ±42\n"));
    }

    // Restoring puts the saved buffers back; destroying the window puts back the process's own.
    void restore_puts_old_buffers_back()
    {
        std::streambuf *out0 = std::cout.rdbuf();
        std::streambuf *err0 = std::cerr.rdbuf();
        QTextBrowser pane;
        {
            StdRedirect rec(&pane);
            QCOMPARE(rec.stdoutbak, out0);
            QCOMPARE(rec.stderrbak, err0);
            QVERIFY(std::cout.rdbuf() != out0);
            QVERIFY(std::cerr.rdbuf() != err0);
            QVERIFY(EmitterStreamBuf::is_emitter_buffer(std::cout.rdbuf()));
            std::cerr << "to pane" << std::endl;
            rec.restoreStd_main();
            QCOMPARE(std::cout.rdbuf(), out0);
            QCOMPARE(std::cerr.rdbuf(), err0);
        }
        QCOMPARE(pane.toPlainText(), QStringLiteral("to pane\n"));

        {
            Total_pane w;
            w.std_RFTool();
            w.std_RFTool();  // again, without restoring in between (the console coming back)
            QVERIFY(EmitterStreamBuf::is_emitter_buffer(std::cout.rdbuf()));
            std::cout << "x" << std::endl;
            QCOMPARE(paneText(w), QStringLiteral("x\n"));
        }
        // The window's end puts back what the process started with (not the test's stand-ins).
        QCOMPARE(std::cout.rdbuf(), streams_.original_out());
        QCOMPARE(std::cerr.rdbuf(), streams_.original_err());
    }

    // A window switch: the old logger object keeps working and reaches the new pane only; between
    // close_Handler and the next construction nothing is shown anywhere.
    void switch_moves_output_to_new_pane()
    {
        Total_pane console;
        console.std_RFTool();
        userlog &consoleLog = *console.log;
        QTextBrowser companionPane;

        consoleLog.close_Handler();
        consoleLog.error("between");
        console.std->restoreStd_main();
        StdRedirect companion(&companionPane);
        userlog companionLog(QStringLiteral("test"));
        std::cout << "printed" << std::endl;
        consoleLog.info("from the console's handle");
        QCOMPARE(companionPane.toPlainText(), QStringLiteral("printed\nINFO:from the console's handle\n"));

        companionLog.close_Handler();
        companion.restoreStd();
        console.std_RFTool();
        userlog *stable = &*console.log;
        QCOMPARE(stable, &consoleLog);  // holders of the old handle keep a valid object
        companionLog.info("back");
        QCOMPARE(paneText(console), QStringLiteral("INFO:back\n"));
        QCOMPARE(companionPane.toPlainText(), QStringLiteral("printed\nINFO:from the console's handle\n"));
        QCOMPARE(streams_.err(), QString());
    }

    // A logger handler keeps the raw buffer of a record that is gone: its text goes on to the
    // buffer the record had replaced, with no crash.
    void buffer_outlives_its_record()
    {
        auto *pane = new QTextBrowser;
        auto *rec = new StdRedirect(pane);
        userlog log(QStringLiteral("test"));
        rec->restoreStd_main();
        delete rec;
        delete pane;
        log.info("late record");
        std::thread([&log] { log.warn("late from thread"); }).join();
        QCOMPARE(streams_.err(), QStringLiteral("INFO:late record\nWARNING:late from thread\n"));
    }

    // Closing the console window ends the event loop with code 0.
    void closing_console_ends_loop()
    {
        Total_pane w;
        w.std_RFTool();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTimer::singleShot(50, &w, &QWidget::close);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QApplication::exec(), 0);
    }

    // The program itself, started from its runtime folder.
    static QString program()
    {
        return qEnvironmentVariable("TAV_BIN_DIR") + QStringLiteral("/tav_rf_console");
    }
    static const char *banner()
    {
        return "***************** RF Tool version for release: v4.7 *****************\n";
    }

    // The banner on its real standard output, the window up.
    void program_starts_with_banner_on_stdout()
    {
        const QString exe = program();
        if (!QFileInfo::exists(exe)) QSKIP("tav_rf_console not built");
        QProcess p;
        p.setWorkingDirectory(qEnvironmentVariable("TAV_BIN_DIR"));
        p.start(exe, QStringList());
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(p.bytesAvailable() > 0 || p.state() != QProcess::Running, 10000);
        QTest::qWait(300);
        QCOMPARE(p.state(), QProcess::Running);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        p.kill();
        p.waitForFinished(5000);
        QVERIFY2(out.contains(QLatin1String(banner())), qPrintable(out));
    }

    // Asked to leave once its window is up (to time a first run), it says so and exits cleanly
    // by itself; the banner is printed as in any start.
    void program_leaves_after_show_when_asked()
    {
        const QString exe = program();
        if (!QFileInfo::exists(exe)) QSKIP("tav_rf_console not built");
        QProcess p;
        p.setWorkingDirectory(qEnvironmentVariable("TAV_BIN_DIR"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAV_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(exe, QStringList());
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            QFAIL("the console did not leave after showing its window");
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("console window shown\n")), qPrintable(err));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String(banner())));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"

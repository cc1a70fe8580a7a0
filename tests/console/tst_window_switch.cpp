// Switching between the console, the download tool and the power limit tool: each window's
// log pane gets exactly the lines printed or logged while it was visible, one copy each, also
// from a worker thread that keeps printing across the switches; closing a companion leads back
// to the console and never ends the program, closing the console does.

#include "console/Total_pane.h"
#include "console/switch/window_switch.h"
#include "download/ui/TavDownloadTool.h"
#include "power_limit/ui/PowerLimitTool.h"
#include "support/test_capture.h"

#include <QAction>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Lines of a pane that carry `tag`, in pane order.
QStringList tagged(const QTextEdit *pane, const QString &tag)
{
    QStringList out;
    for (const QString &line : pane->toPlainText().split(QLatin1Char('\n')))
        if (line.contains(tag)) out << line.trimmed();
    return out;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

}  // namespace

class TestWindowSwitch : public QObject {
    Q_OBJECT

private slots:
    void eachPaneGetsItsOwnLines();
    void onlyClosingTheConsoleEndsTheProgram();
    void companionsMadeOnFirstSwitch();
};

void TestWindowSwitch::eachPaneGetsItsOwnLines()
{
    // What reaches the process's own streams: text written in the instant of a switch when no
    // window's redirection is installed.
    StreamCapture processOut(std::cout);
    StreamCapture processErr(std::cerr);
    {
        Total_pane console;
        console.std_RFTool();
        console.show();
        TavDownloadTool download;
        PowerLimitTool powerlimit;
        ToolWindows w{&console, &download, &powerlimit};
        // Closing the power limit tool clears its pane: keep what it showed up to then (this
        // connection runs before the switch back).
        QString powerlimitPane;
        connect(&powerlimit, &PowerLimitTool::show_main_win_signal, this,
                [&] { powerlimitPane += powerlimit.tbSerialLog->toPlainText(); });
        connect_window_switching(w);
        QVERIFY(QTest::qWaitForWindowExposed(&console));

        // A worker started from the console keeps printing, and logging through its copy of the
        // console's logger handle, across every switch.
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        userlog workerLog = *console.log;
        userlog &consoleLog = *console.log;
        std::thread worker([&] {
            for (int n = 0; !stop; ++n) {
                if (n % 2)
                    std::cout << ("worker-" + std::to_string(n) + "\n") << std::flush;  // one write
                else
                    workerLog.warn(QStringLiteral("worker-%1").arg(n));
                written = n + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        auto mark = [&](const char *tag) {
            std::cout << (std::string("mark-") + tag + "\n") << std::flush;
            consoleLog.warn(QStringLiteral("logmark-%1").arg(QLatin1String(tag)));
            settle();
        };
        mark("c1");
        console.actiondownload_tool->trigger();
        settle();
        QVERIFY(download.isVisible());
        QVERIFY(!console.isVisible());
        mark("d1");
        QVERIFY(download.close());
        settle();
        QVERIFY(console.isVisible());
        QVERIFY(!download.isVisible());
        mark("c2");
        console.actionPowerLimit_Tool->trigger();
        settle();
        QVERIFY(powerlimit.isVisible());
        QVERIFY(!console.isVisible());
        mark("p1");
        QVERIFY(powerlimit.close());
        settle();
        QVERIFY(console.isVisible());
        mark("c3");
        console.actiondownload_tool->trigger();
        settle();
        mark("d2");
        QVERIFY(download.close());
        settle();
        mark("c4");

        stop = true;
        worker.join();
        settle();

        powerlimit.tbSerialLog->setPlainText(powerlimitPane + powerlimit.tbSerialLog->toPlainText());
        QTextEdit *panes[] = {console.tbSerial, download.tbSerialDownload, powerlimit.tbSerialLog};
        const QStringList expected[] = {
            {"mark-c1", "WARNING:logmark-c1", "mark-c2", "WARNING:logmark-c2", "mark-c3",
             "WARNING:logmark-c3", "mark-c4", "WARNING:logmark-c4"},
            {"mark-d1", "WARNING:logmark-d1", "mark-d2", "WARNING:logmark-d2"},
            {"mark-p1", "WARNING:logmark-p1"},
        };
        for (int i = 0; i < 3; ++i) QCOMPARE(tagged(panes[i], QStringLiteral("mark-")), expected[i]);

        // One copy of each worker line at most; every printed one is somewhere (a pane, or the
        // process's stream when it was written in the instant of a switch). A log record made
        // in that instant has no stream handler to go to (the old one is detached before the
        // new one exists).
        QMap<int, int> seen;
        auto count = [&](const QStringList &lines, bool inOrder) {
            int last = -1;
            for (const QString &line : lines) {
                const int n = line.mid(line.indexOf(QLatin1String("worker-")) + 7).toInt();
                if (inOrder) QVERIFY2(n > last, qPrintable(line));
                last = n;
                seen[n]++;
            }
        };
        for (QTextEdit *pane : panes) {
            const QStringList lines = tagged(pane, QStringLiteral("worker-"));
            QVERIFY(!lines.isEmpty());  // every pane got some
            count(lines, true);
        }
        QTextEdit gap;
        gap.setPlainText(processOut.text() + processErr.text());
        count(tagged(&gap, QStringLiteral("worker-")), false);
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(QStringLiteral("worker-%1 seen %2 times").arg(it.key()).arg(it.value())));
        for (int n = 1; n < written; n += 2)
            QVERIFY2(seen.contains(n), qPrintable(QStringLiteral("worker-%1 lost").arg(n)));
        QVERIFY(seen.size() > int(written) * 9 / 10);
    }
}

// In the running event loop: switching to a companion and closing it again never ends the
// program (the console is closed while the companion is shown); closing the console does.
void TestWindowSwitch::onlyClosingTheConsoleEndsTheProgram()
{
    Total_pane console;
    console.std_RFTool();
    TavDownloadTool download;
    PowerLimitTool powerlimit;
    ToolWindows w{&console, &download, &powerlimit};
    connect_window_switching(w);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));

    QStringList steps;
    auto later = [](int ms, std::function<void()> f) { QTimer::singleShot(ms, qApp, std::move(f)); };
    later(0, [&] {
        console.actiondownload_tool->trigger();
        steps << "download";
    });
    later(100, [&] {
        download.close();
        steps << "download closed";
    });
    later(200, [&] {
        console.actionPowerLimit_Tool->trigger();
        steps << "powerlimit";
    });
    later(300, [&] {
        powerlimit.close();
        steps << "powerlimit closed";
    });
    later(400, [&] {
        steps << "still running";
        console.close();
    });
    later(10000, [&] { qApp->exit(2); });  // a hang ends the test instead
    const bool quitOnLast = qApp->quitOnLastWindowClosed();
    qApp->setQuitOnLastWindowClosed(true);
    const int rc = qApp->exec();
    qApp->setQuitOnLastWindowClosed(quitOnLast);
    QCOMPARE(rc, 0);
    QCOMPARE(steps, (QStringList{"download", "download closed", "powerlimit", "powerlimit closed",
                                 "still running"}));
    QVERIFY(!console.isVisible());
}

// A companion left for later is made on the first switch to it, once, before the console's
// output moves; a companion that cannot be made leaves the console as it was, with the reason
// in its pane.
void TestWindowSwitch::companionsMadeOnFirstSwitch()
{
    Total_pane console;
    console.std_RFTool();
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    std::unique_ptr<TavDownloadTool> download;
    std::unique_ptr<PowerLimitTool> powerlimit;
    int downloadsMade = 0;
    bool powerlimitFails = true;
    ToolWindows w{&console};
    w.make_download = [&] {
        ++downloadsMade;
        download = std::make_unique<TavDownloadTool>();
        return download.get();
    };
    w.make_powerlimit = [&]() -> PowerLimitTool * {
        if (powerlimitFails) throw std::runtime_error("no room for the power limit tool");
        powerlimit = std::make_unique<PowerLimitTool>();
        return powerlimit.get();
    };
    connect_window_switching(w);
    QCOMPARE(downloadsMade, 0);

    for (int round = 1; round <= 2; ++round) {
        console.actiondownload_tool->trigger();
        settle();
        QCOMPARE(downloadsMade, 1);
        QVERIFY(w.download == download.get() && download->isVisible());
        QVERIFY(!console.isVisible());
        std::cout << "in-download-" << round << std::endl;
        QVERIFY(download->close());
        settle();
        QVERIFY(console.isVisible());
        std::cout << "in-console-" << round << std::endl;
        QCOMPARE(tagged(download->tbSerialDownload, QStringLiteral("in-download-")).size(), round);
        QCOMPARE(tagged(console.tbSerial, QStringLiteral("in-console-")).size(), round);
        QVERIFY(tagged(console.tbSerial, QStringLiteral("in-download-")).isEmpty());
    }

    console.actionPowerLimit_Tool->trigger();
    settle();
    QVERIFY(!w.powerlimit);
    QVERIFY(console.isVisible());
    QCOMPARE(tagged(console.tbSerial, QStringLiteral("no room for the power limit tool")).size(), 1);
    std::cout << "still-in-console" << std::endl;
    QCOMPARE(tagged(console.tbSerial, QStringLiteral("still-in-console")).size(), 1);
    powerlimitFails = false;
    console.actionPowerLimit_Tool->trigger();
    settle();
    QVERIFY(w.powerlimit && powerlimit->isVisible());
    std::cout << "in-powerlimit" << std::endl;
    QCOMPARE(tagged(powerlimit->tbSerialLog, QStringLiteral("in-powerlimit")).size(), 1);
    QVERIFY(powerlimit->close());
    settle();
    QVERIFY(console.isVisible());
    console.std->restoreStd_main();
}

QTEST_MAIN(TestWindowSwitch)
#include "tst_window_switch.moc"

// A DUT flood through the whole console path: the simulator on a pty prints lines at a fixed
// rate, the link hands them over, the GUI thread prints each behind "Receive <- " into the
// redirected std::cout and the log pane shows them, as the console does. Meanwhile a 10 ms timer
// measures the event-loop stalls and a `runcmd` goes to the DUT every second. Then the DUT
// prints one endless line (no line end for 1 MiB), which the link hands on in pieces.
//
//   QT_QPA_PLATFORM=offscreen bench_pane_flood [lines_per_second=50000] [seconds=60] [pane_lines]
//                                              [endless_line_bytes=1048576]
//
// pane_lines: the pane's line limit (default: the console's setting "log_pane/max_lines").
//
// Prints the worst stall, the runcmd latencies, how long after the flood the pane shows the last
// line, and the process's memory (RSS) before, at its peak and at the end. The floor of the
// stalls is the worst stall of the same timer over two idle seconds before the flood; the
// targets: no stall of 100 ms or more, and never 30 ms of the GUI thread's own work between two
// ticks of the timer.
#include "bench_report.h"
#include "connection/connection.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "shell/shell.h"
#include "support/link_open.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace {

long rss_kib()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Time this thread has run on a CPU, in ms (-1 where the system does not say): under a loaded
// machine a stall can be time spent waiting for a CPU rather than work of the window.
double thread_cpu_ms()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

QString load_average()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("?");
}

QByteArray dut_line(long i)
{
    return "rx_ok:" + QByteArray::number(qlonglong(i)) + " fcs_err:0 rssi:-42 evm:-31.5 freq_offset:+12\r\n";
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rate = argc > 1 ? std::atoi(argv[1]) : 50000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
    const long total = long(rate * seconds);

    QMainWindow win;
    auto *pane = new QTextBrowser(&win);
    win.setCentralWidget(pane);
    win.resize(714, 772);
    win.show();
    QApplication::processEvents();
    auto *rec = new StdRedirect(pane);
    if (argc > 3) rec->set_max_pane_lines(std::atoi(argv[3]));

    PtyDutOptions opt;
    opt.register_families = false;  // every command answers "OK"
    PtyDut dut(opt);
    if (!dut.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(dut.error()));
        return 2;
    }
    SerialThread link(dut.slave_path(), 115200);
    QString why;
    if (!start_link(link, &why, 5000)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    // As the console shows them: each batch behind "Receive <- " in one write.
    QObject::connect(&link, &SerialThread::lines_received, &win, [](const QStringList &lines) {
        std::cout << DutConnection::received_text(lines).toStdString() << std::flush;
    });
    chn channel(&link);
    const long rssBefore = rss_kib();
    long rssPeak = rssBefore;

    QElapsedTimer clock;
    clock.start();
    // The event loop's stalls, as a 10 ms timer sees them: how late it fires, and how long the
    // GUI thread itself ran between two of its ticks.
    struct Stalls {
        double worst = 0, worst_cpu = 0, own = 0;
        int over100 = 0;
    } stalls;
    qint64 lastTick = -1;
    double lastCpu = thread_cpu_ms();
    const QString loadBefore = load_average();
    long ticks = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = thread_cpu_ms();
        if (lastTick >= 0) {
            const double stall = (now - lastTick) / 1e6 - 10.0;
            if (stall > stalls.worst) {
                stalls.worst = stall;
                stalls.worst_cpu = cpu - lastCpu;
            }
            stalls.own = std::max(stalls.own, cpu - lastCpu);
            stalls.over100 += stall >= 100.0;
        }
        lastTick = now;
        lastCpu = cpu;
        if (++ticks % 50 == 0) rssPeak = std::max(rssPeak, rss_kib());
    });
    meter.start(10);
    const auto run_for = [](double s) {
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(s * 1e9)) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The floor: the same timer over two idle seconds.
    run_for(2.0);
    const Stalls idle = stalls;
    stalls = Stalls();

    std::atomic<bool> flooding{true};
    std::thread producer([&] {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        long sent = 0;
        for (int slot = 1; sent < total; ++slot) {
            const long due = std::min(total, long(rate * 0.01 * slot));
            QByteArray burst;
            for (; sent < due; ++sent) burst += dut_line(sent);
            dut.send_raw(burst);
            std::this_thread::sleep_until(start + milliseconds(10 * slot));
        }
        flooding = false;
    });

    std::vector<double> runcmdMs;
    int timeouts = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        const auto answer = channel.runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"), 2000);
        runcmdMs.push_back(t.nsecsElapsed() / 1e6);
        if (!answer || *answer == QLatin1String("Timeout")) ++timeouts;
    });
    probe.start(1000);

    while (flooding) QApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    const double floodEnd = clock.nsecsElapsed() / 1e9;
    const QString lastText = QStringLiteral("rx_ok:%1 ").arg(total - 1);
    auto current = [&] {
        for (QTextBlock b = pane->document()->lastBlock();
             b.isValid() && b.blockNumber() + 5 > pane->document()->blockCount(); b = b.previous())
            if (b.text().contains(lastText)) return true;
        return false;
    };
    while (!current() && clock.nsecsElapsed() / 1e9 < floodEnd + 1200)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double drain = clock.nsecsElapsed() / 1e9 - floodEnd;
    producer.join();
    const Stalls flood = stalls;

    // One endless line: no line end for `endless` bytes (the link hands it on in pieces), then
    // its end and one more line; the pane has shown it all when that line is in its last blocks
    // (the pane may show a long line cut, without its last characters).
    const int endless = argc > 4 ? std::atoi(argv[4]) : 1 << 20;
    run_for(0.5);
    stalls = Stalls();
    const QString endlessTail = QStringLiteral("end-of-endless-line");
    const double endlessStart = clock.nsecsElapsed() / 1e9;
    {
        QByteArray line;
        line.reserve(endless);
        while (line.size() < endless - endlessTail.size()) line += "0123456789abcdefghijklmnopqrstuvwxyz ";
        line.truncate(endless - endlessTail.size());
        line += endlessTail.toLatin1();
        dut.send_raw(line);
    }
    // Its end comes a second later: until then the line's start has to reach the pane as it is.
    run_for(1.0);
    dut.send_raw("\r\nafter-the-endless-line\r\n");
    const auto endlessShown = [&] {
        int n = 0;
        for (QTextBlock b = pane->document()->lastBlock(); b.isValid() && n < 5; b = b.previous(), ++n)
            if (b.text().contains(QLatin1String("after-the-endless-line"))) return true;
        return false;
    };
    while (!endlessShown() && clock.nsecsElapsed() / 1e9 < endlessStart + 600)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double endlessSeconds = clock.nsecsElapsed() / 1e9 - endlessStart;
    meter.stop();
    const long rssEnd = rss_kib();
    const int paneLines = pane->toPlainText().count(QLatin1Char('\n')) + 1;

    std::sort(runcmdMs.begin(), runcmdMs.end());
    std::printf("bench_pane_flood: %d lines/s for %.0f s (%ld lines)\n", rate, seconds, total);
    std::printf("  load average             %s before, %s after\n", qPrintable(loadBefore),
                qPrintable(load_average()));
    std::printf("  worst event-loop stall   %.1f ms, of which the GUI thread ran %.1f ms (%d stalls of 100 "
                "ms or more)\n",
                flood.worst, flood.worst_cpu, flood.over100);
    std::printf("  idle, before the flood   worst stall %.1f ms, the GUI thread ran at most %.1f ms between "
                "ticks\n",
                idle.worst, idle.own);
    std::printf("  GUI thread's own work    at most %.1f ms between two ticks\n", flood.own);
    std::printf("  runcmd during the flood  %zu sent, median %.1f ms, worst %.1f ms, %d timed out\n",
                runcmdMs.size(), runcmdMs.empty() ? 0.0 : runcmdMs[runcmdMs.size() / 2],
                runcmdMs.empty() ? 0.0 : runcmdMs.back(), timeouts);
    std::printf(
        "  pane current after       %.2f s from the end of the flood (%d lines in the pane, limit %d)\n",
        drain, paneLines, rec->max_pane_lines());
    std::printf("  link hand-overs          %llu\n", static_cast<unsigned long long>(link.hand_overs()));
    std::printf("  RSS                      %ld MiB before, %ld MiB peak, %ld MiB at the end\n",
                rssBefore / 1024, rssPeak / 1024, rssEnd / 1024);
    std::printf("  endless line             %d bytes shown %.2f s after it began (its end 1 s after); worst "
                "stall %.1f ms (GUI thread %.1f ms), GUI thread's own work at most %.1f ms between ticks\n",
                endless, endlessSeconds, stalls.worst, stalls.worst_cpu, stalls.own);
    bench::report({"pane_flood_worst_stall", flood.worst, "ms", idle.worst, bench::Judge::FigureAtMost, 100});
    bench::report({"pane_flood_gui_own_work", flood.own, "ms", idle.own, bench::Judge::FigureAtMost, 30});
    bench::report(
        {"pane_endless_line_worst_stall", stalls.worst, "ms", idle.worst, bench::Judge::FigureAtMost, 100});
    bench::report(
        {"pane_endless_line_gui_own_work", stalls.own, "ms", idle.own, bench::Judge::FigureAtMost, 30});
    rec->restoreStd_main();
    delete rec;
    link.stop();
    dut.stop();
    return 0;
}

// Appending DUT lines to the console's log pane: a worker thread prints lines through the
// redirected std::cout at a fixed rate while a 10 ms timer in the GUI thread measures how late
// it fires (the event-loop stall). Prints the sustained rate and the stall figures.
//
//   QT_QPA_PLATFORM=offscreen bench_shell_append [lines_per_second=5000] [seconds=10] [time]
//   rate 0 means "as fast as possible" (throughput ceiling); "time" runs the pane with "Show Time"
//   on (every line gets its time stamp on the way in).
#include "bench_report.h"
#include "shell/pane_line_filter.h"
#include "shell/shell.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QApplication>
#include <QElapsedTimer>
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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rate = argc > 1 ? std::atoi(argv[1]) : 5000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const long total = rate > 0 ? long(rate * seconds) : 200000;

    QMainWindow win;
    auto *tbSerial = new QTextBrowser(&win);
    QFont f = tbSerial->font();
    f.setPointSize(10);
    tbSerial->setFont(f);
    win.setCentralWidget(tbSerial);
    win.resize(714, 772);
    win.show();
    QApplication::processEvents();

    std::streambuf *realOut = std::cout.rdbuf();
    auto *rec = new StdRedirect(tbSerial);
    PaneLineFilter show_time;
    show_time.show_time = true;
    const bool stamped = argc > 3 && std::string(argv[3]) == "time";
    if (stamped) rec->filter = &show_time;
    std::atomic<long> produced{0};

    // Stall meter: a 10 ms timer; lateness = gap between ticks beyond 10 ms.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> lateness;
    lateness.reserve(size_t(seconds * 120) + 1000);
    qint64 lastTick = -1;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) lateness.push_back(std::max(0.0, (now - lastTick) / 1e6 - 10.0));
        lastTick = now;
    });
    meter.start(10);
    // A second without output first: the floor of the stalls.
    {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double idleWorst = lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end());
    lateness.clear();
    const double producingFrom = clock.nsecsElapsed() / 1e9;

    std::atomic<bool> done{false};
    double produceSeconds = 0;
    std::thread worker([&] {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        for (long i = 0; i < total; ++i) {
            if (rate > 0 && i % 5 == 0) {  // pace in bursts of 5 lines
                const auto due = start + nanoseconds(long(i * 1e9 / rate));
                std::this_thread::sleep_until(due);
            }
            std::cout << "Receive <- rx_ok:" << i << " fcs_err:0 rssi:-42 evm:-31.5 freq_offset:+12"
                      << std::endl;
            produced = i + 1;
        }
        produceSeconds = duration<double>(steady_clock::now() - start).count();
        done = true;
    });

    // Wait until the last line is in the pane (bounded). The pane joins the lines of one append
    // in a block, so its blocks do not count lines: its last blocks are searched instead.
    const QString lastText = QStringLiteral("rx_ok:%1 ").arg(total - 1);
    const auto current = [&] {
        int n = 0;
        for (QTextBlock b = tbSerial->document()->lastBlock(); b.isValid() && n < 3; b = b.previous(), ++n)
            if (b.text().contains(lastText)) return true;
        return false;
    };
    QElapsedTimer guard;
    guard.start();
    while ((!done || !current()) && guard.elapsed() < seconds * 1000 * 6 + 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double appendSeconds = clock.nsecsElapsed() / 1e9 - producingFrom;
    meter.stop();
    worker.join();
    const long shown = tbSerial->toPlainText().count(QLatin1Char('\n'));

    rec->restoreStd_main();
    delete rec;
    (void)realOut;

    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted.empty() ? 0.0 : sorted[size_t(p * (sorted.size() - 1))]; };
    long over100 = std::count_if(lateness.begin(), lateness.end(), [](double v) { return v >= 100.0; });
    // Worst stall in the last tenth of the run (when the pane is fullest).
    double lateWorst = 0;
    for (size_t i = lateness.size() * 9 / 10; i < lateness.size(); ++i)
        lateWorst = std::max(lateWorst, lateness[i]);

    std::printf("bench_shell_append: target %s lines/s, %ld lines%s\n",
                rate > 0 ? std::to_string(rate).c_str() : "unpaced", total, stamped ? ", Show Time on" : "");
    std::printf("  produced in      %.2f s (%.0f lines/s offered)\n", produceSeconds, total / produceSeconds);
    std::printf("  all shown after  %.2f s (%.0f lines/s sustained), lines in pane %ld%s\n", appendSeconds,
                shown / appendSeconds, shown, shown == total ? "" : "  ** MISSING LINES **");
    std::printf("  timer lateness   median %.1f ms, p99 %.1f ms, worst %.1f ms, worst in last 10%% %.1f ms, "
                ">=100 ms: %ld of %zu ticks\n",
                pct(0.5), pct(0.99), sorted.empty() ? 0.0 : sorted.back(), lateWorst, over100,
                lateness.size());
    // Everything shown soon after it was printed, and no stall on the way.
    bench::report(
        {"shell_append_all_shown", appendSeconds, "s", produceSeconds, bench::Judge::RatioAtMost, 1.2});
    bench::report({"shell_append_worst_stall", sorted.empty() ? 0.0 : sorted.back(), "ms", idleWorst,
                   bench::Judge::FigureAtMost, 100});
    return shown == total ? 0 : 1;
}

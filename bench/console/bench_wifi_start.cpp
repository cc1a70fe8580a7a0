// Wi-Fi start overhead: the time from a click on "start" to the end of a TAV5A 5 GHz
// continuous-TX sequence (band query, band switch, bandwidth, TX enable, 11ax set-up, TX) over
// the simulated DUT, minus the sequence's fixed pauses. Prints median and worst of N runs.
//
//   cd <build>/bin && QT_QPA_PLATFORM=offscreen ../bench_bin/bench_wifi_start [runs=20]
#include "bench_report.h"
#include "console/Manual_Total_Part.h"
#include "dut_sim/pty_dut.h"
#include "resource/widgets/myQComboBox.h"
#include "wifi_auto_test/sequences/sequence_common.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::ostringstream quiet;
    std::streambuf *out = std::cout.rdbuf(quiet.rdbuf());
    std::streambuf *err = std::cerr.rdbuf(quiet.rdbuf());

    PtyDutOptions o;
    o.chip = QStringLiteral("TAV5A");
    PtyDut dut(o);
    if (!dut.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(dut.error()));
        return 1;
    }
    Manual_Total_Part w;
    w.log.emplace(QStringLiteral("test"));
    w.cbChipType->setCurrentText(QStringLiteral("TAV5A"));
    w.cbBand->setCurrentText(QStringLiteral("5G"));
    w.cbComPort->clear();
    w.cbComPort->addItem(dut.slave_path());
    w.cbComBaud->setCurrentText(QStringLiteral("115200"));
    w.slot_open_serial();
    QElapsedTimer guard;
    guard.start();
    while (!w.tabWidget->isEnabled() && guard.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    w.cbWFTestMode->setCurrentText(QStringLiteral("TX continues"));
    w.cbWFDataRate->setCurrentText(QStringLiteral("11ax Mcs0_Hesu"));
    w.cbWFBandWidth->setCurrentText(QStringLiteral("20M"));
    w.cbWFChannel->setCurrentText(QStringLiteral("36/5180"));
    w.leWFAtten->setText(QStringLiteral("0"));

    // Preamble pause and the pause after the TX enable.
    const double fixed_ms = 2 * test_seq::step_pause_ms;
    std::vector<double> overhead;
    int commands = 0;
    // When each command reached the DUT, against the click (serving thread writes, the GUI
    // thread reads after the run).
    QElapsedTimer t;
    std::mutex arrivals_lock;
    std::vector<double> arrivals;
    dut.sim().set_line_observer([&](const QString &) {
        std::lock_guard<std::mutex> g(arrivals_lock);
        arrivals.push_back(t.nsecsElapsed() / 1e6);
    });
    std::vector<std::vector<double>> gaps;
    for (int i = 0; i < runs; ++i) {
        // Back on 2.4 GHz, so every run switches the band as the first one does.
        w.session.dut.submit_future([](DutJob &j) { j.wifi().test_5g(0); }).get();
        dut.sim().clear_received();
        {
            std::lock_guard<std::mutex> g(arrivals_lock);
            arrivals.clear();
        }
        t.start();
        QTest::mouseClick(w.pbWFTestStart, Qt::LeftButton);
        // The start runs as a job; it has ended when its outcome reaches the window.
        while (w.session.sequence_running()) QApplication::processEvents(QEventLoop::AllEvents, 1);
        overhead.push_back(t.nsecsElapsed() / 1e6 - fixed_ms);
        commands = dut.received_lines().size();
        {
            std::lock_guard<std::mutex> g(arrivals_lock);
            gaps.push_back(arrivals);
        }
        QTest::mouseClick(w.pbWFTestStop, Qt::LeftButton);
        while (w.session.sequence_running()) QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::sort(overhead.begin(), overhead.end());
    std::printf("bench_wifi_start: TAV5A 5 GHz TX continues, %d commands, %d runs, fixed pauses %.0f ms\n",
                commands, runs, fixed_ms);
    std::printf("  overhead beyond the pauses: median %.2f ms, worst %.2f ms (target < 5 ms)\n",
                overhead[overhead.size() / 2], overhead.back());
    // Arrival of each command at the DUT in the middle run, ms after the click.
    const std::vector<double> &mid = gaps[gaps.size() / 2];
    std::printf("  arrivals (ms after the click, one run):");
    for (double a : mid) std::printf(" %.2f", a);
    std::printf("\n");
    // The floor: the fixed pauses alone, slept in this run (a sleep overshoots a little under load
    // as the sequence's pauses do).
    std::vector<double> slept;
    for (int i = 0; i < std::min(runs, 5); ++i) {
        QElapsedTimer s;
        s.start();
        QThread::msleep(static_cast<unsigned long>(fixed_ms));
        slept.push_back(s.nsecsElapsed() / 1e6);
    }
    const double floor_ms = bench::median(slept);
    std::vector<double> total;
    for (double o : overhead) total.push_back(o + fixed_ms);
    // The target: less than 5 ms beyond the pauses.
    bench::report({"wifi_start", bench::median(total), "ms", floor_ms, bench::Judge::RatioAtMost,
                   (fixed_ms + 5) / fixed_ms});
    return 0;
}

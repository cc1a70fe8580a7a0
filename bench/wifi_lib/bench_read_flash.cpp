// read_flash of 4 KiB (four 1024-byte chunks) through SerialThread + chn + a pty served by the
// DUT simulator. Prints bytes per second over several rounds.
#include "bench_report.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/link_open.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int len = 4096;

    PtyDut dut;
    const std::unique_ptr<SerialThread> link_owner = open_dut_link_or_report(dut);
    if (!link_owner) return 1;
    SerialThread &link = *link_owner;
    userlog log(QStringLiteral("bench"), QStringLiteral("error"));
    chn ch(&link, &log);
    wifi w(&ch, nullptr, &log);

    // The channel's echo and the "bin_data" line are not part of what is measured on screen.
    std::ostringstream sink;
    std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
    std::vector<double> ms;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        try {
            const QList<int> got = w.read_flash(61440, len);
            ok = ok && got.size() == len;
        } catch (const std::exception &e) {
            std::cout.rdbuf(old);
            std::fprintf(stderr, "read_flash failed: %s\n", e.what());
            return 1;
        }
        ms.push_back(t.nsecsElapsed() / 1e6);
        sink.str(std::string());
    }
    // The floor: the bare command round trip ("ping", one line each way) on the same link.
    std::vector<double> ping;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        ch.runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"));
        ping.push_back(t.nsecsElapsed() / 1e6);
        sink.str(std::string());
    }
    const double ping_ms = bench::median(ping);
    std::cout.rdbuf(old);
    link.stop();
    dut.stop();

    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    double total = 0;
    for (double v : ms) total += v;
    std::printf("read_flash %d bytes (4 chunks) over pty + simulator, %d rounds%s\n", len, rounds,
                ok ? "" : " (SHORT READS!)");
    std::printf("  per read: min %.2f ms, median %.2f ms, max %.2f ms\n", ms.front(), median, ms.back());
    std::printf("  throughput: median %.0f bytes/s, mean %.0f bytes/s\n", len / (median / 1000.0),
                len * rounds / (total / 1000.0));
    std::printf("  ping round trip (floor per chunk): median %.3f ms\n", ping_ms);
    // Four chunks of 1024 bytes, each one command and its answer of hex text.
    bench::report({"read_flash_4KiB", median, "ms", 4 * ping_ms, bench::Judge::RatioAtMost, 3.0});
    return ok ? 0 : 1;
}

// Register and memory traffic of `mem` (and the register part of the noise check) through
// SerialThread + chn + a pty served by the DUT simulator. Prints per-operation times.
//   bench_mem_access [rounds]
#include "bench_report.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/link_open.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

struct Figure {
    double min, median, max;
};

// Runs op the given number of times and times each call on its own, in milliseconds. rounds must
// be at least 1, because front() and back() need a filled vector; the callers clamp to that.
Figure measure(int rounds, const std::function<void()> &op)
{
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        op();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With an even count this takes the upper of the two middle values: 50 rounds give index 25 of
    // the sorted times, with no averaging.
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument runs one round, not the
    // default 50.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    PtyDut dut;
    const std::unique_ptr<SerialThread> link_owner = open_dut_link_or_report(dut);
    if (!link_owner) return 1;
    SerialThread &link = *link_owner;
    userlog log(QStringLiteral("bench"), QStringLiteral("error"));
    chn ch(&link, &log);
    mem m(&ch, &log);
    wifi w(&ch, &m, &log);
    w.pause_hook = [](int) {};  // measure the register traffic, not the fixed 0.5 s pauses

    QVector<int> block;
    // 13 is odd, so each run of 256 entries holds every byte value once. The last entry is 1023 *
    // 13 % 256 = 243, which the read-back below compares.
    for (int i = 0; i < 1024; ++i) block << (i * 13) % 256;

    std::ostringstream sink;  // the channel's "Send -> " echo
    // std::cout must get its own buffer back before anything is printed and before sink is
    // destroyed, so the error path restores it as well.
    std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
    bool ok = true;
    Figure rd{}, wr{}, wrm{}, wrmem{}, rdmem{}, noise{};
    try {
        // Shared by the next two measurements: wr leaves v at the last value written, and rd
        // expects that value in every round. Hence wr has to run before rd.
        quint32 v = 0;
        wr = measure(rounds, [&] { m.wr(0x3FFE8000, ++v); });
        rd = measure(rounds, [&] { ok = ok && m.rd(0x3FFE8000) == v; });
        wrm = measure(rounds, [&] { m.wrm(0x60000018, 25, 25, 1); });
        // Must come before rdmem, which checks the last byte of this same block.
        wrmem = measure(rounds, [&] { m.wrmem(0x3FFE9000, block); });
        rdmem = measure(rounds, [&] {
            const QByteArray b = std::get<QByteArray>(
                m.rdmem(0x3FFE9000, 1024, QStringLiteral("com_thread"), QStringLiteral("list")));
            // char may be signed, so without the quint8 cast the byte 243 could compare as -13.
            ok = ok && b.size() == 1024 && quint8(b[1023]) == block[1023];
            sink.str(std::string());
        });
        // Runs a fifth of the rounds, but at least one: 50 gives 10, and 3 gives 1 because 3 / 5
        // is 0.
        noise = measure(std::max(1, rounds / 5), [&] { ok = ok && w.noise_check() == -28.0; });
    } catch (const std::exception &e) {
        std::cout.rdbuf(old);
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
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

    std::printf("mem over pty + simulator, %d rounds%s (min / median / max, ms)\n", rounds,
                ok ? "" : " (WRONG VALUES!)");
    auto row = [](const char *what, const Figure &f) {
        std::printf("  %-40s %7.3f %7.3f %7.3f\n", what, f.min, f.median, f.max);
    };
    row("wr (one line)", wr);
    row("rd (one line)", rd);
    row("wrm (rd, wr, rd)", wrm);
    row("wrmem 1024 bytes (33 mwr lines)", wrmem);
    row("rdmem 1024 bytes (16 RdMem bursts)", rdmem);
    row("noise_check without pauses (~23 lines)", noise);
    std::printf("  rdmem throughput: %.0f bytes/s (median)\n", 1024 / (rdmem.median / 1000.0));
    std::printf("  ping round trip (floor per line): median %.3f ms\n", ping_ms);
    // A write of 1024 bytes is 33 command lines: about 33 bare round trips.
    bench::report({"mem_wrmem_1024_bytes", wrmem.median, "ms", 33 * ping_ms, bench::Judge::RatioAtMost, 1.5});
    // The exit code reflects the values read back, not the times.
    return ok ? 0 : 1;
}

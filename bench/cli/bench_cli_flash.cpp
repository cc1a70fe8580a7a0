// Flashing with tavrf, whole process: a 1 MiB image (half compressible, half random) at 921600
// baud into simulated DUTs whose boot loaders pace the wire (10 bits per byte at the set baud).
//
//   1. one DUT on its pty, against its wire time: the bytes the chip received × 10 bits at the
//      transfer baud (the floor no tool can beat);
//   2. 16 DUTs at once, against one DUT of the same round (the work is wire-bound: with the
//      image deflated once for all of them, 16 should take about as long as one);
//   3. one DUT behind ser2net (RFC 2217 on loopback), against its wire time.
// The three are alternated round by round; each figure is the median of its per-round ratios.
//   bench_cli_flash [ROUNDS] [DUTS]     (TAVRF_EXE overrides the tavrf measured)
#include "bench_report.h"
#include "support/image_files.h"
#include "support/ser2net_rig.h"
#include "support/sim_chip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kBaud = 921600;

QString tavrf_exe()
{
    const QByteArray env = qgetenv("TAVRF_EXE");
    return env.isEmpty() ? QStringLiteral(TAV_TAVRF_EXE) : QString::fromLocal8Bit(env);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Run {
    double seconds = 0;  // the whole tavrf process
    double wire = 0;     // wire time of the slowest DUT
    bool ok = false;
};

// tavrf flash of `image` to `n` paced DUTs, through ser2net when asked.
Run flash(const QString &image, int n, bool through_ser2net)
{
    Run run;
    std::vector<std::unique_ptr<SimChip>> duts;
    QStringList devices;
    for (int i = 0; i < n; ++i) {
        duts.push_back(std::make_unique<SimChip>(figures_chip()));
        QString why;
        if (!duts.back()->start(&why, true)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(why));
            return run;
        }
        devices << duts.back()->port();
    }
    Ser2NetRig server;
    if (through_ser2net) {
        QString why;
        if (!server.start(devices, &why)) {
            std::fprintf(stderr, "ser2net: %s\n", qPrintable(why));
            return run;
        }
    }
    QStringList args{"flash", "--chip", figures_chip(), "--baud", QString::number(kBaud), "--json"};
    for (int i = 0; i < n; ++i)
        args << "--port" << (through_ser2net ? server.rfc2217_address(i) : devices[i]);
    args << image + "@0x10000";
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(tavrf_exe(), args);
    if (!p.waitForFinished(600000)) return run;
    run.seconds = t.nsecsElapsed() / 1e9;
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    run.ok = rows.size() == n && p.exitCode() == 0;
    for (const auto &v : rows) run.ok = run.ok && v.toObject().value("ok").toBool();
    for (const auto &d : duts) run.wire = std::max(run.wire, d->rom().wire_bytes_in() * 10.0 / kBaud);
    if (!run.ok) std::fprintf(stderr, "tavrf flash failed: %s\n", p.readAllStandardError().constData());
    return run;
}

// The summary lines, with the median of the per-round ratios as the ratio.
void bench_line(const char *name, double figure, double floor, double ratio, double target)
{
    bench::Figure f{name, figure, "s", floor, bench::Judge::RatioAtMost, target};
    f.pair_ratio = ratio;
    bench::report(f);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int many = argc > 2 ? std::max(2, atoi(argv[2])) : 16;
    QTemporaryDir tmp;
    const QString image = write_image(tmp, "image.bin", figures_flash_image());

    std::vector<double> one_s, one_wire, one_ratio, many_s, many_ratio, net_s, net_wire, net_ratio;
    std::printf(
        "| round | 1 DUT s | wire s | %% of wire | %d DUTs s | vs 1 | ser2net s | wire s | %% of wire |\n",
        many);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool all_ok = true;
    for (int r = 0; r < rounds; ++r) {
        const Run one = flash(image, 1, false);
        const Run lots = flash(image, many, false);
        const Run net = flash(image, 1, true);
        all_ok = all_ok && one.ok && lots.ok && net.ok;
        if (!one.ok || !lots.ok || !net.ok) continue;
        one_s.push_back(one.seconds);
        one_wire.push_back(one.wire);
        one_ratio.push_back(one.seconds / one.wire);
        many_s.push_back(lots.seconds);
        many_ratio.push_back(lots.seconds / one.seconds);
        net_s.push_back(net.seconds);
        net_wire.push_back(net.wire);
        net_ratio.push_back(net.seconds / net.wire);
        std::printf("| %d | %.2f | %.2f | %.1f %% | %.2f | %.2f× | %.2f | %.2f | %.1f %% |\n", r + 1,
                    one.seconds, one.wire, 100 * one.wire / one.seconds, lots.seconds,
                    lots.seconds / one.seconds, net.seconds, net.wire, 100 * net.wire / net.seconds);
        std::fflush(stdout);
    }
    if (one_s.empty()) {
        std::printf("no round succeeded\n");
        return 1;
    }
    const double local = median(one_ratio), par = median(many_ratio), remote = median(net_ratio);
    std::printf("one DUT: %.1f %% of the wire (target >= 95 %%)%s\n", 100 / local,
                local <= 1 / 0.95 ? "" : "  -- over target");
    std::printf("%d DUTs: %.2f× one DUT (target <= 1.2×)%s\n", many, par,
                par <= 1.2 ? "" : "  -- over target");
    std::printf("one DUT through ser2net: %.1f %% of the wire (target >= 93 %%)%s\n", 100 / remote,
                remote <= 1 / 0.93 ? "" : "  -- over target");
    if (!all_ok) std::printf("some runs failed (see above)\n");
    bench_line("flash_one_dut", median(one_s), median(one_wire), local, 1 / 0.95);
    bench_line("flash_many_duts", median(many_s), median(one_s), par, 1.2);
    bench_line("flash_ser2net", median(net_s), median(net_wire), remote, 1 / 0.93);
    return all_ok ? 0 : 1;
}

// Network ports against local ones, all behind a real ser2net on loopback:
//   1. a 1 MiB flash download (half compressible, half random) at 921600 baud on the paced
//      simulator (10 bits per byte at the set baud), through the local pty and through ser2net's
//      RFC 2217 accepter, in the same run; the ratio of the throughputs;
//   2. the runcmd round trip (command out, one-line answer back) through the local pty, ser2net's
//      RFC 2217 accepter and its raw accepter: median, 99th percentile;
//   3. `tavrf flash` of the same image to 1 and to 8 paced simulated DUTs behind one ser2net
//      (RFC 2217): total times and their ratio.
//
//   bench_network_port [round trips=2000]
#include "bench_report.h"
#include "download/download_engine.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/image_files.h"
#include "support/link_open.h"
#include "support/ser2net_rig.h"
#include "support/sim_chip.h"
#include "wifi_auto_test/baselib/userlog.h"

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

// One engine run of the flash image into a fresh paced simulator, through `address` (empty: its
// pty). Seconds from start to end, 0 on failure.
double flash_run(const QString &image_path, bool through_ser2net)
{
    SimChip chip(figures_chip());
    QString why;
    if (!chip.start(&why, true)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(why));
        return 0;
    }
    Ser2NetRig server;
    tav_param args;
    args.chip_type = figures_chip();
    args.port = chip.port();
    if (through_ser2net) {
        if (!server.start({chip.port()}, &why)) {
            std::fprintf(stderr, "ser2net: %s\n", qPrintable(why));
            return 0;
        }
        args.port = server.rfc2217_address();
    }
    args.port_baud = 921600;
    args.tav_download_mode = kFlashLoad;
    args.add_file(0x10000, image_path);
    userlog log(QStringLiteral("bench_network_port"));
    log.close_Handler();
    download_owner owner;
    QElapsedTimer t;
    t.start();
    const download_result r = download_bin(owner, args, log);
    const double secs = t.nsecsElapsed() / 1e9;
    if (!r.ok) {
        std::fprintf(stderr, "flash through %s failed: %s\n", qPrintable(args.port), qPrintable(r.reason));
        return 0;
    }
    return secs;
}

struct Stats {
    double median_ms = 0, p99_ms = 0;
    int timeouts = 0;
};

Stats round_trips(const QString &port, int count)
{
    Stats s;
    SerialThread link(port, 115200);
    QString why;
    if (!start_link(link, &why, 5000)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        s.timeouts = count;
        return s;
    }
    chn ch(&link);
    std::vector<qint64> ns;
    ns.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        const auto r = ch.runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"), 2000);
        ns.push_back(t.nsecsElapsed());
        if (!r || *r != QLatin1String("OK")) ++s.timeouts;
    }
    link.stop();
    std::sort(ns.begin(), ns.end());
    s.median_ms = ns[ns.size() / 2] / 1e6;
    s.p99_ms = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1e6;
    return s;
}

// `tavrf flash` to `n` paced DUTs behind one ser2net; total seconds, 0 on failure.
double tavrf_flash(int n, const QString &image_path)
{
    std::vector<std::unique_ptr<SimChip>> duts;
    QStringList devices;
    for (int i = 0; i < n; ++i) {
        duts.push_back(std::make_unique<SimChip>(figures_chip()));
        QString why;
        if (!duts.back()->start(&why, true)) return 0;
        devices << duts.back()->port();
    }
    Ser2NetRig server;
    QString why;
    if (!server.start(devices, &why)) {
        std::fprintf(stderr, "ser2net: %s\n", qPrintable(why));
        return 0;
    }
    QStringList args{"flash", "--chip", figures_chip(), "--baud", "921600", "--json"};
    for (int i = 0; i < n; ++i) args << "--port" << server.rfc2217_address(i);
    args << image_path + "@0x10000";
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TAV_TAVRF_EXE), args);
    if (!p.waitForFinished(600000)) return 0;
    const double total = t.elapsed() / 1000.0;
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    bool ok = rows.size() == n && p.exitCode() == 0;
    for (const auto &v : rows) ok = ok && v.toObject().value("ok").toBool();
    if (!ok) {
        std::fprintf(stderr, "tavrf flash to %d DUTs failed (exit %d): %s\n", n, p.exitCode(),
                     p.readAllStandardError().constData());
        return 0;
    }
    return total;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    if (Ser2NetRig::executable().isEmpty()) {
        std::fprintf(stderr, "ser2net is not installed (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    QTemporaryDir tmp;
    const QByteArray image = figures_flash_image();
    const QString image_path = write_image(tmp, QStringLiteral("flash.bin"), image);

    std::printf("1 MiB flash download at 921600 baud, paced simulator (whole engine run):\n");
    const double local = flash_run(image_path, false);
    const double net = flash_run(image_path, true);
    if (local > 0 && net > 0)
        std::printf("  local pty          %6.2f s  %7.1f kbit/s\n"
                    "  ser2net RFC 2217   %6.2f s  %7.1f kbit/s\n"
                    "  throughput through RFC 2217 / local: %.1f %%\n",
                    local, image.size() * 8.0 / local / 1000.0, net, image.size() * 8.0 / net / 1000.0,
                    100.0 * local / net);
    std::fflush(stdout);

    std::printf("\nruncmd round trip, %d commands each:\n", count);
    {
        PtyDut dut(plain_dut());
        if (!dut.start()) return 1;
        Ser2NetRig server;
        QString why;
        if (!server.start({dut.slave_path()}, &why)) {
            std::fprintf(stderr, "ser2net: %s\n", qPrintable(why));
            return 1;
        }
        const struct {
            const char *what;
            QString port;
        } ports[] = {{"local pty", dut.slave_path()},
                     {"ser2net RFC 2217", server.rfc2217_address()},
                     {"ser2net raw TCP", server.raw_address()}};
        for (const auto &p : ports) {
            const Stats s = round_trips(p.port, count);
            std::printf("  %-18s median %6.3f ms  p99 %6.3f ms  failed %d\n", p.what, s.median_ms, s.p99_ms,
                        s.timeouts);
            std::fflush(stdout);
            QThread::msleep(300);  // ser2net lets go of the device before the next accepter takes it
        }
    }

    std::printf("\ntavrf flash, 1 MiB at 921600 baud, DUTs behind one ser2net (RFC 2217):\n");
    const double one = tavrf_flash(1, image_path);
    const double eight = tavrf_flash(8, image_path);
    if (one > 0 && eight > 0) std::printf("  1 DUT %.2f s, 8 DUTs %.2f s: %.2fx\n", one, eight, eight / one);
    // Through ser2net at least 93 % of the local throughput; 8 DUTs behind it about as fast as one.
    bench::report({"ser2net_flash_1MiB", net, "s", local, bench::Judge::RatioAtMost, 1 / 0.93});
    bench::report({"ser2net_flash_8_duts", eight, "s", one, bench::Judge::RatioAtMost, 1.2});
    return 0;
}

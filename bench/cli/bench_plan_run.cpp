// A production plan on many DUTs with tavrf run: a 20-step plan (a 256 KiB flash load, the
// MAC, commands, three TX steps, a 13-channel RX sweep, single RX readings, an 802.15.4 TX and
// the certification push) on 1 and on 8 simulated TAV5A whose boot loaders pace the wire. Each
// DUT has its own runner, so 8 DUTs should take little longer than one.
#include "bench_report.h"
#include "support/image_files.h"
#include "support/sim_chip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Builds the YAML plan around the path of the image, one flow-style mapping per step. The count is
// 3 opening steps + 3 wifi + 1 sweep + 1 push-limits + 6 rx + 3 send + 1 zigbee + 2 sleep = 20;
// adding or dropping a step changes the workload that both runs time.
QByteArray plan_text(const QString &image)
{
    QByteArray t = "name: bench\nversion: \"1\"\nchip: TAV5A\nsteps:\n";
    t += "  - {kind: flash, files: [\"" + image.toUtf8() + "@0x100000\"]}\n";
    t += "  - {kind: read-mac}\n";
    t += "  - {kind: send, name: ping, lines: [op -i]}\n";
    // arg() replaces every %1 at once, so channel 6 gives both "name: tx6" and "channel: 6".
    for (int ch : {1, 6, 11})
        t += QStringLiteral("  - {kind: wifi, name: tx%1, rate: 11n Mcs7, channel: %1, duration-ms: 200}\n")
                 .arg(ch)
                 .toUtf8();
    // One step, but 13 channels at 100 ms dwell each ask for 1.3 s of dwell, the longest fixed
    // time in the plan.
    t += "  - {kind: sweep-rx, name: sweep, rate: 11n Mcs7, channels: [1,2,3,4,5,6,7,8,9,10,11,12,13], "
         "dwell-ms: 100, limits: {per: {unit: \"%\", high: 10}}}\n";
    t += "  - {kind: push-limits, code: 2}\n";
    for (int ch : {1, 3, 5, 7, 9, 11})
        t += QStringLiteral("  - {kind: rx, name: rx%1, rate: 11n Mcs7, channel: %1, dwell-ms: 100, "
                            "limits: {rssi: {unit: dBm, low: -80}}}\n")
                 .arg(ch)
                 .toUtf8();
    for (int i = 0; i < 3; ++i)
        t += QStringLiteral("  - {kind: send, name: s%1, lines: [op -i]}\n").arg(i).toUtf8();
    t += "  - {kind: zigbee, mode: ZB TX packet, channel: 15, duration-ms: 200}\n";
    t += "  - {kind: sleep, name: z1, ms: 50}\n";
    t += "  - {kind: sleep, name: z2, ms: 50}\n";
    return t;
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString image = write_image(tmp, "image.bin", half_compressible(256 * 1024, 777));
    const QString plan = tmp.filePath("plan.yaml");
    QFile f(plan);
    if (!f.open(QIODevice::WriteOnly) || f.write(plan_text(image)) < 0) return 1;
    // Closing flushes QFile's buffer, so tavrf, a separate process, finds the whole plan on disk.
    f.close();

    std::printf("| DUTs | steps | total s | vs 1 DUT | slowest DUT s | all passed |\n");
    std::printf("|---|---|---|---|---|---|\n");
    double first = 0, last = 0;
    // 1 has to come before 8: its total becomes `first`, the divisor of the "vs 1 DUT" column and
    // the floor of the final figure.
    for (int n : {1, 8}) {
        // Declared inside the loop so that the simulators outlive the tavrf process using their
        // ports and are gone before the next count starts.
        std::vector<std::unique_ptr<SimChip>> duts;
        QStringList args{"run", plan, "--json"};
        for (int i = 0; i < n; ++i) {
            duts.push_back(std::make_unique<SimChip>(QStringLiteral("TAV5A")));
            QString why;
            if (!duts.back()->start(&why, true)) {
                std::fprintf(stderr, "simulator: %s\n", qPrintable(why));
                return 1;
            }
            args << "--port" << duts.back()->port();
        }
        QProcess p;
        // Timed from launch to exit, so process start-up counts, while starting the simulators
        // does not.
        QElapsedTimer t;
        t.start();
        p.start(TAV_TAVRF_EXE, args);
        if (!p.waitForFinished(900000)) return 1;
        const double total = t.elapsed() / 1000.0;
        // Output that is not a JSON array parses to an empty one, which the row count below turns
        // into "NO".
        const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        double slowest = 0;
        int steps = 0;
        bool ok = rows.size() == n && p.exitCode() == 0;
        for (const auto &v : rows) {
            const QJsonObject r = v.toObject();
            const QDateTime a = QDateTime::fromString(r.value("started").toString(), Qt::ISODateWithMs);
            const QDateTime b = QDateTime::fromString(r.value("finished").toString(), Qt::ISODateWithMs);
            // msecsTo gives 0 when either time is invalid, so such a row leaves the maximum as it
            // was.
            slowest = qMax(slowest, a.msecsTo(b) / 1000.0);
            // Steps of one DUT, taken from the last row, not a sum over the DUTs.
            steps = r.value("steps").toArray().size();
            ok = ok && r.value("verdict").toString() == QLatin1String("passed");
            if (r.value("verdict").toString() != QLatin1String("passed"))
                std::fprintf(stderr, "%s: %s\n", qPrintable(r.value("port").toString()),
                             qPrintable(r.value("reason").toString()));
        }
        if (n == 1) first = total;
        last = total;
        std::printf("| %d | %d | %.2f | %.2f× | %.2f | %s |\n", n, steps, total, total / first, slowest,
                    ok ? "yes" : "NO");
        std::fflush(stdout);
    }
    // Each DUT has its own engine: 8 at once take little longer than one alone.
    bench::report({"plan_run_8_duts", last, "s", first, bench::Judge::RatioAtMost, 1.2});
    return 0;
}

// Flashing several DUTs at once with tavrf: a 1 MiB image (half compressible, half random) at
// 921600 baud into 1, 2, 4 and 8 simulated DUTs whose boot loaders pace the wire (10 bits per
// byte at the set baud). The work is wire-bound, so with one engine per port the total time
// for 8 DUTs should stay close to the time for 1.
#include "bench_report.h"
#include "support/image_files.h"
#include "support/sim_chip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString image = write_image(tmp, "image.bin", figures_flash_image());

    std::printf("| DUTs | total s | vs 1 DUT | slowest DUT s | mean kbit/s per DUT | all ok |\n");
    std::printf("|---|---|---|---|---|---|\n");
    double first = 0, last = 0;
    for (int n : {1, 2, 4, 8}) {
        std::vector<std::unique_ptr<SimChip>> duts;
        QStringList args{"flash", "--chip", figures_chip(), "--baud", "921600", "--json"};
        for (int i = 0; i < n; ++i) {
            duts.push_back(std::make_unique<SimChip>(figures_chip()));
            QString why;
            if (!duts.back()->start(&why, true)) {
                std::fprintf(stderr, "simulator: %s\n", qPrintable(why));
                return 1;
            }
            args << "--port" << duts.back()->port();
        }
        args << image + "@0x10000";
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(TAV_TAVRF_EXE, args);
        if (!p.waitForFinished(600000)) return 1;
        const double total = t.elapsed() / 1000.0;
        const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        double slowest = 0, kbits = 0;
        bool ok = rows.size() == n && p.exitCode() == 0;
        for (const auto &v : rows) {
            const QJsonObject r = v.toObject();
            slowest = qMax(slowest, r.value("seconds").toDouble());
            kbits += r.value("kbit_per_s").toDouble() / n;
            ok = ok && r.value("ok").toBool();
        }
        if (n == 1) first = total;
        last = total;
        std::printf("| %d | %.2f | %.2f× | %.2f | %.0f | %s |\n", n, total, total / first, slowest, kbits,
                    ok ? "yes" : "NO");
        std::fflush(stdout);
    }
    // Each DUT has its own engine: 8 at once take little longer than one alone.
    bench::report({"cli_flash_8_duts", last, "s", first, bench::Judge::RatioAtMost, 1.2});
    return 0;
}

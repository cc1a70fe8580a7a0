// Generate for the TAV5A sample workbook: every region as single images (with the combined
// image of the requested regions) and the combined image of all limit sheets — the whole run
// including the workbook read and the durable file writes.
//
// Its floor, taken in the same run and alternated with it round by round: as many durable small
// writes (safe_file::write_file: temporary file, sync, rename) of the same sizes into a fresh
// folder as the run writes images. The figure is the median of the per-round ratios.
//   bench_gen_init_bin [ROUNDS]
#include "bench_report.h"
#include "power_limit/generate.h"
#include "power_limit_samples/plt_samples.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The durable writes of a run's images, one by one, into a fresh folder.
double floor_ms(const std::vector<int> &sizes)
{
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < sizes.size(); ++i)
        safe_file::write_file(dir.filePath(QStringLiteral("image_%1.bin").arg(i)), QByteArray(sizes[i], 'x'));
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const QString chip = QStringLiteral("TAV5A");
    const QByteArray workbook = plt_samples::workbook(chip).build();
    const QByteArray templ = plt_samples::template_image(chip);
    const userlog log(QStringLiteral("bench"), QStringLiteral("critical"));
    // The generators print what they read; keep that out of the figures' output.
    std::ostringstream sink;
    std::streambuf *const out = std::cout.rdbuf(sink.rdbuf());
    std::vector<double> ms, floors, ratios;
    std::vector<int> sizes;
    for (int r = 0; r < rounds; ++r) {
        QTemporaryDir dir;
        QDir root(dir.path());
        root.mkpath(QStringLiteral("TX_Power_setting"));
        root.mkpath(QStringLiteral("system/TAV5A"));
        QFile w(root.filePath(QStringLiteral("TX_Power_setting/") + plt_samples::workbook_name(chip)));
        w.open(QIODevice::WriteOnly);
        w.write(workbook);
        w.close();
        QFile t(root.filePath(QStringLiteral("system/TAV5A/") + plt_samples::template_name(chip)));
        t.open(QIODevice::WriteOnly);
        t.write(templ);
        t.close();

        phy_gen::Request rq;
        rq.chip = chip;
        rq.root = dir.path();
        rq.workbook = w.fileName();
        rq.regions = QStringList{"Default", "SRRC", "FCC", "CE", "KCC", "MIC"};
        rq.power_by_rate = true;
        rq.power_limit = true;
        // The floor first in even rounds, second in odd ones, so neither always meets a warm cache.
        double f = sizes.empty() || r % 2 ? -1 : floor_ms(sizes);
        QElapsedTimer timer;
        timer.start();
        const phy_gen::RunResult single = phy_gen::generate(rq, log);
        rq.combined = true;
        const phy_gen::RunResult combined = phy_gen::generate(rq, log);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (sizes.empty())
            for (const auto *run : {&single, &combined})
                for (const auto &img : run->images) sizes.push_back(img.size);
        if (f < 0) f = floor_ms(sizes);
        floors.push_back(f);
        ratios.push_back(ms.back() / f);
    }
    std::cout.rdbuf(out);
    std::sort(ms.begin(), ms.end());
    const double ratio = median(ratios);
    const double target = 1.3;
    std::printf("generate TAV5A sample, all regions single + combined (%d images per run), %d rounds:\n",
                int(sizes.size()), rounds);
    std::printf("  min %.2f ms  median %.2f ms  max %.2f ms\n", ms.front(), median(ms), ms.back());
    std::printf("  floor, %d durable small writes one by one: median %.2f ms\n", int(sizes.size()),
                median(floors));
    std::printf("  ratio (median of per-round ratios) %.2f, target <= %.2f%s\n", ratio, target,
                ratio <= target ? "" : "  -- over target");
    bench::Figure f{"gen_init_bin", median(ms), "ms", median(floors), bench::Judge::RatioAtMost, target};
    f.pair_ratio = ratio;
    bench::report(f);
    return 0;
}

// Generate for the TAV5A sample workbook: every region as single images (with the combined
// image of the requested regions) and the combined image of all limit sheets — the whole run
// including the workbook read and the file writes. Prints min / median / max over the rounds.
#include "bench_report.h"
#include "power_limit/generate.h"
#include "power_limit_samples/plt_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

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
    std::vector<double> ms;
    int images = 0;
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
        QElapsedTimer timer;
        timer.start();
        images = phy_gen::generate(rq, log).images.size();
        rq.combined = true;
        images += phy_gen::generate(rq, log).images.size();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::cout.rdbuf(out);
    std::sort(ms.begin(), ms.end());
    std::printf("generate TAV5A sample, all regions single + combined (%d images per run), %d rounds:\n",
                images, rounds);
    std::printf("  min %.2f ms  median %.2f ms  max %.2f ms  (target <= 50 ms)\n", ms.front(),
                ms[ms.size() / 2], ms.back());
    // The floor: as many small durable writes (temporary file, written, synced, renamed) as the
    // run writes images, timed in this run.
    std::vector<double> floor;
    for (int r = 0; r < std::min(rounds, 10); ++r) {
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < images; ++i) {
            QSaveFile f(dir.filePath(QStringLiteral("image%1.bin").arg(i)));
            if (!f.open(QIODevice::WriteOnly) || f.write(templ.left(4096)) < 0) return 1;
            f.flush();
            ::fdatasync(f.handle());
            if (!f.commit()) return 1;
        }
        floor.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("  %d small durable writes: median %.2f ms\n", images, bench::median(floor));
    bench::report({"generate_tav5a_images", ms[ms.size() / 2], "ms", bench::median(floor),
                   bench::Judge::RatioAtMost, 1.3});
    return 0;
}

// The console's whole process to its window shown, against an empty Qt Widgets application doing
// the same (an empty main window of the console's size, shown, then quit): both run as separate
// processes with TAV_QUIT_AFTER_SHOW set, alternated A B A B so that the load of the moment hits
// both of a pair; the figure is the median of the pairs' ratios.
//
//   cd <build>/bin && QT_QPA_PLATFORM=offscreen ../bench_bin/bench_console_process [pairs=15]
//
// The bench runs itself with --empty as the empty application.
#include "bench_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// Wall time of one whole process run to its end, in ms; negative when it failed.
double run_ms(const QString &exe, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAV_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(exe), p.readAll().constData());
        return -1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (!p.readAll().contains("window shown")) {
        std::fprintf(stderr, "%s did not say its window was shown\n", qPrintable(exe));
        return -1;
    }
    return ms;
}

// The empty application, as the console's entry point does it.
int empty_app(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(714, 772);
    w.show();
    QTimer::singleShot(0, &app, [&app] {
        std::fprintf(stderr, "empty window shown\n");
        app.quit();
    });
    return app.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--empty") return empty_app(argc, argv);
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const QString self = QString::fromLocal8Bit(argv[0]);
    const QString console = QStringLiteral(TAV_CONSOLE_EXE);
    // One of each first: loads the libraries and fonts into the page cache.
    if (run_ms(self, {QStringLiteral("--empty")}) < 0 || run_ms(console, {}) < 0) return 1;
    std::vector<double> c, e;
    for (int i = 0; i < pairs; ++i) {
        const double a = run_ms(console, {}), b = run_ms(self, {QStringLiteral("--empty")});
        if (a < 0 || b < 0) return 1;
        c.push_back(a);
        e.push_back(b);
    }
    std::printf("whole process to window shown, %d pairs (ms): console median %.1f, empty Qt Widgets app "
                "median %.1f\n",
                pairs, bench::median(c), bench::median(e));
    bench::Figure f{"console_process_startup", bench::median(c),          "ms",
                    bench::median(e),          bench::Judge::RatioAtMost, 1.6};
    f.pair_ratio = bench::median_pair_ratio(c, e);
    bench::report(f);
    return 0;
}

// Times what a user waits for in the power limit window with the TAV5A sample workbook: Open
// Table (read every sheet, fill every tab, apply the read-only rules and colours) and Save Table
// (collect every tab, write all sheets in one save). Usage: bench_power_limit_window [tool root],
// the root defaulting to the one laid beside the executables.
#include "bench_report.h"
#include "power_limit/ui/PowerLimitTool.h"
#include "wifi_auto_test/baselib/Excel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

class Tool : public PowerLimitTool {
public:
    QString answer;

protected:
    QString choose_file(const QString &, const QString &, const QString &) override { return answer; }
};

struct Figures {
    std::vector<double> wall, cpu;
    void add(double w, double c)
    {
        wall.push_back(w);
        cpu.push_back(c);
    }
    double median() const { return bench::median(wall); }
    void print(const char *what)
    {
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf(
            "%-34s median %6.1f ms, best %6.1f ms (processor time median %6.1f ms) (target <= 150 ms)\n",
            what, wall[wall.size() / 2], wall.front(), cpu[cpu.size() / 2]);
    }
};

template <typename F> void timed(Figures &f, F &&step)
{
    QElapsedTimer t;
    t.start();
    const std::clock_t c0 = std::clock();
    step();
    f.add(t.nsecsElapsed() / 1e6, double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Power_limit_table");
    const QString sample = root + QStringLiteral("/TX_Power_setting/TX_Power_setting_TAV5A.xls");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TX_Power_setting_TAV5A.xls"));
    if (!QFile::copy(sample, path)) {
        std::fprintf(stderr, "no sample workbook at %s\n", qPrintable(sample));
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    Tool w;
    // Log records stay in the process (no console output handler) as when the pane is hidden.
    w.log.emplace(QStringLiteral("bench"), QStringLiteral("critical"), QStringLiteral("debug"));
    w.show();
    w.cbChipType->setCurrentText(QStringLiteral("TAV5A"));
    w.answer = path;
    w.slot_select_power_limit_table();

    Figures open, save;
    for (int i = 0; i < 9; ++i) {
        timed(open, [&] { w.slot_open_power_limit_table(); });
        app.processEvents();
        timed(save, [&] { w.slot_save_power_limit_table(); });
        app.processEvents();
    }
    std::printf("TAV5A sample workbook: %d tabs, %lld bytes\n", w.twTableSheet->count(),
                static_cast<long long>(QFile(path).size()));
    open.print("Open Table (read + fill all tabs)");
    save.print("Save Table (all tabs, one save)");
    // The floor: reading every sheet of the same workbook without the window.
    std::vector<double> read;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        userlog quiet(QStringLiteral("bench"), QStringLiteral("critical"), QStringLiteral("debug"));
        Excel x(quiet);
        x.open_excel(path);
        for (const QString &n : x.getSheetNames()) x.getSheetValue(n);
        read.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::report({"power_limit_open_table", open.median(), "ms", bench::median(read),
                   bench::Judge::FigureAtMost, 150});
    return 0;
}

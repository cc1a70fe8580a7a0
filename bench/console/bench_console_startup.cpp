// Console start-up time: from the start of the window's construction to its first show
// (window exposed and painted), side by side with an empty QMainWindow in the same run.
// The console's figure is split into its construction and its show (layout, polish, paint).
// With --shots DIR it grabs the console at start-up, after choosing TAV6A / 5G, every test
// page, an editable box's open list and a wide window, and prints the window's minimum size and
// size hint at start-up and at the end: two builds that must look the same give identical pictures.
#include "bench_report.h"
#include "console/Manual_Total_Part.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTabWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

struct Timing {
    double total = 0, built = 0;  // construction to first show, and the construction alone
};

Timing show_ms(const std::function<QMainWindow *()> &make)
{
    QElapsedTimer t;
    t.start();
    QMainWindow *w = make();
    const double built = t.nsecsElapsed() / 1e6;
    w->show();
    if (!QTest::qWaitForWindowExposed(w, 5000)) std::cerr << "window not exposed\n";
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    delete w;
    QApplication::processEvents();
    return {ms, built};
}

struct Figures {
    double first, median, p90, worst;
};

Figures figures(std::vector<double> v, double first)
{
    std::sort(v.begin(), v.end());
    return {first, v[v.size() / 2], v[(v.size() * 9) / 10], v.back()};
}

void shots(const QString &dir)
{
    Manual_Total_Part w;
    w.resize(714, 772);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 5000)) std::cerr << "window not exposed\n";
    w.grab().save(dir + "/console_startup.png");
    // The test pages other than Wi-Fi are filled at their first show: the window's size limits
    // at start-up and after every page has been shown tell whether filling them moves anything.
    std::printf("at start-up: minimum size %dx%d, size hint %dx%d\n", w.minimumSizeHint().width(),
                w.minimumSizeHint().height(), w.sizeHint().width(), w.sizeHint().height());
    w.cbChipType->setCurrentIndex(w.cbChipType->findText("TAV6A"));
    w.cbBand->setCurrentIndex(w.cbBand->findText("5G"));
    QApplication::processEvents();
    w.grab().save(dir + "/console_tav6a_5g.png");
    w.tabWidget->setEnabled(true);
    QApplication::processEvents();
    w.grab().save(dir + "/console_tav6a_5g_tabs_on.png");
    // Every test page, both adaptivity pages and an editable box's open list.
    for (int i = 0; i < w.tabWidget->count(); ++i) {
        w.tabWidget->setCurrentIndex(i);
        QApplication::processEvents();
        w.grab().save(dir + QStringLiteral("/console_tab_%1.png").arg(i));
    }
    w.tabWidget->setCurrentWidget(w.tab_14);
    w.twAdaptivity->setCurrentIndex(0);
    QApplication::processEvents();
    w.grab().save(dir + "/console_tab_ap.png");
    w.tabWidget->setCurrentWidget(w.tab_3);
    w.cbComBaud->showPopup();
    QApplication::processEvents();
    w.cbComBaud->view()->window()->grab().save(dir + "/console_baud_list.png");
    w.cbComBaud->hidePopup();
    // A wide window: the port row and the download row spread out.
    w.resize(1900, w.height());
    QApplication::processEvents();
    w.grab().save(dir + "/console_wide_tav6a.png");
    w.cbChipType->setCurrentIndex(w.cbChipType->findText("TAV2A"));
    QApplication::processEvents();
    w.grab().save(dir + "/console_wide_tav2a.png");
    std::printf("at the end: minimum size %dx%d, size hint %dx%d\n", w.minimumSizeHint().width(),
                w.minimumSizeHint().height(), w.sizeHint().width(), w.sizeHint().height());
}

// What the later test pages cost when the user first chooses them (filled and painted), and
// when chosen again: the time start-up no longer pays.
void page_first_show_ms()
{
    Manual_Total_Part w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 5000)) std::cerr << "window not exposed\n";
    QApplication::processEvents();
    std::vector<std::pair<double, double>> ms(w.tabWidget->count());
    for (int round = 0; round < 2; ++round)
        for (int i = w.tabWidget->count() - 1; i >= 0; --i) {
            QElapsedTimer t;
            t.start();
            w.tabWidget->setCurrentIndex(i);
            QApplication::processEvents();
            (round == 0 ? ms[i].first : ms[i].second) = t.nsecsElapsed() / 1e6;
        }
    std::printf("choosing a test page (ms): first time / again\n");
    for (int i = 0; i < w.tabWidget->count(); ++i)
        std::printf("  %-18s %6.2f / %5.2f\n", qPrintable(w.tabWidget->tabText(i)), ms[i].first,
                    ms[i].second);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = 30;

    // The console prints its banner at every construction: keep that out of the figures.
    std::ostringstream sink;
    std::streambuf *out = std::cout.rdbuf(sink.rdbuf());

    if (args.size() > 2 && args.at(1) == "--shots") {
        shots(args.at(2));
        std::cout.rdbuf(out);
        std::printf("screenshots written to %s\n", qPrintable(args.at(2)));
        return 0;
    }

    auto console = [] { return static_cast<QMainWindow *>(new Manual_Total_Part); };
    auto empty = [] {
        auto *w = new QMainWindow;
        w->resize(714, 772);
        return w;
    };
    const Timing console_first = show_ms(console);
    const Timing empty_first = show_ms(empty);
    std::vector<double> c, e, c_built, c_shown;
    for (int i = 0; i < runs; ++i) {
        e.push_back(show_ms(empty).total);
        const Timing ct = show_ms(console);
        c.push_back(ct.total);
        c_built.push_back(ct.built);
        c_shown.push_back(ct.total - ct.built);
    }
    std::cout.rdbuf(out);

    const Figures fc = figures(c, console_first.total), fe = figures(e, empty_first.total);
    // Where the console's time goes: building the widgets, then showing and painting them.
    const Figures fb = figures(c_built, console_first.built);
    const Figures fs = figures(c_shown, console_first.total - console_first.built);
    std::printf("construction to first show, %d runs each (ms)\n", runs);
    std::printf("%-22s %8s %8s %8s %8s\n", "window", "first", "median", "p90", "worst");
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "console (Manual_Total_Part)", fc.first, fc.median, fc.p90,
                fc.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "  of which construction", fb.first, fb.median, fb.p90,
                fb.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "  of which show+paint", fs.first, fs.median, fs.p90,
                fs.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "empty QMainWindow", fe.first, fe.median, fe.p90,
                fe.worst);
    std::printf("console / empty (median): %.2fx\n", fc.median / std::max(fe.median, 1e-3));
    std::cout.rdbuf(sink.rdbuf());
    page_first_show_ms();
    std::cout.rdbuf(out);
    // Each run times the empty window and then the console: the median of those pairs' ratios.
    bench::Figure f{"console_startup", fc.median, "ms", fe.median, bench::Judge::RatioAtMost, 1.5};
    f.pair_ratio = bench::median_pair_ratio(c, e);
    bench::report(f);
    return 0;
}

// Console start-up time: from the start of the window's construction to its first show
// (window exposed and painted), side by side with an empty QMainWindow in the same run.
// With --shots DIR it also grabs the console at start-up and after choosing TAV6A / 5G.
#include "console/Manual_Total_Part.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

double show_ms(const std::function<QMainWindow *()> &make)
{
    QElapsedTimer t;
    t.start();
    QMainWindow *w = make();
    w->show();
    if (!QTest::qWaitForWindowExposed(w, 5000)) std::cerr << "window not exposed\n";
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    delete w;
    QApplication::processEvents();
    return ms;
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
    w.cbChipType->setCurrentIndex(w.cbChipType->findText("TAV6A"));
    w.cbBand->setCurrentIndex(w.cbBand->findText("5G"));
    QApplication::processEvents();
    w.grab().save(dir + "/console_tav6a_5g.png");
    w.tabWidget->setEnabled(true);
    QApplication::processEvents();
    w.grab().save(dir + "/console_tav6a_5g_tabs_on.png");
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
    const double console_first = show_ms(console);
    const double empty_first = show_ms(empty);
    std::vector<double> c, e;
    for (int i = 0; i < runs; ++i) {
        e.push_back(show_ms(empty));
        c.push_back(show_ms(console));
    }
    std::cout.rdbuf(out);

    const Figures fc = figures(c, console_first), fe = figures(e, empty_first);
    std::printf("construction to first show, %d runs each (ms)\n", runs);
    std::printf("%-22s %8s %8s %8s %8s\n", "window", "first", "median", "p90", "worst");
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "console (Manual_Total_Part)", fc.first, fc.median, fc.p90, fc.worst);
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f\n", "empty QMainWindow", fe.first, fe.median, fe.p90, fe.worst);
    std::printf("console / empty (median): %.1fx\n", fc.median / std::max(fe.median, 1e-3));
    return 0;
}

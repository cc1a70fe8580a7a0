// CPU used by a process that holds a SerialThread open on an idle simulator (a tav-dut-sim
// child process), measured with getrusage over the idle period.
//
//   bench_link_idle_cpu [seconds=10]
#include "bench_report.h"
#include "link/serial_thread.h"
#include "support/link_open.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <sys/resource.h>

namespace {
double cpu_seconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    QProcess sim;
    sim.start(QStringLiteral(TAV_DUT_SIM_EXE),
              {QStringLiteral("--no-announce"), QStringLiteral("--no-boot")});
    if (!sim.waitForStarted(3000) || !sim.waitForReadyRead(3000)) {
        std::cerr << "cannot start " << TAV_DUT_SIM_EXE << std::endl;
        return 1;
    }
    const QString slave = QString::fromLocal8Bit(sim.readLine()).trimmed();

    // The floor: this process's event loop over the same time before the link is opened.
    const double f0 = cpu_seconds();
    QElapsedTimer floorWall;
    floorWall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double floorPercent = 100.0 * (cpu_seconds() - f0) / (floorWall.nsecsElapsed() / 1e9);

    SerialThread link(slave, 115200);
    QString why;
    if (!start_link(link, &why, 3000)) {
        std::cerr << why.toStdString() << std::endl;
        return 1;
    }

    const double c0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double used = cpu_seconds() - c0;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    link.stop();
    sim.terminate();
    sim.waitForFinished(3000);
    std::printf("idle link on %s for %.2f s: CPU %.4f s = %.3f %% of one core (target < 1 %%)\n",
                qPrintable(slave), elapsed, used, 100.0 * used / elapsed);
    bench::report(
        {"link_idle_cpu", 100.0 * used / elapsed, "%", floorPercent, bench::Judge::FigureAtMost, 1.0});
    return 0;
}

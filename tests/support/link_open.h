// Opening a link to the simulated DUT and waiting for it, for tests and benchmarks alike: a
// bounded wait that keeps the event loop turning, simulator options without the firmware's
// command families, and a started SerialThread whose port is known to be open.
#pragma once

#include "dut_sim/pty_dut.h"
#include "link/serial_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>

#include <functional>
#include <memory>

// Processes events until `cond` holds or `ms` have passed; true when it holds.
inline bool wait_until(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Simulator options for link tests: the firmware's own command families stay out, so every
// command gets the default answer "OK" unless the test scripts it.
inline PtyDutOptions plain_dut(bool announce = false)
{
    PtyDutOptions opt;
    opt.register_families = false;
    opt.announce = announce;
    return opt;
}

// Starts `link` and waits until its port is open. A link that cannot open says why as data
// instead: false then, with that text (or a timeout) in `why`.
inline bool start_link(SerialThread &link, QString *why = nullptr, int ms = 3000)
{
    bool ready = false;
    QStringList said;
    QObject here;  // the reports reach this thread queued, while the wait turns the event loop
    QObject::connect(&link, &SerialThread::connect_ready, &here, [&ready] { ready = true; });
    QObject::connect(&link, &SerialThread::data_received, &here, [&said](const QString &t) { said << t; });
    link.start();
    if (wait_until([&] { return ready || !said.isEmpty(); }, ms) && ready) return true;
    if (why)
        *why = QStringLiteral("link did not open on %1: %2")
                   .arg(link.port,
                        said.isEmpty() ? QStringLiteral("no answer in time") : said.join(QLatin1Char('|')));
    return false;
}

// Starts `dut` and opens a link at 115200 baud on its pty; false with `why` when either fails.
inline bool open_dut_link(PtyDut &dut, std::unique_ptr<SerialThread> &link, QString *why = nullptr)
{
    if (!dut.start()) {
        if (why) *why = QStringLiteral("pty: ") + dut.error();
        return false;
    }
    link = std::make_unique<SerialThread>(dut.slave_path(), 115200);
    return start_link(*link, why);
}

// For benchmarks, which report on the terminal: the started link, or nullptr once the reason is
// on stderr.
inline std::unique_ptr<SerialThread> open_dut_link_or_report(PtyDut &dut)
{
    std::unique_ptr<SerialThread> link;
    QString why;
    if (open_dut_link(dut, link, &why)) return link;
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return nullptr;
}

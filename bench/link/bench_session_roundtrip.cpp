// Round trip of one command through a DUT session (runcmd on the session thread, the answer handed
// straight from the link thread) against a bare pty write->read echo to the same simulator, measured
// side by side in this run; beside it, the channel's waiting in a nested event loop (how every
// caller waited before the session) and what submitting one job per command adds.
//
//   bench_session_roundtrip [commands=3000]
//
// Targets: session round trip <= 2x the bare echo; job submission overhead <= 20 us a command.
#include "bench_report.h"
#include "connection/dut_session.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "pty_echo.h"
#include "support/link_open.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

double median_us(std::vector<qint64> ns)
{
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1000.0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    PtyDut dut;
    if (!dut.start()) {
        std::cerr << "simulator: " << dut.error().toStdString() << std::endl;
        return 1;
    }
    std::vector<qint64> bare;
    if (!bench::bare_echo(dut.slave_path(), 200, &bare)) return 1;  // warm-up
    bare.clear();

    std::vector<qint64> nested, in_job, per_job;
    int bad = 0;
    // Rounds alternate the ways of asking, so that a change of load hits all of them alike.
    const int rounds = 4, per_round = count / rounds;
    std::ostringstream sink;  // the nested loop's echo lines go nowhere here
    for (int round = 0; round < rounds; ++round) {
        if (!bench::bare_echo(dut.slave_path(), per_round, &bare)) return 1;

        {  // the channel waiting in a nested event loop, its reports queued to this thread
            SerialThread link(dut.slave_path(), 115200);
            QString why;
            if (!start_link(link, &why, 3000)) {
                std::cerr << why.toStdString() << std::endl;
                return 1;
            }
            chn ch(&link);
            std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
            for (int i = 0; i < per_round + 50; ++i) {
                QElapsedTimer t;
                t.start();
                const auto r = ch.runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"));
                if (i >= 50) nested.push_back(t.nsecsElapsed());
                if (!r || *r != QLatin1String("OK")) ++bad;
                if (sink.tellp() > (1 << 20)) sink.str(std::string());
            }
            std::cout.rdbuf(old);
            link.stop();
        }

        DutSession session;
        session.open(dut.slave_path(), 115200);
        if (!session.wait_idle(5000) || session.state() != DutSession::State::Idle) {
            std::cerr << "the session did not open the port\n";
            return 1;
        }
        // Every command in one job: the session's own round trip.
        session
            .submit_future([&](DutJob &j) {
                for (int i = 0; i < per_round + 50; ++i) {
                    QElapsedTimer t;
                    t.start();
                    const auto r = j.chn().runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"));
                    if (i >= 50) in_job.push_back(t.nsecsElapsed());
                    if (!r || *r != QLatin1String("OK")) ++bad;
                }
            })
            .get();
        // One job per command, its outcome waited for by future: the whole cost to a caller.
        for (int i = 0; i < per_round + 50; ++i) {
            QElapsedTimer t;
            t.start();
            session
                .submit_future([&](DutJob &j) {
                    const auto r = j.chn().runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"));
                    if (!r || *r != QLatin1String("OK")) ++bad;
                })
                .get();
            if (i >= 50) per_job.push_back(t.nsecsElapsed());
        }
    }
    dut.stop();

    const double b = median_us(bare), n = median_us(nested), s = median_us(in_job), p = median_us(per_job);
    std::printf("commands: %d per way in %d alternating rounds, answers not OK: %d\n", count, rounds, bad);
    std::printf("medians: bare pty echo %.1f us, nested-loop runcmd %.1f us, session runcmd %.1f us, "
                "one job per command %.1f us\n",
                b, n, s, p);
    bench::report({"session_runcmd_roundtrip", s, "us", b, bench::Judge::RatioAtMost, 2.0});
    bench::report({"nested_loop_runcmd_roundtrip", n, "us", b, bench::Judge::RatioAtMost, 2.0});
    // The job's own cost: what a job per command adds over the same command in a running job
    // (floor: the command in a running job).
    bench::report({"job_submission_overhead", p - s, "us", s, bench::Judge::FigureAtMost, 20.0});
    return 0;
}

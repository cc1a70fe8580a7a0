// Round trip of one command through a DUT session (runcmd on the session thread, the answer handed
// straight from the link thread) against a bare pty write->read echo to the same simulator, measured
// side by side in this run; beside it, the channel's waiting in a nested event loop (how every
// caller waited before the session) and what submitting one job per command adds.
//
//   bench_session_roundtrip [commands=3000]
//
// Targets: session round trip <= 2x the bare echo; job submission overhead <= 20 us a command.
#include "connection/dut_session.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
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

// Bare echo: write "ping\r" to the slave, read until "OK\r\n".
bool bare_echo(const QString &slave, int count, std::vector<qint64> *out)
{
    const int fd = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    char buf[256];
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        if (::write(fd, "ping\r", 5) != 5) return false;
        QByteArray got;
        while (!got.endsWith("\r\n")) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                ::close(fd);
                return false;
            }
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, int(n));
        }
        out->push_back(t.nsecsElapsed());
    }
    ::close(fd);
    return true;
}

void line(const char *what, double figure, double floor, double target_ratio, const char *unit)
{
    const double ratio = floor > 0 ? figure / floor : 0;
    std::printf("%-34s %9.1f %s  floor %9.1f %s  ratio x%.2f  (target <= x%.2f)%s\n", what, figure, unit,
                floor, unit, ratio, target_ratio, ratio > target_ratio ? "  over target" : "");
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
    if (!bare_echo(dut.slave_path(), 200, &bare)) return 1;  // warm-up
    bare.clear();

    std::vector<qint64> nested, in_job, per_job;
    int bad = 0;
    // Rounds alternate the ways of asking, so that a change of load hits all of them alike.
    const int rounds = 4, per_round = count / rounds;
    std::ostringstream sink;  // the nested loop's echo lines go nowhere here
    for (int round = 0; round < rounds; ++round) {
        if (!bare_echo(dut.slave_path(), per_round, &bare)) return 1;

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
    line("session runcmd vs bare echo", s, b, 2.0, "us");
    line("nested-loop runcmd vs bare echo", n, b, 2.0, "us");
    // The job's own cost: what a job per command adds over the same command in a running job.
    const double overhead = p - s;
    std::printf("%-34s %9.1f us  floor %9.1f us (runcmd in a job)  ratio x%.2f  (target <= 20 us)%s\n",
                "job submission overhead", overhead, s, s > 0 ? p / s : 0.0,
                overhead > 20.0 ? "  over target" : "");
    return 0;
}

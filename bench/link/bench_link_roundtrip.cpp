// Round trip of one command through the channel (runcmd over SerialThread and a pty) against
// the in-process simulator answering at once, side by side with a bare pty write->read echo
// against the same simulator.
//
//   bench_link_roundtrip [commands=3000]
#include "bench_report.h"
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
struct Stats {
    double median_us, p99_us, mean_us;
};

// Takes its own copy because sorting reorders the samples. The list must not be empty: n - 1 would
// wrap round and the indexing would run past the end. Percentiles are picked by index without
// interpolation, so 3000 samples give the median at index 1500 and p99 at index 2970; dividing by
// 1000 turns ns into us.
Stats stats(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    double sum = 0;
    for (qint64 v : ns) sum += double(v);
    const size_t n = ns.size();
    return {ns[n / 2] / 1000.0, ns[std::min(n - 1, (n * 99) / 100)] / 1000.0, sum / double(n) / 1000.0};
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The lower bound also catches text that atoi reads as 0, so the sample lists are not empty
    // when they reach stats().
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    PtyDut dut;
    if (!dut.start()) {
        std::cerr << "simulator: " << dut.error().toStdString() << std::endl;
        return 1;
    }

    std::vector<qint64> bare1, bare2, rt;
    if (!bench::bare_echo(dut.slave_path(), 200, &bare1)) return 1;  // warm-up
    bare1.clear();
    if (!bench::bare_echo(dut.slave_path(), count, &bare1)) return 1;

    SerialThread link(dut.slave_path(), 115200);
    QString why;
    if (!start_link(link, &why, 3000)) {
        std::cerr << why.toStdString() << std::endl;
        return 1;
    }
    chn ch(&link);
    std::ostringstream sink;  // the echo lines go nowhere here
    std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
    int timeouts = 0;
    // The first 200 rounds are warm-up and stay out of rt, but a bad answer in them still counts
    // in timeouts.
    for (int i = 0; i < count + 200; ++i) {
        QElapsedTimer t;
        t.start();
        const auto r = ch.runcmd(QStringLiteral("ping"), QStringLiteral("com_thread"));
        // Read before the answer is checked, so neither the comparison nor emptying the sink
        // enters the figure.
        const qint64 ns = t.nsecsElapsed();
        if (!r || *r != QLatin1String("OK")) ++timeouts;
        if (i >= 200) rt.push_back(ns);
        // Emptied after passing 1 MiB, so a long run does not keep growing the captured text.
        if (sink.tellp() > (1 << 20)) sink.str(std::string());
    }
    std::cout.rdbuf(old);
    // The link has to let go of the pty first, or its reader would compete with the second bare
    // echo for the same bytes.
    link.stop();

    if (!bench::bare_echo(dut.slave_path(), count, &bare2)) return 1;
    dut.stop();

    // Pooling the echoes from before and after the commands spreads a drift in machine load over
    // the baseline.
    std::vector<qint64> bare = bare1;
    bare.insert(bare.end(), bare2.begin(), bare2.end());
    const Stats b = stats(bare), r = stats(rt);
    std::printf("commands: %d runcmd, %zu bare echoes (before and after), answers not OK: %d\n", count,
                bare.size(), timeouts);
    std::printf("bare pty echo : median %8.1f us  p99 %8.1f us  mean %8.1f us\n", b.median_us, b.p99_us,
                b.mean_us);
    std::printf("runcmd        : median %8.1f us  p99 %8.1f us  mean %8.1f us\n", r.median_us, r.p99_us,
                r.mean_us);
    std::printf("runcmd / bare : median x%.2f (target <= 1000 us and <= x3)\n", r.median_us / b.median_us);
    bench::report({"link_runcmd_roundtrip", r.median_us, "us", b.median_us, bench::Judge::RatioAtMost, 2.0});
    return 0;
}

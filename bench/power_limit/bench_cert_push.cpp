// Certification push of a full TAV5A block (203 parameters) through SerialThread + chn + a pty
// served by the DUT simulator, once with the command library's fixed 10 ms wait before every
// parameter and once without it: the difference is what the waits cost.
#include "bench_report.h"
#include "dut_sim/pty_dut.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/cert_push.h"
#include "support/link_open.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    PtyDutOptions opt;
    opt.chip = QStringLiteral("TAV5A");
    PtyDut dut(opt);
    const std::unique_ptr<SerialThread> link_owner = open_dut_link_or_report(dut);
    if (!link_owner) return 1;
    SerialThread &link = *link_owner;
    userlog log(QStringLiteral("bench"), QStringLiteral("critical"));
    chn ch(&link, &log);
    wifi w(&ch, nullptr, &log);
    const QByteArray block = phy_fixtures::block(256, 2, 0);

    // The channel prints every line it sends; only the figures belong on the output.
    std::ostringstream sink;
    std::streambuf *const out = std::cout.rdbuf(sink.rdbuf());
    auto run = [&](bool waits) {
        if (waits)
            w.pause_hook = nullptr;
        else
            w.pause_hook = [](int) {};
        std::vector<double> ms;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            cert::push_block(w, QStringLiteral("TAV5A"), block);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    const double with = run(true);
    const double without = run(false);
    std::cout.rdbuf(out);
    std::printf("push of a TAV5A block (203 parameters) through the pty simulator, median of %d:\n", rounds);
    std::printf("  with the 10 ms waits    %.0f ms (%.2f ms per parameter)\n", with, with / 203);
    std::printf("  without the waits       %.0f ms (%.2f ms per parameter)\n", without, without / 203);
    std::printf("  the waits account for   %.0f ms (%.0f %%)\n", with - without,
                100.0 * (with - without) / with);
    // The floor: the push without the waits plus the waits themselves, slept in this run.
    QElapsedTimer slept;
    slept.start();
    for (int i = 0; i < 203; ++i) QThread::msleep(10);
    const double floor = without + slept.nsecsElapsed() / 1e6;
    bench::report({"cert_push_tav5a_block", with, "ms", floor, bench::Judge::RatioAtMost, 1.1});
    link.stop();
    dut.stop();
    return 0;
}

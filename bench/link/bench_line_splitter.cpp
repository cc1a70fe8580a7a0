// An endless line (no line end at all) of 4 to 32 MiB fed in 4 KiB reads: time and peak size of
// the buffer kept, for the line splitter and for the former way of collecting lines (append
// every read, search the whole buffer for LF), which is quadratic.
#include "bench_report.h"
#include "link/line_splitter.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRead = 4096;

double splitter(qint64 total)
{
    serial_link::LineSplitter s;
    const QByteArray chunk(kRead, 'z');
    qint64 handed = 0;
    int peak = 0;
    QElapsedTimer t;
    t.start();
    for (qint64 fed = 0; fed < total; fed += kRead) {
        s.feed(chunk, [&](const QByteArray &raw, bool) { handed += raw.size(); });
        peak = std::max<int>(peak, s.partial().capacity());
    }
    std::printf("splitter  %3lld MiB: %8.3f s, buffer peak %7d KiB, %lld bytes handed on\n",
                static_cast<long long>(total >> 20), t.nsecsElapsed() / 1e9, peak / 1024,
                static_cast<long long>(handed));
    return t.nsecsElapsed() / 1e9;
}

// The floor: the least any splitter does with the same reads, look for a line end in each and
// copy it on.
double scan_and_copy(qint64 total)
{
    const QByteArray chunk(kRead, 'z');
    QByteArray kept(kRead, '\0');
    qint64 ends = 0;
    QElapsedTimer t;
    t.start();
    for (qint64 fed = 0; fed < total; fed += kRead) {
        ends += std::memchr(chunk.constData(), '\n', kRead) != nullptr;
        std::memcpy(kept.data(), chunk.constData(), kRead);
    }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("scan+copy %3lld MiB: %8.3f s (%lld line ends, %d)\n", static_cast<long long>(total >> 20), s,
                static_cast<long long>(ends), kept.at(0));
    return s;
}

void former(qint64 total)
{
    QByteArray pending;
    const QByteArray chunk(kRead, 'z');
    QElapsedTimer t;
    t.start();
    for (qint64 fed = 0; fed < total; fed += kRead) {
        pending += chunk;
        int start = 0;
        int lf;
        while ((lf = pending.indexOf('\n', start)) >= 0) start = lf + 1;
        pending.remove(0, start);
    }
    std::printf("former    %3lld MiB: %8.3f s, buffer peak %7d KiB\n", static_cast<long long>(total >> 20),
                t.nsecsElapsed() / 1e9, int(pending.capacity() / 1024));
}

}  // namespace

int main()
{
    double last = 0;
    for (qint64 mib : {4, 8, 16, 32}) last = splitter(mib << 20);
    const double floor = scan_and_copy(qint64(32) << 20);
    for (qint64 mib : {4, 8}) former(mib << 20);
    // Linear in the line's length, a small multiple of touching every byte once.
    bench::report(
        {"line_splitter_32MiB_endless", last * 1e3, "ms", floor * 1e3, bench::Judge::RatioAtMost, 10});
    return 0;
}

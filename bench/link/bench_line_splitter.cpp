// An endless line (no line end at all) of 4 to 32 MiB fed in 4 KiB reads: time and peak size of
// the buffer kept, for the line splitter and for the former way of collecting lines (append
// every read, search the whole buffer for LF), which is quadratic.
#include "link/line_splitter.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kRead = 4096;

void splitter(qint64 total)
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
    for (qint64 mib : {4, 8, 16, 32}) splitter(mib << 20);
    for (qint64 mib : {4, 8}) former(mib << 20);
    return 0;
}

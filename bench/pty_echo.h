// The floor of the link round-trip benches: a bare write of "ping\r" to the simulated DUT's pty
// and a read up to the answer's "\r\n", with no link, channel or session between.
//
// Header only (POSIX: benches run beside the simulator, which needs a pty anyway).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace bench {

// Times `count` echoes on `slave` into `out` (nanoseconds each); false when the pty cannot be
// opened, written or does not answer within 2 s.
inline bool bare_echo(const QString &slave, int count, std::vector<qint64> *out)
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
        if (::write(fd, "ping\r", 5) != 5) {
            ::close(fd);
            return false;
        }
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

}  // namespace bench

/*
 * Moves bytes to and from an instrument over a TCP socket, a serial line or a USBTMC device file.
 * make_transport picks the class from the resource's kind and returns it unopened; the caller then
 * opens it, writes and reads, and closes it. Failures come back as false with a text in `why`. The
 * socket and serial classes wait within the caller's time-out, while the device file leaves
 * waiting to its driver.
 */
#include "instrument/transport.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTcpSocket>

namespace instrument {

namespace {

// Keeps its own copy of the Resource, as the other two classes do, so the caller's need not
// outlive it.
class TcpTransport : public Transport {
public:
    // Once the buffer is full Qt stops reading from the socket, which in time holds the sender
    // back. To Qt a size of 0 means no limit.
    TcpTransport(const Resource &r, qint64 read_buffer) : r_(r) { socket_.setReadBufferSize(read_buffer); }

    bool open(int timeout_ms, QString *why) override
    {
        socket_.connectToHost(r_.host, r_.port);
        if (!socket_.waitForConnected(timeout_ms)) {
            *why = socket_.error() == QAbstractSocket::SocketTimeoutError
                       ? QStringLiteral("no connection within %1 ms").arg(timeout_ms)
                       : socket_.errorString();
            // Puts the socket back to unconnected, dropping an attempt still under way; the reason
            // is taken first.
            socket_.abort();
            return false;
        }
        // A half-open connection (a tester switched off) must end in an error, not a hang.
        socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        // Commands are short, so each goes out at once instead of waiting to be joined with later
        // data.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    bool write_all(const QByteArray &bytes, int timeout_ms, QString *why) override
    {
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            *why = QStringLiteral("the instrument closed the connection");
            return false;
        }
        // This only queues the bytes in Qt's buffer; the loop below is what pushes them out.
        if (socket_.write(bytes) != bytes.size()) {
            *why = socket_.errorString();
            return false;
        }
        // One deadline covers the whole loop: with 1000 ms, a first wait of 300 ms leaves 700 ms
        // for the rest, so a slow reader cannot restart the clock with each piece it takes.
        QDeadlineTimer deadline(timeout_ms);
        while (socket_.bytesToWrite() > 0) {
            if (!socket_.waitForBytesWritten(int(deadline.remainingTime()))) {
                *why = socket_.state() == QAbstractSocket::ConnectedState
                           ? QStringLiteral("the instrument takes no more data (%1 ms)").arg(timeout_ms)
                           : QStringLiteral("the instrument closed the connection");
                return false;
            }
        }
        return true;
    }

    bool read_some(QByteArray *out, qint64 max, int timeout_ms, QString *why) override
    {
        // Buffered bytes are handed over before the state is looked at, so the last answer of an
        // instrument that has since closed the connection is still read.
        if (socket_.bytesAvailable() == 0) {
            if (socket_.state() != QAbstractSocket::ConnectedState) return gone(why);
            if (!socket_.waitForReadyRead(timeout_ms)) {
                // Silence on a live connection is not an error; any other end of the wait is.
                if (socket_.state() != QAbstractSocket::ConnectedState ||
                    socket_.error() != QAbstractSocket::SocketTimeoutError)
                    return gone(why);
                return true;
            }
        }
        // Takes what has arrived, up to `max`, without waiting for more; an answer may need
        // several calls.
        out->append(socket_.read(max));
        return true;
    }

    void close() override { socket_.abort(); }

private:
    // Words the reason and returns false, so callers can return its result directly. Qt's error
    // may be unset or left from an earlier time-out; its text would mislead, so those cases read
    // as a closed connection.
    bool gone(QString *why)
    {
        *why =
            socket_.error() == QAbstractSocket::RemoteHostClosedError ||
                    socket_.error() == QAbstractSocket::UnknownSocketError ||
                    socket_.error() == QAbstractSocket::SocketTimeoutError
                ? QStringLiteral("the instrument closed the connection")
                : QStringLiteral("the connection to the instrument was lost: %1").arg(socket_.errorString());
        return false;
    }

    Resource r_;
    QTcpSocket socket_;
};

class SerialTransport : public Transport {
public:
    // Only stores the settings, which take effect when the port opens. Data bits, parity, stop
    // bits and flow control keep QSerialPort's defaults: 8N1, no flow control.
    SerialTransport(const Resource &r, qint64 read_buffer, qint32 baud) : r_(r)
    {
        port_.setPortName(r.device);
        port_.setBaudRate(baud);
        port_.setReadBufferSize(read_buffer);
    }

    // The time-out is unused, since QSerialPort's open takes none.
    bool open(int, QString *why) override
    {
        if (!port_.open(QIODevice::ReadWrite)) {
            *why = QStringLiteral("cannot open %1: %2").arg(r_.device, port_.errorString());
            return false;
        }
        return true;
    }

    bool write_all(const QByteArray &bytes, int timeout_ms, QString *why) override
    {
        if (port_.write(bytes) != bytes.size()) {
            *why = QStringLiteral("cannot write to %1: %2").arg(r_.device, port_.errorString());
            return false;
        }
        // As with the socket, the time-out bounds the whole write and not each wait.
        QDeadlineTimer deadline(timeout_ms);
        while (port_.bytesToWrite() > 0) {
            if (!port_.waitForBytesWritten(int(deadline.remainingTime()))) {
                *why = port_.error() == QSerialPort::TimeoutError
                           ? QStringLiteral("%1 takes no more data (%2 ms)").arg(r_.device).arg(timeout_ms)
                           : QStringLiteral("%1 is gone: %2").arg(r_.device, port_.errorString());
                return false;
            }
        }
        return true;
    }

    bool read_some(QByteArray *out, qint64 max, int timeout_ms, QString *why) override
    {
        // Waits only when nothing is buffered.
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(timeout_ms)) {
            if (port_.error() == QSerialPort::TimeoutError || port_.error() == QSerialPort::NoError) {
                // Without this the time-out would remain in error() and could be taken for the
                // cause of a later failure.
                port_.clearError();
                return true;
            }
            *why = QStringLiteral("%1 is gone: %2").arg(r_.device, port_.errorString());
            return false;
        }
        out->append(port_.read(max));
        return true;
    }

    void close() override { port_.close(); }

private:
    Resource r_;
    QSerialPort port_;
};

// The USBTMC driver turns each write into one USB message and each read into one answer; its
// own time-out (5 s by default) bounds a read, as a device file offers no other way to wait.
class UsbtmcTransport : public Transport {
public:
    explicit UsbtmcTransport(const Resource &r) : r_(r), file_(r.device) {}

    bool open(int, QString *why) override
    {
        const QFileInfo fi(r_.device);
        // Must come before the open: QFile creates a missing file when opened for reading and
        // writing, which would leave a regular file under the device's name.
        if (!fi.exists()) {
            *why = QStringLiteral("there is no %1").arg(r_.device);
            return false;
        }
        // A regular file or a folder under that name is not an instrument.
        if (fi.isFile() || fi.isDir()) {
            *why = QStringLiteral("%1 is not a device").arg(r_.device);
            return false;
        }
        // Unbuffered, so that each write and read goes straight to the driver and keeps its
        // message boundaries.
        if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            *why = QStringLiteral("cannot open %1: %2").arg(r_.device, file_.errorString());
            return false;
        }
        return true;
    }

    // The bytes must be a whole message, since a command split over two calls would reach the
    // instrument as two.
    bool write_all(const QByteArray &bytes, int, QString *why) override
    {
        if (file_.write(bytes) != bytes.size()) {
            *why = QStringLiteral("cannot write to %1: %2").arg(r_.device, file_.errorString());
            return false;
        }
        return true;
    }

    bool read_some(QByteArray *out, qint64 max, int, QString *why) override
    {
        // At most 64 KiB per call: a `max` of 1 MiB asks for 65536 bytes, one of 1000 for 1000.
        // The chunk need not be cleared, as only the `n` bytes read are appended.
        QByteArray chunk(int(qMin<qint64>(max, 64 * 1024)), Qt::Uninitialized);
        const qint64 n = file_.read(chunk.data(), chunk.size());
        if (n < 0) {
            *why = QStringLiteral("cannot read %1: %2").arg(r_.device, file_.errorString());
            return false;
        }
        out->append(chunk.constData(), int(n));
        return true;
    }

    void close() override { file_.close(); }

private:
    Resource r_;
    QFile file_;
};

}  // namespace

// `read_buffer` applies to sockets and serial lines, `baud` to serial lines alone.
std::unique_ptr<Transport> make_transport(const Resource &r, qint64 read_buffer, qint32 baud)
{
    switch (r.kind) {
    case Resource::Kind::Tcp: return std::make_unique<TcpTransport>(r, read_buffer);
    case Resource::Kind::Serial: return std::make_unique<SerialTransport>(r, read_buffer, baud);
    case Resource::Kind::Usbtmc: return std::make_unique<UsbtmcTransport>(r);
    }
    // Reached only by a kind outside the cases above; a new kind needs its own case or the caller
    // gets null.
    return nullptr;
}

}  // namespace instrument

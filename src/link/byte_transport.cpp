#include "link/byte_transport.h"

#include "link/port_list.h"
#include "link/rfc2217.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>

namespace serial_link {

namespace {
const QString kRfc2217Scheme = QStringLiteral("rfc2217://");
const QString kSocketScheme = QStringLiteral("socket://");

// How long a line-control request waits for the server's confirmation: a few times the round
// trip the baud rate's confirmation took at open, within these bounds. A server in front of a
// line without modem lines never confirms DTR/RTS, and a fixed half second lost on every
// download is a tenth of a 1 MiB flash; a confirmation that comes later still counts (see
// take_input).
constexpr int kControlAnswerMinMs = 50;
constexpr int kControlAnswerMs = 500;
}  // namespace

bool looks_like_network_address(const QString &name)
{
    const QString t = name.trimmed();
    return t.startsWith(kRfc2217Scheme, Qt::CaseInsensitive) ||
           t.startsWith(kSocketScheme, Qt::CaseInsensitive);
}

bool parse_port_address(const QString &name, PortAddress *out, QString *why)
{
    PortAddress a;
    a.text = name.trimmed();
    if (!looks_like_network_address(a.text)) {
        a.text = name;
        *out = a;
        return true;
    }
    const bool rfc = a.text.startsWith(kRfc2217Scheme, Qt::CaseInsensitive);
    a.kind = rfc ? PortAddress::Rfc2217 : PortAddress::RawTcp;
    QString rest = a.text.mid(rfc ? kRfc2217Scheme.size() : kSocketScheme.size());
    if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    // HOST:PORT, with an IPv6 host in brackets ([::1]:4001).
    const int colon = rest.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? rest.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = colon > 0 ? rest.mid(colon + 1).toUInt(&ok) : 0;
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || !ok || port == 0 || port > 65535) {
        *why = QStringLiteral("%1 is not a network port address: write %2HOST:PORT with a port 1 to 65535")
                   .arg(a.text, rfc ? kRfc2217Scheme : kSocketScheme);
        return false;
    }
    a.host = host;
    a.port = quint16(port);
    *out = a;
    return true;
}

ByteTransport::~ByteTransport() = default;

namespace {

// ---- the local serial port --------------------------------------------------------------------

class LocalTransport : public ByteTransport {
public:
    LocalTransport(const QString &name, const PortAddress &address, int baud)
        : ByteTransport(name, address, baud)
    {
        connect(&sp_, &QSerialPort::readyRead, this, &ByteTransport::ready_read);
        connect(&sp_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (!sp_.isOpen() || lost_reported_ || !is_failure(e)) return;
            lost_reported_ = true;
            emit lost(sp_.errorString());
        });
    }

    bool open() override
    {
        sp_.setPortName(name_);
        sp_.setBaudRate(baud_);
        sp_.setDataBits(QSerialPort::Data8);
        sp_.setParity(QSerialPort::NoParity);
        sp_.setStopBits(QSerialPort::OneStop);
        sp_.setFlowControl(QSerialPort::NoFlowControl);
        lost_reported_ = false;
        return sp_.open(QIODevice::ReadWrite);
    }
    void close() override
    {
        if (sp_.isOpen()) sp_.close();
    }
    bool is_open() const override { return sp_.isOpen(); }
    QByteArray read_all() override { return sp_.readAll(); }
    qint64 bytes_available() const override { return sp_.bytesAvailable(); }
    bool write(const QByteArray &data) override { return sp_.write(data) == data.size(); }
    void flush() override { sp_.flush(); }
    qint64 bytes_to_write() const override { return sp_.bytesToWrite(); }
    bool wait_for_ready_read(int ms) override { return sp_.waitForReadyRead(ms) || sp_.bytesAvailable() > 0; }
    bool wait_for_bytes_written(int ms) override { return sp_.waitForBytesWritten(ms); }
    bool has_line_control() const override { return true; }
    bool set_baud_rate(int baud) override
    {
        if (!sp_.setBaudRate(baud)) return false;
        baud_ = baud;
        return true;
    }
    bool set_dtr(bool on) override { return line(sp_.setDataTerminalReady(on)); }
    bool set_rts(bool on) override { return line(sp_.setRequestToSend(on)); }
    void discard_input() override
    {
        sp_.clear(QSerialPort::Input);
        sp_.readAll();
    }
    bool is_lost() override
    {
        if (!is_failure(sp_.error())) {
            sp_.clearError();
            return false;
        }
        return true;
    }
    QString error_string() const override
    {
        // The lock another program holds on the port reads as the system's permission text,
        // which sends the user to the device's access rights instead.
        if (sp_.error() == QSerialPort::PermissionError &&
            sp_.errorString().contains(QLatin1String("locking"), Qt::CaseInsensitive))
            return QStringLiteral("in use by another program (it holds the port's lock)");
        return sp_.errorString();
    }

private:
    bool line(bool ok)
    {
        if (!ok) sp_.clearError();  // a pseudo-terminal has no modem lines: not a failure of the port
        return ok;
    }

    // Whether a port error means the device went away. QSerialPort reports a write the kernel
    // refuses for now (EAGAIN: the output buffer is full, a slow adapter) as a resource error, as
    // it does a vanished device (EIO); only the system's text, made by the same Qt function, tells
    // them apart. The refused bytes stay queued and go out as soon as the port takes them.
    bool is_failure(QSerialPort::SerialPortError e)
    {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return false;
        if (e == QSerialPort::ResourceError || e == QSerialPort::WriteError) {
            static const QString busy = qt_error_string(EAGAIN);
            static const QString would_block = qt_error_string(EWOULDBLOCK);
            const QString text = sp_.errorString();
            if (text == busy || text == would_block) {
                sp_.clearError();
                return false;
            }
        }
        return true;
    }

    QSerialPort sp_;
    bool lost_reported_ = false;
};

// ---- TCP, raw or with RFC 2217 ----------------------------------------------------------------

class TcpTransport : public ByteTransport {
public:
    TcpTransport(const QString &name, const PortAddress &address, int baud)
        : ByteTransport(name, address, baud)
    {
        connect(&sock_, &QTcpSocket::readyRead, this, [this] { take_input(); });
        connect(&sock_, &QTcpSocket::disconnected, this, [this] { connection_lost(); });
        connect(&sock_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::SocketTimeoutError || e == QAbstractSocket::TemporaryError) return;
            connection_lost();
        });
    }
    ~TcpTransport() override { close(); }

    bool open() override;
    void close() override
    {
        opened_ = false;
        if (sock_.state() != QAbstractSocket::UnconnectedState) {
            sock_.abort();
        }
        rx_.clear();
    }
    bool is_open() const override { return opened_ && sock_.state() == QAbstractSocket::ConnectedState; }
    QByteArray read_all() override
    {
        QByteArray out;
        out.swap(rx_);
        return out;
    }
    qint64 bytes_available() const override { return rx_.size(); }
    bool write(const QByteArray &data) override
    {
        if (!is_open()) return false;
        const QByteArray wire = rfc() ? codec_.encode(data) : data;
        return sock_.write(wire) == wire.size();
    }
    void flush() override { sock_.flush(); }
    qint64 bytes_to_write() const override { return sock_.bytesToWrite(); }
    bool wait_for_ready_read(int ms) override
    {
        QElapsedTimer t;
        t.start();
        while (rx_.isEmpty()) {
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || !is_open()) break;
            if (!sock_.waitForReadyRead(int(left))) break;
        }
        return !rx_.isEmpty();
    }
    bool wait_for_bytes_written(int ms) override { return is_open() && sock_.waitForBytesWritten(ms); }
    bool has_line_control() const override { return rfc(); }
    bool set_baud_rate(int baud) override
    {
        if (!rfc() || !is_open()) return false;
        if (!request(rfc2217::Codec::set_baud_rate(quint32(baud)), rfc2217::kSetBaudRate, kControlAnswerMs))
            return false;
        baud_ = baud;
        return true;
    }
    bool set_dtr(bool on) override
    {
        return set_control(on ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff);
    }
    bool set_rts(bool on) override
    {
        return set_control(on ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff);
    }
    void discard_input() override
    {
        if (rfc() && is_open()) sock_.write(rfc2217::Codec::purge_data(rfc2217::kPurgeReceive));
        if (sock_.bytesAvailable() > 0) take_input();
        rx_.clear();
    }
    bool is_lost() override { return lost_; }
    QString error_string() const override { return error_; }

private:
    bool rfc() const { return address_.kind == PortAddress::Rfc2217; }
    QString where() const { return QStringLiteral("%1:%2").arg(address_.host).arg(address_.port); }

    void take_input()
    {
        const QByteArray bytes = sock_.readAll();
        if (bytes.isEmpty()) return;
        if (!rfc()) {
            rx_ += bytes;
            emit ready_read();
            return;
        }
        if (first_bytes_.size() < 64) first_bytes_ += bytes.left(64 - first_bytes_.size());
        const rfc2217::Codec::Output out = codec_.feed(bytes);
        if (!out.reply.isEmpty()) sock_.write(out.reply);
        for (const rfc2217::Event &e : out.events) {
            if (e.type == rfc2217::Event::Answer) {
                answered_[e.command] = true;
                if (e.command == rfc2217::kSetControl) control_confirmed_ = Confirmed::yes;
            }
        }
        if (!out.data.isEmpty()) {
            rx_ += out.data;
            emit ready_read();
        }
    }

    void connection_lost()
    {
        if (!opened_ || lost_) return;
        lost_ = true;
        error_ = QStringLiteral("the connection to %1 was lost: %2")
                     .arg(where(), sock_.error() == QAbstractSocket::RemoteHostClosedError
                                       ? QStringLiteral("the server closed it")
                                       : sock_.errorString());
        emit lost(error_);
    }

    // Writes a COM-PORT request and waits up to `ms` for the server's answer to it.
    bool request(const QByteArray &req, quint8 code, int ms)
    {
        answered_[code] = false;
        sock_.write(req);
        QElapsedTimer t;
        t.start();
        while (!answered_[code]) {
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || !is_open()) return false;
            if (sock_.bytesToWrite() > 0) sock_.waitForBytesWritten(int(left));
            if (!answered_[code] && !sock_.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed())))) {
                if (!is_open()) return false;
            }
        }
        return true;
    }

    bool set_control(quint8 value)
    {
        if (!rfc() || !is_open()) return false;
        // A server in front of a line without modem lines (a pseudo-terminal) does not answer;
        // once it has not, the next requests go out without waiting for an answer that will not
        // come, and say they were not confirmed.
        if (control_confirmed_ == Confirmed::no) {
            sock_.write(rfc2217::Codec::set_control(value));
            sock_.flush();
            return false;
        }
        const bool ok = request(rfc2217::Codec::set_control(value), rfc2217::kSetControl, control_wait_ms_);
        control_confirmed_ = ok ? Confirmed::yes : Confirmed::no;
        return ok;
    }

    bool fail(const QString &why)
    {
        opened_ = false;  // the abort below is ours, not a lost connection
        sock_.abort();
        error_ = why;
        return false;
    }

    QString reason_of(QAbstractSocket::SocketError e) const
    {
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("connection refused by %1 (nothing listens there)").arg(where());
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("host name %1 not found").arg(address_.host);
        case QAbstractSocket::SocketTimeoutError:
            return QStringLiteral("no answer from %1: timed out after %2 s")
                .arg(where())
                .arg(kConnectTimeoutMs / 1000);
        case QAbstractSocket::RemoteHostClosedError:
            return QStringLiteral("%1 closed the connection at once").arg(where());
        case QAbstractSocket::NetworkError:
            if (sock_.errorString().contains(QLatin1String("route"), Qt::CaseInsensitive))
                return QStringLiteral("no route to %1").arg(address_.host);
            break;
        default: break;
        }
        return QStringLiteral("cannot connect to %1: %2").arg(where(), sock_.errorString());
    }

    enum class Confirmed { unknown, yes, no };
    QTcpSocket sock_;
    rfc2217::Codec codec_;
    QByteArray rx_;
    QByteArray first_bytes_;  // the server's first bytes, to show what a non-RFC 2217 server said
    bool answered_[256] = {};
    Confirmed control_confirmed_ = Confirmed::unknown;
    int control_wait_ms_ = kControlAnswerMs;
    bool opened_ = false;
    bool lost_ = false;
    QString error_;
};

bool TcpTransport::open()
{
    close();
    codec_ = rfc2217::Codec();
    lost_ = false;
    error_.clear();
    first_bytes_.clear();
    control_confirmed_ = Confirmed::unknown;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&clock] { return int(std::max<qint64>(0, kConnectTimeoutMs - clock.elapsed())); };
    const QString timed_out =
        QStringLiteral("no answer from %1: timed out after %2 s").arg(where()).arg(kConnectTimeoutMs / 1000);

    // The name is looked up apart, under the same bound: a resolver that does not answer would
    // otherwise hold the open for its own, much longer, timeout.
    QHostAddress addr;
    if (!addr.setAddress(address_.host)) {
        QHostInfo info;
        bool done = false;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        const int id = QHostInfo::lookupHost(address_.host, &loop, [&](const QHostInfo &i) {
            info = i;
            done = true;
            loop.quit();
        });
        deadline.start(left());
        if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!done) {
            QHostInfo::abortHostLookup(id);
            return fail(QStringLiteral("looking up %1 timed out after %2 s")
                            .arg(address_.host)
                            .arg(kConnectTimeoutMs / 1000));
        }
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return fail(QStringLiteral("host name %1 not found").arg(address_.host));
        addr = info.addresses().first();
        for (const QHostAddress &a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                addr = a;
                break;
            }
    }

    sock_.connectToHost(addr, address_.port);
    if (!sock_.waitForConnected(std::max(1, left()))) {
        const QAbstractSocket::SocketError e = sock_.error();
        return fail(e == QAbstractSocket::SocketTimeoutError || e == QAbstractSocket::UnknownSocketError
                        ? timed_out
                        : reason_of(e));
    }
    // A half-open connection (the server's machine gone without a word) is found by the keep-alive
    // where nothing else notices it; commands and downloads have their own timeouts as well.
    sock_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Commands are small: each goes out at once rather than waiting to fill a segment.
    sock_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    opened_ = true;
    if (!rfc()) return true;

    // RFC 2217: offer the COM port option and wait for the server's word on it.
    sock_.write(codec_.start());
    while (!codec_.com_port_accepted()) {
        if (codec_.com_port_refused())
            return fail(QStringLiteral("%1 refuses the COM port option (RFC 2217)").arg(where()));
        if (lost_ || sock_.state() != QAbstractSocket::ConnectedState || left() == 0) {
            const bool said_other = !first_bytes_.isEmpty() && quint8(first_bytes_[0]) != rfc2217::kIac;
            if (said_other) {
                QByteArray shown =
                    first_bytes_.left(first_bytes_.indexOf('\n') < 0 ? 40 : first_bytes_.indexOf('\n'));
                shown = shown.trimmed();
                for (char &c : shown)
                    if (quint8(c) < 0x20 || quint8(c) > 0x7E) c = '.';
                return fail(QStringLiteral("%1 does not speak RFC 2217 (it answered \"%2\")")
                                .arg(where(), QString::fromLatin1(shown)));
            }
            if (lost_ || sock_.state() != QAbstractSocket::ConnectedState)
                return fail(
                    QStringLiteral("%1 closed the connection without agreeing to RFC 2217").arg(where()));
            return fail(QStringLiteral("%1 did not agree to RFC 2217: timed out after %2 s")
                            .arg(where())
                            .arg(kConnectTimeoutMs / 1000));
        }
        if (sock_.bytesToWrite() > 0) sock_.waitForBytesWritten(left());
        if (!codec_.com_port_accepted()) sock_.waitForReadyRead(std::max(1, left()));
    }
    // The line as the local port opens it: the rate, 8N1, no flow control.
    sock_.write(rfc2217::Codec::set_data_size(8) + rfc2217::Codec::set_parity(rfc2217::kParityNone) +
                rfc2217::Codec::set_stop_size(rfc2217::kStopOne) +
                rfc2217::Codec::set_control(rfc2217::kControlNoFlow));
    QElapsedTimer round_trip;
    round_trip.start();
    if (!request(rfc2217::Codec::set_baud_rate(quint32(baud_)), rfc2217::kSetBaudRate, std::max(1, left()))) {
        if (lost_ || !is_open())
            return fail(QStringLiteral("%1 closed the connection while the line was set up").arg(where()));
        return fail(QStringLiteral("%1 did not confirm the baud rate %2: timed out after %3 s")
                        .arg(where())
                        .arg(baud_)
                        .arg(kConnectTimeoutMs / 1000));
    }
    control_wait_ms_ = int(std::clamp<qint64>(kControlAnswerMinMs + 8 * round_trip.elapsed(),
                                              kControlAnswerMinMs, kControlAnswerMs));
    return true;
}

// A network address that could not be parsed: opening says why.
class BrokenAddress : public ByteTransport {
public:
    BrokenAddress(const QString &name, const QString &why, int baud)
        : ByteTransport(name, PortAddress(), baud)
    {
        error_ = why;
    }
    bool open() override { return false; }
    void close() override {}
    bool is_open() const override { return false; }
    QByteArray read_all() override { return QByteArray(); }
    qint64 bytes_available() const override { return 0; }
    bool write(const QByteArray &) override { return false; }
    void flush() override {}
    qint64 bytes_to_write() const override { return 0; }
    bool wait_for_ready_read(int) override { return false; }
    bool wait_for_bytes_written(int) override { return false; }
    bool has_line_control() const override { return false; }
    bool set_baud_rate(int) override { return false; }
    bool set_dtr(bool) override { return false; }
    bool set_rts(bool) override { return false; }
    void discard_input() override {}
    bool is_lost() override { return true; }
    QString error_string() const override { return error_; }

private:
    QString error_;
};

}  // namespace

std::unique_ptr<ByteTransport> make_transport(const QString &port_name, int baud)
{
    QString target = port_name;
    const QString configured = network_port_address(port_name);
    if (!configured.isEmpty()) target = configured;
    PortAddress a;
    QString why;
    if (!parse_port_address(target, &a, &why)) return std::make_unique<BrokenAddress>(port_name, why, baud);
    if (a.kind == PortAddress::Local) return std::make_unique<LocalTransport>(port_name, a, baud);
    return std::make_unique<TcpTransport>(port_name, a, baud);
}

}  // namespace serial_link

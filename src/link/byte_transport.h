// ByteTransport: the bytes between this program and a DUT's serial line, wherever the line is.
//
// A port name picks the transport (make_transport):
//   - "rfc2217://HOST:PORT": a TCP connection to a network serial server speaking Telnet
//     COM-PORT-OPTION (rfc2217.h); baud rate, DTR, RTS and purges reach the real line;
//   - "socket://HOST:PORT": a raw TCP connection; the bytes only, no line control at all;
//   - a name from the network port list (port_list.h) stands for its address;
//   - anything else is a local serial port (QSerialPort), as it always was.
//
// The serial link thread and the flash loader work on this interface only. Everything is used
// from the thread that made the transport; the waits block that thread (bounded), the signals
// serve an event loop in it. A network port that cannot be reached fails its open within
// kConnectTimeoutMs with a reason naming the address; a connection that drops later is reported
// like a vanished local device (lost).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace serial_link {

// How long opening a network port may take in all: name lookup, connection and, for RFC 2217,
// the server's agreement to the COM port option.
constexpr int kConnectTimeoutMs = 3000;

struct PortAddress {
    enum Kind { Local, Rfc2217, RawTcp };
    Kind kind = Local;
    QString host;
    quint16 port = 0;
    QString text;  // the address as written, or the local device name
};

// Splits a port name. A name in one of the network forms with a missing host or a port that is
// not 1..65535 gives false with `why`; any other name is a local port.
bool parse_port_address(const QString &name, PortAddress *out, QString *why);
// Whether `name` is written in one of the network forms (well formed or not).
bool looks_like_network_address(const QString &name);

class ByteTransport : public QObject {
    Q_OBJECT
public:
    ~ByteTransport() override;

    // Opens the port at `baud` (8 data bits, no parity, one stop bit, no flow control). False with
    // error_string() saying why.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    // Serial data received so far (protocol bytes already taken out).
    virtual QByteArray read_all() = 0;
    virtual qint64 bytes_available() const = 0;
    // Queues serial data; false when the transport refused it.
    virtual bool write(const QByteArray &data) = 0;
    // Writes out what it can of the queue without blocking.
    virtual void flush() = 0;
    virtual qint64 bytes_to_write() const = 0;
    // Block up to `ms`: true once serial data is waiting / the queue went out.
    virtual bool wait_for_ready_read(int ms) = 0;
    virtual bool wait_for_bytes_written(int ms) = 0;

    // Whether the baud rate and the modem lines can be driven at all.
    virtual bool has_line_control() const = 0;
    // Changes the line's rate; false where that is not possible (raw TCP) or the server did not
    // confirm it.
    virtual bool set_baud_rate(int baud) = 0;
    // Drive DTR / RTS; false where the line has none or the server did not confirm it (a
    // pseudo-terminal behind a network server has no modem lines).
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;
    // Drops what has been received and not read (here and, where possible, in the port).
    virtual void discard_input() = 0;

    // The port went away (unplugged, connection dropped); error_string() says how. A transient
    // condition (a full output buffer) is cleared and does not count.
    virtual bool is_lost() = 0;
    virtual QString error_string() const = 0;

    // The name the transport was made with, and its address.
    QString name() const { return name_; }
    const PortAddress &address() const { return address_; }
    int baud() const { return baud_; }

signals:
    // Serial data is waiting.
    void ready_read();
    // The device or the connection went away; emitted once.
    void lost(const QString &why);

protected:
    ByteTransport(const QString &name, const PortAddress &address, int baud)
        : name_(name), address_(address), baud_(baud)
    {}
    QString name_;
    PortAddress address_;
    int baud_;
};

// The transport for `port_name` (not opened). A configured network port name is replaced by its
// address here. A malformed network address gives a transport whose open() fails saying why.
std::unique_ptr<ByteTransport> make_transport(const QString &port_name, int baud);

}  // namespace serial_link

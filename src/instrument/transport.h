// transport: the byte pipes under an SCPI session (TCP socket, serial line, USBTMC device file).
//
// Each is used blocking on the thread that made it, with a time-out per call, and holds at most
// a bounded number of unread bytes: what an endless talker sends beyond that stays in the
// operating system until the session gives up and closes.
#pragma once

#include "instrument/resource.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace instrument {

class Transport {
public:
    virtual ~Transport() = default;
    virtual bool open(int timeout_ms, QString *why) = 0;
    virtual bool write_all(const QByteArray &bytes, int timeout_ms, QString *why) = 0;
    // Appends at most `max` bytes to `out`, waiting up to `timeout_ms` for the first. True with
    // nothing appended when nothing came in time; false with the reason when the peer is gone.
    virtual bool read_some(QByteArray *out, qint64 max, int timeout_ms, QString *why) = 0;
    virtual void close() = 0;
};

// The transport for `r`; `read_buffer` bounds what it holds unread, `baud` is for serial lines.
std::unique_ptr<Transport> make_transport(const Resource &r, qint64 read_buffer, qint32 baud);

}  // namespace instrument

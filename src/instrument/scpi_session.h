// scpi_session: one conversation with an instrument in SCPI (IEEE 488.2 message exchange).
//
// The session owns its byte transport (TCP socket, serial line or USBTMC device file) and speaks
// on the caller's thread, blocking with a time-out per exchange; it never needs an event loop, so
// a runner's worker thread or tavrf's main thread use it alike. At open it clears the status
// (*CLS) and keeps the answer to *IDN? as the instrument's identity (every record that used the
// instrument names it). Commands end with a line feed; an answer is the bytes up to the next line
// feed (a CR before it is dropped), or a definite-length block #<n><len><bytes>.
//
// Faults come back as values: a refused or lost connection, an answer that does not come in time,
// an answer that is not text, an answer longer than the bound (the read is cut, never stored
// whole) and errors the instrument queued. After a fault that leaves the exchange out of step
// (a time-out, a cut answer, a lost peer) the session closes: a late answer must never be taken
// for the next query's, so every later call fails with the first reason until it is reopened.
//
// The instrument's error queue (SYST:ERR?) is drained by check_errors(), which callers run after
// each group of commands; every queued error is reported, and any error makes the group fail with
// the instrument's own text (-113,"Undefined header").
#pragma once

#include "instrument/expected.h"
#include "instrument/resource.h"
#include "wifi_auto_test/baselib/report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace instrument {

struct SessionOptions {
    int open_timeout_ms = 3000;                 // connecting, and the first exchanges at open
    int timeout_ms = 5000;                      // one query's answer, from the command's write
    int opc_timeout_ms = 30000;                 // *OPC? after a measurement, which may take long
    qint64 max_answer_bytes = 64 * 1024;        // a text answer, terminator excluded
    qint64 max_block_bytes = 16 * 1024 * 1024;  // a binary block's payload
    qint32 baud = 9600;                         // serial resources (8N1, as VISA opens them)
    int max_queued_errors = 64;                 // SYST:ERR? read at most this often per drain
};

class Transport;

class ScpiSession {
public:
    explicit ScpiSession(report::Sink &sink = report::null_sink(), const SessionOptions &options = {});
    ~ScpiSession();
    ScpiSession(const ScpiSession &) = delete;
    ScpiSession &operator=(const ScpiSession &) = delete;

    // Connects, clears the status, reads the identity and drains the error queue. Fails with the
    // reason (connection refused, time-out, an identity that is not one) and stays closed.
    report::Result open(const Resource &resource);
    void close();
    bool is_open() const;

    // The *IDN? answer read at open (maker,model,serial,version).
    QString identity() const { return identity_; }
    const Resource &resource() const { return resource_; }
    const SessionOptions &options() const { return options_; }

    // Sends one command (no answer is read). Refuses text with a line break in it.
    report::Result write(const QString &command);
    // Sends a query and reads its text answer within `timeout_ms` (the session's when < 0).
    Expected<QString> query(const QString &command, int timeout_ms = -1);
    // Sends a query whose answer is a definite-length binary block; gives its payload.
    Expected<QByteArray> query_block(const QString &command, int timeout_ms = -1);
    // *OPC?: waits until the instrument finished what it was told (a measurement), up to
    // `timeout_ms` (opc_timeout_ms when < 0).
    report::Result wait_complete(int timeout_ms = -1);
    // Every error the instrument queued, oldest first, as it wrote them (-113,"Undefined header").
    Expected<QStringList> drain_errors();
    // drain_errors(), failing with every queued error when there was any.
    report::Result check_errors();
    // Writes the commands, then check_errors(): one group, one verdict.
    report::Result send_group(const QStringList &commands);

    // The most bytes the session held at once while reading (bounded by the options).
    qint64 largest_buffered() const { return largest_buffered_; }

private:
    report::Result fail(const QString &why);  // closes and remembers the first reason
    report::Result usable() const;
    report::Result send_line(const QString &command);
    Expected<QByteArray> read_line(int timeout_ms);
    Expected<QByteArray> read_exact(qint64 count, qint64 deadline);
    bool fill(qint64 want, qint64 deadline, QString *why);
    QString where() const;

    report::Sink &sink_;
    SessionOptions options_;
    Resource resource_;
    std::unique_ptr<Transport> transport_;
    QByteArray buffer_;
    QString identity_;
    QString broken_;
    qint64 largest_buffered_ = 0;
};

// Reads a SYST:ERR? answer: its code (0 for no error); false when it is not "<code>,..." at all.
bool parse_error_entry(const QString &answer, int *code);

// Opens a session on `name_or_resource` as resolve_resource() finds it.
report::Result open_instrument(ScpiSession &session, const QString &name_or_resource,
                               const QString &config_file);

}  // namespace instrument

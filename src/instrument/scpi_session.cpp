/*
 * Runs blocking command and answer exchanges with one instrument over a Transport. Commands leave
 * through send_line(); answers collect in buffer_, from which read_line() takes a line and fill()
 * gathers a block of known size. An exchange must use up its answer, since bytes left in buffer_
 * make the next send_line() stop the session. fail() keeps the first reason, drops the transport
 * and empties the buffer, after which usable() refuses commands until open() starts afresh. Faults
 * that leave the byte stream in step, such as queued instrument errors, return a failure without
 * it.
 */
#include "instrument/scpi_session.h"

#include "instrument/transport.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace instrument {

namespace {
// A text answer is printable: line noise, a wrong baud rate or a binary answer where text was
// expected show up as control bytes or broken UTF-8.
bool is_text(const QByteArray &bytes, QString *text)
{
    // The cast matters where char is signed: bytes from 0x80 up, part of valid UTF-8, would
    // otherwise be negative and count as control bytes.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
    }
    *text = QString::fromUtf8(bytes);
    return !text->contains(QChar(QChar::ReplacementCharacter));
}

QString shown(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(40);
    QString out;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x20 && u < 0x7f) ? QString(QLatin1Char(c))
                                       : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > head.size()) out += QStringLiteral("...");
    return out;
}

int remaining(const QDeadlineTimer &d) { return int(qMax<qint64>(0, d.remainingTime())); }
}  // namespace

// Accepts a bare code as well as code and text: +0,"No error" gives 0. A code too large for int
// returns false but has already set *code to 0, the no-error value, so the result must be checked
// first.
bool parse_error_entry(const QString &answer, int *code)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d+)\\s*(,.*)?$"));
    const QRegularExpressionMatch m = re.match(answer);
    if (!m.hasMatch()) return false;
    bool ok = false;
    *code = m.captured(1).toInt(&ok);
    return ok;
}

ScpiSession::ScpiSession(report::Sink &sink, const SessionOptions &options) : sink_(sink), options_(options)
{}

// Defined here, where Transport is a complete type, because the unique_ptr has to delete it.
ScpiSession::~ScpiSession() { close(); }

QString ScpiSession::where() const { return resource_.text; }

// The text returned is this fault's, while broken_ keeps the earliest one. squeeze() gives back
// the memory as well, which may be megabytes after a block.
report::Result ScpiSession::fail(const QString &why)
{
    const QString text = QStringLiteral("%1: %2").arg(where(), why);
    if (broken_.isEmpty()) broken_ = text;
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
    buffer_.clear();
    buffer_.squeeze();
    sink_.error(text);
    return report::Result::failure(text);
}

report::Result ScpiSession::usable() const
{
    // Tested before the transport, which fail() has also dropped; the other order would answer
    // "not open" and hide the reason.
    if (!broken_.isEmpty())
        return report::Result::failure(
            QStringLiteral("%1 (the session stopped there; open the instrument again)").arg(broken_));
    if (!transport_) return report::Result::failure(QStringLiteral("the instrument is not open"));
    return report::Result::success();
}

bool ScpiSession::is_open() const { return transport_ != nullptr && broken_.isEmpty(); }

// Leaves broken_ alone, so after a fault later calls still give its reason; open() clears it.
void ScpiSession::close()
{
    if (transport_) transport_->close();
    transport_.reset();
    buffer_.clear();
}

report::Result ScpiSession::open(const Resource &resource)
{
    close();
    resource_ = resource;
    broken_.clear();
    identity_.clear();
    largest_buffered_ = 0;
    // The transport holds a little more than the longest answer: past that, the talker is cut.
    transport_ = make_transport(resource, options_.max_answer_bytes + 4096, options_.baud);
    QString why;
    if (!transport_->open(options_.open_timeout_ms, &why))
        return fail(QStringLiteral("cannot connect: %1").arg(why));
    // *CLS empties the error queue, so that errors from earlier use do not fail the check below.
    if (report::Result r = send_line(QStringLiteral("*CLS")); !r) return r;
    const Expected<QString> idn = query(QStringLiteral("*IDN?"), options_.open_timeout_ms);
    if (!idn) return idn.result();
    // IEEE 488.2: maker, model, serial number, firmware level.
    if (idn.value().split(QLatin1Char(',')).size() < 4)
        return fail(
            QStringLiteral("its *IDN? answer \"%1\" is not maker,model,serial,version").arg(idn.value()));
    // Queued errors do not break the session, so without close() the transport would still be open
    // here.
    if (report::Result r = check_errors(); !r) {
        close();
        return r;
    }
    identity_ = idn.value().trimmed();
    sink_.note(QStringLiteral("%1: %2").arg(where(), identity_));
    return report::Result::success();
}

report::Result ScpiSession::send_line(const QString &command)
{
    if (report::Result r = usable(); !r) return r;
    // A line feed inside would make two commands of one. Nothing has been sent yet, so the session
    // stays usable.
    if (command.contains(QLatin1Char('\n')) || command.contains(QLatin1Char('\r')))
        return report::Result::failure(QStringLiteral("%1: a command may not hold a line break: \"%2\"")
                                           .arg(where(), command.simplified()));
    // What came unasked would be taken for the next answer.
    if (!buffer_.isEmpty())
        return fail(QStringLiteral("the instrument said more than it was asked: \"%1\"").arg(shown(buffer_)));
    sink_.sent(command);
    QString why;
    if (!transport_->write_all(command.toUtf8() + '\n', options_.timeout_ms, &why)) return fail(why);
    return report::Result::success();
}

report::Result ScpiSession::write(const QString &command) { return send_line(command); }

// Takes one line off the front of buffer_ and reads more while no LF is there. The buffer is
// searched before the deadline is tested, so a line that has already arrived is taken even when
// time is up. What follows the LF stays in buffer_.
Expected<QByteArray> ScpiSession::read_line(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    // The answer, a CR and the LF: past that, it is cut.
    const qint64 limit = options_.max_answer_bytes + 2;
    // Bytes before this index hold no LF, which spares searching a long answer again after each
    // read.
    int scanned = 0;
    for (;;) {
        const int nl = buffer_.indexOf('\n', scanned);
        if (nl >= 0) {
            QByteArray line = buffer_.left(nl);
            buffer_.remove(0, nl + 1);
            if (line.endsWith('\r')) line.chop(1);
            if (line.size() > options_.max_answer_bytes) break;
            return Expected<QByteArray>::of(line);
        }
        scanned = buffer_.size();
        if (buffer_.size() >= limit) break;
        if (deadline.hasExpired())
            return Expected<QByteArray>::failure(
                fail(QStringLiteral("no answer within %1 ms").arg(timeout_ms)));
        QString why;
        if (!transport_->read_some(&buffer_, limit - buffer_.size(), remaining(deadline), &why))
            return Expected<QByteArray>::failure(fail(why));
        largest_buffered_ = qMax<qint64>(largest_buffered_, buffer_.size());
    }
    return Expected<QByteArray>::failure(
        fail(QStringLiteral("an answer ran past %1 bytes without ending; it was cut and dropped")
                 .arg(options_.max_answer_bytes)));
}

Expected<QString> ScpiSession::query(const QString &command, int timeout_ms)
{
    if (timeout_ms < 0) timeout_ms = options_.timeout_ms;
    if (report::Result r = send_line(command); !r) return Expected<QString>::failure(r);
    const Expected<QByteArray> line = read_line(timeout_ms);
    if (!line) return Expected<QString>::failure(line.reason());
    QString text;
    // The line was read up to its LF, so the exchange is in step; the failure is reported without
    // fail() and the session stays open.
    if (!is_text(line.value(), &text)) {
        const QString why = QStringLiteral("%1: the answer to %2 is not text: \"%3\"")
                                .arg(where(), command, shown(line.value()));
        sink_.error(why);
        return Expected<QString>::failure(why);
    }
    sink_.received(text);
    return Expected<QString>::of(text);
}

// `want` is the total that buffer_ must hold, not a number of further bytes, and deadline_ms is a
// duration counted from this call.
bool ScpiSession::fill(qint64 want, qint64 deadline_ms, QString *why)
{
    const QDeadlineTimer deadline(deadline_ms);
    while (buffer_.size() < want) {
        if (deadline.hasExpired()) {
            *why = QStringLiteral("the block did not come whole within %1 ms (%2 of %3 bytes)")
                       .arg(deadline_ms)
                       .arg(buffer_.size())
                       .arg(want);
            return false;
        }
        if (!transport_->read_some(&buffer_, want - buffer_.size(), remaining(deadline), why)) return false;
        largest_buffered_ = qMax<qint64>(largest_buffered_, buffer_.size());
    }
    return true;
}

// Reads header, length, payload and terminator in turn, each with a timeout_ms of its own. For
// #15HELLO and LF, n is 1 and the length 5; the payload starts at byte 3, fill() waits for 8 bytes
// and read_line() then finds an empty line. A malformed answer goes through fail(), since it is no
// longer known where the next answer starts.
Expected<QByteArray> ScpiSession::query_block(const QString &command, int timeout_ms)
{
    using E = Expected<QByteArray>;
    if (timeout_ms < 0) timeout_ms = options_.timeout_ms;
    if (report::Result r = send_line(command); !r) return E::failure(r);
    QString why;
    // #<n><len><bytes>: n digits of length, then the payload, then the terminator.
    if (!fill(2, timeout_ms, &why)) return E::failure(fail(why));
    if (buffer_.at(0) != '#')
        return E::failure(
            fail(QStringLiteral("the answer to %1 is not a block: \"%2\"").arg(command, shown(buffer_))));
    const char n = buffer_.at(1);
    // #0 opens the indefinite-length form of IEEE 488.2, which gives no length to read by, so it
    // is refused.
    if (n < '1' || n > '9')
        return E::failure(fail(QStringLiteral("the answer to %1 is not a definite-length block: \"%2\"")
                                   .arg(command, shown(buffer_))));
    const int digits = n - '0';
    if (!fill(2 + digits, timeout_ms, &why)) return E::failure(fail(why));
    bool ok = false;
    // toLongLong() takes a sign, so #2-5 would give -5; hence the test below zero. At most nine
    // digits keep the value within int for the casts further on.
    const qint64 length = buffer_.mid(2, digits).toLongLong(&ok);
    if (!ok || length < 0)
        return E::failure(
            fail(QStringLiteral("the block length in \"%1\" is not a number").arg(shown(buffer_))));
    // Checked before the payload is read, so an oversized block is not gathered in memory.
    if (length > options_.max_block_bytes)
        return E::failure(
            fail(QStringLiteral("the answer to %1 announces a block of %2 bytes, more than the %3 taken")
                     .arg(command)
                     .arg(length)
                     .arg(options_.max_block_bytes)));
    if (!fill(2 + digits + length, timeout_ms, &why)) return E::failure(fail(why));
    const QByteArray payload = buffer_.mid(2 + digits, int(length));
    buffer_.remove(0, 2 + digits + int(length));
    const Expected<QByteArray> rest = read_line(timeout_ms);
    if (!rest) return E::failure(rest.reason());
    if (!rest.value().isEmpty())
        return E::failure(fail(
            QStringLiteral("the block from %1 is followed by \"%2\"").arg(command, shown(rest.value()))));
    sink_.received(QStringLiteral("<block of %1 bytes>").arg(length));
    return E::of(payload);
}

// An instrument answers *OPC? once its pending operations are done, so waiting for the answer is
// waiting for them. A time-out closes the session; a text answer other than 1 does not.
report::Result ScpiSession::wait_complete(int timeout_ms)
{
    if (timeout_ms < 0) timeout_ms = options_.opc_timeout_ms;
    const Expected<QString> a = query(QStringLiteral("*OPC?"), timeout_ms);
    if (!a) return a.result();
    if (a.value().trimmed() != QLatin1String("1") && a.value().trimmed() != QLatin1String("+1"))
        return report::Result::failure(
            QStringLiteral("%1: *OPC? answered \"%2\", not 1").arg(where(), a.value().left(80)));
    return report::Result::success();
}

// Each SYST:ERR? takes the oldest entry off the queue, until code 0 says it is empty. The read
// that gives 0 counts too: with a limit of 64, at most 63 errors can be drained with success.
Expected<QStringList> ScpiSession::drain_errors()
{
    QStringList errors;
    for (int i = 0; i < options_.max_queued_errors; ++i) {
        const Expected<QString> a = query(QStringLiteral("SYST:ERR?"));
        if (!a) return Expected<QStringList>::failure(a.reason());
        int code = 0;
        if (!parse_error_entry(a.value(), &code))
            return Expected<QStringList>::failure(
                QStringLiteral("%1: SYST:ERR? answered \"%2\", not code,\"text\"")
                    .arg(where(), a.value().left(80)));
        if (code == 0) return Expected<QStringList>::of(errors);
        errors << a.value().trimmed();
    }
    return Expected<QStringList>::failure(
        QStringLiteral("%1: the error queue did not empty after %2 reads (%3)")
            .arg(where())
            .arg(options_.max_queued_errors)
            .arg(errors.mid(0, 3).join(QStringLiteral("; "))));
}

report::Result ScpiSession::check_errors()
{
    const Expected<QStringList> e = drain_errors();
    if (!e) return e.result();
    if (e.value().isEmpty()) return report::Result::success();
    const QString text =
        QStringLiteral("%1: the instrument reported %2").arg(where(), e.value().join(QStringLiteral("; ")));
    sink_.error(text);
    return report::Result::failure(text);
}

// An instrument error does not stop the later commands, as the queue is read after the last one. A
// command that cannot be sent ends the group at once, without that read.
report::Result ScpiSession::send_group(const QStringList &commands)
{
    for (const QString &c : commands)
        if (report::Result r = write(c); !r) return r;
    return check_errors();
}

// A name that does not resolve leaves the session as it was, an existing connection included,
// because session.open() is not reached.
report::Result open_instrument(ScpiSession &session, const QString &name_or_resource,
                               const QString &config_file)
{
    Resource r;
    QString why;
    if (!resolve_resource(name_or_resource, config_file, &r, &why)) return report::Result::failure(why);
    return session.open(r);
}

}  // namespace instrument

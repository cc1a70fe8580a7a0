#include "link/serial_thread.h"

#include "link/byte_transport.h"

#include <QTimer>

#include <chrono>
#include <memory>

SerialThread::SerialThread(const QString &port_name, int baud, QObject *parent)
    : QThread(parent), port(port_name), baudrate(baud)
{}

SerialThread::~SerialThread()
{
    if (isRunning()) stop();
}

void SerialThread::stop()
{
    running = false;
    stop_requested_ = true;
    quit();
    if (QThread::currentThread() == this) return;  // run() ends when control is back in its loop
    // A quit() that lands between run()'s last check and the start of its event loop is lost:
    // ask again until the thread has ended.
    while (!wait(20)) quit();
}

void SerialThread::deliver_in_link_thread()
{
    direct_reports_ = true;
    moveToThread(this);
}

std::optional<QString> SerialThread::wait_answer(quint64 number, int timeout_ms,
                                                 const std::atomic<bool> *cancel)
{
    if (number == 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, timeout_ms));
    std::unique_lock<std::mutex> g(answer_lock_);
    const bool got = answer_ready_.wait_until(
        g, deadline, [&] { return answered_number_ == number || (cancel && cancel->load()); });
    if (got && answered_number_ == number) return answered_text_;
    return std::nullopt;
}

void SerialThread::wake_answer_waiters()
{
    // Taking the lock orders the wake after a waiter's look at its flag.
    {
        std::lock_guard<std::mutex> g(answer_lock_);
    }
    answer_ready_.notify_all();
}

QString SerialThread::network_loss_cause() const
{
    std::lock_guard<std::mutex> g(loss_lock_);
    return network_loss_cause_;
}

void SerialThread::set_line_tap(std::function<void(const QString &)> tap)
{
    std::lock_guard<std::mutex> g(tap_lock_);
    tapped_ = bool(tap);
    tap_ = std::move(tap);
}

bool SerialThread::armed() const
{
    QMutexLocker locker(&arm_lock_);
    return expecting_response;
}

void SerialThread::send_command(const QString &cmd, const std::optional<QString> &end,
                                const QByteArray &marker, bool expect)
{
    send_command_numbered(cmd, end, marker, expect);
}

quint64 SerialThread::send_command_numbered(const QString &cmd, const std::optional<QString> &end,
                                            const QByteArray &marker, bool expect)
{
    QMutexLocker locker(&arm_lock_);
    if (!port_open_ || serial_conn == nullptr) return 0;
    // Arm (or disarm) before the command goes out, under the reader's lock, so that an answer
    // arriving at once is never taken for unsolicited output.
    quint64 number = 0;
    response_buffer.clear();
    response_chars_ = 0;
    if (expect) {
        endstr = end;
        end_marker = marker;
        expecting_response = true;
        number = ++arm_number_;
    } else {
        expecting_response = false;
    }
    QByteArray data = cmd.toUtf8();
    data += '\r';
    // The port belongs to the link thread: the command is queued there and written by that
    // thread. Lines that come in before it is written are not part of this answer (see
    // handle_raw_line), so for the reader arming and writing stay one step.
    outgoing_.append(Outgoing{data, expect ? number : 0});
    if (!write_posted_) {
        write_posted_ = true;
        QMetaObject::invokeMethod(
            serial_conn, [this] { write_queued(); }, Qt::QueuedConnection);
    }
    return number;
}

void SerialThread::write_queued()
{
    // Link thread only; the port is the only writer and reader of its descriptor.
    QMutexLocker locker(&arm_lock_);
    write_posted_ = false;
    if (serial_conn == nullptr) {
        outgoing_.clear();
        return;
    }
    for (const Outgoing &o : outgoing_) {
        serial_conn->write(o.data);
        if (o.answer_number != 0) written_number_ = o.answer_number;
    }
    outgoing_.clear();
    serial_conn->flush();
}

QString SerialThread::decode_line(const QByteArray &raw)
{
    // UTF-8 with every byte that does not decode dropped (the longest invalid prefix of a
    // broken sequence goes, decoding resumes at the first byte that broke it).
    QByteArray clean;
    clean.reserve(raw.size());
    const int n = raw.size();
    const auto *s = reinterpret_cast<const unsigned char *>(raw.constData());
    int i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c != 0) clean += char(c);  // a NUL would end the text early
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            ++i;  // not a lead byte
            continue;
        }
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char b = s[i + k];
            const unsigned char l = k == 1 ? lo : 0x80;
            const unsigned char h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (k == len) clean.append(raw.constData() + i, len);
        i += k;
    }
    return QString::fromUtf8(clean).trimmed();
}

void SerialThread::report_error(const QString &text)
{
    if (error_reported_) return;
    error_reported_ = true;
    read_reports_.append(Report{QStringLiteral("Error: ") + text, false});
    hand_over();
}

void SerialThread::hand_over()
{
    if (read_reports_.isEmpty()) return;
    QMutexLocker locker(&report_lock_);
    for (const Report &r : qAsConst(read_reports_))
        pending_chars_ += r.answer ? 0 : r.text.size();  // an answer has its own bound
    if (pending_reports_.isEmpty())
        pending_reports_.swap(read_reports_);
    else
        pending_reports_ += read_reports_;
    read_reports_.clear();
    if (pending_chars_ > max_pending_chars_) {
        // Oldest lines first; answers stay (a caller may show them), in order with what is kept.
        QVector<Report> kept;
        const qint64 target = max_pending_chars_ / 2;
        for (Report &r : pending_reports_) {
            if (!r.answer && pending_chars_ > target) {
                pending_chars_ -= r.text.size();
                ++dropped_lines_;
                continue;
            }
            kept.append(std::move(r));
        }
        pending_reports_.swap(kept);
    }
    if (delivery_posted_) return;  // the outstanding hand-over takes these too
    ++hand_overs_;
    if (direct_reports_ && QThread::currentThread() == this) {
        // The link thread is the object's thread: shown at once, in the order read.
        locker.unlock();
        deliver_reports();
        return;
    }
    delivery_posted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { deliver_reports(); }, Qt::QueuedConnection);
}

void SerialThread::deliver_reports()
{
    QVector<Report> reports;
    qint64 dropped = 0;
    {
        QMutexLocker locker(&report_lock_);
        reports.swap(pending_reports_);
        pending_chars_ = 0;
        delivery_posted_ = false;
        dropped = dropped_lines_;
        dropped_lines_ = 0;
    }
    QStringList lines;
    if (dropped > 0)
        lines.append(
            QStringLiteral("[... %1 lines of DUT output dropped: they came faster than they were taken ...]")
                .arg(dropped));
    const auto flush_lines = [&] {
        if (lines.isEmpty()) return;
        emit lines_received(lines);
        for (const QString &line : qAsConst(lines)) emit data_received(line);
        lines.clear();
    };
    for (Report &r : reports) {
        if (!r.answer) {
            lines.append(std::move(r.text));
            continue;
        }
        flush_lines();
        emit command_response(r.text);
    }
    flush_lines();
}

QString SerialThread::cut_marker()
{
    return QStringLiteral(" [line longer than %1 bytes, continued on the next line]").arg(max_line_bytes);
}

void SerialThread::handle_raw_line(const QByteArray &raw, bool cut)
{
    QString line = decode_line(raw);
    if (cut) line += cut_marker();
    if (tapped_.load()) {
        std::lock_guard<std::mutex> g(tap_lock_);
        if (tap_) tap_(line);
    }
    QMutexLocker locker(&arm_lock_);
    // An answer armed for a command not yet written cannot have begun.
    if (!expecting_response || written_number_ < arm_number_) {
        locker.unlock();
        read_reports_.append(Report{line, false});
        return;
    }
    response_buffer.append(line);
    response_chars_ += line.size() + 1;
    bool complete = false;
    if (cut)
        complete = false;  // a piece of a longer line ends nothing
    else if (endstr.has_value())
        complete = (line == *endstr);
    else if (raw.endsWith(end_marker))
        complete = true;
    else if (raw.endsWith('\r') || raw.endsWith('\n'))
        complete = true;
    if (!complete) {
        // An end line that never comes (a timed-out command, a DUT that prints on and on) must
        // not collect everything that follows.
        const bool give_up = response_chars_ > max_answer_chars;
        if (give_up) {
            expecting_response = false;
            response_buffer.clear();
            response_chars_ = 0;
        }
        locker.unlock();
        read_reports_.append(Report{line, false});
        if (give_up)
            read_reports_.append(
                Report{QStringLiteral("Warning: no end line after %1 characters of answer; answer given up")
                           .arg(max_answer_chars),
                       false});
        return;
    }
    const QString answer = response_buffer.join(QLatin1Char('\n'));
    const quint64 number = arm_number_;
    expecting_response = false;
    response_buffer.clear();
    response_chars_ = 0;
    locker.unlock();
    read_reports_.append(Report{answer, true});
    // Handed over before the caller's wait ends: a caller in the link object's thread gets the
    // delivery (its answer and the lines before it, shown in the pane) queued ahead of the end of
    // its wait, so "Receive <- " of this answer is printed before the caller's next "Send -> ".
    hand_over();
    {
        std::lock_guard<std::mutex> g(answer_lock_);
        answered_number_ = number;
        answered_text_ = answer;
    }
    answer_ready_.notify_all();
    emit answer_complete(number, answer);
}

void SerialThread::run()
{
    error_reported_ = false;
    splitter_.clear();
    const std::unique_ptr<serial_link::ByteTransport> transport = serial_link::make_transport(port, baudrate);
    serial_link::ByteTransport &sp = *transport;
    if (!sp.open()) {
        report_error(sp.error_string());
        return;
    }
    {
        QMutexLocker locker(&arm_lock_);
        serial_conn = &sp;
        port_open_ = true;
    }

    // Event-driven reading: a line is handed on as soon as its end is in. A CR that ends a read
    // may be the first half of CR LF; when nothing follows soon it ends its line by itself.
    const serial_link::LineSplitter::Sink sink = [this](const QByteArray &raw, bool cut) {
        handle_raw_line(raw, cut);
    };
    QTimer cr_wait;
    cr_wait.setSingleShot(true);
    cr_wait.setInterval(20);
    connect(&cr_wait, &QTimer::timeout, &sp, [this, &sink] {
        splitter_.flushHeldCr(sink);
        hand_over();
    });
    connect(&sp, &serial_link::ByteTransport::ready_read, &sp, [this, &sp, &sink, &cr_wait] {
        splitter_.feed(sp.read_all(), sink);
        hand_over();
        if (splitter_.holdsCr()) cr_wait.start();
    });
    // A write the port refuses for now (output buffer full) is not a loss: the transport keeps the
    // bytes queued and does not report it.
    connect(&sp, &serial_link::ByteTransport::lost, &sp, [this, &sp](const QString &cause) {
        if (sp.address().kind != serial_link::PortAddress::Local) {
            std::lock_guard<std::mutex> g(loss_lock_);
            network_loss_cause_ = cause;
        }
        {
            // Any failure of the open port means the device went away under it (unplugged,
            // switched off, simulator ended, the network connection dropped); the system's own
            // text for that ("Input/output error", "Inappropriate ioctl for device") does not say
            // so.
            const QString text =
                QStringLiteral("the port %1 is gone (unplugged or switched off); it is closed now").arg(port);
            const bool first = !error_reported_;
            report_error(text);
            if (first) emit port_lost(QStringLiteral("Error: ") + text);
        }
        running = false;
        quit();
    });

    running = true;
    emit connect_ready();
    if (!stop_requested_) exec();
    running = false;

    {
        QMutexLocker locker(&arm_lock_);
        serial_conn = nullptr;
        port_open_ = false;
        outgoing_.clear();
        write_posted_ = false;
    }
    QObject::disconnect(&sp, nullptr, nullptr, nullptr);
    if (sp.is_open()) sp.close();
    splitter_.clear();  // a partial line pending at stop is dropped
    hand_over();
}

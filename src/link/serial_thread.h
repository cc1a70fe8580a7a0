// SerialThread: owns the serial port to the DUT. It reads the DUT's output line by line in its
// own thread and sorts every line into the armed answer (command_response) or the stream of
// unsolicited output (lines_received / data_received). send_command writes one command and may
// arm an answer.
//
// Answers are matched line by line in the link thread; answer_complete goes out as soon as the
// answer and what came before it are handed over. What the front ends show is handed to the
// thread the link object lives in batched: each read adds its lines to one pending batch, and a
// single queued hand-over is outstanding at a time however fast the DUT prints, so a flood
// cannot fill the receiving thread's event queue.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "link/line_splitter.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace serial_link {
class ByteTransport;
}

class SerialThread : public QThread {
    Q_OBJECT
public:
    SerialThread(const QString &port, int baudrate, QObject *parent = nullptr);
    ~SerialThread() override;

    QString port;
    int baudrate = 0;
    // The port (a local serial port or a network port, see link/byte_transport.h); set only while
    // run() has it open (lives in the link thread).
    serial_link::ByteTransport *serial_conn = nullptr;
    std::atomic<bool> running{false};

    // Arming state, guarded by arm_lock_ (shared by send_command and the reader).
    bool expecting_response = false;
    QStringList response_buffer;
    std::optional<QString> endstr;
    QByteArray end_marker = QByteArray("\r\n");

    // Clears `running`, asks the thread to quit and waits until run() has returned and the port
    // is closed. Returns at once when a partial line is pending (it is dropped).
    void stop();

    // Writes `cmd` followed by CR. With expecting_response, first arms an answer ended by the
    // line `endstr` (absent: the first line is the whole answer); without, disarms. Does
    // nothing when the port is not open. Callable from any thread.
    void send_command(const QString &cmd, const std::optional<QString> &endstr = QStringLiteral("cmd end"),
                      const QByteArray &end_marker = QByteArray("\r\n"), bool expecting_response = false);

    // As send_command; returns the number of the answer it armed (0 when nothing was armed or
    // the port is closed). Answers are numbered from 1 in arming order; answer_complete carries
    // the number, so a waiter can tell a stale answer from its own.
    quint64 send_command_numbered(const QString &cmd, const std::optional<QString> &endstr,
                                  const QByteArray &end_marker, bool expecting_response);

    // A line longer than this without an end is handed on in pieces, each ending in
    // cut_marker(); an armed answer that grows past max_answer_chars without its end line is
    // given up (its lines are still shown), so that nothing the DUT prints is kept without bound.
    static constexpr int max_line_bytes = serial_link::LineSplitter::kDefaultMaxLine;
    static constexpr int max_answer_chars = 1024 * 1024;
    static QString cut_marker();

    bool is_port_open() const { return port_open_; }
    // Why a network port went away, in the network's own words ("the connection to HOST:PORT was
    // lost: the server closed it"); empty for a local port (its system text says nothing useful)
    // and while the port has not gone away. Thread-safe.
    QString network_loss_cause() const;
    // Whether an answer is armed (reads expecting_response under the lock).
    bool armed() const;

    // Splits the DUT's raw line into its text: UTF-8 with undecodable bytes and NULs dropped,
    // white space stripped from both ends.
    static QString decode_line(const QByteArray &raw);

    // Blocks the calling thread until answer `number` (see send_command_numbered) is complete and
    // returns its text; absent after `timeout_ms`, or at once when `cancel` (may be null) is set
    // or becomes set and wake_answer_waiters() is called. Only that numbered answer ends the
    // wait: a late answer to an earlier, timed-out command is never taken for it. No event loop
    // runs: the link thread hands the answer straight to the waiter.
    std::optional<QString> wait_answer(quint64 number, int timeout_ms,
                                       const std::atomic<bool> *cancel = nullptr);
    // Wakes every wait_answer so that it looks at its `cancel` flag again.
    void wake_answer_waiters();

    // Hands every line read from now on (answer lines included, as decoded) to `tap` in the link
    // thread, before the line is sorted; an empty function removes the tap. For a caller that
    // looks for a line of its own whatever the arming says (the channel's resynchronisation).
    // The tap must be quick and thread-safe. Callable from any thread.
    void set_line_tap(std::function<void(const QString &)> tap);

    // Reports delivered in the link thread itself, as they are read, instead of being queued to
    // the thread the link object was made in: moves the link object into its own thread. For
    // callers whose thread does not run an event loop while the DUT talks (a DUT session's job
    // thread): what is shown keeps the order in which it happened, and receivers of
    // lines_received/command_response must be thread-safe. Call before start().
    void deliver_in_link_thread();
    bool delivers_in_link_thread() const { return direct_reports_; }

    // Hand-overs queued to the link object's thread so far (each carries every report pending at
    // the time it runs).
    quint64 hand_overs() const { return hand_overs_; }

    // Unsolicited lines waiting for a receiving thread that does not take them (blocked) are
    // kept up to this many characters; past it the oldest go, down to half, and the next batch
    // begins with a line saying how many (answers are never dropped: max_answer_chars bounds
    // each).
    static constexpr int default_max_pending_chars = 4 * 1024 * 1024;
    void set_max_pending_chars(int chars)
    {
        max_pending_chars_ = chars > 0 ? chars : default_max_pending_chars;
    }

signals:
    // Unsolicited lines (or an error text), in arrival order, all that came since the last
    // hand-over; emitted in the thread the link object lives in.
    void lines_received(const QStringList &lines);
    // The same lines one by one, right after their batch (for receivers that take few lines).
    void data_received(const QString &text);
    // Emitted in the link object's thread too, in order with the lines around it.
    void command_response(const QString &text);
    void connect_ready();
    // Emitted in the link thread once the answer is complete and handed over with the lines before
    // it (so it is queued behind their delivery): the answer's number (see send_command_numbered).
    void answer_complete(quint64 number, const QString &text);
    // The open port went away (device unplugged, simulator ended): `text` is the line also
    // reported through data_received. The link ends and the port is closed.
    void port_lost(const QString &text);

protected:
    void run() override;

private:
    void handle_raw_line(const QByteArray &raw, bool cut);
    void report_error(const QString &text);
    void write_queued();
    // Link thread: adds the reports of this read to the pending batch and queues a hand-over
    // unless one is outstanding.
    void hand_over();
    // The link object's thread: emits everything pending, in order.
    void deliver_reports();

    struct Report {
        QString text;
        bool answer;  // command_response, else an unsolicited line
    };

    struct Outgoing {
        QByteArray data;
        quint64 answer_number;  // the answer this command arms (0: none)
    };

    mutable QMutex arm_lock_;
    quint64 arm_number_ = 0;      // number of the armed (or last armed) answer
    quint64 written_number_ = 0;  // number of the last armed answer whose command is written
    QList<Outgoing> outgoing_;    // commands waiting for the link thread to write them
    bool write_posted_ = false;   // a write_queued call is on its way to the link thread
    std::atomic<bool> port_open_{false};
    std::atomic<bool> stop_requested_{false};
    bool error_reported_ = false;                         // link thread only
    serial_link::LineSplitter splitter_{max_line_bytes};  // the line being received (link thread only)
    int response_chars_ = 0;                              // size of response_buffer, under arm_lock_

    QVector<Report> read_reports_;  // reports of the read in progress (link thread only)
    QMutex report_lock_;            // guards pending_reports_ and delivery_posted_
    QVector<Report> pending_reports_;
    qint64 pending_chars_ = 0;
    qint64 dropped_lines_ = 0;  // dropped from pending_reports_ and not yet reported
    std::atomic<int> max_pending_chars_{default_max_pending_chars};
    bool delivery_posted_ = false;
    std::atomic<quint64> hand_overs_{0};
    bool direct_reports_ = false;

    mutable std::mutex loss_lock_;
    QString network_loss_cause_;
    std::mutex tap_lock_;
    std::function<void(const QString &)> tap_;
    std::atomic<bool> tapped_{false};  // a tap is set: the reader looks it up only then

    // The last completed answer, for wait_answer.
    std::mutex answer_lock_;
    std::condition_variable answer_ready_;
    quint64 answered_number_ = 0;
    QString answered_text_;
};

// DutConnection: the connection to one DUT — the serial link to it and the command channel,
// memory access and Wi-Fi command objects made over the link once its port is open. Every
// front end (the console window, the command line) opens, replaces and closes its connection
// through this object; windows only map their buttons and selectors onto it.
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class SerialThread;
class chn;
class mem;
class wifi;
class userlog;

class DutConnection : public QObject {
    Q_OBJECT
public:
    // `sink` (not owned; it outlives the connection) receives what the channel and the command
    // objects made over the link report: the commands sent, the command library's notes.
    explicit DutConnection(report::Sink &sink = report::null_sink(), QObject *parent = nullptr);
    // Stops every link still running (a running QThread must not be destroyed).
    ~DutConnection() override;

    // From the next open on, the link's reports (lines_received, command_response,
    // connect_ready, port_lost) are emitted in the link thread as they happen rather than queued
    // to this object's thread (see SerialThread::deliver_in_link_thread): for a connection run
    // from a thread that sleeps while the DUT answers. Receivers must then be thread-safe, or
    // connect with a context object of their own thread (their slot is then queued to it).
    void set_reports_in_link_thread(bool on) { reports_in_link_thread_ = on; }

    // The baud rate typed in `text` as a decimal number. Throws std::invalid_argument with the
    // user-facing message when it is not a positive whole number.
    static int parse_baud(const QString &text);

    // Starts a new link on `port` at `baud`, replacing the current one: a running link is
    // stopped first (it holds the port). The objects made over the old link stay in place until
    // the new link is ready. Returns the new link (already started).
    SerialThread *open(const QString &port, int baud);

    // Called on connect_ready: when the current link has its port open, makes the channel (with
    // `log`, not owned, may be null), the memory access and the Wi-Fi command objects over it
    // and releases the replaced link; returns false (and changes nothing) otherwise.
    bool make_objects(userlog *log);

    // Stops the current link if it runs; returns whether it was running. Throws
    // std::runtime_error when no link was ever opened. The objects stay (their commands end in
    // "Timeout" once the link is stopped).
    bool close();

    // How the front ends show lines the DUT sent: each behind "Receive <- ", one per line.
    static QString received_text(const QStringList &lines);

    SerialThread *serial_thread() const { return link_; }
    ::chn *chn() const { return chn_.get(); }
    ::mem *mem() const { return mem_.get(); }
    ::wifi *wifi() const { return wifi_.get(); }

signals:
    // The current link's reports, in this object's thread; connect_ready is passed on only for
    // the current link (not for one replaced while its report was queued). The DUT's unsolicited
    // lines come in batches (see SerialThread::lines_received).
    void lines_received(const QStringList &lines);
    void command_response(const QString &text);
    void connect_ready();
    // The current link's port went away while open (`text` was also passed on as data); the
    // link has ended, and open() may be called again at once.
    void port_lost(const QString &text);

private:
    void drop_link(SerialThread *link);

    report::Sink *sink_;
    SerialThread *link_ = nullptr;
    std::atomic<quint64> generation_{0};  // number of the current link, counted per open
    bool reports_in_link_thread_ = false;
    // A link that the channel still refers to after a newer link has been made; released when
    // the channel is replaced.
    SerialThread *previous_link_ = nullptr;
    std::unique_ptr<::chn> chn_;
    std::unique_ptr<::mem> mem_;
    std::unique_ptr<::wifi> wifi_;
};

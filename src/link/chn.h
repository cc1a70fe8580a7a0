// chn: the request-and-answer service over the serial link. runcmd sends one command line
// and returns the DUT's answer, "Timeout", or nothing (send-only calls, unknown channel ids).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "wifi_auto_test/baselib/report.h"

class SerialThread;
class userlog;

// A port with a blocking request operation (the "com" channel identifier).
class RequestPort {
public:
    virtual ~RequestPort() = default;
    virtual QString req(const QString &cmd, int timeout_ms, const QString &terminator) = 0;
};

class chn : public QObject {
    Q_OBJECT
public:
    // `com` is the live link (may be null in tests that override runcmd); `log` the logger
    // handle for the channel's warnings (not owned; may be null: a default one is made);
    // `sink` receives each command sent on the link thread as a Sent record (not owned; null:
    // nothing is reported).
    explicit chn(SerialThread *com, userlog *log = nullptr, report::Sink *sink = nullptr,
                 QObject *parent = nullptr);
    ~chn() override;

    SerialThread *com = nullptr;
    RequestPort *com_port = nullptr;  // only for chan_id "com"
    userlog *log = nullptr;
    report::Sink *sink = &report::null_sink();  // never null

    // How "com_thread" waits for an answer. Off (the default): a nested event loop in the
    // caller's thread, the answer queued to it. On: the caller's thread sleeps until the link
    // thread hands it the answer (no event loop, no timer); a DUT session's job thread waits so.
    bool blocking_wait = false;
    // With blocking_wait: when set (a stop asked of the job), a wait ends at once with
    // "Timeout" and no further command is sent. Not owned; may be null.
    const std::atomic<bool> *cancel = nullptr;

    // Resynchronisation. After anything that may leave bytes of an earlier exchange on the line
    // (a command that timed out or was sent without waiting, whose answer may still come; a
    // restart; a download; the boot text after an open) the first line after the next command
    // could be an old one, taken for that command's answer. With sync_after_stale (blocking_wait
    // only) the channel goes unsynced after a time-out or a send-only command, and a command sent
    // while it is unsynced is preceded by resync(). When the resync fails, on_sync_failure is
    // told and the command still goes out (a stop command must reach the DUT whatever it said
    // before); no further resync is tried until allow_sync_retry(), so that a DUT that stopped
    // answering costs one resync, not one per command.
    bool sync_after_stale = false;
    // How long resync() waits for each marker answer.
    int sync_timeout_ms = 2000;
    // Something outside the channel (a restart, a download, an open) may have left bytes behind.
    void mark_unsynced();
    // After a failed resync: the next command sent while unsynced tries again.
    void allow_sync_retry() { sync_failed_ = false; }
    bool synced() const { return synced_; }
    // The marker: harmless on every chip and answered by one line holding the station address.
    static QString sync_command();
    // Whether `line` has the shape of the marker's answer.
    static bool is_sync_answer(const QString &line);
    // Sends the marker (send-only, so that everything the DUT prints goes by as unsolicited output,
    // shown as usual) and drops everything up to and including the marker's answer. Without an
    // answer within timeout_ms the marker is sent once more; the DUT answers in order, so the
    // other marker's answer may then still come: it is waited for up to timeout_ms (none comes
    // when the first marker was never heard), and what follows is dropped too until the line has
    // been quiet for kQuietMs (at most kDrainMs). True when the marker's answer came; false (the
    // channel stays unsynced) when it did not, the port closed or the job was asked to stop.
    bool resync(int timeout_ms);
    // As resync, with another marker: `marker` is sent (at most `attempts` times, 1 or 2) and
    // `is_answer` tells its answer, which is stored in `answer` (may be null). For a first exchange
    // whose answer the caller wants anyway (what the DUT says it is).
    bool resync(int timeout_ms, const QString &marker, const std::function<bool(const QString &)> &is_answer,
                QString *answer, int attempts = 2);
    // Why the last resync failed, with what the DUT printed instead quoted; empty after one
    // that succeeded.
    QString sync_error() const { return sync_error_; }
    // The lines the last resync dropped before the marker's answer, quoted, bounded.
    QString dropped() const { return dropped_; }
    // Called (on the caller's thread) with sync_error() each time a resync fails (not when it
    // ends because the job was asked to stop), so that an
    // owner whose commands go through layers that only see "Timeout" learns that commands were
    // not sent. May be empty.
    std::function<void(const QString &why)> on_sync_failure;
    static constexpr int kQuietMs = 60;
    static constexpr int kDrainMs = 500;

    // A text fit for a message: in double quotes, control and non-ASCII characters as \xNN or
    // \uNNNN, cut after `max` characters with "..." behind the closing quote.
    static QString quoted(const QString &text, int max = 160);

    // Virtual so that tests can put a recording channel under the command library.
    virtual std::optional<QString> runcmd(const QString &cmdstr,
                                          const QString &chan_id = QStringLiteral("com"), int timeout = 2000,
                                          const std::optional<QString> &endstr = std::nullopt,
                                          const QByteArray &end_marker = QByteArray("\r\n"),
                                          bool expecting_response = true);

    // The echo text of a command: the pass phrase after "-p" of "sta -C"/"ap -S" masked.
    static QString masked_echo(const QString &cmdstr);

private:
    std::unique_ptr<userlog> own_log_;
    bool synced_ = true;
    bool sync_failed_ = false;
    // The command left unanswered last: when it is the marker, its answer may still come and
    // would look like the next marker's.
    QString owed_command_;
    QString sync_error_;
    QString dropped_;
};

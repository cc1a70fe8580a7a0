// chn: the request-and-answer service over the serial link. runcmd sends one command line
// and returns the DUT's answer, "Timeout", or nothing (send-only calls, unknown channel ids).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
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
};

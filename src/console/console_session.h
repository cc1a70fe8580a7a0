// ConsoleSession: what the console's parts share. It owns the chip catalogue the selectors and
// the certification settings read, and the DUT: one DutSession (connection/dut_session.h), to
// which every part submits what it sends as a job. A job never touches a widget: a part reads
// the widgets before it submits and sets them in the job's outcome callback, which runs in the
// GUI thread. The certification push is one such job, which a connection change or a new push
// stops.
//
// Every console part reaches the DUT through the session, never through a neighbouring part.
#pragma once

#include "catalogue/chip_classification.h"
#include "connection/dut_session.h"
#include "shell/print_sink.h"

#include <QObject>
#include <QString>

#include <functional>

class userlog;

class ConsoleSession {
public:
    ConsoleSession();
    ConsoleSession(const ConsoleSession &) = delete;
    ConsoleSession &operator=(const ConsoleSession &) = delete;

    // ---- chip catalogue ---------------------------------------------------------------------------
    // The chip groups, the rate lists of the support files, the 11ax defaults and the
    // certification codes.
    Chip_classification catalogue;

    // ---- the DUT ------------------------------------------------------------------------------
    // Command echoes reach the visible pane (from the session thread, in order with what the DUT
    // prints).
    DutSession dut{PrintSink::instance()};
    QString chip_type;  // chip chosen at the last open
    // The band whose rules the selectors follow: 0 = 2.4 GHz, 1 = 5 GHz, 2 = 6 GHz.
    int flag_band = 0;
    // The pause between the chain selection commands of a TAV6A, in milliseconds.
    int chain_select_pause_ms = 1000;

    // Throws "the serial port is not open" when no connection has made its command objects yet.
    void require_dut() const;

    // Where the session's messages go: level "debug", "warn" or "error", and the text. The
    // window sets it to its logger.
    std::function<void(const char *level, const QString &text)> report;
    // The window's logger handle (null until the shell has made it). The window sets it.
    std::function<userlog *()> current_log;
    userlog *log() const { return current_log ? current_log() : nullptr; }
    // Reports through `report`.
    void say(const char *level, const QString &text) const;

    // Submits `body` as a job of a test page. A failure it throws is reported at `level`
    // ("error" or "warn"); then `after` (may be empty) runs in `context`'s thread with the
    // outcome. Returns the job's number.
    quint64 run(QObject *context, DutSession::Body body, std::function<void(const JobOutcome &)> after = {},
                const char *level = "error");
    // True while a job submitted with run() has not ended.
    bool sequence_running() const { return sequences_pending_ > 0; }

    // ---- certification push ---------------------------------------------------------------------
    // Submits the push; a push still running or waiting is stopped first. `after` runs in
    // `context`'s thread with the outcome; a stopped push is reported as the warning
    // "***** Set certification parameters stopped! *****" before it.
    void start_push(QObject *context, DutSession::Body body, std::function<void(const JobOutcome &)> after);
    bool push_running() const { return push_job_ != 0; }
    // Asks a running or waiting push to stop; true when there was one. Its outcome (and the
    // warning) follow in the GUI thread.
    bool stop_push();

private:
    int sequences_pending_ = 0;
    quint64 push_job_ = 0;
};

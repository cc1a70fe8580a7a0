// ConsoleSession: what the console's parts share. It owns the chip catalogue the selectors and
// the certification settings read, and everything about the DUT: the connection (with
// the handles `serial_thread`, `chn`, `mem`, `wifi` under the names the panes use), the pause
// the panes hand to the test sequences, the one "DUT busy" guard every sender holds while it
// talks to the DUT, and the certification push worker, which holds that guard from its own
// thread. Closing or reopening the port goes through stop_push() first, so that no object a
// worker still uses is replaced under it.
//
// Every console part reaches the DUT through the session, never through a neighbouring part.
#pragma once

#include "catalogue/chip_classification.h"
#include "connection/connection.h"
#include "console/dut_busy.h"
#include "shell/print_sink.h"
#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class SerialThread;
class userlog;
class chn;
class mem;
class wifi;

namespace cert {
class fcc_limit_set;
}

class ConsoleSession {
public:
    ConsoleSession();
    // Stops a running push and waits for it: it uses `wifi` and the window's logger.
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession &) = delete;
    ConsoleSession &operator=(const ConsoleSession &) = delete;

    // ---- chip catalogue ---------------------------------------------------------------------------
    // The chip groups, the rate lists of the support files, the 11ax defaults and the
    // certification codes.
    Chip_classification catalogue;

    // ---- connection ---------------------------------------------------------------------------
    DutConnection connection{PrintSink::instance()};  // command echoes reach the visible pane
    // The connection's current objects (replaced at every open, kept after a close).
    SerialThread *serial_thread = nullptr;
    ::chn *chn = nullptr;
    ::mem *mem = nullptr;
    ::wifi *wifi = nullptr;
    QString chip_type;  // chip chosen at the last open
    // The band whose rules the selectors follow: 0 = 2.4 GHz, 1 = 5 GHz, 2 = 6 GHz.
    int flag_band = 0;

    // Takes the connection's current objects into the handles above.
    void take_connection_handles();
    // The connection's command object; throws when no connection was ever opened.
    ::wifi &require_wifi() const;

    // ---- pauses -------------------------------------------------------------------------------
    // The pause between the chain selection commands of a TAV6A, in milliseconds.
    int chain_select_pause_ms = 1000;
    // The pause the panes hand to the sequences (a nested event loop).
    test_seq::Pause pane_pause() const;

    // ---- the DUT busy guard -----------------------------------------------------------------------
    DutBusy busy;
    // How the busy message names a sender of the GUI thread, the push and a download.
    static const QString kTestSequence;
    static const QString kCertificationPush;
    static const QString kFirmwareLoad;
    // How long a sender of the GUI thread waits for a holder in another thread.
    int busy_wait_ms = 10000;

    // Where the session's messages go: level "debug", "warn" or "error", and the text. The
    // window sets it to its logger.
    std::function<void(const char *level, const QString &text)> report;
    // The window's logger handle (null until the shell has made it). The window sets it.
    std::function<userlog *()> current_log;
    userlog *log() const { return current_log ? current_log() : nullptr; }
    // Reports through `report`.
    void say(const char *level, const QString &text) const;

    // Takes the guard for `owner`, waiting as DutBusy::take_waiting does; when it cannot,
    // warns "<holder> is still talking to the DUT, please wait" and gives an empty token.
    DutBusy::Token take_dut(const QString &owner = kTestSequence);
    // True while a sequence of the calling thread holds the guard (further down the stack).
    bool sequence_running() const { return busy.held_by_this_thread(); }
    // Runs `body` holding the guard (false, after the busy warning, when it cannot be had).
    // Failures thrown by `body` are reported at `level` ("error" or "warn") and give false.
    bool run_guarded(const std::function<void()> &body, const char *level = "error");

    // ---- certification push ---------------------------------------------------------------------
    // The push worker (complete or running); replaced by the next push.
    std::unique_ptr<cert::fcc_limit_set> fcc_set_thread;
    // How long stop_push() waits for the worker to end.
    int push_stop_wait_ms = 3000;

    // Starts `worker`, which talks to the DUT under `token` (taken by the caller in the GUI
    // thread) and lets it go when its run ends. A previous worker is stopped first.
    void start_push(std::unique_ptr<cert::fcc_limit_set> worker, DutBusy::Token token);
    bool push_running() const;
    // Asks a running push to stop and waits for it (bounded, the window's events flowing).
    // True when a push was running and has been stopped; that is reported as the warning
    // "***** Set certification parameters stopped! *****". A worker that has not ended within
    // the wait is kept until wait_push_ended(): it is never destroyed while it runs.
    bool stop_push();
    // Waits until no stopped worker runs any more (each ends within one command's time-out):
    // called before the connection's objects are replaced.
    void wait_push_ended();

private:
    std::vector<std::unique_ptr<cert::fcc_limit_set>> stopping_;
};

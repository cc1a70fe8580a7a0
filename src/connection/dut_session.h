// DutSession: the one owner of a DUT connection. Every caller — the console's parts, the
// certification push, the download pane, the plan runner, the command line — talks to the DUT by
// submitting a job (a closure over the command objects, with a stop token); the session runs the
// jobs one at a time, in the order submitted, on a thread of its own, and opens, replaces and
// closes the connection there too, in order with the jobs. A caller gets a job's outcome as a
// callback in its own thread (queued to a context object) or as a future; it never blocks or
// runs an event loop of its own while the DUT answers.
//
// Threads:
//   caller (GUI, runner, tavrf)  -- submit / open / close -->  session thread (jobs, open, close)
//   session thread  -- command -->  link thread (owns the port)  -- numbered answer -->  session
//   link thread  -- what the DUT prints, in order -->  connection's signals (emitted there)
// The command echoes (the sink) are reported from the session thread before the command is
// written, and what the DUT prints from the link thread as it is read, so one printing route
// shows them in the order they happened.
//
// A job's waits — an answer, a pause between commands — end at once when the job is asked to stop;
// a stopped job's further commands are not sent. Closing or replacing the connection stops the
// running job, drops the jobs queued before it (their outcome says so), waits for the job to
// end, and only then touches the link: no object a job uses is replaced under it.
#pragma once

#include "connection/connection.h"
#include "wifi_auto_test/baselib/report.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class DutSession;
class SerialThread;
class chn;
class mem;
class wifi;
class userlog;

// How a job ended.
struct JobOutcome {
    enum class End {
        Done,     // the body returned
        Failed,   // the body threw; `error` holds the failure's text
        Stopped,  // the body returned or threw after it was asked to stop
        Dropped,  // never run: a connection change or the session's end came first
    };
    End end = End::Done;
    QString error;
    bool ok() const { return end == End::Done; }
};

// What a running job is given: the connection's command objects and its stop token. Only valid
// inside the job's body, on the session thread.
class DutJob {
public:
    // The command objects of the current connection; throw std::runtime_error "the serial port
    // is not open" when no connection was ever opened. After a close they stay (their commands
    // end in "Timeout").
    ::chn &chn() const;
    ::mem &mem() const;
    ::wifi &wifi() const;
    bool has_objects() const;
    // Whether the port is open now.
    bool port_open() const;
    // The logger the connection was opened with (may be null).
    userlog *log() const;

    // Whether the job has been asked to stop (a connection change, stop_running(), the session's
    // end).
    bool stop_requested() const;
    // Waits `ms` on the session thread; ends early, returning false, when the job is asked to
    // stop.
    bool pause(int ms) const;
    // Called (from the stopping thread, once) when the job is asked to stop, for work of the job
    // that has a stop flag of its own (a flash load); it must only set flags. Cleared when the job
    // ends; an empty hook removes the one set.
    void on_stop(std::function<void()> hook) const;

    // Connection changes made by the job itself, at once (nothing else runs meanwhile): for a job
    // that hands the port to another user between its commands (a flash load) or opens it first.
    // open: as DutSession::open; true when the port is open and the objects are made, else
    // false with the link's error text in `why` (may be null).
    bool open(const QString &port, int baud, userlog *log = nullptr, QString *why = nullptr) const;
    // close: stops the link; true when it was running.
    bool close() const;

    // The job running on the calling thread, or null: lets helpers shared with callers outside
    // a session wait the session's way.
    static DutJob *current();

private:
    friend class DutSession;
    explicit DutJob(DutSession &session) : session_(session) {}
    DutSession &session_;
};

class DutSession : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void(DutJob &)>;
    using Done = std::function<void(const JobOutcome &)>;

    // `sink` (not owned, outlives the session) receives the command echoes and the command
    // library's notes.
    explicit DutSession(report::Sink &sink = report::null_sink(), QObject *parent = nullptr);
    // Stops the running job, drops the queued ones, closes the connection and ends the thread.
    ~DutSession() override;
    // The first half of the end: stops the running job, drops the queued ones and waits for the
    // thread to end; later submissions are dropped. For an owner whose jobs refer to parts of it
    // that go before the session does.
    void shut_down();
    DutSession(const DutSession &) = delete;
    DutSession &operator=(const DutSession &) = delete;

    // What the DUT prints (lines_received, command_response) and port_lost come from this
    // object's signals, emitted in the link thread: connect with a context object of the
    // receiving thread (the slot is then queued to it, in order) or with a thread-safe receiver.
    DutConnection &connection() { return connection_; }

    // Queues `body`. `done`, when given, is called with the outcome in `context`'s thread
    // (queued; not at all when `context` is gone by then); without a context it is called on
    // the session thread. Any thread may submit. Returns the job's number (from 1).
    quint64 submit(Body body, QObject *context = nullptr, Done done = {});
    // As submit; the outcome comes by future.
    std::future<JobOutcome> submit_future(Body body);

    // Connection changes, queued like jobs and run on the session thread after the jobs queued
    // before them are dropped and the running one has been stopped and has ended.
    //
    // open: replaces the connection by a new link on `port` at `baud`, waits until its port is
    // open or the link has ended, and makes the command objects (with `log`, not owned, may be
    // null). `done(ok, why)`, queued to `context` as for submit: `why` is the port's error text
    // (empty when the link gave none).
    void open(const QString &port, int baud, userlog *log = nullptr, QObject *context = nullptr,
              std::function<void(bool ok, const QString &why)> done = {});
    // close: stops the link; `done(was_running)` as for open. The objects stay.
    void close(QObject *context = nullptr, std::function<void(bool was_running)> done = {});

    // Asks the running job to stop; jobs queued after it run as usual.
    void stop_running();
    // Stops job `number` if it runs, drops it if it waits (its outcome says which); nothing when
    // it has ended. True when it was running or waiting.
    bool stop_job(quint64 number);

    enum class State { Closed, Opening, Idle, Running, Stopping, Closing };
    State state() const;
    static const char *state_name(State s);
    // Whether a job runs or waits, or a connection change is on its way.
    bool busy() const;
    // Blocks the calling thread until everything submitted so far has run (or `timeout_ms` has
    // passed: false). For callers that have nothing else to do meanwhile (a command-line run,
    // tests), never for a window's thread.
    bool wait_idle(int timeout_ms);

    // Whether a connection has made its command objects (they stay after a close).
    bool has_objects() const { return objects_made_.load(); }

    // Jobs run so far (dropped ones not counted).
    quint64 jobs_run() const { return jobs_run_.load(); }

private:
    friend class DutJob;
    struct Item {
        quint64 number = 0;
        enum class Kind { Job, Open, Close } kind = Kind::Job;
        Body body;
        std::function<void(const JobOutcome &)> finish;  // delivers the outcome (any kind)
        QString port;
        int baud = 0;
        userlog *log = nullptr;
        std::function<void(bool, const QString &)> opened;
        std::function<void(bool)> closed;
    };

    quint64 enqueue(Item item);
    // Asks the running job to stop and drops every job queued so far; called with m_ held.
    void stop_all_locked(std::vector<Item> *dropped);
    // Sets the running job's stop token and wakes its waits; called with m_ held.
    void stop_locked();
    void deliver_dropped(std::vector<Item> &dropped);
    void run_thread();
    JobOutcome run_job(Item &item);
    void run_open(Item &item);
    void run_close(Item &item);
    bool open_link(const QString &port, int baud, userlog *log, QString *why);
    bool close_link();
    static void post(QObject *context, std::function<void()> call);

    report::Sink *sink_;
    DutConnection connection_;

    mutable std::mutex m_;
    std::condition_variable cv_;  // queue changes, stop requests, link readiness
    std::deque<Item> queue_;
    State state_ = State::Closed;
    bool connected_ = false;  // the current link's port is open
    bool quit_ = false;
    quint64 next_number_ = 0;
    quint64 finished_number_ = 0;      // every item up to this number has ended
    std::atomic<bool> stop_{false};    // the running job's stop token
    quint64 running_number_ = 0;       // the item running (0: none)
    std::function<void()> stop_hook_;  // the running job's (under m_)
    SerialThread *link_ = nullptr;     // the current link, for waking an answer wait (under m_)
    userlog *log_ = nullptr;           // session thread
    // Link readiness while opening (under m_).
    bool opening_ = false;
    bool link_ready_ = false;
    QString link_error_;
    std::atomic<quint64> jobs_run_{0};
    std::atomic<bool> objects_made_{false};

    std::thread thread_;
};

/*
 * Runs work on a DUT connection one item at a time on a private thread. Jobs, opens and closes
 * enter one queue through enqueue(); run_thread() takes them in order, runs each with m_ released
 * and then settles the state from connected_. Queue, state, stop token and link readiness change
 * under m_, and cv_ is the one condition that the worker, pauses, openings and wait_idle() sleep
 * on. Outcome callbacks are called with m_ released, so they may call the session again.
 */
#include "connection/dut_session.h"

#include "link/chn.h"
#include "link/serial_thread.h"
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QPointer>

#include <chrono>
#include <exception>
#include <stdexcept>

namespace {
// Set by run_job() for the length of a body; being thread-local, it reads null on other threads,
// which is how shared helpers tell whether they run inside a job.
thread_local DutJob *current_job = nullptr;
}

// ---- DutJob ----------------------------------------------------------------------------------

::chn &DutJob::chn() const
{
    if (!session_.connection_.chn()) throw std::runtime_error("the serial port is not open");
    return *session_.connection_.chn();
}

::mem &DutJob::mem() const
{
    if (!session_.connection_.mem()) throw std::runtime_error("the serial port is not open");
    return *session_.connection_.mem();
}

::wifi &DutJob::wifi() const
{
    if (!session_.connection_.wifi()) throw std::runtime_error("the serial port is not open");
    return *session_.connection_.wifi();
}

bool DutJob::has_objects() const { return session_.connection_.wifi() != nullptr; }

bool DutJob::port_open() const
{
    std::lock_guard<std::mutex> g(session_.m_);
    return session_.connected_;
}

userlog *DutJob::log() const { return session_.log_; }

bool DutJob::stop_requested() const { return session_.stop_.load(); }

bool DutJob::pause(int ms) const
{
    if (ms <= 0) return !stop_requested();
    std::unique_lock<std::mutex> g(session_.m_);
    // The predicate is tested again at each wake, so a notification for something else does not
    // shorten the pause. wait_for yields true when the stop came, hence the negation: an
    // undisturbed pause(200) returns true after 200 ms.
    return !session_.cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return session_.stop_.load(); });
}

bool DutJob::open(const QString &port, int baud, userlog *log, QString *why) const
{
    return session_.open_link(port, baud, log, why);
}

bool DutJob::close() const { return session_.close_link(); }

void DutJob::on_stop(std::function<void()> hook) const
{
    std::lock_guard<std::mutex> g(session_.m_);
    // A stop that came before the hook was set would otherwise be missed, so the hook runs here at
    // once. m_ is held, as it is in stop_locked(), so a hook calling a session method that takes
    // m_ would deadlock.
    if (session_.stop_ && hook) {
        hook();
        return;
    }
    session_.stop_hook_ = std::move(hook);
}

DutJob *DutJob::current() { return current_job; }

// ---- DutSession ------------------------------------------------------------------------------

DutSession::DutSession(report::Sink &sink, QObject *parent) : QObject(parent), sink_(&sink), connection_(sink)
{
    // The link's reports arrive in the link thread, so the session learns of readiness and loss
    // without any thread's event loop.
    connection_.set_reports_in_link_thread(true);
    connect(
        &connection_, &DutConnection::connect_ready, this,
        [this] {
            {
                std::lock_guard<std::mutex> g(m_);
                link_ready_ = true;
            }
            cv_.notify_all();
        },
        Qt::DirectConnection);
    connect(
        &connection_, &DutConnection::lines_received, this,
        [this](const QStringList &lines) {
            std::lock_guard<std::mutex> g(m_);
            // Only the first error line of an opening is kept, and none once the port is ready.
            // "Error: " is 7 characters, so "Error: busy" leaves "busy".
            if (!opening_ || link_ready_ || !link_error_.isEmpty()) return;
            for (const QString &l : lines)
                if (l.startsWith(QLatin1String("Error: "))) {
                    link_error_ = l.mid(7);
                    break;
                }
        },
        Qt::DirectConnection);
    connect(
        &connection_, &DutConnection::port_lost, this,
        [this](const QString &) {
            {
                std::lock_guard<std::mutex> g(m_);
                connected_ = false;
                // While an item is in progress the state is left alone; run_thread() turns the
                // cleared connected_ into Closed when the item ends.
                if (state_ == State::Idle) state_ = State::Closed;
            }
            cv_.notify_all();
        },
        Qt::DirectConnection);
    thread_ = std::thread([this] { run_thread(); });
}

void DutSession::shut_down()
{
    std::vector<Item> dropped;
    {
        std::lock_guard<std::mutex> g(m_);
        // quit_ goes first because stop_all_locked() reads it: with it set, waiting opens and
        // closes are dropped as well as jobs.
        quit_ = true;
        stop_all_locked(&dropped);
    }
    cv_.notify_all();
    deliver_dropped(dropped);
    // A thread cannot join itself, so a call from a job or its callback skips the wait; a second
    // call finds nothing to join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

DutSession::~DutSession()
{
    shut_down();
    try {
        // The link's handlers use m_ and cv_, which are declared after connection_ and so
        // destroyed before it; the link is therefore stopped here, while both still exist.
        connection_.close();
    } catch (const std::exception &) {
        // never opened
    }
}

const char *DutSession::state_name(State s)
{
    switch (s) {
    case State::Closed: return "closed";
    case State::Opening: return "opening";
    case State::Idle: return "idle";
    case State::Running: return "running";
    case State::Stopping: return "stopping";
    case State::Closing: return "closing";
    }
    return "?";
}

DutSession::State DutSession::state() const
{
    std::lock_guard<std::mutex> g(m_);
    return state_;
}

bool DutSession::busy() const
{
    std::lock_guard<std::mutex> g(m_);
    return !queue_.empty() || (state_ != State::Idle && state_ != State::Closed);
}

// Called from inside a job, this waits out the whole timeout and returns false, because the job
// itself keeps the state from becoming Idle or Closed.
bool DutSession::wait_idle(int timeout_ms)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] {
        return queue_.empty() && (state_ == State::Idle || state_ == State::Closed);
    });
}

void DutSession::post(QObject *context, std::function<void()> call)
{
    if (!call) return;
    if (context)
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    else
        call();
}

quint64 DutSession::enqueue(Item item)
{
    std::vector<Item> dropped;
    quint64 number = 0;
    {
        std::lock_guard<std::mutex> g(m_);
        // Done before the new item is queued, so that it cannot drop itself. With job 4 running,
        // jobs 5 and 6 waiting and a close arriving as 7, job 4 is stopped, 5 and 6 are dropped
        // and 7 runs next.
        if (item.kind != Item::Kind::Job) stop_all_locked(&dropped);
        number = item.number = ++next_number_;
        if (quit_) {
            dropped.push_back(std::move(item));
        } else {
            queue_.push_back(std::move(item));
        }
    }
    cv_.notify_all();
    deliver_dropped(dropped);
    return number;
}

void DutSession::stop_locked()
{
    // An opening or closing is not interrupted. The move to Stopping also makes a second request
    // return here, so the hook runs once.
    if (state_ != State::Running) return;
    state_ = State::Stopping;
    stop_ = true;
    if (stop_hook_) {
        stop_hook_();
        stop_hook_ = nullptr;
    }
    if (link_) link_->wake_answer_waiters();
    cv_.notify_all();
}

void DutSession::stop_all_locked(std::vector<Item> *dropped)
{
    stop_locked();
    // Opening and closing are kept: a later change acts on their result.
    std::deque<Item> kept;
    for (Item &i : queue_) {
        if (i.kind == Item::Kind::Job || quit_)
            dropped->push_back(std::move(i));
        else
            kept.push_back(std::move(i));
    }
    queue_.swap(kept);
    // An answer wait on the link looks at the stop token again (under m_: the link is not
    // replaced meanwhile).
    if (link_) link_->wake_answer_waiters();
}

void DutSession::deliver_dropped(std::vector<Item> &dropped)
{
    JobOutcome o;
    o.end = JobOutcome::End::Dropped;
    for (Item &i : dropped) {
        if (i.finish) i.finish(o);
        if (i.opened) i.opened(false, QStringLiteral("the session has ended"));
        if (i.closed) i.closed(false);
    }
}

void DutSession::stop_running()
{
    std::lock_guard<std::mutex> g(m_);
    stop_locked();
}

bool DutSession::stop_job(quint64 number)
{
    std::vector<Item> dropped;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(m_);
        if (number != 0 && running_number_ == number) {
            found = true;
            stop_locked();
        }
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->number == number && it->kind == Item::Kind::Job) {
                dropped.push_back(std::move(*it));
                queue_.erase(it);
                found = true;
                break;
            }
    }
    cv_.notify_all();
    deliver_dropped(dropped);
    return found;
}

quint64 DutSession::submit(Body body, QObject *context, Done done)
{
    Item item;
    item.body = std::move(body);
    if (done) {
        QPointer<QObject> guard(context);
        // A cleared QPointer looks the same as a context that was never given; the flag tells them
        // apart, so a callback whose context is gone is discarded and not run on the session
        // thread.
        const bool has_context = context != nullptr;
        item.finish = [guard, has_context, done](const JobOutcome &o) {
            if (!has_context) {
                done(o);
                return;
            }
            if (QObject *c = guard.data()) post(c, [done, o] { done(o); });
        };
    }
    return enqueue(std::move(item));
}

std::future<JobOutcome> DutSession::submit_future(Body body)
{
    // Shared because std::function needs a copyable callable and std::promise cannot be copied. A
    // job that waits on the future of another job blocks the one thread that would run it.
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> f = promise->get_future();
    Item item;
    item.body = std::move(body);
    item.finish = [promise](const JobOutcome &o) { promise->set_value(o); };
    enqueue(std::move(item));
    return f;
}

void DutSession::open(const QString &port, int baud, userlog *log, QObject *context,
                      std::function<void(bool, const QString &)> done)
{
    Item item;
    item.kind = Item::Kind::Open;
    item.port = port;
    item.baud = baud;
    item.log = log;
    if (done) {
        QPointer<QObject> guard(context);
        const bool has_context = context != nullptr;
        item.opened = [guard, has_context, done](bool ok, const QString &why) {
            if (!has_context) {
                done(ok, why);
                return;
            }
            if (QObject *c = guard.data()) post(c, [done, ok, why] { done(ok, why); });
        };
    }
    enqueue(std::move(item));
}

void DutSession::close(QObject *context, std::function<void(bool)> done)
{
    Item item;
    item.kind = Item::Kind::Close;
    if (done) {
        QPointer<QObject> guard(context);
        const bool has_context = context != nullptr;
        item.closed = [guard, has_context, done](bool was) {
            if (!has_context) {
                done(was);
                return;
            }
            if (QObject *c = guard.data()) post(c, [done, was] { done(was); });
        };
    }
    enqueue(std::move(item));
}

void DutSession::run_thread()
{
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
        cv_.wait(g, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) break;  // quit_ and nothing left
        // Taking the item and setting the state happen under one hold of m_, so busy() and
        // wait_idle() cannot see an empty queue with an idle state in between.
        Item item = std::move(queue_.front());
        queue_.pop_front();
        running_number_ = item.number;
        switch (item.kind) {
        case Item::Kind::Job:
            state_ = State::Running;
            stop_ = quit_;
            break;
        case Item::Kind::Open: state_ = State::Opening; break;
        case Item::Kind::Close: state_ = State::Closing; break;
        }
        g.unlock();
        switch (item.kind) {
        case Item::Kind::Job: run_job(item); break;
        case Item::Kind::Open: run_open(item); break;
        case Item::Kind::Close: run_close(item); break;
        }
        g.lock();
        running_number_ = 0;
        stop_hook_ = nullptr;
        stop_ = false;
        // connected_ may have changed during the item, through port_lost or the job's own open or
        // close.
        state_ = connected_ ? State::Idle : State::Closed;
        cv_.notify_all();
    }
}

JobOutcome DutSession::run_job(Item &item)
{
    DutJob job(*this);
    current_job = &job;
    JobOutcome o;
    try {
        if (item.body) item.body(job);
        // Judged by the token, not by how the body left: one that returns normally after a stop
        // request counts as Stopped, and one that throws then keeps its error text as well.
        o.end = stop_ ? JobOutcome::End::Stopped : JobOutcome::End::Done;
    } catch (const std::exception &e) {
        o.end = stop_ ? JobOutcome::End::Stopped : JobOutcome::End::Failed;
        o.error = QString::fromUtf8(e.what());
    } catch (...) {
        o.end = stop_ ? JobOutcome::End::Stopped : JobOutcome::End::Failed;
        o.error = QStringLiteral("unknown failure");
    }
    current_job = nullptr;
    ++jobs_run_;
    if (item.finish) item.finish(o);
    return o;
}

void DutSession::run_open(Item &item)
{
    QString why;
    const bool ok = open_link(item.port, item.baud, item.log, &why);
    if (item.opened) item.opened(ok, why);
}

void DutSession::run_close(Item &item)
{
    const bool was_running = close_link();
    if (item.closed) item.closed(was_running);
}

bool DutSession::open_link(const QString &port, int baud, userlog *log, QString *why)
{
    {
        std::lock_guard<std::mutex> g(m_);
        link_ = nullptr;  // the old link goes now; nobody may wake it any more
        // Reset before the new link starts, because its thread can report readiness or an error
        // before connection_.open() returns.
        link_ready_ = false;
        link_error_.clear();
        connected_ = false;
        opening_ = true;
    }
    SerialThread *link = connection_.open(port, baud);
    connect(
        link, &QThread::finished, this,
        [this] {
            {
                // Holding m_ for a moment keeps the wake from falling between the waiter's
                // isFinished() test and its sleep, where it would be lost.
                std::lock_guard<std::mutex> g(m_);
            }
            cv_.notify_all();
        },
        Qt::DirectConnection);
    bool ready = false;
    {
        std::unique_lock<std::mutex> g(m_);
        link_ = link;
        // isFinished() also covers a link that ended before the handler above was connected.
        cv_.wait(g, [&] { return link_ready_ || link->isFinished() || quit_; });
        ready = link_ready_;
        opening_ = false;
        if (why) *why = link_error_;
    }
    log_ = log;
    bool ok = ready && connection_.make_objects(log);
    if (ok) {
        ::chn *c = connection_.chn();
        // make_objects() builds a new chn and wifi at each success, so these settings are applied
        // again here.
        c->blocking_wait = true;
        c->cancel = &stop_;
        // The command library's own pauses wait the session's way too.
        connection_.wifi()->pause_hook = [](int ms) {
            // Looks the job up at call time because the objects outlive single jobs; with no job
            // on the calling thread it returns without waiting.
            if (DutJob *j = DutJob::current()) j->pause(ms);
        };
        objects_made_ = true;
    }
    std::lock_guard<std::mutex> g(m_);
    // The port may have gone again meanwhile.
    connected_ = ok && link->is_port_open();
    return connected_;
}

bool DutSession::close_link()
{
    bool was_running = false;
    try {
        // Called without m_, which the link thread's handlers take. link_ is left set, since the
        // connection keeps the stopped link until a later open.
        was_running = connection_.close();
    } catch (const std::exception &) {
        // no link was ever opened
    }
    std::lock_guard<std::mutex> g(m_);
    connected_ = false;
    return was_running;
}

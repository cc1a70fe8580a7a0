#include "console/console_session.h"

#include "console/gui_pause.h"
#include "power_limit/cert_push.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <stdexcept>

const QString ConsoleSession::kTestSequence = QStringLiteral("a test sequence");
const QString ConsoleSession::kCertificationPush = QStringLiteral("the certification push");
const QString ConsoleSession::kFirmwareLoad = QStringLiteral("a firmware load");

ConsoleSession::ConsoleSession() = default;

ConsoleSession::~ConsoleSession()
{
    if (fcc_set_thread) fcc_set_thread->working = false;
    for (auto &w : stopping_) w->wait();
    fcc_set_thread.reset();  // waits for the thread
}

void ConsoleSession::say(const char *level, const QString &text) const
{
    if (report) report(level, text);
}

void ConsoleSession::take_connection_handles()
{
    serial_thread = connection.serial_thread();
    chn = connection.chn();
    mem = connection.mem();
    wifi = connection.wifi();
}

::wifi &ConsoleSession::require_wifi() const
{
    if (!wifi) throw std::runtime_error("the serial port is not open");
    return *wifi;
}

test_seq::Pause ConsoleSession::pane_pause() const
{
    return [](int ms) { gui_pause(ms); };
}

DutBusy::Token ConsoleSession::take_dut(const QString &owner)
{
    DutBusy::Token token = busy.take_waiting(owner, busy_wait_ms);
    if (!token) {
        const QString holder = busy.owner();
        say("warn", QStringLiteral("%1 is still talking to the DUT, please wait")
                        .arg(holder.isEmpty() ? kTestSequence : holder));
    }
    return token;
}

bool ConsoleSession::run_guarded(const std::function<void()> &body, const char *level)
{
    const DutBusy::Token token = take_dut();
    if (!token) return false;
    try {
        body();
    } catch (const std::exception &e) {
        say(QLatin1String(level) == QLatin1String("warn") ? "warn" : "error", QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void ConsoleSession::start_push(std::unique_ptr<cert::fcc_limit_set> worker, DutBusy::Token token)
{
    stop_push();
    token.hand_to(worker.get(), kCertificationPush);
    worker->hold = std::make_shared<DutBusy::Token>(std::move(token));
    fcc_set_thread = std::move(worker);
    fcc_set_thread->start();
}

bool ConsoleSession::push_running() const { return fcc_set_thread && fcc_set_thread->isRunning(); }

bool ConsoleSession::stop_push()
{
    if (!fcc_set_thread) return false;
    cert::fcc_limit_set *w = fcc_set_thread.get();
    w->working = false;
    QElapsedTimer clock;
    clock.start();
    // The worker's answers reach it in its own event loop; the window's events keep flowing.
    while (!w->wait(5) && clock.elapsed() < push_stop_wait_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool was_stopped = w->stopped || w->isRunning();
    if (w->isRunning()) stopping_.push_back(std::move(fcc_set_thread));
    fcc_set_thread.reset();
    if (was_stopped) say("warn", QStringLiteral("***** Set certification parameters stopped! *****"));
    return was_stopped;
}

void ConsoleSession::wait_push_ended()
{
    for (auto &w : stopping_) w->wait();
    stopping_.clear();
}

/*
 * Hands the console's work to the DUT session as jobs and turns their outcomes into messages for
 * the window. A counter tracks the test sequences and a job number tracks the certification push.
 * Each outcome callback updates that record first, then reports, then calls the caller's `after`,
 * so `after` already sees the new state.
 */
#include "console/console_session.h"

#include <stdexcept>

ConsoleSession::ConsoleSession() = default;

void ConsoleSession::require_dut() const
{
    if (!dut.has_objects()) throw std::runtime_error("the serial port is not open");
}

void ConsoleSession::say(const char *level, const QString &text) const
{
    if (report) report(level, text);
}

quint64 ConsoleSession::run(QObject *context, DutSession::Body body,
                            std::function<void(const JobOutcome &)> after, const char *level)
{
    ++sequences_pending_;
    const bool warn = QLatin1String(level) == QLatin1String("warn");
    return dut.submit(std::move(body), context, [this, warn, after](const JobOutcome &o) {
        --sequences_pending_;
        if (o.end == JobOutcome::End::Failed) say(warn ? "warn" : "error", o.error);
        if (after) after(o);
    });
}

void ConsoleSession::start_push(QObject *context, DutSession::Body body,
                                std::function<void(const JobOutcome &)> after)
{
    stop_push();
    // Shared because the callback is built before submit() returns the number it must compare.
    const std::shared_ptr<quint64> number = std::make_shared<quint64>(0);
    *number = push_job_ = dut.submit(std::move(body), context, [this, number, after](const JobOutcome &o) {
        // If push 6 has replaced push 5, the late outcome of 5 must not clear the record of 6.
        if (push_job_ == *number) push_job_ = 0;
        if (o.end == JobOutcome::End::Stopped || o.end == JobOutcome::End::Dropped)
            say("warn", QStringLiteral("***** Set certification parameters stopped! *****"));
        if (after) after(o);
    });
}

bool ConsoleSession::stop_push()
{
    if (push_job_ == 0) return false;
    const quint64 n = push_job_;
    push_job_ = 0;
    dut.stop_job(n);
    return true;
}

/*
 * Runs a test plan on several slots in parallel, with one worker object and one thread per slot,
 * and reports back through signals. A start is checked against the slot table, marked as running
 * and queued to the worker, which runs the plan, condenses the record into an outcome, stores it
 * and signals the end. That signal is queued back to the Station, which frees the slot and passes
 * the outcome on. The slot table belongs to the Station's side; workers share with it only the
 * constant configuration and plan and an atomic abort flag per slot.
 */
#include "station/station.h"

#include "plan/runner.h"
#include "results/spool.h"
#include "results/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

#ifndef TAV_VERSION
#define TAV_VERSION "0"
#endif

namespace station {

QString state_word(SlotState s)
{
    switch (s) {
    case SlotState::Idle: return QStringLiteral("IDLE");
    case SlotState::Running: return QStringLiteral("RUNNING");
    case SlotState::Passed: return QStringLiteral("PASS");
    case SlotState::Failed: return QStringLiteral("FAIL");
    case SlotState::Error: return QStringLiteral("ERROR");
    case SlotState::Aborted: return QStringLiteral("ABORTED");
    }
    return QString();
}

SlotState state_of(results::Verdict v)
{
    switch (v) {
    case results::Verdict::Passed: return SlotState::Passed;
    case results::Verdict::Failed: return SlotState::Failed;
    case results::Verdict::Error: return SlotState::Error;
    case results::Verdict::Aborted: return SlotState::Aborted;
    // A step's outcome only; a whole run is never "not run".
    case results::Verdict::NotRun: return SlotState::Error;
    }
    return SlotState::Error;
}

namespace {

// Six significant digits, so 12.3456789 reads "12.3457" and 1234567 turns into "1.23457e+06".
QString number(double v) { return QString::number(v, 'g', 6); }

// An expected value wins over numeric limits. The unit carries its own leading space, so low -10,
// high 20 and unit "dB" give "limits -10 .. 20 dB", and without a unit no stray blank is left.
QString limits_text(const results::Measurement &m)
{
    const QString unit = m.unit.isEmpty() ? QString() : QLatin1Char(' ') + m.unit;
    if (m.expected) return QStringLiteral("expected %1").arg(*m.expected);
    if (m.low && m.high)
        return QStringLiteral("limits %1 .. %2%3").arg(number(*m.low), number(*m.high), unit);
    if (m.low) return QStringLiteral("limit >= %1%2").arg(number(*m.low), unit);
    if (m.high) return QStringLiteral("limit <= %1%2").arg(number(*m.high), unit);
    return QString();
}

}  // namespace

void describe_failure(const results::DutRecord &r, SlotOutcome &o)
{
    o.verdict = r.verdict;
    o.reason = r.reason;
    o.mac = r.mac;
    if (r.verdict == results::Verdict::Passed) return;
    for (const results::StepRecord &s : r.steps) {
        if (s.outcome == results::Verdict::Passed) continue;
        // Set once, so later steps that did not pass leave the first one's name in place.
        if (o.failed_step.isEmpty()) o.failed_step = s.name;
        for (const results::Measurement &m : s.measurements) {
            if (m.passed) continue;
            // NaN marks a measurement without a number; its text is shown instead.
            const QString value = std::isnan(m.value) ? m.text : number(m.value);
            o.failed_measurement =
                QStringLiteral("%1: %2 %3%4, %5")
                    .arg(s.name, m.name, value, m.unit.isEmpty() ? QString() : QLatin1Char(' ') + m.unit,
                         limits_text(m));
        }
    }
    // With no step to blame, the reason up to its first colon stands in: "setup: no port" gives
    // "setup", and a reason without a colon is taken whole.
    if (o.failed_step.isEmpty()) o.failed_step = r.reason.section(QLatin1Char(':'), 0, 0);
}

// Runs one slot's plans on its own thread, and writes their records through a store connection
// that belongs to that thread.
class SlotWorker : public QObject {
    Q_OBJECT
public:
    SlotWorker(int slot, const StationConfig &config, const test_plan::Plan &plan,
               const std::atomic_bool *abort)
        : slot_(slot), config_(config), plan_(plan), abort_(abort)
    {}

signals:
    void progress(int slot, const station::SlotProgress &p);
    void finished(int slot, const station::SlotOutcome &o);

public slots:
    void run(const QString &serial)
    {
        test_plan::RunSettings s;
        s.port = config_.slot_list[slot_].port;
        s.station = config_.name;
        s.tool_version = QStringLiteral(TAV_VERSION);
        s.stop_on_fail = plan_.stop_on_fail;
        s.abort = abort_;
        s.certification_names = config_.certification_names;
        s.progress = [this](const test_plan::Progress &p) {
            emit progress(slot_, SlotProgress{p.step, p.steps, p.step_name, p.state});
        };
        const results::DutRecord record = test_plan::run_plan(plan_, s);
        SlotOutcome o;
        o.serial = serial;
        describe_failure(record, o);
        store(record, o);
        emit finished(slot_, o);
    }

private:
    void store(const results::DutRecord &record, SlotOutcome &o)
    {
        // The one road from a run to the store that tavrf takes too: a store that blinks or a file
        // removed under it sends the record to the spool beside the executables, which the next
        // record, the next run or `tavrf results flush` writes back, exactly once.
        if (!keeper_)
            keeper_ = std::make_unique<results::RecordKeeper>(
                config_.store_url,
                results::spool_path_in(
                    QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config"))));
        results::DutRecord r = record;
        const results::Kept k = keeper_->keep(r);
        // Only a stored record sets record_id, which on_finished tests; otherwise the keeper's
        // text goes out as store_error and the outcome is still reported.
        if (k.stored) {
            o.record_id = k.id;
            return;
        }
        o.store_error = k.text();
    }

    const int slot_;
    // This and plan_ refer to the Station's own members, so the thread must have ended before
    // those are destroyed; ~Station waits for that.
    const StationConfig &config_;
    const test_plan::Plan &plan_;
    const std::atomic_bool *abort_;
    // Null until the first record, because the constructor runs in the thread making the Station,
    // while store() runs in the slot's thread.
    std::unique_ptr<results::RecordKeeper> keeper_;
};

Station::Station(StationConfig config, test_plan::Plan plan, QObject *parent)
    : QObject(parent), config_(std::move(config)), plan_(std::move(plan))
{
    // Queued connections copy their arguments into an event, which needs both types registered
    // with Qt.
    qRegisterMetaType<station::SlotProgress>();
    qRegisterMetaType<station::SlotOutcome>();
    slots_.resize(config_.slot_list.size());
    for (int i = 0; i < slot_count(); ++i) {
        Slot &s = slots_[i];
        // Held on the heap so the address given to the worker stays the same even if the Slot
        // itself is moved.
        s.abort = std::make_unique<std::atomic_bool>(false);
        s.thread = new QThread(this);
        s.thread->setObjectName(QStringLiteral("slot %1").arg(i + 1));
        // Made without a parent, since moveToThread refuses an object that has one.
        s.worker = new SlotWorker(i, config_, plan_, s.abort.get());
        s.worker->moveToThread(s.thread);
        // A deleteLater posted as the thread finishes is still carried out by that thread, so the
        // worker is deleted where it lives.
        connect(s.thread, &QThread::finished, s.worker, &QObject::deleteLater);
        connect(s.worker, &SlotWorker::progress, this, &Station::slot_progress, Qt::QueuedConnection);
        connect(s.worker, &SlotWorker::finished, this, &Station::on_finished, Qt::QueuedConnection);
        s.thread->start();
    }
}

Station::~Station()
{
    // Every run is asked to stop; its record is written (aborted) before the thread ends.
    for (Slot &s : slots_) *s.abort = true;
    // Waiting starts only after all flags are set, so the slots wind down side by side and not one
    // after another.
    for (Slot &s : slots_) {
        s.thread->quit();
        s.thread->wait();
    }
}

bool Station::running(int slot) const { return slot >= 0 && slot < slot_count() && slots_[slot].running; }

QString Station::serial_of(int slot) const
{
    return slot >= 0 && slot < slot_count() ? slots_[slot].serial : QString();
}

// Returns why a start is not possible, or an empty string if it is. The range check comes first
// because the later checks index slots_. Slots count from 0 here and from 1 in the messages.
QString Station::refusal(int slot, const QString &serial) const
{
    if (slot < 0 || slot >= slot_count()) return QStringLiteral("no slot %1").arg(slot + 1);
    if (slots_[slot].running) return QStringLiteral("this slot is still testing %1").arg(slots_[slot].serial);
    if (serial.isEmpty()) return QStringLiteral("scan the serial number first");
    if (!config_.serial_pattern.isEmpty()) {
        // Anchored so that the whole serial must match: the pattern \d{4} refuses "12345" instead
        // of finding four digits in it.
        const QRegularExpression rx(QRegularExpression::anchoredPattern(config_.serial_pattern));
        if (!rx.match(serial).hasMatch())
            return QStringLiteral("%1 is not a serial number of this line (%2)")
                .arg(serial, config_.serial_pattern);
    }
    for (int i = 0; i < slot_count(); ++i)
        if (i != slot && slots_[i].running && slots_[i].serial == serial)
            return QStringLiteral("%1 is already being tested in slot %2").arg(serial).arg(i + 1);
    return QString();
}

QString Station::start(int slot, const QString &serial)
{
    const QString why = refusal(slot, serial);
    if (!why.isEmpty()) return why;
    Slot &s = slots_[slot];
    // Marked before the run is queued, so a second start is refused even if the worker has not
    // begun. The abort flag is also cleared before queueing: a leftover abort cannot stop the new
    // run, while one requested from here on still counts.
    s.running = true;
    s.serial = serial;
    *s.abort = false;
    QMetaObject::invokeMethod(s.worker, "run", Qt::QueuedConnection, Q_ARG(QString, serial));
    emit slot_started(slot, serial);
    return QString();
}

void Station::abort(int slot)
{
    // Only raises the flag; the slot stays running until the worker's outcome reaches on_finished.
    if (running(slot)) *slots_[slot].abort = true;
}

void Station::on_finished(int slot, const SlotOutcome &o)
{
    // Cleared before slot_finished is emitted, so a receiver may start the next unit on this slot
    // at once.
    slots_[slot].running = false;
    if (o.record_id > 0) {
        serials_.insert(o.record_id, o.serial);
        serial_order_.push_back(o.record_id);
        // Drops the oldest remembered id once the limit is passed, which keeps the map bounded
        // however long the station runs.
        if (serial_order_.size() > kRememberedSerials) serials_.remove(serial_order_.takeFirst());
    }
    emit slot_finished(slot, o);
}

}  // namespace station

#include "station.moc"

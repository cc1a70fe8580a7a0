// station: the slots of a production station and the plan runs on them. One worker thread per
// slot (so at most kMaxSlots) runs the plan on that slot's DUT, writes the record to the results
// store through a connection of its own and hands the outcome back queued to the thread that owns
// the Station; that thread (the window's) never waits for a DUT or the store.
//
// A serial number is checked before anything is sent: it must match the station's pattern and
// must not be the one a running slot tests.
#pragma once

#include "plan/plan.h"
#include "results/record.h"
#include "station/station_file.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace station {

enum class SlotState { Idle, Running, Passed, Failed, Error, Aborted };

// The word a tile shows for a state (also for readers who cannot tell the colours apart).
QString state_word(SlotState s);
SlotState state_of(results::Verdict v);

// Where a slot's run is.
struct SlotProgress {
    int step = 0;  // 0-based step running
    int steps = 0;
    QString step_name;
    QString state;
};

// What a finished run left.
struct SlotOutcome {
    QString serial;
    results::Verdict verdict = results::Verdict::Error;
    QString reason;              // the record's reason ("step: why")
    QString failed_step;         // the step that gave the verdict, when not passed
    QString failed_measurement;  // "rssi -85 dBm, limits -80 .. -20 dBm" of the last failed measurement
    QString mac;
    qint64 record_id = 0;  // 0 when the record could not be stored
    QString store_error;   // why not, and where the record was kept instead
};

// The failed step and the last failed measurement with its limits, for a tile.
void describe_failure(const results::DutRecord &r, SlotOutcome &o);

class SlotWorker;

class Station : public QObject {
    Q_OBJECT
public:
    // `config` and `plan` as load_station gave them (checked).
    Station(StationConfig config, test_plan::Plan plan, QObject *parent = nullptr);
    ~Station() override;

    const StationConfig &config() const { return config_; }
    int slot_count() const { return int(config_.slot_list.size()); }
    int plan_steps() const { return int(plan_.steps.size()); }
    bool running(int slot) const;
    QString serial_of(int slot) const;

    // Why `serial` may not start on `slot` (empty when it may): empty, not matching the pattern,
    // running in another slot, or the slot is busy.
    QString refusal(int slot, const QString &serial) const;
    // Starts the plan on `slot` for `serial`; returns the refusal instead when there is one
    // (nothing is sent then).
    QString start(int slot, const QString &serial);
    // Asks the slot's run to stop; its record ends aborted.
    void abort(int slot);

    // The serial numbers of records this station wrote, by record id (the record has no field
    // for it yet); bounded to the latest kRememberedSerials.
    QString serial_of_record(qint64 id) const { return serials_.value(id); }
    static constexpr int kRememberedSerials = 1000;

signals:
    void slot_started(int slot, const QString &serial);
    void slot_progress(int slot, const station::SlotProgress &p);
    void slot_finished(int slot, const station::SlotOutcome &o);

private:
    void on_finished(int slot, const SlotOutcome &o);

    StationConfig config_;
    test_plan::Plan plan_;
    struct Slot {
        QThread *thread = nullptr;
        SlotWorker *worker = nullptr;
        std::unique_ptr<std::atomic_bool> abort;
        QString serial;
        bool running = false;
    };
    std::vector<Slot> slots_;
    QHash<qint64, QString> serials_;
    QVector<qint64> serial_order_;
};

}  // namespace station

Q_DECLARE_METATYPE(station::SlotProgress)
Q_DECLARE_METATYPE(station::SlotOutcome)

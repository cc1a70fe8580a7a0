// test_plan runner: one checked plan run on one DUT, step by step, on the calling thread (the
// command line gives every port a thread of its own). Whatever happens - a step that fails, a
// DUT that goes away, a stop asked for from outside - the run ends with one record holding every
// step run so far, its measurements and the DUT transcript; it never throws.
#pragma once

#include "plan/plan.h"
#include "results/record.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>

namespace test_plan {

// Where a run is, for a progress line.
struct Progress {
    int step = 0;  // 0-based index of the step running (steps.size() once finished)
    int steps = 0;
    QString step_name;
    QString state;  // "open", "running", "passed", "failed", "aborted", "done"
};

struct RunSettings {
    QString port;
    QString station;
    QString tool_version;
    // Stop at the first failing step (the rest are not run); otherwise every step runs.
    bool stop_on_fail = true;
    // Set from outside to stop the run: the command in flight finishes or times out, the test
    // running on the DUT is stopped, the record is marked aborted.
    const std::atomic_bool *abort = nullptr;
    // Country names by certification code, for push-limits steps (the codes the DUT's image
    // holds must be named there).
    QMap<int, QString> certification_names;
    // Called on the run's thread whenever the run moves on (may be empty).
    std::function<void(const Progress &)> progress;
    // Called on the run's thread with the finished record (may be empty).
    std::function<void(const results::DutRecord &)> finished;
};

// Runs `plan` (already checked: parse_plan gave no errors) on the DUT at settings.port.
results::DutRecord run_plan(const Plan &plan, const RunSettings &settings);

// The counters of an RX statistics answer read by `how`: received, good, errors, per (percent),
// rssi; a counter the answer lacks is missing from the result (errors is then received - good).
// Throws std::runtime_error when neither the received nor the good count is there.
QMap<QString, double> parse_rx_statistics(const QString &answer, const RxStatistics &how);

// Judges a value against a limit: inside low..high, and the text matching `expected`.
bool within(const Limit &limit, double value, const QString &text);

}  // namespace test_plan

// results: what one run of a test plan on one DUT leaves behind.
//
// A DutRecord is written whatever happens to the run (passed, failed, error, aborted): the plan runner
// fills it step by step, the results store keeps it in one transaction, the report and
// `tavrf results` read it back. Everything here is plain data so that the runner, the store and
// the report agree on one shape; the JSON form is the one `tavrf run --json` and
// `tavrf results export --json` print.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>

namespace results {

// What a step or a whole DUT run came to:
//   Passed   every command succeeded and every measurement is inside its limits;
//   Failed   the DUT was tested and found bad (a measurement outside its limits, an answer that
//            is not the one expected);
//   Error    the station could not test the DUT (a port that does not open, a loader or
//            instrument that fails, a DUT that stops answering or goes away, an exception), so
//            nothing is known about the DUT's quality: such a DUT is kept out of the yield;
//   Aborted  the operator stopped the run;
//   NotRun   (a step's only) the run ended before the step, because the DUT went away: the
//            step is listed with no measurements and counts as neither passed nor failed.
// A run's verdict: Aborted when stopped, else Failed when any step failed (a bad measurement is
// a fact about the DUT whatever broke later), else Error when any step could not be run.
enum class Verdict { Passed, Failed, Error, Aborted, NotRun };

QString verdict_name(Verdict v);  // "passed", "failed", "error", "aborted", "not run"
std::optional<Verdict> verdict_from_name(const QString &name);
// Every verdict a run can come to, in the order above (NotRun, a step's only, is not one).
QVector<Verdict> verdicts();

// The kinds of step a plan has and a record keeps, by the word the plan file and the stored
// record use for each ("flash", "sweep-rx", ...).
enum class StepKind { Flash, Ram, ReadMac, PushLimits, Send, Wifi, Bt, Zigbee, Rx, SweepRx, Sleep };

QString step_kind_name(StepKind k);
std::optional<StepKind> step_kind_from_name(const QString &name);
// Every kind, in the order above.
QVector<StepKind> step_kinds();

// One named value a step read from the DUT, with what it was judged against.
// A limited measurement has `low` and/or `high`; an expected one has `expected` (compared as
// text); a plain one has neither and always passes.
struct Measurement {
    QString name;      // "rssi", "per", "mac", ...
    QString unit;      // "dBm", "%", "" for text
    double value = 0;  // numeric value (NaN when the measurement is textual)
    QString text;      // the value as the DUT gave it (always set)
    std::optional<double> low;
    std::optional<double> high;
    std::optional<QString> expected;
    bool passed = true;
    // Where the value was taken when it belongs to a sweep (channel number), else 0.
    int channel = 0;
};

struct StepRecord {
    int index = 0;  // 0-based position in the plan
    QString name;   // the step's name in the plan (or its kind when unnamed)
    QString kind;   // step_kind_name of its kind, as stored (typed_kind() reads it)
    Verdict outcome = Verdict::Passed;
    QString reason;  // why it failed, could not be run or was aborted; empty when passed
    std::optional<StepKind> typed_kind() const { return step_kind_from_name(kind); }
    qint64 duration_ms = 0;
    QVector<Measurement> measurements;
};

struct DutRecord {
    qint64 id = 0;  // assigned by the store; 0 before it is written
    // Made when the run starts and kept with the record: a store holds each uuid once, so that a
    // record written again (from the spool, after a write whose answer was lost) is not doubled.
    // Empty only in records of older programs.
    QString uuid;
    QString station;
    QString plan_name;
    QString plan_version;
    QString plan_hash;  // SHA-256 (hex) of the plan file's bytes
    QString tool_version;
    QString port;
    QString chip;
    QString mac;         // "" when the plan has no read-mac step (or it failed)
    QString firmware;    // the test firmware's version as the DUT gave it; "" when unknown
    QDateTime started;   // UTC
    QDateTime finished;  // UTC
    Verdict verdict = Verdict::Passed;
    QString reason;  // "step: reason" of the step that gave the verdict, or why the run was aborted
    QVector<StepRecord> steps;
    QString transcript;  // what was sent and received, pass phrases already masked
};

QJsonObject to_json(const DutRecord &r);
// Throws std::runtime_error naming the first field that is missing or malformed.
DutRecord dut_record_from_json(const QJsonObject &o);

}  // namespace results

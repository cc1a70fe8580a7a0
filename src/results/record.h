// results: what one run of a test plan on one DUT leaves behind.
//
// A DutRecord is written whatever happens to the run (passed, failed, aborted): the plan runner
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

enum class Verdict { Passed, Failed, Aborted };

QString verdict_name(Verdict v);  // "passed", "failed", "aborted"
std::optional<Verdict> verdict_from_name(const QString &name);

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
    QString kind;   // "flash", "ram", "read-mac", "push-limits", "send", "wifi", "bt",
                    // "zigbee", "rx", "sweep-rx", "sleep"
    Verdict outcome = Verdict::Passed;
    QString reason;  // why it failed or was aborted; empty when passed
    qint64 duration_ms = 0;
    QVector<Measurement> measurements;
};

struct DutRecord {
    qint64 id = 0;  // assigned by the store; 0 before it is written
    QString station;
    QString plan_name;
    QString plan_version;
    QString plan_hash;  // SHA-256 (hex) of the plan file's bytes
    QString tool_version;
    QString port;
    QString chip;
    QString mac;         // "" when the plan has no read-mac step (or it failed)
    QDateTime started;   // UTC
    QDateTime finished;  // UTC
    Verdict verdict = Verdict::Passed;
    QString reason;  // the first failing step's reason, or why the run was aborted
    QVector<StepRecord> steps;
    QString transcript;  // what was sent and received, pass phrases already masked
};

QJsonObject to_json(const DutRecord &r);
// Throws std::runtime_error naming the first field that is missing or malformed.
DutRecord dut_record_from_json(const QJsonObject &o);

}  // namespace results

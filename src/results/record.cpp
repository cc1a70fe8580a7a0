/*
 * Converts device test records to JSON and back, and maps verdicts and step kinds to the fixed
 * names used as text. Writing goes from to_json() through its steps to measurement_json(); reading
 * takes the same path back through dut_record_from_json() and measurement_from(). The need_
 * helpers check the required fields while reading and end in bad(), which throws, so a caller gets
 * a complete record or an exception. Both directions must agree on keys and on which fields may be
 * absent.
 */
#include "results/record.h"

#include <QJsonArray>

#include <cmath>
#include <stdexcept>

namespace results {

// These strings are stored in records and matched exactly by verdict_from_name(). Changing one
// makes need_verdict() reject records that hold the old name.
QString verdict_name(Verdict v)
{
    switch (v) {
    case Verdict::Passed: return QStringLiteral("passed");
    case Verdict::Failed: return QStringLiteral("failed");
    case Verdict::Error: return QStringLiteral("error");
    case Verdict::Aborted: return QStringLiteral("aborted");
    case Verdict::NotRun: return QStringLiteral("not run");
    }
    // Reached only by a value outside the listed cases; it reads as failed, so it cannot pass for
    // a good result.
    return QStringLiteral("failed");
}

std::optional<Verdict> verdict_from_name(const QString &name)
{
    if (name == QLatin1String("passed")) return Verdict::Passed;
    if (name == QLatin1String("failed")) return Verdict::Failed;
    if (name == QLatin1String("error")) return Verdict::Error;
    if (name == QLatin1String("aborted")) return Verdict::Aborted;
    if (name == QLatin1String("not run")) return Verdict::NotRun;
    return std::nullopt;
}

// NotRun is left out, although both name functions know it.
QVector<Verdict> verdicts() { return {Verdict::Passed, Verdict::Failed, Verdict::Error, Verdict::Aborted}; }

QString step_kind_name(StepKind k)
{
    switch (k) {
    case StepKind::Flash: return QStringLiteral("flash");
    case StepKind::Ram: return QStringLiteral("ram");
    case StepKind::ReadMac: return QStringLiteral("read-mac");
    case StepKind::PushLimits: return QStringLiteral("push-limits");
    case StepKind::Send: return QStringLiteral("send");
    case StepKind::Wifi: return QStringLiteral("wifi");
    case StepKind::Bt: return QStringLiteral("bt");
    case StepKind::Zigbee: return QStringLiteral("zigbee");
    case StepKind::Rx: return QStringLiteral("rx");
    case StepKind::SweepRx: return QStringLiteral("sweep-rx");
    case StepKind::Sleep: return QStringLiteral("sleep");
    }
    return QString();
}

// step_kind_from_name() searches this list, so a kind added to step_kind_name() but not here has a
// name that cannot be read back.
QVector<StepKind> step_kinds()
{
    return {StepKind::Flash, StepKind::Ram,     StepKind::ReadMac, StepKind::PushLimits,
            StepKind::Send,  StepKind::Wifi,    StepKind::Bt,      StepKind::Zigbee,
            StepKind::Rx,    StepKind::SweepRx, StepKind::Sleep};
}

std::optional<StepKind> step_kind_from_name(const QString &name)
{
    for (const StepKind k : step_kinds())
        if (step_kind_name(k) == name) return k;
    return std::nullopt;
}

namespace {

QJsonObject measurement_json(const Measurement &m)
{
    QJsonObject o;
    o["name"] = m.name;
    o["unit"] = m.unit;
    // JSON has no NaN: a textual measurement carries only its text.
    if (!std::isnan(m.value)) o["value"] = m.value;
    o["text"] = m.text;
    // Tests whether a limit is set, not its value: a limit of 0 is still written.
    if (m.low) o["low"] = *m.low;
    if (m.high) o["high"] = *m.high;
    if (m.expected) o["expected"] = *m.expected;
    o["passed"] = m.passed;
    // Channel 0 is not written; measurement_from() falls back to 0, so the round trip keeps it.
    if (m.channel) o["channel"] = m.channel;
    return o;
}

// Being noreturn, it lets callers use a value right after their check, as need_verdict() does with
// *v.
[[noreturn]] void bad(const QString &what)
{
    throw std::runtime_error(("record: missing or malformed field \"" + what + "\"").toStdString());
}

QString need_string(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) bad(QLatin1String(key));
    return v.toString();
}

Verdict need_verdict(const QJsonObject &o, const char *key)
{
    const auto v = verdict_from_name(need_string(o, key));
    if (!v) bad(QLatin1String(key));
    return *v;
}

// The time is normalised to UTC: "2024-05-01T10:00:00.000+02:00" becomes 08:00 UTC. Text without
// an offset is taken as local time.
QDateTime need_time(const QJsonObject &o, const char *key)
{
    QDateTime t = QDateTime::fromString(need_string(o, key), Qt::ISODateWithMs);
    if (!t.isValid()) bad(QLatin1String(key));
    return t.toUTC();
}

Measurement measurement_from(const QJsonObject &o)
{
    Measurement m;
    m.name = need_string(o, "name");
    m.unit = need_string(o, "unit");
    m.text = need_string(o, "text");
    // An absent value becomes NaN again, the mark of a textual measurement, rather than a 0 that
    // would look measured.
    m.value = o.contains("value") ? o.value("value").toDouble() : std::nan("");
    if (o.contains("low")) m.low = o.value("low").toDouble();
    if (o.contains("high")) m.high = o.value("high").toDouble();
    if (o.contains("expected")) m.expected = o.value("expected").toString();
    // Checked first because toBool() turns a missing field into false, which would read as a
    // failed measurement.
    if (!o.value("passed").isBool()) bad(QStringLiteral("passed"));
    m.passed = o.value("passed").toBool();
    m.channel = o.value("channel").toInt(0);
    return m;
}

}  // namespace

QJsonObject to_json(const DutRecord &r)
{
    QJsonObject o;
    // An id of 0 means none and is omitted; reading defaults to 0. JSON numbers are doubles, so
    // ids stay exact up to 2^53.
    if (r.id) o["id"] = double(r.id);
    if (!r.uuid.isEmpty()) o["uuid"] = r.uuid;
    o["station"] = r.station;
    o["plan"] = r.plan_name;
    o["plan_version"] = r.plan_version;
    o["plan_hash"] = r.plan_hash;
    o["tool_version"] = r.tool_version;
    o["port"] = r.port;
    o["chip"] = r.chip;
    o["mac"] = r.mac;
    o["firmware"] = r.firmware;
    // Both times must be valid: an invalid one becomes an empty string, which need_time() refuses
    // on reading.
    o["started"] = r.started.toUTC().toString(Qt::ISODateWithMs);
    o["finished"] = r.finished.toUTC().toString(Qt::ISODateWithMs);
    o["verdict"] = verdict_name(r.verdict);
    o["reason"] = r.reason;
    QJsonArray steps;
    for (const StepRecord &s : r.steps) {
        QJsonObject so;
        so["index"] = s.index;
        so["name"] = s.name;
        so["kind"] = s.kind;
        so["outcome"] = verdict_name(s.outcome);
        so["reason"] = s.reason;
        so["duration_ms"] = double(s.duration_ms);
        QJsonArray ms;
        for (const Measurement &m : s.measurements) ms.append(measurement_json(m));
        so["measurements"] = ms;
        steps.append(so);
    }
    o["steps"] = steps;
    o["transcript"] = r.transcript;
    return o;
}

DutRecord dut_record_from_json(const QJsonObject &o)
{
    DutRecord r;
    r.id = qint64(o.value("id").toDouble(0));
    // Records exported by older programs have none.
    if (o.contains("uuid")) r.uuid = need_string(o, "uuid");
    r.station = need_string(o, "station");
    r.plan_name = need_string(o, "plan");
    r.plan_version = need_string(o, "plan_version");
    r.plan_hash = need_string(o, "plan_hash");
    r.tool_version = need_string(o, "tool_version");
    r.port = need_string(o, "port");
    r.chip = need_string(o, "chip");
    r.mac = need_string(o, "mac");
    // Records written before the firmware version was kept have none.
    r.firmware = o.value(QStringLiteral("firmware")).toString();
    r.started = need_time(o, "started");
    r.finished = need_time(o, "finished");
    r.verdict = need_verdict(o, "verdict");
    r.reason = need_string(o, "reason");
    // A missing list is an error, while an empty one is accepted as a record without steps.
    if (!o.value("steps").isArray()) bad(QStringLiteral("steps"));
    for (const QJsonValue &sv : o.value("steps").toArray()) {
        if (!sv.isObject()) bad(QStringLiteral("steps"));
        const QJsonObject so = sv.toObject();
        StepRecord s;
        s.index = so.value("index").toInt();
        s.name = need_string(so, "name");
        // Kept as text and not checked against step_kinds(), so a record with an unknown kind
        // still loads.
        s.kind = need_string(so, "kind");
        s.outcome = need_verdict(so, "outcome");
        s.reason = need_string(so, "reason");
        s.duration_ms = qint64(so.value("duration_ms").toDouble());
        if (!so.value("measurements").isArray()) bad(QStringLiteral("measurements"));
        for (const QJsonValue &mv : so.value("measurements").toArray()) {
            if (!mv.isObject()) bad(QStringLiteral("measurements"));
            s.measurements.append(measurement_from(mv.toObject()));
        }
        r.steps.append(s);
    }
    r.transcript = need_string(o, "transcript");
    return r;
}

}  // namespace results

// A results database as the program of schema version 1 wrote it (before the verdict "error"):
// its SQL, word for word, run on a new SQLite file, with three sample records (passed, failed,
// aborted) inserted the way that program inserted them. The tests open it with today's store
// and tavrf, which must bring it up to date and read every record back whole.
#pragma once

#include "support/sample_records.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cmath>

namespace v1_store {

// The sample records the file holds, in the order of their ids (1, 2, 3).
inline QVector<results::DutRecord> records()
{
    return {sample_records::make(0, QStringLiteral("old-station")),
            sample_records::make(3, QStringLiteral("old-station")),
            sample_records::make(7, QStringLiteral("old-station"))};
}

inline QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}
inline QVariant number(double d) { return std::isnan(d) ? QVariant() : QVariant(d); }
inline QVariant optional(const std::optional<double> &d) { return d ? number(*d) : QVariant(); }
inline QVariant time(const QDateTime &t)
{
    return t.isValid() ? QVariant(t.toMSecsSinceEpoch()) : QVariant();
}

// Writes the file at `path`; false (with `why`) when a statement fails.
inline bool make(const QString &path, QString *why)
{
    bool ok = true;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1-writer"));
        d.setDatabaseName(path);
        if (!d.open()) {
            *why = d.lastError().text();
            ok = false;
        }
        const auto exec = [&](const QString &sql, const QVariantList &values = {}) {
            if (!ok) return;
            QSqlQuery q(d);
            q.prepare(sql);
            for (const QVariant &v : values) q.addBindValue(v);
            if (!q.exec()) {
                *why = sql + QStringLiteral(": ") + q.lastError().text();
                ok = false;
            }
        };
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tav_schema (version INTEGER NOT NULL)"));
        exec(QStringLiteral(
            "CREATE TABLE dut_records (id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT NOT NULL, "
            "plan_name TEXT NOT NULL, plan_version TEXT NOT NULL, plan_hash TEXT NOT NULL, tool_version TEXT "
            "NOT NULL, port TEXT NOT NULL, chip TEXT NOT NULL, mac TEXT NOT NULL, started_ms BIGINT, "
            "finished_ms BIGINT, verdict TEXT NOT NULL, reason TEXT NOT NULL, transcript TEXT NOT NULL)"));
        exec(QStringLiteral(
            "CREATE TABLE dut_steps (record_id BIGINT NOT NULL REFERENCES dut_records(id) ON DELETE "
            "CASCADE, pos INTEGER NOT NULL, step_index INTEGER NOT NULL, name TEXT NOT NULL, "
            "kind TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, duration_ms BIGINT NOT "
            "NULL, PRIMARY KEY (record_id, pos))"));
        exec(QStringLiteral(
            "CREATE TABLE dut_measurements (record_id BIGINT NOT NULL REFERENCES dut_records(id) ON "
            "DELETE CASCADE, step_pos INTEGER NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, "
            "unit TEXT NOT NULL, value REAL, text TEXT NOT NULL, low REAL, high REAL, expected TEXT NOT "
            "NULL, has_expected INTEGER NOT NULL, passed INTEGER NOT NULL, channel INTEGER NOT NULL, "
            "PRIMARY KEY (record_id, step_pos, pos))"));
        exec(QStringLiteral("CREATE INDEX dut_records_started ON dut_records (started_ms)"));
        exec(QStringLiteral("CREATE INDEX dut_records_mac ON dut_records (mac)"));
        exec(QStringLiteral("CREATE INDEX dut_records_plan ON dut_records (plan_name)"));
        exec(QStringLiteral("CREATE INDEX dut_records_verdict ON dut_records (verdict)"));
        exec(QStringLiteral("DELETE FROM tav_schema"));
        exec(QStringLiteral("INSERT INTO tav_schema (version) VALUES (1)"));
        exec(QStringLiteral("COMMIT"));
        qint64 id = 0;
        for (const results::DutRecord &r : records()) {
            ++id;
            exec(QStringLiteral("BEGIN IMMEDIATE"));
            exec(QStringLiteral("INSERT INTO dut_records (station, plan_name, plan_version, plan_hash, "
                                "tool_version, port, chip, mac, started_ms, finished_ms, verdict, reason, "
                                "transcript) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {text(r.station), text(r.plan_name), text(r.plan_version), text(r.plan_hash),
                  text(r.tool_version), text(r.port), text(r.chip), text(r.mac), time(r.started),
                  time(r.finished), results::verdict_name(r.verdict), text(r.reason), text(r.transcript)});
            for (int i = 0; i < r.steps.size(); ++i) {
                const results::StepRecord &s = r.steps[i];
                exec(QStringLiteral("INSERT INTO dut_steps (record_id, pos, step_index, name, kind, outcome, "
                                    "reason, duration_ms) VALUES (?,?,?,?,?,?,?,?)"),
                     {id, i, s.index, text(s.name), text(s.kind), results::verdict_name(s.outcome),
                      text(s.reason), s.duration_ms});
                for (int j = 0; j < s.measurements.size(); ++j) {
                    const results::Measurement &m = s.measurements[j];
                    exec(QStringLiteral("INSERT INTO dut_measurements (record_id, step_pos, pos, name, unit, "
                                        "value, text, low, high, expected, has_expected, passed, channel) "
                                        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                         {id, i, j, text(m.name), text(m.unit), number(m.value), text(m.text),
                          optional(m.low), optional(m.high), text(m.expected.value_or(QString())),
                          m.expected ? 1 : 0, m.passed ? 1 : 0, m.channel});
                }
            }
            exec(QStringLiteral("COMMIT"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1-writer"));
    return ok;
}

}  // namespace v1_store

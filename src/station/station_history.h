// station history: what a station's last DUTs came to and its yield for the shift, read from the
// results store each time (the store is the only copy of the records). Bounded reads: the last
// `limit` records and per-verdict counts, never every record of the store.
#pragma once

#include "results/record.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

#include <optional>

namespace station {

struct HistoryRow {
    qint64 id = 0;
    QString mac;
    results::Verdict verdict = results::Verdict::Passed;
    QDateTime started;
    QString failed_step;  // the step named in the record's reason, when it did not pass
};

struct History {
    QVector<HistoryRow> rows;            // newest first
    QMap<results::Verdict, int> counts;  // runs of the shift per verdict
    // First-pass yield of the shift: of the boards (told by their MAC; a run without one is a board
    // of its own) whose first tested run (passed or failed) is in the shift, those that passed at
    // once. Error and aborted runs say nothing about a board and are left out.
    int boards = 0;
    int first_pass = 0;
    double yield() const { return boards ? 100.0 * first_pass / boards : 0.0; }
};

struct HistoryQuery {
    QString store_url;  // as results::open_store takes it
    QString station;
    QDateTime shift_start;
    std::optional<results::Verdict> verdict;  // rows of this verdict only
    int limit = 200;
};

// Throws results::StoreError (or std::runtime_error) with the reason.
History read_history(const HistoryQuery &q);

// The step a record's reason ("step: why") names.
QString step_of_reason(const QString &reason);

}  // namespace station

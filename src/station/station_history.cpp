/*
 * Reads a station's latest runs, its verdict counts and its first-pass yield for a shift from the
 * results store. read_history picks the way: an SQLite file is queried directly with SQL, while
 * another store is walked summary by summary through its API. Both ways fill the same History and
 * follow the same rules: the rows ignore the shift and obey the verdict filter, while the counts
 * and the yield cover the shift and ignore the filter. Nothing is kept between calls except a
 * counter that names connections.
 */
#include "station/station_history.h"

#include "results/store.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <deque>

namespace station {

// Takes the text before the first colon, so "rssi: too low" gives "rssi". A reason without a
// colon, or with one as its first character, comes back whole, so a failed run still shows
// something.
QString step_of_reason(const QString &reason)
{
    const int colon = reason.indexOf(QLatin1Char(':'));
    return colon > 0 ? reason.left(colon).trimmed() : reason.trimmed();
}

namespace {

// Qt keeps connections by name for the whole process, and adding a name again replaces the earlier
// connection. The atomic counter gives each read its own name, also when threads read at once.
std::atomic<int> reader_counter{0};

HistoryRow row_of(qint64 id, const QString &mac, const QString &verdict, qint64 started_ms,
                  const QString &reason)
{
    HistoryRow r;
    r.id = id;
    r.mac = mac;
    // A verdict word that is not known becomes failed, so such a row is not shown as passed.
    r.verdict = results::verdict_from_name(verdict).value_or(results::Verdict::Failed);
    r.started = QDateTime::fromMSecsSinceEpoch(started_ms, Qt::UTC);
    if (r.verdict != results::Verdict::Passed) r.failed_step = step_of_reason(reason);
    return r;
}

// Three indexed, bounded queries on a read-only connection of this thread: the last rows, the
// counts of the shift, and the first tested run of each board of the shift.
History read_sqlite(const HistoryQuery &q, const QString &path)
{
    History h;
    const QString name = QStringLiteral("tav_station_history_%1").arg(reader_counter.fetch_add(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        // Declared after db and before the queries, so on leaving the block, by an exception too,
        // the queries go first, then the connection is closed, then db goes.
        struct Close {
            QSqlDatabase &db;
            ~Close() { db.close(); }
        } close{db};
        if (!db.open())
            throw results::StoreError(
                QStringLiteral("results database %1: cannot open: %2").arg(path, db.lastError().text()));
        const auto run = [&](QSqlQuery &query) {
            if (!query.exec())
                throw results::StoreError(QStringLiteral("results database %1: history query failed: %2")
                                              .arg(path, query.lastError().text()));
        };
        // Without a valid shift start the bound is 0, the epoch, which takes in the records from
        // 1970 on.
        const qint64 since = q.shift_start.isValid() ? q.shift_start.toMSecsSinceEpoch() : 0;

        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        rows.prepare(
            QStringLiteral("SELECT id, mac, verdict, started_ms, reason FROM dut_records WHERE station = ?") +
            (q.verdict ? QStringLiteral(" AND verdict = ?") : QString()) +
            QStringLiteral(" ORDER BY id DESC LIMIT ?"));
        // Values are bound by position, so this order must follow the question marks above:
        // station, then the verdict when there is a filter, then the limit.
        rows.addBindValue(q.station);
        if (q.verdict) rows.addBindValue(results::verdict_name(*q.verdict));
        rows.addBindValue(q.limit);
        run(rows);
        while (rows.next())
            h.rows.push_back(row_of(rows.value(0).toLongLong(), rows.value(1).toString(),
                                    rows.value(2).toString(), rows.value(3).toLongLong(),
                                    rows.value(4).toString()));

        QSqlQuery counts(db);
        counts.setForwardOnly(true);
        counts.prepare(QStringLiteral("SELECT verdict, COUNT(*) FROM dut_records WHERE started_ms >= ? AND "
                                      "station = ? GROUP BY verdict"));
        counts.addBindValue(since);
        counts.addBindValue(q.station);
        run(counts);
        // Words that are no known verdict are left out of the counts.
        while (counts.next())
            if (auto v = results::verdict_from_name(counts.value(0).toString()))
                h.counts[*v] += counts.value(1).toInt();

        // A board's first tested run of the shift: the lowest id per MAC among passed and failed
        // runs; runs without a MAC are boards of their own.
        QSqlQuery first(db);
        first.setForwardOnly(true);
        // For example, a MAC with run 5 failed and run 9 passed counts by run 5, and run 7 without
        // a MAC that passed counts by itself. That makes 2 boards with 1 first pass, a yield of 50
        // %.
        first.prepare(QStringLiteral(
            "SELECT r.verdict, COUNT(*) FROM dut_records r JOIN (SELECT MIN(id) AS id FROM dut_records "
            "WHERE started_ms >= ? AND station = ? AND verdict IN ('passed', 'failed') AND mac <> '' "
            "GROUP BY mac UNION ALL SELECT id FROM dut_records WHERE started_ms >= ? AND station = ? "
            "AND verdict IN ('passed', 'failed') AND mac = '') f ON r.id = f.id GROUP BY r.verdict"));
        first.addBindValue(since);
        first.addBindValue(q.station);
        first.addBindValue(since);
        first.addBindValue(q.station);
        run(first);
        while (first.next()) {
            const int n = first.value(1).toInt();
            h.boards += n;
            if (first.value(0).toString() == results::verdict_name(results::Verdict::Passed))
                h.first_pass += n;
        }
    }
    // Qt wants no QSqlDatabase or query left on a connection when it is removed; the block above
    // has ended their lives by now.
    QSqlDatabase::removeDatabase(name);
    return h;
}

// Any other store through its own API: the shift's summaries one at a time, the last rows kept.
History read_any(const HistoryQuery &q)
{
    History h;
    std::unique_ptr<results::Store> store = results::open_store(q.store_url, false);
    results::Filter f;
    f.station = q.station;
    // Holds at most limit rows while the store is walked. Both this and the first-pass count rely
    // on the summaries coming oldest first.
    std::deque<HistoryRow> last;
    QSet<QString> boards;
    store->for_each_summary(
        f,
        [&](const results::RecordSummary &s) {
            const bool in_shift = !q.shift_start.isValid() || s.started >= q.shift_start;
            if (in_shift) {
                h.counts[s.verdict] += 1;
                const bool tested =
                    s.verdict == results::Verdict::Passed || s.verdict == results::Verdict::Failed;
                // A MAC already seen this shift is a retest and changes neither number; a run
                // without a MAC counts each time.
                if (tested && (s.mac.isEmpty() || !boards.contains(s.mac.toLower()))) {
                    if (!s.mac.isEmpty()) boards.insert(s.mac.toLower());
                    ++h.boards;
                    if (s.verdict == results::Verdict::Passed) ++h.first_pass;
                }
            }
            // Placed after the counting, so the filter narrows the rows and leaves the shift's
            // figures alone.
            if (q.verdict && s.verdict != *q.verdict) return;
            HistoryRow r;
            r.id = s.id;
            r.mac = s.mac;
            r.verdict = s.verdict;
            r.started = s.started;
            if (s.verdict != results::Verdict::Passed) r.failed_step = step_of_reason(s.reason);
            last.push_back(r);
            // With a limit of 200, the 201st row pushes out the oldest.
            if (int(last.size()) > q.limit) last.pop_front();
        },
        true);
    // Walked backwards because History wants the newest row first.
    for (auto it = last.rbegin(); it != last.rend(); ++it) h.rows.push_back(*it);
    return h;
}

}  // namespace

History read_history(const HistoryQuery &q)
{
    const QString url = results::canonical_store_url(q.store_url);
    // The 7 is the length of "sqlite:", so "sqlite:/a/r.sqlite" opens /a/r.sqlite.
    if (url.startsWith(QLatin1String("sqlite:"))) return read_sqlite(q, url.mid(7));
    return read_any(q);
}

}  // namespace station

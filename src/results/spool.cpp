/*
 * Keeps test records that could not be written to their store in a local SQLite table, and moves
 * them over once the store answers again. RecordKeeper::keep tries the store first; success
 * triggers flush, which replays the waiting rows, while failure opens a Spool just long enough to
 * insert the record. The Store connection is cached between calls and dropped after a failed
 * write, and the next store() call reopens it. Rows are matched to their store by the URL text,
 * and a row is deleted only after the store has taken its record.
 */
#include "results/spool.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>

namespace results {

namespace {

// Qt connection names are shared by the whole process, so each Spool takes its own number, such as
// tav_spool_0 and then tav_spool_1. Reusing a live name would replace the other object's
// connection.
std::atomic<int> spool_counter{0};

// The spool's layout; a later one raises the number and converts.
constexpr int kSpoolVersion = 1;

}  // namespace

// The result is absolute and has its ".." parts folded: "/a/b/../c" gives
// "/a/c/results_spool.sqlite".
QString spool_path_in(const QString &config_dir)
{
    return QDir::cleanPath(QDir(config_dir).absoluteFilePath(QStringLiteral("results_spool.sqlite")));
}

Spool::Spool(const QString &path, bool create)
    : path_(QFileInfo(path).absoluteFilePath()),
      name_(QStringLiteral("tav_spool_%1").arg(spool_counter.fetch_add(1)))
{
    const QFileInfo fi(path_);
    const auto refuse = [&](const QString &why) {
        return StoreError(QStringLiteral("results spool %1: %2").arg(path_, why));
    };
    if (fi.exists() && !fi.isFile()) throw refuse(QStringLiteral("not a regular file"));
    if (!fi.exists() && !create) throw refuse(QStringLiteral("no such file"));
    // Reached with a missing folder only when creating, since a missing file without `create` has
    // already thrown.
    if (!fi.absoluteDir().exists() && !QDir().mkpath(fi.absolutePath()))
        throw refuse(QStringLiteral("cannot make the folder %1").arg(fi.absolutePath()));
    // Errors are collected here and thrown after the inner block, because the QSqlDatabase and
    // QSqlQuery handles must be gone before removeDatabase is called on their name.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path_);
        // Another process may hold the file's lock; a statement then waits up to 30000 ms for it
        // before failing.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // A record in the spool is the only copy there is: it must outlive a power cut.
            const QStringList setup = {
                QStringLiteral("PRAGMA synchronous = FULL"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS spool (uuid TEXT PRIMARY KEY, store_url TEXT NOT "
                               "NULL, reason TEXT NOT NULL, kept_ms BIGINT NOT NULL, record TEXT NOT NULL)"),
                QStringLiteral("PRAGMA user_version = %1").arg(kSpoolVersion)};
            // The first failing statement sets `error`, and the later ones are skipped.
            for (const QString &sql : setup)
                if (error.isEmpty() && !q.exec(sql)) error = q.lastError().text();
        }
    }
    // The destructor does not run when a constructor throws, so the connection name is released
    // here.
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(name_);
        throw refuse(error);
    }
}

Spool::~Spool()
{
    {
        // The `false` asks for the existing connection without opening it if it is closed. The
        // inner block ends the handle's life before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

void Spool::keep(const DutRecord &r, const QString &store_url, const QString &reason)
{
    if (r.uuid.isEmpty())
        throw StoreError(QStringLiteral("results spool %1: a record without uuid").arg(path_));
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO spool (uuid, store_url, reason, kept_ms, record) VALUES (?,?,?,?,?)"));
    q.addBindValue(r.uuid);
    q.addBindValue(store_url);
    q.addBindValue(reason);
    // Replacing a row also renews its time, so a record kept again moves to the end of the waiting
    // order.
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(QString::fromUtf8(QJsonDocument(to_json(r)).toJson(QJsonDocument::Compact)));
    if (!q.exec())
        throw StoreError(QStringLiteral("results spool %1: cannot keep a record: %2")
                             .arg(path_, q.lastError().text().trimmed()));
}

QVector<Spool::Entry> Spool::waiting(const QString &store_url)
{
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(true);
    // The uuid breaks ties between records kept in the same millisecond, which keeps the order
    // stable.
    q.prepare(QStringLiteral("SELECT uuid, store_url, reason, kept_ms FROM spool") +
              (store_url.isEmpty() ? QString() : QStringLiteral(" WHERE store_url = ?")) +
              QStringLiteral(" ORDER BY kept_ms, uuid"));
    // The placeholder exists only when a URL was given, so the value is bound under the same
    // condition.
    if (!store_url.isEmpty()) q.addBindValue(store_url);
    if (!q.exec())
        throw StoreError(
            QStringLiteral("results spool %1: cannot read: %2").arg(path_, q.lastError().text().trimmed()));
    QVector<Entry> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong(), Qt::UTC)});
    return out;
}

std::optional<DutRecord> Spool::record(const QString &uuid)
{
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT record FROM spool WHERE uuid = ?"));
    q.addBindValue(uuid);
    if (!q.exec())
        throw StoreError(
            QStringLiteral("results spool %1: cannot read: %2").arg(path_, q.lastError().text().trimmed()));
    if (!q.next()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toString().toUtf8(), &error);
    // Catches both text that does not parse and valid JSON that is not an object, such as an
    // array.
    if (!doc.isObject())
        throw StoreError(QStringLiteral("results spool %1: the record %2 is damaged: %3")
                             .arg(path_, uuid, error.errorString()));
    try {
        DutRecord r = dut_record_from_json(doc.object());
        // The row's key decides the uuid, whatever the JSON holds, and the id is cleared because
        // the store assigns one on writing.
        r.id = 0;
        r.uuid = uuid;
        return r;
    } catch (const std::exception &e) {
        throw StoreError(QStringLiteral("results spool %1: the record %2 is damaged: %3")
                             .arg(path_, uuid, QString::fromUtf8(e.what())));
    }
}

// Deleting a uuid that is no longer there affects no row and is not an error.
void Spool::remove(const QString &uuid)
{
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(QStringLiteral("DELETE FROM spool WHERE uuid = ?"));
    q.addBindValue(uuid);
    if (!q.exec())
        throw StoreError(QStringLiteral("results spool %1: cannot take a record out: %2")
                             .arg(path_, q.lastError().text().trimmed()));
}

QString Kept::text() const
{
    if (stored) return QStringLiteral("stored in %1 as id %2").arg(store).arg(id);
    if (!spool.isEmpty()) return QStringLiteral("kept in the spool %1: %2").arg(spool, reason);
    return QStringLiteral("NOT KEPT: %1").arg(reason);
}

// The canonical URL is the key that spooled rows are selected by, so two spellings of one store
// must not differ here. The absolute path keeps the spool in place if the working directory
// changes later.
RecordKeeper::RecordKeeper(const QString &store_url, const QString &spool_path)
    : url_(canonical_store_url(store_url)), spool_path_(QFileInfo(spool_path).absoluteFilePath())
{}

RecordKeeper::~RecordKeeper() = default;

bool RecordKeeper::open(QString *why) { return store(why) != nullptr; }

// Returns the cached connection or opens one; null means failure. `why` must point to a string, as
// it is written without a check on failure.
Store *RecordKeeper::store(QString *why)
{
    if (store_) return store_.get();
    try {
        // Once opened, the store must be found again, not made anew where it was removed.
        auto s = open_store(url_, !opened_once_);
        const QString identity = s->identity();
        // A different store may now answer at the same URL. It is refused, and the opened one is
        // released on return, so `store_` stays null and the next call tries again.
        if (opened_once_ && identity != identity_) {
            *why = QStringLiteral("results database %1 is not the one opened at first (it was "
                                  "replaced)")
                       .arg(url_);
            return nullptr;
        }
        identity_ = identity;
        opened_once_ = true;
        store_ = std::move(s);
        return store_.get();
    } catch (const std::exception &e) {
        *why = QString::fromUtf8(e.what());
        return nullptr;
    }
}

// After a failure the connection is dropped: the next write gets a fresh one (a restarted server
// does not take the old connection back).
void RecordKeeper::broken() { store_.reset(); }

// Does not throw for store or spool failures: they end up in the returned Kept. The caller's
// record gains a uuid if it had none, and an id only when stored.
Kept RecordKeeper::keep(DutRecord &r, Flushed *flushed)
{
    if (r.uuid.isEmpty()) r.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Kept k;
    k.store = url_;
    QString why;
    if (Store *s = store(&why)) {
        try {
            k.id = s->write(r);
            k.stored = true;
            r.id = k.id;
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
            // This destroys the Store that `s` points to, so `s` must not be used afterwards.
            broken();
        }
    }
    if (k.stored) {
        // The store is back: what waited for it follows.
        const Flushed f = flush();
        if (flushed) *flushed = f;
        return k;
    }
    k.reason = why;
    try {
        Spool spool(spool_path_);
        spool.keep(r, url_, why);
        // Set only after the insert succeeded, since a non-empty spool path is what makes lost()
        // false.
        k.spool = spool.path();
    } catch (const std::exception &e) {
        k.reason =
            QStringLiteral("%1; and not kept in the spool either: %2").arg(why, QString::fromUtf8(e.what()));
    }
    return k;
}

Flushed RecordKeeper::flush()
{
    Flushed f;
    // Nothing was ever spooled: no file to make.
    if (!QFileInfo::exists(spool_path_)) return f;
    try {
        // Not created here: if the file vanished since the check above, this throws and the reason
        // is reported.
        Spool spool(spool_path_, false);
        const QVector<Spool::Entry> waiting = spool.waiting(url_);
        for (int i = 0; i < waiting.size(); ++i) {
            const std::optional<DutRecord> r = spool.record(waiting[i].uuid);
            if (!r) continue;  // another process wrote it meanwhile
            QString why;
            // Asked for again on each pass, though it normally just returns the cached connection.
            Store *s = store(&why);
            qint64 id = 0;
            if (s) {
                try {
                    id = s->write(*r);
                } catch (const std::exception &e) {
                    why = QString::fromUtf8(e.what());
                    s = nullptr;
                    broken();
                }
            }
            if (!s) {
                // Counts the refused record too: with 5 waiting and a refusal at i = 2, two were
                // handled and 3 are left.
                f.left = waiting.size() - i;
                f.reason = why;
                return f;
            }
            // Written first, taken out after: an interruption in between leaves a copy that the
            // next flush writes again, which the store takes as the record it has.
            spool.remove(waiting[i].uuid);
            ++f.written;
            f.stored.append({waiting[i].uuid, id});
        }
    } catch (const std::exception &e) {
        // A failure of the spool itself ends the flush. What is left is recounted through a fresh
        // Spool; if that fails as well, `left` stays 0 and `reason` alone tells of the failure.
        f.reason = QString::fromUtf8(e.what());
        try {
            Spool spool(spool_path_, false);
            f.left = spool.waiting(url_).size();
        } catch (const std::exception &) {
        }
    }
    return f;
}

}  // namespace results

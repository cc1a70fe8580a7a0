#include "results/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <limits>

namespace results {

namespace {

enum class Dialect { Sqlite, Postgres };

struct Target {
    Dialect dialect = Dialect::Sqlite;
    QString path;  // SQLite file
    QString user, host, database, socket_dir;
    int port = -1;
    QStringList options;  // libpq connection options ("sslmode=require")
    QString display;      // canonical URL, never with a password
};

// Options of a PostgreSQL URL's query passed on to libpq; a password is never one of them.
const QStringList kPgOptions = {QStringLiteral("sslmode"), QStringLiteral("connect_timeout"),
                                QStringLiteral("application_name")};

Target parse_url(const QString &text)
{
    Target t;
    const bool pg =
        text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
    if (!pg) {
        QString path = text;
        if (path.startsWith(QLatin1String("sqlite:"))) path = path.mid(7);
        if (path.isEmpty()) path = QStringLiteral("results.sqlite");
        t.path = QFileInfo(path).absoluteFilePath();
        t.display = QStringLiteral("sqlite:") + t.path;
        return t;
    }
    t.dialect = Dialect::Postgres;
    const QUrl url(text, QUrl::StrictMode);
    const auto bad = [&](const QString &why) {
        // The text itself is not repeated: it may hold a password.
        return StoreError(QStringLiteral("results database: bad PostgreSQL URL: ") + why);
    };
    if (!url.isValid()) throw bad(url.errorString());
    if (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':')))
        throw bad(QStringLiteral("it carries a password; a command line is visible to every user of the "
                                 "machine, so give the password in PGPASSWORD or the password file "
                                 "(~/.pgpass) instead"));
    t.user = url.userName();
    t.host = url.host();
    t.port = url.port(-1);
    t.database = url.path().mid(1);
    if (t.database.isEmpty() || t.database.contains(QLatin1Char('/')))
        throw bad(QStringLiteral("it names no database (postgresql://user@host:port/database)"));
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("host")) {
            t.socket_dir = item.second;
        } else if (item.first == QLatin1String("password")) {
            throw bad(QStringLiteral("it carries a password; give it in PGPASSWORD or ~/.pgpass instead"));
        } else if (kPgOptions.contains(item.first)) {
            t.options << item.first + QLatin1Char('=') + item.second;
        } else {
            throw bad(QStringLiteral("unknown option \"%1\" (known: host, %2)")
                          .arg(item.first, kPgOptions.join(", ")));
        }
    }
    if (t.host.isEmpty() && t.socket_dir.isEmpty())
        throw bad(QStringLiteral("it names no host (postgresql://user@host:port/database)"));
    t.display = QStringLiteral("postgresql://") + (t.user.isEmpty() ? QString() : t.user + QLatin1Char('@')) +
                t.host + (t.port >= 0 ? QStringLiteral(":%1").arg(t.port) : QString()) + QLatin1Char('/') +
                t.database + (t.socket_dir.isEmpty() ? QString() : QStringLiteral("?host=") + t.socket_dir);
    return t;
}

// A text column is NOT NULL: a null QString is bound as an empty text, not as NULL. A NUL
// character (a DUT may print one; PostgreSQL cannot store it in a text) is kept as U+FFFD on
// every database alike.
QVariant text_value(const QString &s)
{
    if (s.isNull()) return QVariant(QString(QLatin1String("")));
    if (s.contains(QChar(0))) return QVariant(QString(s).replace(QChar(0), QChar(0xFFFD)));
    return QVariant(s);
}

// An empty uuid (a record of an older program) is stored as NULL: the unique index lets many
// of those be.
QVariant uuid_value(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

QVariant double_value(double d) { return std::isnan(d) ? QVariant() : QVariant(d); }

QVariant optional_double(const std::optional<double> &d) { return d ? double_value(*d) : QVariant(); }

QVariant time_value(const QDateTime &t) { return t.isValid() ? QVariant(t.toMSecsSinceEpoch()) : QVariant(); }

QDateTime time_from(const QVariant &v)
{
    return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

Verdict verdict_from(const QVariant &v) { return verdict_from_name(v.toString()).value_or(Verdict::Failed); }

const char *const kRecordColumns =
    "station, plan_name, plan_version, plan_hash, tool_version, port, chip, mac, started_ms, "
    "finished_ms, verdict, reason, transcript, uuid, firmware";
const char *const kStepColumns = "record_id, pos, step_index, name, kind, outcome, reason, duration_ms";
const int kStepColumnCount = 8;
const char *const kMeasurementColumns =
    "record_id, step_pos, pos, name, unit, value, text, low, high, expected, has_expected, passed, channel";
const int kMeasurementColumnCount = 13;
// Rows per INSERT: far below SQLite's limit of bound values, few round trips to a server.
const int kRowsPerInsert = 100;
// Records read at once when they are visited one by one: a few MiB, whatever the filter matches.
const int kRecordsPerBatch = 256;

QStringList schema_v1(Dialect d)
{
    const QString id = d == Dialect::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                            : QStringLiteral("BIGSERIAL PRIMARY KEY");
    const QString real = d == Dialect::Sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    return {
        QStringLiteral("CREATE TABLE dut_records (id %1, station TEXT NOT NULL, plan_name TEXT NOT NULL, "
                       "plan_version TEXT NOT NULL, plan_hash TEXT NOT NULL, tool_version TEXT NOT NULL, "
                       "port TEXT NOT NULL, chip TEXT NOT NULL, mac TEXT NOT NULL, started_ms BIGINT, "
                       "finished_ms BIGINT, verdict TEXT NOT NULL, reason TEXT NOT NULL, "
                       "transcript TEXT NOT NULL)")
            .arg(id),
        QStringLiteral(
            "CREATE TABLE dut_steps (record_id BIGINT NOT NULL REFERENCES dut_records(id) ON DELETE "
            "CASCADE, pos INTEGER NOT NULL, step_index INTEGER NOT NULL, name TEXT NOT NULL, "
            "kind TEXT NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL, duration_ms BIGINT NOT "
            "NULL, PRIMARY KEY (record_id, pos))"),
        QStringLiteral(
            "CREATE TABLE dut_measurements (record_id BIGINT NOT NULL REFERENCES dut_records(id) ON "
            "DELETE CASCADE, step_pos INTEGER NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, "
            "unit TEXT NOT NULL, value %1, text TEXT NOT NULL, low %1, high %1, expected TEXT NOT "
            "NULL, has_expected INTEGER NOT NULL, passed INTEGER NOT NULL, channel INTEGER NOT NULL, "
            "PRIMARY KEY (record_id, step_pos, pos))")
            .arg(real),
        QStringLiteral("CREATE INDEX dut_records_started ON dut_records (started_ms)"),
        QStringLiteral("CREATE INDEX dut_records_mac ON dut_records (mac)"),
        QStringLiteral("CREATE INDEX dut_records_plan ON dut_records (plan_name)"),
        QStringLiteral("CREATE INDEX dut_records_verdict ON dut_records (verdict)"),
    };
}

std::atomic<int> connection_counter{0};

// `item` `count` times, separated by commas.
QString repeated(const QString &item, int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i) items << item;
    return items.join(QLatin1Char(','));
}

// A WHERE clause over dut_records with its bound values.
struct Where {
    QString sql;
    QVariantList values;
};

Where where_of(const Filter &f, std::optional<qint64> id = std::nullopt)
{
    QStringList terms;
    Where w;
    if (id) {
        terms << QStringLiteral("id = ?");
        w.values << *id;
    }
    if (f.since) {
        terms << QStringLiteral("started_ms >= ?");
        w.values << f.since->toMSecsSinceEpoch();
    }
    if (!f.mac.isEmpty()) {
        terms << QStringLiteral("UPPER(mac) = ?");
        w.values << f.mac.toUpper();
    }
    if (!f.plan.isEmpty()) {
        // Both sides lowered by the database itself: the same rule for the stored name and the
        // one asked for (SQLite's covers ASCII letters only, PostgreSQL's every letter).
        terms << QStringLiteral("LOWER(plan_name) = LOWER(?)");
        w.values << f.plan;
    }
    if (!f.station.isEmpty()) {
        terms << QStringLiteral("station = ?");
        w.values << f.station;
    }
    if (f.failed_only) terms << QStringLiteral("verdict <> 'passed'");
    if (f.verdict) {
        terms << QStringLiteral("verdict = ?");
        w.values << verdict_name(*f.verdict);
    }
    if (!terms.isEmpty()) w.sql = QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return w;
}

class SqlStore final : public Store {
public:
    SqlStore(const Target &t, bool create) : target_(t)
    {
        name_ = QStringLiteral("tav_results_%1").arg(connection_counter.fetch_add(1));
        const bool sqlite = t.dialect == Dialect::Sqlite;
        const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
        if (!QSqlDatabase::isDriverAvailable(driver))
            throw StoreError(QStringLiteral("results database %1: Qt's %2 driver is not installed")
                                 .arg(t.display, driver));
        if (sqlite) check_sqlite_file(create);
        db_ = QSqlDatabase::addDatabase(driver, name_);
        if (sqlite) {
            db_.setDatabaseName(t.path);
            // Writers of other processes hold the lock for one record at a time; wait for them.
            db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        } else {
            db_.setDatabaseName(t.database);
            db_.setHostName(t.socket_dir.isEmpty() ? t.host : t.socket_dir);
            if (t.port >= 0) db_.setPort(t.port);
            if (!t.user.isEmpty()) db_.setUserName(t.user);
            QStringList options = t.options;
            if (!options.join(QLatin1Char(' ')).contains(QLatin1String("connect_timeout")))
                options << QStringLiteral("connect_timeout=10");
            db_.setConnectOptions(options.join(QLatin1Char(';')));
        }
        try {
            connect_db();
            migrate();
            token_ = read_token(db_);
        } catch (...) {
            // No destructor runs: the connection is given back here (a station that retries
            // a server that is down would otherwise pile them up).
            inserts_.clear();
            db_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw;
        }
    }

    ~SqlStore() override
    {
        inserts_.clear();
        if (db_.isOpen()) db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    QString url() const override { return target_.display; }

    QString identity() override { return token_; }

    int schema_version() override
    {
        QSqlQuery q = exec(QStringLiteral("SELECT MAX(version) FROM tav_schema"));
        return q.next() ? q.value(0).toInt() : 0;
    }

    qint64 write(const DutRecord &r) override
    {
        if (target_.dialect == Dialect::Sqlite) check_same_file();
        try {
            return write_once(r);
        } catch (const StoreError &) {
            // Another writer may have stored the same record meanwhile (the spool flushed by
            // two processes): the unique uuid refused the second copy, and the first one is it.
            if (!r.uuid.isEmpty()) {
                try {
                    if (const auto id = id_of(r.uuid)) return *id;
                } catch (const StoreError &) {
                }
            }
            throw;
        }
    }

    void connect_db()
    {
        const bool sqlite = target_.dialect == Dialect::Sqlite;
        if (!db_.open()) {
            QSqlError e = db_.lastError();
            // libpq's own words do not say where a password is taken from.
            const QString text = e.text();
            if (!sqlite && (text.contains(QLatin1String("no password supplied")) ||
                            text.contains(QLatin1String("password authentication failed"))))
                fail(QStringLiteral("cannot open"),
                     QSqlError(e.driverText(),
                               e.databaseText().trimmed() +
                                   QStringLiteral(" (the password comes from PGPASSWORD or the password "
                                                  "file ~/.pgpass, never from the URL)"),
                               e.type()));
            fail(QStringLiteral("cannot open"), e);
        }
        if (!sqlite) {
            // The server's notices ("relation ... already exists, skipping") are for a DBA, not
            // for the operator's terminal, where libpq would print them.
            exec(QStringLiteral("SET client_min_messages TO warning"));
        }
        if (sqlite) {
            exec(QStringLiteral("PRAGMA busy_timeout = 30000"));
            // WAL lets readers go on while one writer commits; FULL makes a committed record
            // survive a power cut, not only a killed process.
            // Switching a new file to WAL needs it alone; SQLite answers "locked" at once, without
            // its busy wait, while another station makes the schema in the same new file.
            QElapsedTimer waited;
            waited.start();
            for (;;) {
                QSqlQuery q(db_);
                if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) break;
                if (waited.elapsed() > 30000) fail(QStringLiteral("PRAGMA journal_mode"), q.lastError());
                QThread::msleep(20);
            }
            exec(QStringLiteral("PRAGMA synchronous = FULL"));
            exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    }

    qint64 write_once(const DutRecord &r)
    {
        begin_write();
        try {
            if (!r.uuid.isEmpty()) {
                // Written before (the answer to that write was lost, or the spool holds a copy):
                // the record is there once, with its first id.
                if (const auto id = id_of(r.uuid)) {
                    exec(QStringLiteral("COMMIT"));
                    return *id;
                }
            }
            const qint64 id = insert_record(r);
            insert_steps(id, r);
            insert_measurements(id, r);
            exec(QStringLiteral("COMMIT"));
            return id;
        } catch (...) {
            rollback();
            throw;
        }
    }

    QVector<RecordSummary> list(const Filter &f) override
    {
        QVector<RecordSummary> out;
        for_each_summary(
            f, [&out](const RecordSummary &s) { out.append(s); }, false);
        return out;
    }

    void for_each_summary(const Filter &f, const std::function<void(const RecordSummary &)> &visit,
                          bool line_only) override
    {
        const Where w = where_of(f);
        // (No memory map for this read, though it would be quicker: an I/O error on a mapped page
        // ends the process with a bus error instead of an error message.)
        // Every value fetched costs a conversion to UTF-16 and a QVariant: a list line's query
        // fetches only what the line shows.
        const QString columns =
            QStringLiteral("id, station, plan_name, port, mac, started_ms, verdict, reason") +
            (line_only ? QString() : QStringLiteral(", plan_version, chip, finished_ms"));
        QSqlQuery q = run(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM dut_records") + w.sql +
                              QStringLiteral(" ORDER BY id"),
                          w.values);
        // One summary filled row after row: the texts are taken over, not copied.
        RecordSummary s;
        while (q.next()) {
            s.id = q.value(0).toLongLong();
            s.station = q.value(1).toString();
            s.plan_name = q.value(2).toString();
            s.port = q.value(3).toString();
            s.mac = q.value(4).toString();
            s.started = time_from(q.value(5));
            s.verdict = verdict_from(q.value(6));
            s.reason = q.value(7).toString();
            if (!line_only) {
                s.plan_version = q.value(8).toString();
                s.chip = q.value(9).toString();
                s.finished = time_from(q.value(10));
            }
            visit(s);
        }
    }

    QStringList plan_names() override
    {
        QSqlQuery q = exec(QStringLiteral("SELECT DISTINCT plan_name FROM dut_records ORDER BY plan_name"));
        QStringList out;
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    std::optional<DutRecord> get(qint64 id) override
    {
        const QVector<DutRecord> found = load(where_of(Filter{}, id));
        if (found.isEmpty()) return std::nullopt;
        return found.first();
    }

    QVector<DutRecord> records(const Filter &f) override { return load(where_of(f)); }

    void for_each_record(const Filter &f, const std::function<void(const DutRecord &)> &visit) override
    {
        const Where all = where_of(f);
        read_transaction([&] {
            qint64 after = std::numeric_limits<qint64>::min();
            for (;;) {
                // The next batch's ids, then its records with their steps and measurements.
                Where next = all;
                next.sql += (next.sql.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                            QStringLiteral("id > ?");
                next.values << after;
                QSqlQuery ids =
                    run(QStringLiteral("SELECT MAX(id) FROM (SELECT id FROM dut_records") + next.sql +
                            QStringLiteral(" ORDER BY id LIMIT %1) AS batch").arg(kRecordsPerBatch),
                        next.values);
                if (!ids.next() || ids.value(0).isNull()) return;
                const qint64 last = ids.value(0).toLongLong();
                ids.finish();
                Where batch = next;
                batch.sql += QStringLiteral(" AND id <= ?");
                batch.values << last;
                for (const DutRecord &r : load_in_transaction(batch)) visit(r);
                after = last;
            }
        });
    }

private:
    std::optional<qint64> id_of(const QString &uuid)
    {
        QSqlQuery q = run(QStringLiteral("SELECT id FROM dut_records WHERE uuid = ?"), {uuid});
        if (!q.next()) return std::nullopt;
        return q.value(0).toLongLong();
    }

    // The identity token of the database `db` is connected to ("" when it has none).
    static QString read_token(QSqlDatabase &db)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT token FROM tav_store")) || !q.next()) return QString();
        return q.value(0).toString();
    }

    // SQLite keeps writing to the file it opened even when that file was removed or replaced
    // at its path since (the records would vanish with it): the file now at the path must be the
    // one opened, which the identity token in it tells.
    void check_same_file()
    {
        const QFileInfo fi(target_.path);
        if (!fi.exists())
            throw StoreError(QStringLiteral("results database %1: the file was removed after it was opened")
                                 .arg(target_.display));
        if (!fi.isFile())
            throw StoreError(
                QStringLiteral("results database %1: not a regular file any more").arg(target_.display));
        const QString name = name_ + QStringLiteral("_check");
        QString token;
        bool opened = false;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(target_.path);
            other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=30000"));
            opened = other.open();
            if (opened) token = read_token(other);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!opened || token != token_)
            throw StoreError(
                QStringLiteral("results database %1: the file was replaced by another after it was opened")
                    .arg(target_.display));
    }

    void check_sqlite_file(bool create)
    {
        const QFileInfo fi(target_.path);
        if (fi.exists() && !fi.isFile())
            throw StoreError(QStringLiteral("results database %1: not a regular file").arg(target_.display));
        if (!fi.exists() && !create)
            throw StoreError(QStringLiteral("results database %1: no such file").arg(target_.display));
        if (!fi.absoluteDir().exists())
            throw StoreError(QStringLiteral("results database %1: no such folder %2")
                                 .arg(target_.display, fi.absolutePath()));
    }

    [[noreturn]] void fail(const QString &what, const QSqlError &e) const
    {
        QString detail = e.text().trimmed();
        if (detail.isEmpty()) detail = QStringLiteral("unknown error");
        throw StoreError(QStringLiteral("results database %1: %2: %3").arg(target_.display, what, detail));
    }

    QSqlQuery exec(const QString &sql)
    {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(sql)) fail(sql.section(QLatin1Char(' '), 0, 2), q.lastError());
        return q;
    }

    QSqlQuery run(const QString &sql, const QVariantList &values)
    {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) fail(QStringLiteral("cannot prepare a query"), q.lastError());
        for (const QVariant &v : values) q.addBindValue(v);
        if (!q.exec()) fail(QStringLiteral("query failed"), q.lastError());
        return q;
    }

    // A write transaction. SQLite takes the write lock at once (BEGIN IMMEDIATE) so that two
    // writers wait for each other in the busy timeout instead of one failing on its first write.
    void begin_write()
    {
        exec(target_.dialect == Dialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                : QStringLiteral("BEGIN"));
    }

    void rollback()
    {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));  // the error that brought us here is the one reported
    }

    // The version of an existing schema without taking the write lock (0 when there is none yet).
    int current_version()
    {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT MAX(version) FROM tav_schema"))) return 0;
        return q.next() ? q.value(0).toInt() : 0;
    }

    [[noreturn]] void newer(int version) const
    {
        throw StoreError(QStringLiteral("results database %1: its schema version %2 is newer than this "
                                        "program's (%3); use a newer tavrf")
                             .arg(target_.display)
                             .arg(version)
                             .arg(kSchemaVersion));
    }

    void migrate()
    {
        // A database already at this version is opened without the write lock, so that a reader
        // never waits for the writers of other stations.
        const int seen = current_version();
        if (seen > kSchemaVersion) newer(seen);
        if (seen == kSchemaVersion) return;
        begin_write();
        try {
            // Stations starting at once must not create the tables twice.
            if (target_.dialect == Dialect::Postgres)
                exec(QStringLiteral("SELECT pg_advisory_xact_lock(7236101)"));
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tav_schema (version INTEGER NOT NULL)"));
            const int version = schema_version();
            if (version > kSchemaVersion) newer(version);
            if (version < 1) {
                for (const QString &sql : schema_v1(target_.dialect)) exec(sql);
            }
            // Version 2 adds the verdict "error" to the words the verdict and outcome columns
            // hold; the tables keep their shape and every record of version 1 reads as before.
            // The version is raised all the same, so that a program that knows only version 1
            // refuses the database rather than reading an error as a failure.
            // Version 3 keys every record by the uuid its run made (a record written twice is
            // kept once), keeps the firmware version the DUT named, gives the database an
            // identity token (a file replaced at its path is told from the one opened), and adds
            // "not run" to the words a step's outcome holds.
            if (version < 3) {
                exec(QStringLiteral("ALTER TABLE dut_records ADD COLUMN uuid TEXT"));
                exec(QStringLiteral("ALTER TABLE dut_records ADD COLUMN firmware TEXT"));
                exec(QStringLiteral("CREATE UNIQUE INDEX dut_records_uuid ON dut_records (uuid)"));
                exec(QStringLiteral("CREATE TABLE tav_store (token TEXT NOT NULL)"));
                run(QStringLiteral("INSERT INTO tav_store (token) VALUES (?)"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces)});
            }
            // Later versions add their steps here: if (version < 4) { ... }
            if (version < kSchemaVersion) {
                exec(QStringLiteral("DELETE FROM tav_schema"));
                exec(QStringLiteral("INSERT INTO tav_schema (version) VALUES (%1)").arg(kSchemaVersion));
            }
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
    }

    qint64 insert_record(const DutRecord &r)
    {
        const QString sql =
            QStringLiteral("INSERT INTO dut_records (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                .arg(QLatin1String(kRecordColumns)) +
            (target_.dialect == Dialect::Postgres ? QStringLiteral(" RETURNING id") : QString());
        const QVariantList values = {
            text_value(r.station),    text_value(r.plan_name),    text_value(r.plan_version),
            text_value(r.plan_hash),  text_value(r.tool_version), text_value(r.port),
            text_value(r.chip),       text_value(r.mac),          time_value(r.started),
            time_value(r.finished),   verdict_name(r.verdict),    text_value(r.reason),
            text_value(r.transcript), uuid_value(r.uuid),         text_value(r.firmware)};
        QSqlQuery q = run(sql, values);
        if (target_.dialect == Dialect::Postgres) {
            if (!q.next()) fail(QStringLiteral("no id for the new record"), q.lastError());
            return q.value(0).toLongLong();
        }
        const QVariant id = q.lastInsertId();
        if (!id.isValid()) fail(QStringLiteral("no id for the new record"), q.lastError());
        return id.toLongLong();
    }

    // Inserts `rows` (each `columns` values) into `table`, many rows per statement.
    void insert_rows(const QString &table, const char *names, int columns, const QVector<QVariantList> &rows)
    {
        for (int first = 0; first < rows.size(); first += kRowsPerInsert) {
            const int count = std::min<int>(kRowsPerInsert, rows.size() - first);
            const QString key = table + QString::number(count);
            auto it = inserts_.find(key);
            if (it == inserts_.end()) {
                const QString one =
                    QLatin1Char('(') + repeated(QStringLiteral("?"), columns) + QLatin1Char(')');
                QSqlQuery q(db_);
                if (!q.prepare(
                        QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, QLatin1String(names)) +
                        repeated(one, count)))
                    fail(QStringLiteral("cannot prepare the insert into ") + table, q.lastError());
                it = inserts_.insert(key, q);
            }
            QSqlQuery &q = it.value();
            int pos = 0;
            for (int i = first; i < first + count; ++i)
                for (const QVariant &v : rows[i]) q.bindValue(pos++, v);
            if (!q.exec()) fail(QStringLiteral("cannot insert into ") + table, q.lastError());
            q.finish();
        }
    }

    void insert_steps(qint64 id, const DutRecord &r)
    {
        QVector<QVariantList> rows;
        rows.reserve(r.steps.size());
        for (int i = 0; i < r.steps.size(); ++i) {
            const StepRecord &s = r.steps[i];
            rows.append({id, i, s.index, text_value(s.name), text_value(s.kind), verdict_name(s.outcome),
                         text_value(s.reason), s.duration_ms});
        }
        insert_rows(QStringLiteral("dut_steps"), kStepColumns, kStepColumnCount, rows);
    }

    void insert_measurements(qint64 id, const DutRecord &r)
    {
        QVector<QVariantList> rows;
        for (int i = 0; i < r.steps.size(); ++i) {
            const QVector<Measurement> &ms = r.steps[i].measurements;
            for (int j = 0; j < ms.size(); ++j) {
                const Measurement &m = ms[j];
                rows.append({id, i, j, text_value(m.name), text_value(m.unit), double_value(m.value),
                             text_value(m.text), optional_double(m.low), optional_double(m.high),
                             text_value(m.expected.value_or(QString())), m.expected ? 1 : 0, m.passed ? 1 : 0,
                             m.channel});
            }
        }
        insert_rows(QStringLiteral("dut_measurements"), kMeasurementColumns, kMeasurementColumnCount, rows);
    }

    // Runs `body` in one read transaction, so that a record written meanwhile by another
    // station is either whole or not there.
    template <typename Body> void read_transaction(const Body &body)
    {
        exec(target_.dialect == Dialect::Sqlite ? QStringLiteral("BEGIN")
                                                : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        try {
            body();
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
    }

    // The whole records `w` selects, in one read transaction.
    QVector<DutRecord> load(const Where &w)
    {
        QVector<DutRecord> out;
        read_transaction([&] { out = load_in_transaction(w); });
        return out;
    }

    QVector<DutRecord> load_in_transaction(const Where &w)
    {
        QVector<DutRecord> out;
        QHash<qint64, int> index;
        {
            QSqlQuery q =
                run(QStringLiteral("SELECT id, %1 FROM dut_records").arg(QLatin1String(kRecordColumns)) +
                        w.sql + QStringLiteral(" ORDER BY id"),
                    w.values);
            while (q.next()) {
                DutRecord r;
                r.id = q.value(0).toLongLong();
                r.station = q.value(1).toString();
                r.plan_name = q.value(2).toString();
                r.plan_version = q.value(3).toString();
                r.plan_hash = q.value(4).toString();
                r.tool_version = q.value(5).toString();
                r.port = q.value(6).toString();
                r.chip = q.value(7).toString();
                r.mac = q.value(8).toString();
                r.started = time_from(q.value(9));
                r.finished = time_from(q.value(10));
                r.verdict = verdict_from(q.value(11));
                r.reason = q.value(12).toString();
                r.transcript = q.value(13).toString();
                r.uuid = q.value(14).toString();
                r.firmware = q.value(15).toString();
                index.insert(r.id, out.size());
                out.append(r);
            }
        }
        if (out.isEmpty()) return out;
        const QString chosen =
            QStringLiteral(" WHERE record_id IN (SELECT id FROM dut_records") + w.sql + QStringLiteral(")");
        {
            QSqlQuery q =
                run(QStringLiteral("SELECT record_id, step_index, name, kind, outcome, reason, duration_ms "
                                   "FROM dut_steps") +
                        chosen + QStringLiteral(" ORDER BY record_id, pos"),
                    w.values);
            while (q.next()) {
                const auto it = index.constFind(q.value(0).toLongLong());
                if (it == index.constEnd()) continue;
                StepRecord s;
                s.index = q.value(1).toInt();
                s.name = q.value(2).toString();
                s.kind = q.value(3).toString();
                s.outcome = verdict_from(q.value(4));
                s.reason = q.value(5).toString();
                s.duration_ms = q.value(6).toLongLong();
                out[*it].steps.append(s);
            }
        }
        {
            QSqlQuery q =
                run(QStringLiteral("SELECT record_id, step_pos, name, unit, value, text, low, high, "
                                   "expected, has_expected, passed, channel FROM dut_measurements") +
                        chosen + QStringLiteral(" ORDER BY record_id, step_pos, pos"),
                    w.values);
            while (q.next()) {
                const auto it = index.constFind(q.value(0).toLongLong());
                if (it == index.constEnd()) continue;
                QVector<StepRecord> &steps = out[*it].steps;
                const int step = q.value(1).toInt();
                if (step < 0 || step >= steps.size())
                    throw StoreError(
                        QStringLiteral("results database %1: record %2 has a measurement of a step "
                                       "it lacks")
                            .arg(target_.display)
                            .arg(it.key()));
                Measurement m;
                m.name = q.value(2).toString();
                m.unit = q.value(3).toString();
                m.value = q.value(4).isNull() ? std::nan("") : q.value(4).toDouble();
                m.text = q.value(5).toString();
                if (!q.value(6).isNull()) m.low = q.value(6).toDouble();
                if (!q.value(7).isNull()) m.high = q.value(7).toDouble();
                if (q.value(9).toInt()) m.expected = q.value(8).toString();
                m.passed = q.value(10).toInt() != 0;
                m.channel = q.value(11).toInt();
                steps[step].measurements.append(m);
            }
        }
        return out;
    }

    Target target_;
    QString name_;
    QSqlDatabase db_;
    QHash<QString, QSqlQuery> inserts_;  // prepared multi-row inserts by table and row count
    QString token_;                      // the database's identity token, read when it was opened
};

}  // namespace

QString canonical_store_url(const QString &url) { return parse_url(url).display; }

std::unique_ptr<Store> open_store(const QString &url, bool create)
{
    return std::make_unique<SqlStore>(parse_url(url), create);
}

}  // namespace results

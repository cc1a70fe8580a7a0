// results store: the database every DUT record of a test plan run is kept in.
//
// One SQLite file by default (one per station, or shared on a local disk) or a PostgreSQL server
// that all stations of a line write to. The schema carries its version and is created or brought
// up to date by open_store(); a record is written in one transaction, so a process killed in the
// middle of writing leaves the database with whole records only. Several processes may write at
// once (SQLite in WAL mode with a busy timeout; PostgreSQL with ordinary transactions).
//
// A Store is one database connection and belongs to the thread that opened it (Qt's SQL
// connections are per thread): every thread or process that writes opens its own.
#pragma once

#include "results/record.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace results {

// Every failure of the store (bad URL, database that does not open, failed query) with a text
// that says which database and why. Never carries a password.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The schema version this program writes; a database of a newer version is refused. Version 2
// brought the verdict "error" (a DUT the station could not test): a program of version 1 would
// read such a record as failed, so it must refuse the database instead.
// Version 3 keys each record by its run's uuid and gives each database an identity token.
constexpr int kSchemaVersion = 3;

// Which records a query returns. Empty members do not filter.
struct Filter {
    std::optional<QDateTime> since;  // started at or after
    QString mac;                     // compared without regard to case
    QString plan;                    // plan name, whole, without regard to case (ASCII on SQLite)
    QString station;                 // exact
    bool failed_only = false;        // every verdict but passed
    std::optional<Verdict> verdict;  // this verdict only
};

// One line of `tavrf results list`: a record without its steps and transcript.
struct RecordSummary {
    qint64 id = 0;
    QString station;
    QString plan_name;
    QString plan_version;
    QString port;
    QString chip;
    QString mac;
    QDateTime started;
    QDateTime finished;
    Verdict verdict = Verdict::Passed;
    QString reason;
};

class Store {
public:
    virtual ~Store() = default;

    // "sqlite:/path/results.sqlite" or "postgresql://user@host:port/db" (no password).
    virtual QString url() const = 0;
    virtual int schema_version() = 0;
    // A token made when the database was created: another database (or a file put in the place
    // of an SQLite store) has another.
    virtual QString identity() = 0;

    // Writes `r` (its id is ignored) in one transaction and returns the id it got. A record
    // whose uuid the store already holds is not written again: the id it has is returned. An
    // SQLite store whose file was removed or replaced at its path since it was opened refuses
    // the write (StoreError) instead of writing into the file that is gone.
    virtual qint64 write(const DutRecord &r) = 0;

    // Summaries of the matching records, oldest first (by id).
    virtual QVector<RecordSummary> list(const Filter &f = {}) = 0;
    // The same summaries handed to `visit` one at a time as they are read, none of them kept
    // (a list of any length in little memory). With `line_only`, only what a line of
    // `tavrf results list` shows is read: plan_version, chip and finished stay empty.
    virtual void for_each_summary(const Filter &f, const std::function<void(const RecordSummary &)> &visit,
                                  bool line_only = false) = 0;
    // Every plan name in the database, sorted.
    virtual QStringList plan_names() = 0;
    // The whole record `id`, or nullopt when there is none.
    virtual std::optional<DutRecord> get(qint64 id) = 0;
    // The whole matching records, oldest first (export and report).
    virtual QVector<DutRecord> records(const Filter &f = {}) = 0;
    // The whole matching records, oldest first, handed to `visit` one at a time and read a
    // batch at a time, so that memory does not grow with their number (the report). One read
    // transaction: a record written meanwhile is either whole or not there. An exception from
    // `visit` ends the reading and is passed on.
    virtual void for_each_record(const Filter &f, const std::function<void(const DutRecord &)> &visit) = 0;
};

// Opens (creating or migrating the schema as needed) the database `url` names:
//   ""                             results.sqlite in the working folder
//   "PATH" or "sqlite:PATH"        an SQLite file
//   "postgresql://[user@]host[:port]/db[?host=/socket/dir]"  (also "postgres://")
// The PostgreSQL password comes from PGPASSWORD or the password file (~/.pgpass) only: a URL
// with a password in it is refused. Without `create`, a missing SQLite file is an error instead
// of a new empty database (for the commands that only read). Throws StoreError with the reason.
std::unique_ptr<Store> open_store(const QString &url, bool create = true);

// The URL open_store would use for `url`, made canonical ("" → "sqlite:<cwd>/results.sqlite").
// Throws StoreError for a malformed URL or one with a password.
QString canonical_store_url(const QString &url);

}  // namespace results

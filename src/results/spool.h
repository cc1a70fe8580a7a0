// results spool: where a DUT record waits when the results store cannot take it.
//
// A station keeps testing when its database blinks (a server restarted, a network cable pulled,
// an SQLite file removed under it): the record goes to a local SQLite file (the spool), with the
// URL of the store it was meant for and why it is not there, and is written to that store as soon
// as it can be - on the next record written, the next run, or `tavrf results flush`. Records are
// keyed by their run's uuid, in the spool as in the store, so that every record reaches its store
// exactly once whatever is interrupted in between.
//
// RecordKeeper is the one path from a finished run to the store: it opens the store lazily, gets
// a fresh connection on the next write after a failure, notices a store that is not the one it
// first opened, and keeps in the spool what the store refuses. Like a Store, a RecordKeeper and a
// Spool belong to the thread that made them.
#pragma once

#include "results/record.h"
#include "results/store.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

namespace results {

// The spool file of a station: "results_spool.sqlite" in the configuration folder `config_dir`.
QString spool_path_in(const QString &config_dir);

class Spool {
public:
    // Opens the spool at `path`, creating it when `create` (else a missing file is a StoreError).
    // Throws StoreError when it is no regular file or cannot be opened.
    explicit Spool(const QString &path, bool create = true);
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    QString path() const { return path_; }

    // Keeps `r` (which has a uuid) for the store `store_url`; a record kept before under the same
    // uuid is replaced. Throws StoreError when it is not kept.
    void keep(const DutRecord &r, const QString &store_url, const QString &reason);

    struct Entry {
        QString uuid;
        QString store_url;
        QString reason;
        QDateTime kept;  // UTC
    };
    // The records waiting, oldest first: all of them, or those of `store_url` only.
    QVector<Entry> waiting(const QString &store_url = QString());
    // The record kept under `uuid`; nullopt when there is none (another process wrote it).
    // Throws StoreError when it cannot be read back.
    std::optional<DutRecord> record(const QString &uuid);
    void remove(const QString &uuid);

private:
    QString path_;
    QString name_;
};

// Where one record went.
struct Kept {
    bool stored = false;  // in the store, as `id`
    qint64 id = 0;
    QString store;   // the store's URL
    QString spool;   // the spool's path when it was kept there
    QString reason;  // why it is not in the store
    bool lost() const { return !stored && spool.isEmpty(); }
    // "stored in <store> as id N", "kept in the spool <path>: <reason>" or, when neither
    // took it, "NOT KEPT: <reason>".
    QString text() const;
};

struct Flushed {
    int written = 0;  // spooled records now in the store
    int left = 0;     // records of this store still in the spool
    QString reason;   // why some are left
    // The uuids of the records written, with the ids the store gave them.
    QVector<QPair<QString, qint64>> stored;
};

class RecordKeeper {
public:
    // `store_url` as open_store takes it; `spool_path` the spool file. Nothing is opened yet.
    RecordKeeper(const QString &store_url, const QString &spool_path);
    ~RecordKeeper();

    // The canonical URL of the store.
    QString store_url() const { return url_; }
    QString spool_path() const { return spool_path_; }

    // Opens the store now (creating it when missing); false with the reason when it cannot.
    bool open(QString *why);

    // Writes `r` (a uuid is made for it when it has none) to the store, or else keeps it in the
    // spool; after a record stored, the spool's records of this store follow it (what they
    // became is in `flushed` when given).
    Kept keep(DutRecord &r, Flushed *flushed = nullptr);

    // Writes the spool's records of this store to it, oldest first, each then taken out of the
    // spool; stops at the first the store refuses.
    Flushed flush();

private:
    Store *store(QString *why);
    void broken();

    QString url_;
    QString spool_path_;
    std::unique_ptr<Store> store_;
    QString identity_;  // of the store first opened: a store opened later must be the same
    bool opened_once_ = false;
};

}  // namespace results

// The results database on SQLite: exact round trips, filters, the schema's version and the
// migration of a database the previous version wrote, URLs that are refused, a writer killed
// mid-write and four writers at once; a record written twice kept once; a store file removed or
// replaced under an open store noticed, its records kept in the spool and written from there.
#include "store_cases.h"
#include "v1_store.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

class TestResultsStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString db(const QString &name) const { return QStringLiteral("sqlite:") + dir_.filePath(name); }

    // A query on the file with a connection of the test's own, beside the store's.
    static QString scalar(const QString &path, const QString &sql)
    {
        QString out;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            d.setDatabaseName(path);
            if (d.open()) {
                QSqlQuery q(d);
                if (q.exec(sql) && q.next()) out = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        return out;
    }

private slots:
    void round_trip() { store_cases::round_trip(db("round.sqlite")); }
    void visited_one_at_a_time() { store_cases::visited_one_at_a_time(db("visit.sqlite")); }

    void wal_and_version()
    {
        const QString path = dir_.filePath("wal.sqlite");
        {
            const auto s = results::open_store(path);
            QCOMPARE(s->schema_version(), results::kSchemaVersion);
            s->write(sample_records::make(5, "st"));
        }
        QCOMPARE(scalar(path, "PRAGMA journal_mode"), QString("wal"));
        // Reopening keeps the records and does not create the tables again.
        const auto s = results::open_store(path);
        QCOMPARE(s->list().size(), 1);
        QCOMPARE(scalar(path, "SELECT COUNT(*) FROM tav_schema"), QString("1"));
    }

    void newer_schema_refused()
    {
        const QString path = dir_.filePath("newer.sqlite");
        results::open_store(path)->write(sample_records::make(1, "st"));
        scalar(path, "UPDATE tav_schema SET version = 7");
        try {
            results::open_store(path);
            QFAIL("a database of a newer schema was opened");
        } catch (const results::StoreError &e) {
            QVERIFY2(QString(e.what()).contains(
                         QStringLiteral("schema version 7 is newer than this program's (%1)")
                             .arg(results::kSchemaVersion)),
                     e.what());
        }
        QCOMPARE(scalar(path, "SELECT COUNT(*) FROM dut_records"), QString("1"));
    }

    // A database written by the program of schema version 1 opens, is brought up to today's
    // version once, reads every record back whole, is filtered by verdict and takes an error record.
    void database_of_the_previous_version()
    {
        const QString path = dir_.filePath("v1.sqlite");
        QString why;
        QVERIFY2(v1_store::make(path, &why), qPrintable(why));
        QCOMPARE(scalar(path, "SELECT version FROM tav_schema"), QString("1"));
        {
            const auto s = results::open_store(path, false);
            QCOMPARE(s->schema_version(), results::kSchemaVersion);
            const QVector<results::DutRecord> want = v1_store::records();
            const QVector<results::DutRecord> got = s->records();
            QCOMPARE(got.size(), want.size());
            for (int i = 0; i < want.size(); ++i) {
                QString diff;
                QVERIFY2(sample_records::equal(got[i], want[i], &diff, true), qPrintable(diff));
            }
            results::Filter aborted;
            aborted.verdict = results::Verdict::Aborted;
            QCOMPARE(s->list(aborted).size(), 1);
            QCOMPARE(s->list(aborted).first().id, got[2].id);
            results::DutRecord error = sample_records::make(20, "new-station");
            error.verdict = results::Verdict::Error;
            error.reason = QStringLiteral("read MAC: cannot open the port /dev/ttyUSB4: Permission denied");
            error.steps.first().outcome = results::Verdict::Error;
            error.uuid = QStringLiteral("0b6c3c52-8f0e-4c55-a4a8-2f6f2b8e4d11");
            const qint64 id = s->write(error);
            QCOMPARE(s->write(error), id);
            results::Filter errors;
            errors.verdict = results::Verdict::Error;
            QCOMPARE(s->list(errors).size(), 1);
            QCOMPARE(s->list(errors).first().reason, error.reason);
            QCOMPARE(s->get(id)->steps.first().outcome, results::Verdict::Error);
        }
        QCOMPARE(scalar(path, "SELECT COUNT(*) FROM tav_schema"), QString("1"));
        QCOMPARE(scalar(path, "SELECT version FROM tav_schema"), QString::number(results::kSchemaVersion));
    }

    void filters()
    {
        const auto s = results::open_store(db("filters.sqlite"));
        QVector<qint64> id;
        for (int n = 0; n < 12; ++n) {
            results::DutRecord r = sample_records::make(n, n < 6 ? "line-a" : "line-b");
            if (n == 11) r.plan_name = "other-plan";
            id.append(s->write(r));
        }
        struct Case {
            const char *name;
            results::Filter f;
            QVector<int> want;  // sample numbers
        };
        results::Filter since, mac, plan, failed, station, both, aborted, passed;
        since.since = sample_records::make(9, "x").started;
        mac.mac = sample_records::make(4, "x").mac.toLower();
        plan.plan = "other-plan";
        failed.failed_only = true;  // n == 3 failed, n == 7 aborted
        station.station = "line-b";
        both.failed_only = true;
        both.station = "line-b";
        aborted.verdict = results::Verdict::Aborted;
        passed.verdict = results::Verdict::Passed;
        passed.station = "line-a";
        const Case cases[] = {{"none", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                              {"since", since, {9, 10, 11}},
                              {"mac, other case", mac, {4}},
                              {"plan", plan, {11}},
                              {"failed or aborted", failed, {3, 7}},
                              {"station", station, {6, 7, 8, 9, 10, 11}},
                              {"failed on a station", both, {7}},
                              {"verdict aborted", aborted, {7}},
                              {"verdict passed on a station", passed, {0, 1, 2, 4, 5}}};
        for (const Case &c : cases) {
            QVector<qint64> want;
            for (int n : c.want) want.append(id[n]);
            QVector<qint64> listed, loaded;
            for (const auto &r : s->list(c.f)) listed.append(r.id);
            for (const auto &r : s->records(c.f)) loaded.append(r.id);
            QVERIFY2(listed == want, c.name);
            QVERIFY2(loaded == want, c.name);
        }
        const auto row = s->list(failed).first();
        QCOMPARE(row.verdict, results::Verdict::Failed);
        QCOMPARE(row.reason, QString("per 12.25 % above 8 on channel 6"));
        QCOMPARE(row.started, sample_records::make(3, "x").started);
    }

    void refused_urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("reason");
        QTest::newRow("password") << "postgresql://tester:s3cret@db.example:5432/results" << true
                                  << "it carries a password";
        QTest::newRow("empty password")
            << "postgresql://tester:@db.example/results" << true << "it carries a password";
        QTest::newRow("password option")
            << "postgresql://tester@db.example/results?password=s3cret" << true << "it carries a password";
        QTest::newRow("no database") << "postgresql://tester@db.example/" << true << "it names no database";
        QTest::newRow("unknown option")
            << "postgres://tester@db.example/results?colour=red" << true << "unknown option \"colour\"";
        QTest::newRow("folder") << dir_.path() << true << "not a regular file";
        QTest::newRow("missing, reading") << db("absent.sqlite") << false << "no such file";
        QTest::newRow("no such folder") << dir_.filePath("nowhere/r.sqlite") << true << "no such folder";
        QTest::newRow("not a database") << dir_.filePath("junk.sqlite") << true << "file is not a database";
    }
    void refused_urls()
    {
        QFETCH(QString, url);
        QFETCH(bool, create);
        QFETCH(QString, reason);
        QFile junk(dir_.filePath("junk.sqlite"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
        junk.close();
        try {
            results::open_store(url, create);
            QFAIL("opened");
        } catch (const results::StoreError &e) {
            const QString text = e.what();
            QVERIFY2(text.contains(reason), e.what());
            QVERIFY2(!text.contains("s3cret"), e.what());
        }
        QVERIFY(!QFile::exists(dir_.filePath("absent.sqlite")));
        QCOMPARE(junk.size(), qint64(8192));
    }

    void canonical_urls()
    {
        QCOMPARE(results::canonical_store_url(""),
                 "sqlite:" + QDir::current().absoluteFilePath("results.sqlite"));
        QCOMPARE(results::canonical_store_url("sqlite:/data/r.sqlite"), QString("sqlite:/data/r.sqlite"));
        QCOMPARE(results::canonical_store_url("postgresql://line@db.example:6543/results"),
                 QString("postgresql://line@db.example:6543/results"));
    }

    void killed_writer() { store_cases::killed_writer(db("killed.sqlite")); }

    void written_twice_is_kept_once() { store_cases::written_twice_is_kept_once(db("twice.sqlite")); }

    // SQLite goes on writing to a file removed or replaced at its path (the records would go with
    // it): the store refuses, the keeper keeps the records in the spool and says why, and a
    // replacing file is never taken for the store. Written from the spool once the operator has
    // the database back, each record once.
    void store_file_removed_or_replaced_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced by another store") << true;
    }
    void store_file_removed_or_replaced()
    {
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath("line.sqlite");
        const QString spool = dir.filePath("config/results_spool.sqlite");
        results::RecordKeeper keeper(path, spool);
        QString why;
        QVERIFY2(keeper.open(&why), qPrintable(why));
        results::DutRecord first = sample_records::make(1, "st");
        const results::Kept k1 = keeper.keep(first);
        QVERIFY2(k1.stored, qPrintable(k1.text()));
        QVERIFY(!QFile::exists(spool));  // nothing spooled, no spool made

        // The file goes (as `rm` or a cleaning script would) or another store takes its place.
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
        if (replaced) {
            const QString other = dir.filePath("other.sqlite");
            results::open_store(other)->write(sample_records::make(9, "elsewhere"));
            QVERIFY(QFile::rename(other, path));
        }
        const QString word = replaced ? QStringLiteral("replaced") : QStringLiteral("removed");
        results::DutRecord second = sample_records::make(2, "st"), third = sample_records::make(3, "st");
        const results::Kept k2 = keeper.keep(second);
        QVERIFY(!k2.stored);
        QCOMPARE(k2.spool, spool);
        QVERIFY2(k2.reason.contains(word), qPrintable(k2.reason));
        QVERIFY2(k2.text().startsWith("kept in the spool " + spool + ": results database sqlite:" + path),
                 qPrintable(k2.text()));
        // Still not the store it opened: not written there, not made anew where it was removed.
        const results::Kept k3 = keeper.keep(third);
        QVERIFY2(!k3.stored && k3.spool == spool, qPrintable(k3.text()));
        QCOMPARE(QFile::exists(path), replaced);
        QCOMPARE(store_cases::spooled(spool, path), 2);
        if (replaced) QCOMPARE(results::open_store(path)->records().size(), 1);

        // The operator brings the store back (here: the replacing file is the line's database
        // now); a flush writes both, a second flush nothing.
        results::RecordKeeper later(path, spool);
        const results::Flushed f = later.flush();
        QCOMPARE(f.written, 2);
        QCOMPARE(f.left, 0);
        QCOMPARE(later.flush().written, 0);
        QCOMPARE(store_cases::spooled(spool, path), 0);
        const QVector<results::DutRecord> kept = results::open_store(path)->records();
        QCOMPARE(kept.size(), replaced ? 3 : 2);
        QStringList uuids;
        for (const auto &r : kept) uuids << r.uuid;
        QVERIFY(uuids.contains(second.uuid) && uuids.contains(third.uuid));
        QVERIFY(!second.uuid.isEmpty());
    }

    // The spool keeps records of every store apart: a flush writes only its own store's.
    void spool_keeps_stores_apart()
    {
        QTemporaryDir dir;
        const QString spool_path = dir.filePath("spool.sqlite");
        const QString a = dir.filePath("a.sqlite"), b = dir.filePath("b.sqlite");
        {
            results::Spool spool(spool_path);
            results::DutRecord r = sample_records::make(1, "st");
            for (int i = 0; i < 3; ++i) {
                r.uuid = QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(i);
                spool.keep(r, results::canonical_store_url(i == 0 ? b : a), "down");
            }
            spool.keep(r, results::canonical_store_url(a), "down again");  // the same uuid: kept once
            QCOMPARE(spool.waiting().size(), 3);
        }
        results::RecordKeeper keeper(a, spool_path);
        QCOMPARE(keeper.flush().written, 2);
        QCOMPARE(results::open_store(a)->records().size(), 2);
        QCOMPARE(store_cases::spooled(spool_path, b), 1);
        QVERIFY(!QFile::exists(b));
    }

    // A spool that is no regular file is refused, not read.
    void spool_that_is_no_file()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("spool.sqlite"));
        results::RecordKeeper keeper(dir.filePath("line.sqlite"), dir.filePath("spool.sqlite"));
        QString why;
        QVERIFY(keeper.open(&why));
        // The store takes the record: the spool is not needed.
        results::DutRecord r = sample_records::make(1, "st");
        QVERIFY(keeper.keep(r).stored);
        try {
            results::Spool spool(dir.filePath("spool.sqlite"));
            QFAIL("a folder was opened as the spool");
        } catch (const results::StoreError &e) {
            QVERIFY2(QString(e.what()).contains("not a regular file"), e.what());
        }
    }

    void orphans_after_kill()
    {
        // No step or measurement outlives its record after the kills above.
        const QString path = dir_.filePath("killed.sqlite");
        QCOMPARE(scalar(path, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(scalar(path, "SELECT COUNT(*) FROM dut_measurements WHERE record_id NOT IN (SELECT id FROM "
                              "dut_records)"),
                 QString("0"));
        QCOMPARE(scalar(path,
                        "SELECT COUNT(*) FROM dut_steps WHERE record_id NOT IN (SELECT id FROM dut_records)"),
                 QString("0"));
    }

    void four_writers() { store_cases::four_writers(db("four.sqlite"), 60); }
};

QTEST_GUILESS_MAIN(TestResultsStore)
#include "tst_results_store.moc"

// The results database on PostgreSQL: a throwaway cluster started here (missing server
// binaries fail the suite), exact round trips over TCP and over the Unix socket, four writers
// at once, a writer killed mid-write, a record written twice kept once, a server stopped and
// started again between records (a fresh connection, the spool written once it is back), the
// password hint and no server notices.
#include "store_cases.h"

#include "support/pg_cluster.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

class TestResultsPostgres : public QObject {
    Q_OBJECT
    pg_cluster::Cluster cluster_;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(cluster_.start(&error), qPrintable(error));
    }
    void cleanupTestCase() { cluster_.stop(); }

    void round_trip_tcp() { store_cases::round_trip(cluster_.tcp_url()); }
    void visited_one_at_a_time() { store_cases::visited_one_at_a_time(cluster_.socket_url()); }

    void socket_reaches_the_same_database()
    {
        const auto tcp = results::open_store(cluster_.tcp_url());
        const qint64 id = tcp->write(sample_records::make(42, "socket"));
        const auto socket = results::open_store(cluster_.socket_url());
        QCOMPARE(socket->schema_version(), results::kSchemaVersion);
        const auto got = socket->get(id);
        QVERIFY(got);
        QString diff;
        QVERIFY2(sample_records::equal(*got, sample_records::make(42, "socket"), &diff, true),
                 qPrintable(diff));
    }

    void four_writers() { store_cases::four_writers(cluster_.tcp_url(), 60); }

    void killed_writer() { store_cases::killed_writer(cluster_.socket_url()); }

    void written_twice_is_kept_once() { store_cases::written_twice_is_kept_once(cluster_.tcp_url()); }

    // The server stops between two records and comes back: the record of the gap waits in the
    // spool and follows the next one written; every record is in the database once.
    void server_that_blinks()
    {
        QTemporaryDir dir;
        const QString spool = dir.filePath("spool.sqlite");
        const QString url = cluster_.tcp_url();
        results::RecordKeeper keeper(url, spool);
        QString why;
        QVERIFY2(keeper.open(&why), qPrintable(why));
        QVector<results::DutRecord> r;
        for (int i = 0; i < 4; ++i) r.append(sample_records::make(i, QStringLiteral("blink")));
        QVERIFY(keeper.keep(r[0]).stored);

        QVERIFY(cluster_.pause());
        const results::Kept gap = keeper.keep(r[1]);
        QVERIFY(!gap.stored);
        QCOMPARE(gap.spool, spool);
        QVERIFY2(gap.reason.contains(QStringLiteral("results database ") + results::canonical_store_url(url)),
                 qPrintable(gap.reason));
        QVERIFY(!keeper.keep(r[2]).stored);  // still down: no connection to reuse
        QCOMPARE(store_cases::spooled(spool, url), 2);

        QVERIFY2(cluster_.resume(&why), qPrintable(why));
        results::Flushed flushed;
        const results::Kept back = keeper.keep(r[3], &flushed);
        QVERIFY2(back.stored, qPrintable(back.text()));
        QCOMPARE(flushed.written, 2);
        QCOMPARE(store_cases::spooled(spool, url), 0);

        results::Filter f;
        f.station = QStringLiteral("blink");
        const QVector<results::DutRecord> kept = results::open_store(url)->records(f);
        QCOMPARE(kept.size(), 4);
        QStringList uuids;
        for (const auto &k : kept) uuids << k.uuid;
        for (const auto &one : r) QCOMPARE(uuids.count(one.uuid), 1);
    }

    // A database whose schema table another station made meanwhile (the race of two stations
    // starting on a new database): the notice the server sends about it ("relation ... already
    // exists, skipping") is not printed on the operator's terminal.
    void no_server_notices()
    {
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            admin.setHostName(QStringLiteral("127.0.0.1"));
            admin.setPort(cluster_.port());
            admin.setUserName(QStringLiteral("postgres"));
            admin.setDatabaseName(QStringLiteral("postgres"));
            QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
            QSqlQuery q(admin);
            QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE racing")), qPrintable(q.lastError().text()));
            admin.close();
            admin.setDatabaseName(QStringLiteral("racing"));
            QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
            QSqlQuery made(admin);
            QVERIFY(made.exec(QStringLiteral("CREATE TABLE tav_schema (version INTEGER NOT NULL)")));
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        const QString url = QStringLiteral("postgresql://postgres@127.0.0.1:%1/racing").arg(cluster_.port());
        QProcess writer;
        writer.start(QStringLiteral(TAV_RESULTS_WRITER), {url, QStringLiteral("notices"), QStringLiteral("0"),
                                                          QStringLiteral("1"), QStringLiteral("1")});
        QVERIFY(writer.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(writer.readAllStandardError());
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY2(!err.contains("NOTICE") && !err.contains("already exists"), qPrintable(err));
        QCOMPARE(results::open_store(url)->schema_version(), results::kSchemaVersion);
    }

    // A server asking for a password that was not given: the error says where it comes from
    // (and never carries one).
    void password_hint()
    {
        QString why;
        QVERIFY2(cluster_.require_password(&why), qPrintable(why));
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(QDir::temp().filePath("tav-no-such-pgpass")));
        QString text;
        QElapsedTimer t;
        t.start();
        // The server takes the new rule when its reload signal arrives.
        while (t.elapsed() < 30000) {
            try {
                results::open_store(cluster_.tcp_url());
                QTest::qWait(50);
            } catch (const results::StoreError &e) {
                text = QString::fromUtf8(e.what());
                break;
            }
        }
        qunsetenv("PGPASSFILE");
        QVERIFY2(cluster_.require_password(&why, false), qPrintable(why));
        QVERIFY2(text.contains("no password supplied"), qPrintable(text));
        QVERIFY2(text.contains("PGPASSWORD") && text.contains("~/.pgpass"), qPrintable(text));
        t.restart();
        bool open = false;
        while (!open && t.elapsed() < 30000) {
            try {
                results::open_store(cluster_.tcp_url());
                open = true;
            } catch (const results::StoreError &) {
                QTest::qWait(50);
            }
        }
        QVERIFY(open);
    }
};

QTEST_GUILESS_MAIN(TestResultsPostgres)
#include "tst_results_postgres.moc"

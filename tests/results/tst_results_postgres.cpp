// The results database on PostgreSQL: a throwaway cluster started here (missing server
// binaries fail the suite), exact round trips over TCP and over the Unix socket, four writers
// at once, a writer killed mid-write.
#include "store_cases.h"

#include "support/pg_cluster.h"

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

    void unreachable_server()
    {
        try {
            results::open_store(
                QStringLiteral("postgresql://postgres@127.0.0.1:%1/nosuchdb").arg(cluster_.port()));
            QFAIL("opened");
        } catch (const results::StoreError &e) {
            QVERIFY2(QString(e.what()).contains("cannot open"), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestResultsPostgres)
#include "tst_results_postgres.moc"

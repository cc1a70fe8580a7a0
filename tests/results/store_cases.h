// The cases every kind of results database must pass, given its URL: exact round trips, a
// writer killed in the middle of writing, four writers at once. Shared by the SQLite and the
// PostgreSQL suites.
#pragma once

#include "support/sample_records.h"

#include "results/spool.h"
#include "results/store.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace store_cases {

inline void round_trip(const QString &url)
{
    const auto store = results::open_store(url);
    QVector<qint64> ids;
    const auto cases = sample_records::edge_records();
    for (const auto &c : cases) {
        results::DutRecord r = c.second;
        r.id = 999999;  // ignored: the store gives the id
        ids.append(store->write(r));
    }
    for (int i = 1; i < ids.size(); ++i) QVERIFY(ids[i] > ids[i - 1]);
    // Read back through a second connection, as another process would.
    const auto other = results::open_store(url);
    for (int i = 0; i < cases.size(); ++i) {
        results::DutRecord want = cases[i].second;
        want.id = ids[i];
        want.transcript.replace(QChar(0), QChar(0xFFFD));
        const auto got = other->get(ids[i]);
        QVERIFY2(got, qPrintable(cases[i].first));
        QString diff;
        QVERIFY2(sample_records::equal(*got, want, &diff), qPrintable(cases[i].first + ": " + diff));
        // The JSON form of what came back is the JSON form of what went in.
        QCOMPARE(results::to_json(*got), results::to_json(want));
    }
    const QVector<results::DutRecord> all = other->records();
    QCOMPARE(all.size(), cases.size());
    QVERIFY(!other->get(ids.last() + 1000));
}

// Starts the writer helper: `count` records numbered from `first` for `station`.
inline std::unique_ptr<QProcess> start_writer(const QString &url, const QString &station, int first,
                                              int count, int measurements = 40)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(TAV_RESULTS_WRITER),
             {url, station, QString::number(first), QString::number(count), QString::number(measurements)});
    return p;
}

// Every record of `station` is one of the sample records, whole; returns how many there are.
inline int check_whole(results::Store &store, const QString &station, int *checked, int measurements = 40)
{
    results::Filter f;
    f.station = station;
    const QVector<results::DutRecord> got = store.records(f);
    for (const results::DutRecord &r : got) {
        const int n = sample_records::number_of(r);
        QString diff;
        if (!sample_records::equal(r, sample_records::make(n, station, 20, measurements), &diff, true)) {
            QTest::qFail(
                qPrintable(QStringLiteral("record %1 of %2 is not whole: %3").arg(r.id).arg(station, diff)),
                __FILE__, __LINE__);
            return -1;
        }
        ++*checked;
    }
    return got.size();
}

// Records visited one at a time are those records() returns, in the same order, over more
// records than one batch holds and with a filter that leaves gaps between the ids; an exception
// thrown by the visitor ends the visit and leaves the store usable.
inline void visited_one_at_a_time(const QString &url)
{
    const auto store = results::open_store(url);
    for (int n = 0; n < 700; ++n) store->write(sample_records::make(n, QStringLiteral("visit"), 5, 30));
    for (const bool failed_only : {false, true}) {
        results::Filter f;
        f.station = QStringLiteral("visit");
        f.failed_only = failed_only;
        const QVector<results::DutRecord> want = store->records(f);
        QVERIFY(want.size() > (failed_only ? 50 : 600));
        int at = 0;
        store->for_each_record(f, [&](const results::DutRecord &r) {
            QString diff;
            if (at >= want.size() || !sample_records::equal(r, want[at], &diff))
                QTest::qFail(qPrintable(QStringLiteral("record %1: %2").arg(at).arg(diff)), __FILE__,
                             __LINE__);
            ++at;
        });
        QCOMPARE(at, want.size());
    }
    int seen = 0;
    try {
        store->for_each_record({}, [&](const results::DutRecord &) {
            if (++seen == 300) throw std::runtime_error("enough");
        });
        QFAIL("the visitor's exception was swallowed");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString(e.what()), QStringLiteral("enough"));
    }
    QCOMPARE(seen, 300);
    QVERIFY(store->write(sample_records::make(700, QStringLiteral("visit"))) > 0);
}

// A writer killed (SIGKILL) while it writes: the database opens, holds only whole records, at
// least every record the writer had reported as committed, and takes new ones. The records are
// large (thousands of measurements, dozens of statements each), so that the kill lands inside one.
inline void killed_writer(const QString &url)
{
    const int measurements = 3000;
    results::open_store(url);  // the schema exists before the writers start
    for (int round = 0; round < 5; ++round) {
        const QString station = QStringLiteral("killed-%1").arg(round);
        auto p = start_writer(url, station, 0, 100000, measurements);
        QVERIFY(p->waitForStarted(10000));
        int committed = 0;
        QElapsedTimer t;
        t.start();
        // Let it commit some records, then kill it wherever it is.
        while (committed < 3 + round * 2 && t.elapsed() < 60000) {
            p->waitForReadyRead(200);
            while (p->canReadLine()) {
                p->readLine();
                ++committed;
            }
        }
        QVERIFY2(committed >= 3, qPrintable(QString::fromLocal8Bit(p->readAllStandardError())));
        p->kill();
        QVERIFY(p->waitForFinished(10000));
        while (p->canReadLine()) {
            p->readLine();
            ++committed;
        }
        const auto store = results::open_store(url);
        int checked = 0;
        const int found = check_whole(*store, station, &checked, measurements);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(
            found >= committed && found <= committed + 1,
            qPrintable(QStringLiteral("%1 records found, %2 reported committed").arg(found).arg(committed)));
        QVERIFY(store->write(sample_records::make(0, QStringLiteral("after-") + station)) > 0);
    }
}

// Four processes writing at once into one database (which may not exist yet: then they race to
// create its schema): every record arrives, whole.
inline void four_writers(const QString &url, int per_writer)
{
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < 4; ++w)
        writers.push_back(start_writer(url, QStringLiteral("writer-%1").arg(w), 100, per_writer));
    for (auto &p : writers) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(p->readAllStandardError())));
        QCOMPARE(p->readAllStandardOutput().count('\n'), per_writer);
    }
    const auto store = results::open_store(url);
    for (int w = 0; w < 4; ++w) {
        int checked = 0;
        QCOMPARE(check_whole(*store, QStringLiteral("writer-%1").arg(w), &checked), per_writer);
        QVector<int> numbers;
        results::Filter f;
        f.station = QStringLiteral("writer-%1").arg(w);
        for (const auto &r : store->records(f)) numbers.append(sample_records::number_of(r));
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < per_writer; ++i) QCOMPARE(numbers.value(i), 100 + i);
    }
}

// A record written again (a second connection, as after a write whose answer was lost or from
// the spool) is kept once, with the id it got first; records without uuid (older programs) are
// each their own.
inline void written_twice_is_kept_once(const QString &url)
{
    results::DutRecord r = sample_records::make(5, QStringLiteral("twice"));
    r.uuid = QStringLiteral("3f1e2d4c-5b6a-4978-8695-a4b3c2d1e0f9");
    const auto first = results::open_store(url);
    const qint64 id = first->write(r);
    const auto second = results::open_store(url);
    r.reason = QStringLiteral("changed meanwhile");  // the first copy stays
    QCOMPARE(second->write(r), id);
    QCOMPARE(first->write(r), id);
    results::Filter f;
    f.station = QStringLiteral("twice");
    QCOMPARE(second->list(f).size(), 1);
    QCOMPARE(second->get(id)->uuid, r.uuid);
    QVERIFY(second->get(id)->reason != r.reason);
    results::DutRecord old = sample_records::make(6, QStringLiteral("twice"));
    const qint64 a = first->write(old), b = first->write(old);
    QVERIFY(a != b);
    QCOMPARE(second->list(f).size(), 3);
    QCOMPARE(first->identity(), second->identity());
    QVERIFY(!first->identity().isEmpty());
}

// The spool's records of a store, by station.
inline int spooled(const QString &spool_path, const QString &url)
{
    if (!QFile::exists(spool_path)) return 0;
    results::Spool spool(spool_path, false);
    return spool.waiting(results::canonical_store_url(url)).size();
}

}  // namespace store_cases

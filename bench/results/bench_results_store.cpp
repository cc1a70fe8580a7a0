// Writing DUT records (20 steps, 40 measurements each) into SQLite and into PostgreSQL, one
// transaction per record as a plan run writes them, and `tavrf results list --failed` over them.
//   bench_results_store [RECORDS] [--no-postgres]
#include "bench_report.h"
#include "support/pg_cluster.h"
#include "support/sample_records.h"

#include "results/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

// Opening the store and building the records happen before the timer starts, so the figure covers
// the writes alone. The rate is cut to a whole number: 10,000 records in 16 s print as 625
// records/s.
void write_records(const QString &url, const char *what, int count)
{
    const auto store = results::open_store(url);
    QVector<results::DutRecord> records;
    for (int n = 0; n < count; ++n) records.append(sample_records::make(n, QStringLiteral("bench")));
    QElapsedTimer t;
    t.start();
    for (const auto &r : records) store->write(r);
    const double s = t.nsecsElapsed() / 1e9;
    std::cout << what << ": " << count << " records in " << s << " s = " << int(count / s) << " records/s\n";
}

// Median ms of `runs` runs of a program to its end.
double median_run_ms(const QString &exe, const QStringList &args, int runs, int *lines = nullptr)
{
    // Each sample spans the process start up to its exit, with 60 s as the longest wait. Output is
    // counted after the sample is taken, and `lines` is overwritten each time, so it ends up with
    // the last run's count.
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(exe, args);
        p.waitForFinished(60000);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (lines) *lines = p.readAllStandardOutput().count('\n');
    }
    return bench::median(ms);
}

// Needs a database that write_records has already filled at the same url, since it only reads.
// Every sample is a whole tavrf process, so start-up and opening the database count towards the
// 200 ms target.
void list_failed(const QString &url, const char *what)
{
    QVector<double> ms;
    int lines = 0;
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(TAV_TAVRF_EXE), {"results", "list", "--failed", "--db", url});
        p.waitForFinished(60000);
        ms.append(t.nsecsElapsed() / 1e6);
        lines = p.readAllStandardOutput().count('\n');
        if (p.exitCode() != 0) std::cout << "  tavrf failed: " << p.readAllStandardError().toStdString();
    }
    // After sorting the five samples, ms[2] is the median and ms[0] the fastest; changing the
    // number of runs means changing the index too.
    std::sort(ms.begin(), ms.end());
    std::cout << what << ": tavrf results list --failed: " << lines << " lines, median " << ms[2]
              << " ms (best " << ms[0] << " ms; target <= 200 ms)\n";
    // The floor: the sqlite3 command line reading the same records' rows.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // mid(7) drops the seven characters of "sqlite:", as the command line takes a plain path:
    // "sqlite:/tmp/a/bench.sqlite" becomes "/tmp/a/bench.sqlite". A PostgreSQL url skips this
    // block, so it gets no floor and no summary figure.
    if (url.startsWith(QLatin1String("sqlite:")) && !sqlite3.isEmpty()) {
        int rows = 0;
        const double floor =
            median_run_ms(sqlite3,
                          {QStringLiteral("-readonly"), url.mid(7),
                           QStringLiteral("SELECT * FROM dut_records WHERE verdict <> 'passed'")},
                          5, &rows);
        std::cout << what << ": sqlite3 over the same rows: " << rows << " lines, median " << floor
                  << " ms\n";
        bench::report({"results_list_failed", ms[2], "ms", floor, bench::Judge::RatioAtMost, 1.5});
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int count = 10000;
    // Only the first argument can set the count. toInt() gives 0 for text such as "--no-postgres",
    // which leaves the default of 10,000.
    if (args.size() > 1 && args[1].toInt() > 0) count = args[1].toInt();
    try {
        QTemporaryDir dir;
        const QString sqlite = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.sqlite"));
        write_records(sqlite, "SQLite (WAL, synchronous=FULL)", count);
        list_failed(sqlite, "SQLite");
        if (!args.contains(QStringLiteral("--no-postgres"))) {
            // Declared in this block so that the cluster outlives both calls that use its socket.
            pg_cluster::Cluster cluster;
            QString error;
            if (!cluster.start(&error)) {
                std::cerr << "PostgreSQL: " << error.toStdString() << "\n";
                return 1;
            }
            write_records(cluster.socket_url(), "PostgreSQL (Unix socket)", count);
            list_failed(cluster.socket_url(), "PostgreSQL");
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

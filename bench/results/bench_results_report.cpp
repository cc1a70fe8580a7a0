// The HTML report of 1,000 DUT records (20 steps, 40 measurements each): time and file size, in
// process and through `tavrf report` (which also reads the records from the database).
//   bench_results_report [RECORDS]
#include "bench_report.h"
#include "support/sample_records.h"

#include "results/report.h"
#include "results/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 1000;
    QTemporaryDir dir;
    QVector<results::DutRecord> records;
    for (int n = 0; n < count; ++n) {
        records.append(sample_records::make(n, QStringLiteral("bench")));
        records.last().id = n + 1;
    }
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QElapsedTimer t;
    t.start();
    const report::Result r = results::write_report(records, path);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!r) {
        std::cerr << r.reason.toStdString() << "\n";
        return 1;
    }
    std::cout << "report of " << count << " records in process: " << ms << " ms, "
              << QFileInfo(path).size() / 1024 << " KiB (targets <= 2000 ms, <= 5120 KiB)\n";

    const QString db = dir.filePath(QStringLiteral("r.sqlite"));
    {
        const auto store = results::open_store(db);
        for (const auto &rec : records) store->write(rec);
    }
    QProcess p;
    t.restart();
    p.start(QStringLiteral(TAV_TAVRF_EXE),
            {"report", "--db", db, "--out", dir.filePath(QStringLiteral("cli.html"))});
    p.waitForFinished(120000);
    const double cli_ms = t.nsecsElapsed() / 1e6;
    std::cout << "tavrf report over " << count << " records in the database: " << t.nsecsElapsed() / 1e6
              << " ms, " << QFileInfo(dir.filePath(QStringLiteral("cli.html"))).size() / 1024 << " KiB (exit "
              << p.exitCode() << ")\n";
    // The floor: the sqlite3 command line dumping every table of the same database.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!sqlite3.isEmpty()) {
        QProcess d;
        d.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        d.start(sqlite3, {QStringLiteral("-readonly"), db, QStringLiteral(".dump")});
        d.waitForFinished(120000);
        const double dump_ms = t.nsecsElapsed() / 1e6;
        std::cout << "sqlite3 .dump of the same database: " << dump_ms << " ms\n";
        bench::report({"results_report_cli", cli_ms, "ms", dump_ms, bench::Judge::RatioAtMost, 2.0});
    }
    return 0;
}

// Reading the results database back, whole processes:
//   1. `tavrf results list` over 10,000 records against the sqlite3 command line selecting the
//      same columns from the same file (alternated run by run; the figure is the median of the
//      per-pair ratios);
//   2. `tavrf report` over 100,000 records: its peak resident memory (the report streams the
//      records, so it must stay within its budget whatever their number) and its time against a
//      sqlite3 dump of the same database (bench_results_report has 10,000 records).
// The databases live on /dev/shm when there is one: filling them is set-up, not the figure. The
// first 1,000 records are written through the store, the rest copied from them with SQL.
//   bench_results_list [--no-100k]          (TAVRF_EXE overrides the tavrf measured)
#include "bench_report.h"
#include "support/sample_records.h"

#include "results/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString tavrf_exe()
{
    const QByteArray env = qgetenv("TAVRF_EXE");
    return env.isEmpty() ? QStringLiteral(TAV_TAVRF_EXE) : QString::fromLocal8Bit(env);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Measured {
    double ms = 0;
    double peak_mib = 0;
    int exit_code = -1;
};

// Runs `exe` with its standard output into /dev/null (or `out_path`); time and peak RSS of
// that one child.
Measured run(const QString &exe, const QStringList &args, const QString &out_path = QString())
{
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(exe));
    for (const QString &a : args) store.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : store) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray out = out_path.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(out_path);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::close(fd);
        }
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    Measured m;
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || ::wait4(pid, &status, 0, &ru) < 0) return m;
    m.ms = t.nsecsElapsed() / 1e6;
    m.peak_mib = ru.ru_maxrss / 1024.0;
    m.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

// A database of `count` records: 1,000 through the store, the rest SQL copies of those with
// new ids (the same content, as the report's figures only need the number).
bool fill(const QString &path, int count, const QString &sqlite3)
{
    const int base = std::min(count, 1000);
    {
        const auto store = results::open_store(path);
        for (int n = 0; n < base; ++n) store->write(sample_records::make(n, QStringLiteral("bench")));
    }
    QString sql = QStringLiteral("PRAGMA synchronous=OFF; BEGIN;");
    for (int k = 1; k * base < count; ++k) {
        const int off = k * base;
        const QString lim = QString::number(std::min(base, count - off));
        sql +=
            QStringLiteral(
                "INSERT INTO dut_records SELECT id+%1, station, plan_name, plan_version, plan_hash, "
                "tool_version, port, chip, mac, started_ms+%2, finished_ms+%2, verdict, reason, transcript, "
                "NULL "
                "FROM dut_records WHERE id <= %3;"
                "INSERT INTO dut_steps SELECT record_id+%1, pos, step_index, name, kind, outcome, reason, "
                "duration_ms FROM dut_steps WHERE record_id <= %3;"
                "INSERT INTO dut_measurements SELECT record_id+%1, step_pos, pos, name, unit, value, text, "
                "low, high, expected, has_expected, passed, channel FROM dut_measurements WHERE record_id "
                "<= %3;")
                .arg(off)
                .arg(qint64(off) * 61000)
                .arg(lim);
    }
    sql += QStringLiteral("COMMIT;");
    QProcess p;
    p.start(sqlite3, {path});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// The summary lines, with the median of the per-round ratios as the ratio.
void bench_line(const char *name, double figure, const char *unit, double floor, double ratio, double target)
{
    bench::Figure f{name, figure, unit, floor, bench::Judge::RatioAtMost, target};
    f.pair_ratio = ratio;
    bench::report(f);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool big = !QCoreApplication::arguments().contains(QStringLiteral("--no-100k"));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command line is not installed (apt-get install sqlite3)\n");
        return 1;
    }
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir dir(QFileInfo(shm).isDir() ? shm + QStringLiteral("/bench_results_XXXXXX") : QString());
    const QString db10 = dir.filePath(QStringLiteral("r10k.sqlite"));
    if (!fill(db10, 10000, sqlite3)) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(db10));
        return 1;
    }

    // 1. list against the sqlite3 command line, the same columns.
    const QStringList floor_args = {
        db10, QStringLiteral("SELECT id, started_ms, verdict, plan_name, mac, port, station, reason FROM "
                             "dut_records ORDER BY id")};
    std::vector<double> list_ms, cli_ms, ratios;
    for (int i = 0; i < 11; ++i) {
        const Measured a = run(tavrf_exe(), {"results", "list", "--db", db10});
        const Measured b = run(sqlite3, floor_args);
        if (a.exit_code != 0 || b.exit_code != 0) {
            std::fprintf(stderr, "list failed (exit %d / %d)\n", a.exit_code, b.exit_code);
            return 1;
        }
        list_ms.push_back(a.ms);
        cli_ms.push_back(b.ms);
        ratios.push_back(a.ms / b.ms);
    }
    const double list_ratio = median(ratios);
    std::printf("tavrf results list, 10,000 records: median %.1f ms; sqlite3 CLI, same columns: %.1f ms; "
                "ratio %.2f (target <= 1.5)%s\n",
                median(list_ms), median(cli_ms), list_ratio, list_ratio <= 1.5 ? "" : "  -- over target");

    // 2. the report: peak memory against its budget, time against a dump.
    struct Size {
        int records;
        double budget_mib;
        const char *name;
    };
    // 10,000 records are bench_results_report's, with the page's size and rendering.
    std::vector<Size> sizes;
    if (big) sizes.push_back({100000, 100, "report_rss_100k"});
    std::vector<std::pair<std::string, std::vector<double>>> lines;
    for (const Size &s : sizes) {
        const QString db = s.records == 10000 ? db10 : dir.filePath(QStringLiteral("r100k.sqlite"));
        if (db != db10 && !fill(db, s.records, sqlite3)) {
            std::fprintf(stderr, "cannot fill %s\n", qPrintable(db));
            return 1;
        }
        const QString html = dir.filePath(QStringLiteral("report.html"));
        const Measured rep = run(tavrf_exe(), {"report", "--db", db, "--out", html});
        const qint64 html_bytes = QFileInfo(html).size();
        QFile::remove(html);
        const Measured dump = run(sqlite3, {db, QStringLiteral(".dump")});
        std::printf("tavrf report, %d records: %.0f ms, peak %.1f MiB, %.1f MiB of HTML (exit %d); sqlite3 "
                    ".dump %.0f ms (time ratio %.2f); budget %.0f MiB%s\n",
                    s.records, rep.ms, rep.peak_mib, html_bytes / 1048576.0, rep.exit_code, dump.ms,
                    rep.ms / dump.ms, s.budget_mib, rep.peak_mib <= s.budget_mib ? "" : "  -- over target");
        lines.push_back({s.name, {rep.peak_mib, s.budget_mib, rep.ms, dump.ms}});
    }
    std::fflush(stdout);
    bench_line("results_list", median(list_ms), "ms", median(cli_ms), list_ratio, 1.5);
    // Peak memory has a budget rather than a floor: the line gives the budget as its floor.
    for (const auto &l : lines)
        bench_line(l.first.c_str(), l.second[0], "MiB", l.second[1], l.second[0] / l.second[1], 1.0);
    for (const auto &l : lines)
        std::printf("# %s: report %.0f ms against sqlite3 .dump %.0f ms\n", l.first.c_str(), l.second[2],
                    l.second[3]);
    return 0;
}

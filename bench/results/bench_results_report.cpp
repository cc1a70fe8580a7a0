// `tavrf report` over a line's worth of DUT records (10,000 by default, 20 steps and 40
// measurements each), whole processes, each figure against a floor taken in the same run:
//   size        the HTML file (target <= 5 MiB; the database file beside it for scale);
//   render      what headless Chromium takes to load and paint the report beyond what it takes
//               for a page of one line (its start), alternated pair by pair (target <= 3 s);
//   rss         tavrf report's peak resident memory (target <= 50 MiB), against `tavrf results
//               list` over the same database (the process and the store without the report);
//   time        tavrf report's wall time against the sqlite3 command line dumping the database.
// The database lives on /dev/shm when there is one; 1,000 records are written through the store
// and the rest copied from them with SQL under MACs of their own, every tenth board tested twice.
//   bench_results_report [RECORDS]        (TAVRF_EXE overrides the tavrf measured)
#include "bench_report.h"
#include "support/sample_records.h"

#include "results/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

struct Measured {
    double ms = 0;
    double peak_mib = 0;
    int exit_code = -1;
};

// Runs `exe` with its output into /dev/null; time and peak RSS of that one child.
Measured run(const QString &exe, const QStringList &args)
{
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(exe));
    for (const QString &a : args) store.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : store) argv.push_back(b.data());
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open("/dev/null", O_WRONLY);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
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

// `count` records: 1,000 through the store, the rest SQL copies of those with new ids, start
// times and MACs; copy k of record n takes the MAC of board n + k * 1000, except that every tenth
// copy reuses the board of the record 1,000 before it (a board tested again).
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
        // Tokens rather than QString::arg: the printf format's "%02X" would read as a place marker.
        QString copy = QStringLiteral(
            "INSERT INTO dut_records SELECT id+{OFF}, station, plan_name, plan_version, plan_hash, "
            "tool_version, port, chip, CASE WHEN id % 10 = 0 THEN mac ELSE "
            "printf('A4:CF:12:%02X:%02X:%02X', ((id-1+{OFF})>>16)&255, ((id-1+{OFF})>>8)&255, "
            "(id-1+{OFF})&255) END, started_ms+{MS}, finished_ms+{MS}, verdict, reason, transcript "
            "FROM dut_records WHERE id <= {LIM};"
            "INSERT INTO dut_steps SELECT record_id+{OFF}, pos, step_index, name, kind, outcome, reason, "
            "duration_ms FROM dut_steps WHERE record_id <= {LIM};"
            "INSERT INTO dut_measurements SELECT record_id+{OFF}, step_pos, pos, name, unit, value, text, "
            "low, high, expected, has_expected, passed, channel FROM dut_measurements WHERE record_id "
            "<= {LIM};");
        copy.replace(QStringLiteral("{OFF}"), QString::number(off))
            .replace(QStringLiteral("{MS}"), QString::number(qint64(off) * 61000))
            .replace(QStringLiteral("{LIM}"), lim);
        sql += copy;
    }
    sql += QStringLiteral("COMMIT;");
    QProcess p;
    p.start(sqlite3, {path});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Headless Chromium painting `html` into a screenshot: the wall time of the whole browser
// process, or a negative time when it did not make the picture.
double chromium_ms(const QString &chromium, const QString &html, const QString &png)
{
    QTemporaryDir profile;
    QFile::remove(png);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--user-data-dir=" + profile.path(), "--screenshot=" + png, "--window-size=1280,2000",
                       "file://" + html});
    if (!p.waitForStarted(10000)) return -1;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    return QFileInfo(png).size() > 0 ? ms : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 10000;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command line is not installed (apt-get install sqlite3)\n");
        return 1;
    }
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir dir(QFileInfo(shm).isDir() ? shm + QStringLiteral("/bench_report_XXXXXX") : QString());
    const QString db = dir.filePath(QStringLiteral("records.sqlite"));
    if (!fill(db, count, sqlite3)) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(db));
        return 1;
    }
    const QString html = dir.filePath(QStringLiteral("report.html"));

    // Time and memory, alternated with their floors; the report of the last round is kept.
    std::vector<double> rep_ms, dump_ms, rep_mib, list_mib;
    for (int i = 0; i < 3; ++i) {
        const Measured rep = run(tavrf_exe(), {"report", "--db", db, "--out", html});
        const Measured dump = run(sqlite3, {"-readonly", db, ".dump"});
        const Measured list = run(tavrf_exe(), {"results", "list", "--db", db});
        if (rep.exit_code != 0 || dump.exit_code != 0 || list.exit_code != 0) {
            std::fprintf(stderr, "a run failed (report exit %d, dump %d, list %d)\n", rep.exit_code,
                         dump.exit_code, list.exit_code);
            return 1;
        }
        rep_ms.push_back(rep.ms);
        dump_ms.push_back(dump.ms);
        rep_mib.push_back(rep.peak_mib);
        list_mib.push_back(list.peak_mib);
    }
    const double html_mib = QFileInfo(html).size() / 1048576.0;
    const double db_mib = QFileInfo(db).size() / 1048576.0;
    std::printf("tavrf report over %d records: %.0f ms, peak %.1f MiB, %.2f MiB of HTML; sqlite3 .dump "
                "%.0f ms; tavrf results list peak %.1f MiB; database %.1f MiB\n",
                count, bench::median(rep_ms), bench::median(rep_mib), html_mib, bench::median(dump_ms),
                bench::median(list_mib), db_mib);
    std::fflush(stdout);

    // Rendering, alternated with a page of one line.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    std::vector<double> page_ms, blank_ms;
    if (chromium.isEmpty()) {
        std::printf("render: skipped, chromium is not installed (scripts/install-deps.sh installs it)\n");
    } else {
        const QString blank = dir.filePath(QStringLiteral("blank.html"));
        QFile b(blank);
        if (!b.open(QIODevice::WriteOnly) ||
            b.write("<!DOCTYPE html><html><body><p>one line</p></body></html>\n") < 0 || !b.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(blank));
            return 1;
        }
        b.close();
        const QString png = dir.filePath(QStringLiteral("shot.png"));
        for (int i = 0; i < 3; ++i) {
            const double a = chromium_ms(chromium, html, png);
            const double z = chromium_ms(chromium, blank, png);
            if (a < 0 || z < 0) {
                std::fprintf(stderr, "chromium did not paint the %s page\n", a < 0 ? "report" : "blank");
                return 1;
            }
            page_ms.push_back(a);
            blank_ms.push_back(z);
        }
    }

    bench::Figure size{"report_size_10k", html_mib, "MiB", db_mib, bench::Judge::FigureAtMost, 5.0};
    bench::report(size);
    if (!page_ms.empty()) {
        // The browser's own start (a few seconds on a loaded machine) is the floor; the figure
        // is what the report adds to it, pair by pair.
        std::vector<double> own;
        for (size_t i = 0; i < page_ms.size(); ++i) own.push_back(page_ms[i] - blank_ms[i]);
        std::printf("chromium: the report %.0f ms, a one-line page %.0f ms (medians)\n",
                    bench::median(page_ms), bench::median(blank_ms));
        bench::report({"report_render_10k", bench::median(own), "ms", bench::median(blank_ms),
                       bench::Judge::FigureAtMost, 3000});
    }
    bench::Figure rss{"report_rss_10k",        bench::median(rep_mib),     "MiB",
                      bench::median(list_mib), bench::Judge::FigureAtMost, 50};
    rss.pair_ratio = bench::median_pair_ratio(rep_mib, list_mib);
    bench::report(rss);
    bench::Figure time{"report_time_10k",      bench::median(rep_ms),     "ms",
                       bench::median(dump_ms), bench::Judge::RatioAtMost, 2.0};
    time.pair_ratio = bench::median_pair_ratio(rep_ms, dump_ms);
    bench::report(time);
    return 0;
}

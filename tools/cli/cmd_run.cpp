// tavrf run: a production test plan on one or more DUTs. The plan is read and checked in full
// before any port opens; then every port gets a runner on its own thread (as tavrf flash gives
// every port an engine), the main thread draws one progress line per DUT and, on Ctrl-C, asks
// every runner to stop: each finishes or times out its command, stops the test on its DUT and
// marks its record aborted. Every finished record goes to one place (the record keeper: the
// results store, or the spool when the store does not take it) and to the report.
#include "cli_common.h"
#include "subcommands.h"

#include "catalogue/chip_classification.h"
#include "plan/plan.h"
#include "plan/runner.h"
#include "results/record.h"
#include "results/report.h"
#include "results/spool.h"
#include "results/store.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define tavrf_isatty _isatty
#else
#include <unistd.h>
#define tavrf_isatty isatty
#endif

#ifndef TAV_VERSION
#define TAV_VERSION "0"
#endif

namespace tavrf {

namespace {

const char kHelp[] =
    "usage: tavrf run PLAN --port P [--port P2 ...] [--station NAME] [--station-settings FILE]\n"
    "                 [--db URL] [--spool FILE] [--report FILE.html] [--stop-on-fail] [--json]\n\n"
    "Runs the test plan PLAN (YAML) on the DUT of every port at once. The plan is checked in\n"
    "full first: every mistake is named with its line and column and nothing is sent (exit 2).\n"
    "A step passes when its commands succeeded and every measurement is inside its limits.\n"
    "Without --stop-on-fail (or stop-on-fail in the plan's defaults) a DUT runs every step.\n"
    "--station names this station in the records (default: the host name); --station-settings\n"
    "reads how this station's test firmware gives its RX statistics (an rx-statistics block).\n"
    "--db and --report name where the records are kept and the HTML report written.\n"
    "At most %MAX% ports per run (one thread each); more is wrong usage, refused before any port\n"
    "opens: run several tavrf processes.\n"
    "Ctrl-C, a kill (SIGTERM) or a closed terminal stop every DUT cleanly: its test is stopped\n"
    "and its record is marked aborted and kept.\n\n"
    "Where the records go: every record is written to the results database (--db, as for tavrf\n"
    "results) as soon as its DUT is done, and the run says where each one went (\"stored in\n"
    "<database> as id N\"). A record the database does not take (a server that is down, an SQLite\n"
    "file removed or replaced during the run) is kept in the spool, an SQLite file beside the\n"
    "configuration (config/results_spool.sqlite beside tavrf; --spool names another), and the\n"
    "run says so (\"kept in the spool <path>: <reason>\"). The spool is written to its database\n"
    "when that is back: with the next record stored, at the start of the next run, or by tavrf\n"
    "results flush. Each record carries a uuid made when its run starts and is stored exactly\n"
    "once. A PostgreSQL server that does not answer at the start does not stop the run (its\n"
    "records wait in the spool); an SQLite file that cannot be opened does.\n\n"
    "A DUT's verdict is passed, failed (a measurement outside its limits, an answer not the one\n"
    "expected), error (the station could not test it: a port that does not open, a loader that\n"
    "fails, a DUT that stops answering or goes away; the reason is in the record) or aborted.\n"
    "Exit codes:\n"
    "  0  every DUT passed and every record is stored;\n"
    "  1  some DUT failed or was aborted (and every record is stored);\n"
    "  2  wrong usage or a plan with mistakes (nothing was sent);\n"
    "  3  the station could not test some DUT (verdict error) or could not store some record\n"
    "     (kept in the spool, or lost), whatever the others did.\n"
    "--json prints the records as JSON, each with where it went: \"id\" and \"stored_in\" when\n"
    "stored, \"spool\" and \"spool_reason\" when kept in the spool.\n";

// Every DUT is a thread of its own that waits on its port most of the time; the bound keeps a
// mistyped port list (or a script gone wrong) from starting thousands of threads.
constexpr int kMaxDuts = 256;

struct Dut {
    QString port;
    std::mutex m;
    test_plan::Progress progress;
    results::DutRecord record;
    std::atomic<bool> finished{false};
    // Where the record went (set by the thread that keeps the records).
    std::optional<results::Kept> kept;
    QString uuid;  // of the record kept
};

class Worker : public QThread {
public:
    Worker(Dut &dut, const test_plan::Plan &plan, test_plan::RunSettings settings)
        : dut_(dut), plan_(plan), settings_(std::move(settings))
    {}

protected:
    void run() override
    {
        settings_.progress = [this](const test_plan::Progress &p) {
            std::lock_guard<std::mutex> g(dut_.m);
            dut_.progress = p;
        };
        results::DutRecord r = test_plan::run_plan(plan_, settings_);
        std::lock_guard<std::mutex> g(dut_.m);
        dut_.record = r;
        dut_.finished = true;
    }

private:
    Dut &dut_;
    const test_plan::Plan &plan_;
    test_plan::RunSettings settings_;
};

QString progress_line(Dut &d, int width)
{
    std::lock_guard<std::mutex> g(d.m);
    const test_plan::Progress &p = d.progress;
    if (d.finished)
        return QStringLiteral("%1 %2")
            .arg(d.port, -width)
            .arg(results::verdict_name(d.record.verdict).toUpper());
    if (p.steps == 0) return QStringLiteral("%1 starting").arg(d.port, -width);
    return QStringLiteral("%1 step %2/%3 %4: %5")
        .arg(d.port, -width)
        .arg(p.step + 1)
        .arg(p.steps)
        .arg(p.step_name, p.state);
}

}  // namespace

int run(const QStringList &args)
{
    const QString name = QStringLiteral("run");
    Options o;
    test_plan::Plan plan;
    try {
        o = parse_options(args,
                          {QStringLiteral("--port"), QStringLiteral("--station"),
                           QStringLiteral("--station-settings"), QStringLiteral("--db"),
                           QStringLiteral("--spool"), QStringLiteral("--report")},
                          {QStringLiteral("--stop-on-fail")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(QString::fromLatin1(kHelp)
                           .replace(QLatin1String("%MAX%"), QString::number(kMaxDuts))
                           .toUtf8()
                           .constData());
            return Ok;
        }
        if (o.positional.size() != 1) throw UsageError(QStringLiteral("name one PLAN file"));
        o.required(QStringLiteral("--port"));
        if (o.all(QStringLiteral("--port")).size() > kMaxDuts)
            throw UsageError(
                QStringLiteral("%1 ports given; one run drives at most %2 DUTs (run several tavrf "
                               "processes for more)")
                    .arg(o.all(QStringLiteral("--port")).size())
                    .arg(kMaxDuts));
        QStringList seen;
        for (const QString &p : o.all(QStringLiteral("--port"))) {
            if (seen.contains(p)) throw UsageError(QStringLiteral("the port %1 is given twice").arg(p));
            seen << p;
        }
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    }

    // The whole plan is checked before any port is looked at.
    const QString plan_path = o.positional.first();
    test_plan::ParseResult parsed = test_plan::load_plan(plan_path);
    if (parsed.ok() && o.has(QStringLiteral("--station-settings"))) {
        const QString settings_path = o.value(QStringLiteral("--station-settings"));
        try {
            const QByteArray text = safe_file::read_bounded(settings_path, safe_file::kMaxTextBytes,
                                                            QStringLiteral("the station settings"));
            parsed = test_plan::apply_station_settings(parsed.plan, text);
            for (test_plan::Error &e : parsed.errors)
                e.message = QStringLiteral("(%1) %2").arg(settings_path, e.message);
        } catch (const std::exception &e) {
            return usage_error(name, QString::fromUtf8(e.what()));
        }
    }
    if (!parsed.ok()) {
        for (const test_plan::Error &e : parsed.errors) std::cerr << e.text(plan_path).toStdString() << "\n";
        return usage_error(name, QStringLiteral("the plan %1 has %2 mistake(s); nothing was sent")
                                     .arg(plan_path)
                                     .arg(parsed.errors.size()));
    }
    plan = parsed.plan;

    const QStringList ports = o.all(QStringLiteral("--port"));
    for (const QString &p : ports)
        if (!missing_port(p).isEmpty()) return failure(name, missing_port(p));

    test_plan::RunSettings base;
    base.station = o.value(QStringLiteral("--station"), QSysInfo::machineHostName());
    base.tool_version = QStringLiteral(TAV_VERSION);
    base.stop_on_fail = plan.stop_on_fail || o.has(QStringLiteral("--stop-on-fail"));
    base.abort = &stop_requested();
    bool pushes = false;
    for (const test_plan::Step &s : plan.steps) pushes = pushes || s.as<test_plan::PushLimitsStep>();
    if (pushes) {
        try {
            base.certification_names = certification_names();
        } catch (const std::exception &e) {
            return failure(name, QString::fromUtf8(e.what()));
        }
    }

    // ---- where the records go --------------------------------------------------------------
    // The results database is opened before any DUT is touched, so that a wrong URL or an
    // unwritable folder costs nothing. Records finish on their runners' threads; the database
    // connection belongs to this thread (SQL connections are per thread), so the runners only
    // queue their record and the progress loop below keeps it, each in its own transaction, as
    // soon as it arrives: a run killed later keeps every record finished before.
    const bool json = o.has(QStringLiteral("--json"));
    // Notes about the records go where they do not spoil the JSON.
    std::ostream &notes = json ? std::cerr : std::cout;
    std::unique_ptr<results::RecordKeeper> keeper;
    try {
        keeper = std::make_unique<results::RecordKeeper>(
            o.value(QStringLiteral("--db")),
            o.value(QStringLiteral("--spool"), results::spool_path_in(config_folder())));
    } catch (const results::StoreError &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }
    {
        QString why;
        if (!keeper->open(&why)) {
            // A server may come back during the run; a file that does not open will not.
            if (!keeper->store_url().startsWith(QLatin1String("postgresql://"))) return failure(name, why);
            std::cerr << "tavrf run: " << why.toStdString()
                      << "\ntavrf run: testing goes on; the records wait in "
                      << "the spool " << keeper->spool_path().toStdString() << " until the database is back\n"
                      << std::flush;
        } else {
            const results::Flushed f = keeper->flush();
            if (f.written)
                notes << f.written << " record(s) waiting in the spool written to "
                      << keeper->store_url().toStdString() << "\n";
            if (f.left)
                std::cerr << "tavrf run: " << f.left << " record(s) stay in the spool "
                          << keeper->spool_path().toStdString() << ": " << f.reason.toStdString() << "\n";
            notes << std::flush;
        }
    }
    std::mutex record_lock;
    std::vector<std::pair<size_t, results::DutRecord>> pending;
    std::vector<std::unique_ptr<Dut>> duts;
    const auto store_pending = [&] {
        std::vector<std::pair<size_t, results::DutRecord>> batch;
        {
            std::lock_guard<std::mutex> g(record_lock);
            batch.swap(pending);
        }
        for (auto &item : batch) {
            results::Flushed flushed;
            const results::Kept k = keeper->keep(item.second, &flushed);
            {
                std::lock_guard<std::mutex> g(duts[item.first]->m);
                duts[item.first]->kept = k;
                duts[item.first]->uuid = item.second.uuid;
            }
            // A record of this run that waited in the spool is in the store now.
            for (const auto &written : flushed.stored)
                for (auto &d : duts) {
                    std::lock_guard<std::mutex> g(d->m);
                    if (d->kept && !d->kept->stored && d->uuid == written.first) {
                        d->kept->stored = true;
                        d->kept->id = written.second;
                        d->kept->spool.clear();
                        d->kept->reason.clear();
                    }
                }
        }
    };

    const bool tty = !json && tavrf_isatty(1);
    int width = 4;
    for (const QString &p : ports) width = qMax(width, int(p.size()));

    std::vector<std::unique_ptr<Worker>> workers;
    for (const QString &port : ports) {
        const size_t index = duts.size();
        duts.push_back(std::make_unique<Dut>());
        duts.back()->port = port;
        test_plan::RunSettings s = base;
        s.port = port;
        s.finished = [&record_lock, &pending, index](const results::DutRecord &r) {
            std::lock_guard<std::mutex> g(record_lock);
            pending.emplace_back(index, r);
        };
        workers.push_back(std::make_unique<Worker>(*duts.back(), plan, s));
    }
    auto interrupts = std::make_unique<InterruptCatcher>();
    for (auto &w : workers) w->start();

    std::ostream &out = std::cout;
    std::vector<QString> last(duts.size());
    bool drawn = false, told = false;
    for (;;) {
        bool all_done = true;
        for (auto &d : duts) all_done = all_done && d->finished;
        if (stop_requested() && !told && !json) {
            std::cerr << "tavrf run: stopping every DUT...\n" << std::flush;
            told = true;
        }
        if (!json) {
            if (tty && drawn) out << "\x1b[" << duts.size() << "A";
            for (size_t i = 0; i < duts.size(); ++i) {
                const QString line = progress_line(*duts[i], width);
                if (tty)
                    out << "\r\x1b[K" << line.toStdString() << "\n";
                else if (line != last[i])
                    out << line.toStdString() << "\n";
                last[i] = line;
            }
            drawn = true;
            out.flush();
        }
        store_pending();
        if (all_done) break;
        QThread::msleep(tty ? 100 : 50);
    }
    for (auto &w : workers) w->wait();
    store_pending();
    interrupts.reset();

    int bad = 0, untested = 0, unsaved = 0;
    QJsonArray rows;
    if (!json) std::cout << "\n";
    for (auto &d : duts) {
        std::lock_guard<std::mutex> g(d->m);
        results::DutRecord &r = d->record;
        if (r.verdict == results::Verdict::Error)
            ++untested;
        else if (r.verdict != results::Verdict::Passed)
            ++bad;
        if (!d->kept) {
            // A runner always hands its record over before it ends; this is a guard only.
            results::Kept lost;
            lost.reason = QStringLiteral("the run ended without a record");
            d->kept = lost;
        }
        const results::Kept &k = *d->kept;
        if (!k.stored) ++unsaved;
        if (k.stored) r.id = k.id;
        if (json) {
            QJsonObject row = results::to_json(r);
            if (k.stored) {
                row["stored_in"] = k.store;
            } else {
                row["spool"] = k.spool;
                row["spool_reason"] = k.reason;
            }
            rows.append(row);
            continue;
        }
        std::cout << QStringLiteral("%1 %2 %3 %4 s%5\n")
                         .arg(r.port, -width)
                         .arg(r.mac.isEmpty() ? QStringLiteral("-") : r.mac, -17)
                         .arg(results::verdict_name(r.verdict).toUpper(), -7)
                         .arg(r.started.msecsTo(r.finished) / 1000.0, 7, 'f', 2)
                         .arg(r.reason.isEmpty() ? QString() : QStringLiteral("  ") + r.reason)
                         .toStdString();
    }
    if (json) std::cout << QJsonDocument(rows).toJson(QJsonDocument::Compact).toStdString() << "\n";
    std::cout << std::flush;
    // Where every record went, on standard output (standard error beside JSON), and a record not
    // stored on standard error as well: the operator must see it.
    for (auto &d : duts) {
        std::lock_guard<std::mutex> g(d->m);
        const QString where = QStringLiteral("%1 record %2").arg(d->port, -width).arg(d->kept->text());
        if (!json) std::cout << where.toStdString() << "\n";
        if (!d->kept->stored) std::cerr << "tavrf run: " << where.toStdString() << "\n";
    }
    std::cout << std::flush;

    if (o.has(QStringLiteral("--report"))) {
        QVector<results::DutRecord> all;
        for (auto &d : duts) {
            std::lock_guard<std::mutex> g(d->m);
            all.append(d->record);
        }
        const QString path = o.value(QStringLiteral("--report"));
        const report::Result written = results::write_report(all, path);
        if (!written.ok) {
            std::cerr << "tavrf run: the report " << path.toStdString()
                      << " was not written: " << written.reason.toStdString() << "\n";
            return Failed;
        }
        if (!json) std::cout << "report written to " << path.toStdString() << "\n" << std::flush;
    }
    // A broken station is told apart from bad DUTs: it needs the operator before the next run.
    if (untested || unsaved) return StationError;
    return bad ? Failed : Ok;
}

}  // namespace tavrf

// tavrf run: a production test plan on one or more DUTs. The plan is read and checked in full
// before any port opens; then every port gets a runner on its own thread (as tavrf flash gives
// every port an engine), the main thread draws one progress line per DUT and, on Ctrl-C, asks
// every runner to stop: each finishes or times out its command, stops the test on its DUT and
// marks its record aborted. Every finished record goes to one place (record_finished) where the
// results store and the report take it.
#include "cli_common.h"
#include "subcommands.h"

#include "catalogue/chip_classification.h"
#include "plan/plan.h"
#include "plan/runner.h"
#include "results/record.h"
#include "results/report.h"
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
    "                 [--db URL] [--report FILE.html] [--stop-on-fail] [--json]\n\n"
    "Runs the test plan PLAN (YAML) on the DUT of every port at once. The plan is checked in\n"
    "full first: every mistake is named with its line and column and nothing is sent (exit 2).\n"
    "A step passes when its commands succeeded and every measurement is inside its limits.\n"
    "Without --stop-on-fail (or stop-on-fail in the plan's defaults) a DUT runs every step.\n"
    "--station names this station in the records (default: the host name); --station-settings\n"
    "reads how this station's test firmware gives its RX statistics (an rx-statistics block).\n"
    "--db and --report name where the records are kept and the HTML report written.\n"
    "Ctrl-C stops every DUT cleanly: the records are marked aborted.\n"
    "A DUT's verdict is passed, failed (a measurement outside its limits, an answer not the one\n"
    "expected), error (the station could not test it: a port that does not open, a loader that\n"
    "fails, a DUT that stops answering or goes away; the reason is in the record) or aborted.\n"
    "Exit code 0 when every DUT passed; 1 when any failed or was aborted; 3 when the station\n"
    "could not test some DUT (verdict error) or could not keep its record, whatever the others\n"
    "did; 2 for wrong usage (nothing was sent).\n"
    "--json prints the records as JSON.\n";

struct Dut {
    QString port;
    std::mutex m;
    test_plan::Progress progress;
    results::DutRecord record;
    std::atomic<bool> finished{false};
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
                           QStringLiteral("--report")},
                          {QStringLiteral("--stop-on-fail")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        if (o.positional.size() != 1) throw UsageError(QStringLiteral("name one PLAN file"));
        o.required(QStringLiteral("--port"));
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
    // queue their record and the progress loop below writes it, each in its own transaction, as
    // soon as it arrives: a run killed later keeps every record finished before.
    std::unique_ptr<results::Store> store;
    try {
        results::canonical_store_url(o.value(QStringLiteral("--db")));
    } catch (const results::StoreError &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }
    try {
        store = results::open_store(o.value(QStringLiteral("--db")));
    } catch (const std::exception &e) {
        return failure(name, QString::fromUtf8(e.what()));
    }
    std::mutex record_lock;
    std::vector<results::DutRecord> pending;
    const auto record_finished = [&](const results::DutRecord &r) {
        std::lock_guard<std::mutex> g(record_lock);
        pending.push_back(r);
    };
    base.finished = record_finished;
    int unsaved = 0;
    const auto store_pending = [&] {
        std::vector<results::DutRecord> batch;
        {
            std::lock_guard<std::mutex> g(record_lock);
            batch.swap(pending);
        }
        for (const results::DutRecord &r : batch) {
            try {
                store->write(r);
            } catch (const std::exception &e) {
                // The record is not lost: it is printed whole so that it can be kept by hand.
                ++unsaved;
                std::cerr << "tavrf run: the record of " << r.port.toStdString()
                          << " could not be stored: " << e.what() << "\n"
                          << QJsonDocument(results::to_json(r)).toJson(QJsonDocument::Compact).toStdString()
                          << "\n"
                          << std::flush;
            }
        }
    };

    const bool json = o.has(QStringLiteral("--json"));
    const bool tty = !json && tavrf_isatty(1);
    int width = 4;
    for (const QString &p : ports) width = qMax(width, int(p.size()));

    std::vector<std::unique_ptr<Dut>> duts;
    std::vector<std::unique_ptr<Worker>> workers;
    for (const QString &port : ports) {
        duts.push_back(std::make_unique<Dut>());
        duts.back()->port = port;
        test_plan::RunSettings s = base;
        s.port = port;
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

    int bad = 0, untested = 0;
    QJsonArray rows;
    if (!json) std::cout << "\n";
    for (auto &d : duts) {
        std::lock_guard<std::mutex> g(d->m);
        const results::DutRecord &r = d->record;
        if (r.verdict == results::Verdict::Error)
            ++untested;
        else if (r.verdict != results::Verdict::Passed)
            ++bad;
        if (json) {
            rows.append(results::to_json(r));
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
    if (!json) std::cout << "records kept in " << store->url().toStdString() << "\n" << std::flush;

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

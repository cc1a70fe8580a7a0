// tavrf run against simulated DUTs on ptys: a plan with mistakes sends nothing; a plan passing
// on three DUTs leaves three whole records; a DUT whose RX statistics fall outside the limits
// fails exactly that step; a DUT that goes away mid-plan, or whose port does not open, is recorded
// as an error (the station could not test it) with the reason, its remaining steps listed as not
// run, while the others finish; Ctrl-C, SIGTERM and SIGHUP stop every DUT and store the records
// aborted, in a TX as in the middle of a certification push (where tavrf push-limits stops the same
// way). No record is lost: a PostgreSQL server stopped mid-run and started again, or down for the
// whole run, and an SQLite file removed or replaced mid-run leave every record in the store exactly
// once (through the spool, the next record and tavrf results flush), and the run says where each
// went.
#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "phy_fixtures/phy_fixtures.h"
#include "results/record.h"
#include "results/spool.h"
#include "results/store.h"
#include "support/pg_cluster.h"
#include "support/tavrf_process.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace {

PtyDutOptions tav5a()
{
    PtyDutOptions o;
    o.chip = QStringLiteral("TAV5A");
    return o;
}

// A plan for the simulated TAV5A: the MAC, a command with a pass phrase, a TX, an RX judged
// against limits, then `tail` (more steps).
QByteArray plan_text(const QByteArray &tail = QByteArray())
{
    return "name: line check\nversion: \"2.1\"\nchip: TAV5A\n"
           "defaults: {timeout-ms: 1000}\n"
           "steps:\n"
           "  - kind: read-mac\n"
           "    limits: {mac: {expected: \"^24:0a:c4\"}}\n"
           "  - kind: send\n"
           "    name: join\n"
           "    lines: [{line: \"sta -C lab -p hunter22\", expect: \"^OK$\"}]\n"
           "  - kind: wifi\n    name: tx6\n    rate: 11n Mcs7\n    channel: 6\n    duration-ms: 100\n"
           "  - kind: rx\n    name: rx6\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 100\n"
           "    limits:\n      per: {unit: \"%\", high: 10}\n      rssi: {unit: dBm, low: -75}\n" +
           tail;
}

}  // namespace

class TestTavrfRun : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    pg_cluster::Cluster pg_;
    bool pg_started_ = false;

    // The PostgreSQL cluster, started by the first test that needs it.
    bool pg_up()
    {
        if (pg_started_) return true;
        QString error;
        pg_started_ = pg_.start(&error);
        if (!pg_started_) qWarning("%s", qPrintable(error));
        return pg_started_;
    }

    // Waits (bounded) until `ready` holds.
    template <typename Ready> static bool wait_for(const Ready &ready, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!ready()) {
            if (t.elapsed() > ms) return false;
            QTest::qWait(50);
        }
        return true;
    }

    // Records of the store `url` with their uuids, 0 when it cannot be read now.
    static QStringList stored_uuids(const QString &url)
    {
        try {
            QStringList out;
            for (const auto &r : results::open_store(url, false)->records()) out << r.uuid;
            return out;
        } catch (const results::StoreError &) {
            return {};
        }
    }

    static int spooled(const QString &spool, const QString &url)
    {
        if (!QFile::exists(spool)) return 0;
        try {
            return results::Spool(spool, false).waiting(results::canonical_store_url(url)).size();
        } catch (const results::StoreError &) {
            return 0;
        }
    }

    // What each JSON row of a run says about where its record went.
    static QStringList where_rows(const QString &out)
    {
        QStringList w;
        for (const auto &v : QJsonDocument::fromJson(out.toUtf8()).array()) {
            const QJsonObject o = v.toObject();
            w << (o.contains("stored_in") ? QStringLiteral("stored %1").arg(o.value("id").toInt())
                                          : QStringLiteral("spool: ") + o.value("spool_reason").toString());
        }
        return w;
    }

    QString write_plan(const QByteArray &text, const QString &name = QStringLiteral("plan.yaml"))
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            qFatal("cannot write");
        return path;
    }

    static std::vector<std::unique_ptr<PtyDut>> start_duts(int n)
    {
        std::vector<std::unique_ptr<PtyDut>> duts;
        for (int i = 0; i < n; ++i) {
            duts.push_back(std::make_unique<PtyDut>(tav5a()));
            if (!duts.back()->start()) qFatal("%s", qPrintable(duts.back()->error()));
            // Each DUT its own address, so that a record given another DUT's results shows.
            sim_set_mac(duts.back()->sim(), sim_mac_for_instance(i));
        }
        return duts;
    }

    static QStringList port_args(const std::vector<std::unique_ptr<PtyDut>> &duts)
    {
        QStringList a;
        for (const auto &d : duts) a << "--port" << d->slave_path();
        return a;
    }

    struct Outcome {
        int code = -1;
        QString err;
        QVector<results::DutRecord> records;
    };

    static Outcome finish(QProcess &p, int ms = 60000)
    {
        const tavrf_process::Run r = tavrf_process::finish(p, ms);
        Outcome o;
        o.code = r.code;
        o.err = r.err;
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        for (const auto &v : rows) o.records.push_back(results::dut_record_from_json(v.toObject()));
        return o;
    }

    // Runs in the test's folder: a run keeps its records in results.sqlite there unless --db
    // says otherwise.
    Outcome tavrf(const QStringList &args)
    {
        QProcess p;
        tavrf_process::start(p, args, dir_.path());
        return finish(p);
    }

    // `tavrf run PLAN --json` on the DUTs, left running in the background; false when it did
    // not start.
    bool start_run(QProcess &p, const QString &plan, const std::vector<std::unique_ptr<PtyDut>> &duts)
    {
        tavrf_process::start(p, QStringList{"run", plan, "--json"} + port_args(duts), dir_.path());
        return p.waitForStarted();
    }

    static const results::StepRecord *step(const results::DutRecord &r, const QString &name)
    {
        for (const auto &s : r.steps)
            if (s.name == name) return &s;
        return nullptr;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void plan_with_mistakes_sends_nothing()
    {
        auto duts = start_duts(1);
        const QString plan =
            write_plan(plan_text("  - kind: wobble\n  - kind: rx\n    rate: 11n Mcs7\n"
                                 "    channel: 6\n    dwell-ms: 10\n    limits: {per: {high: 1}}\n"),
                       "bad.yaml");
        const Outcome o = tavrf(QStringList{"run", plan, "--json"} + port_args(duts));
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(plan + ":24:11: unknown step kind \"wobble\""), qPrintable(o.err));
        QVERIFY2(o.err.contains(plan + ":29:19: the limit \"per\" has no unit (it is in %)"),
                 qPrintable(o.err));
        QVERIFY2(o.err.contains("2 mistake(s); nothing was sent"), qPrintable(o.err));
        QCOMPARE(duts[0]->received_lines(), QStringList());
    }

    void usage_errors_send_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no port") << QStringList{"run", "@PLAN"} << "missing --port";
        QTest::newRow("no plan") << QStringList{"run", "--port", "@PORT"} << "name one PLAN file";
        QTest::newRow("plan missing") << QStringList{"run", "/nonexistent/plan.yaml", "--port", "@PORT"}
                                      << "/nonexistent/plan.yaml:0:0:";
        QTest::newRow("port twice") << QStringList{"run", "@PLAN", "--port", "@PORT", "--port", "@PORT"}
                                    << "given twice";
    }
    void usage_errors_send_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        auto duts = start_duts(1);
        const QString plan = write_plan(plan_text());
        args.replaceInStrings("@PLAN", plan);
        args.replaceInStrings("@PORT", duts[0]->slave_path());
        const Outcome o = tavrf(args);
        QCOMPARE(o.code, 2);
        QVERIFY2(o.err.contains(message), qPrintable(o.err));
        QCOMPARE(duts[0]->received_lines(), QStringList());
    }

    // Three DUTs pass; one of them receives badly and fails exactly its RX step; every record
    // is whole: plan, hash, version, station, MAC, steps with measurements, masked transcript.
    void three_duts_and_one_outside_its_limits()
    {
        auto duts = start_duts(4);
        // Channel 6 of the fourth DUT: 1000 packets, 800 good (PER 20 %), RSSI fine.
        sim_script_rx(duts[3]->sim(), 6, 1000, 800, -50);
        const QByteArray text = plan_text("  - kind: sleep\n    ms: 10\n");
        const QString plan = write_plan(text);
        const Outcome o = tavrf(QStringList{"run", plan, "--json", "--station", "line-3"} + port_args(duts));
        QCOMPARE(o.code, 1);
        QCOMPARE(o.records.size(), 4);
        const QString hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
        for (int i = 0; i < 4; ++i) {
            const results::DutRecord &r = o.records.at(i);
            QCOMPARE(r.port, duts[i]->slave_path());
            QCOMPARE(r.station, QStringLiteral("line-3"));
            QCOMPARE(r.plan_name, QStringLiteral("line check"));
            QCOMPARE(r.plan_version, QStringLiteral("2.1"));
            QCOMPARE(r.plan_hash, hash);
            QVERIFY(!r.tool_version.isEmpty());
            QCOMPARE(r.chip, QStringLiteral("TAV5A"));
            QCOMPARE(r.mac, sim_mac_for_instance(i));
            QVERIFY(r.started <= r.finished);
            // Every step runs (no --stop-on-fail), the failing one included.
            QCOMPARE(r.steps.size(), 5);
            QVERIFY2(r.transcript.contains("sta -C lab -p ******") || r.transcript.contains("sta -C lab -p"),
                     qPrintable(r.transcript));
            QVERIFY2(!r.transcript.contains("hunter22"), qPrintable(r.transcript));
            QVERIFY(r.transcript.contains("Send -> rx_stat"));
            const results::StepRecord *rx = step(r, "rx6");
            QVERIFY(rx);
            QCOMPARE(rx->measurements.size(), 5);
            QCOMPARE(rx->measurements.at(3).name, QStringLiteral("per"));
            QCOMPARE(rx->measurements.at(3).unit, QStringLiteral("%"));
            QCOMPARE(rx->measurements.at(3).high, std::optional<double>(10));
            QCOMPARE(rx->measurements.at(3).channel, 6);
            // The DUT was left with its receiver stopped.
            QCOMPARE(duts[i]->received_lines().filter("cmdstop").size(), 2);
        }
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(o.records.at(i).verdict, results::Verdict::Passed);
            for (const auto &s : o.records.at(i).steps) QCOMPARE(s.outcome, results::Verdict::Passed);
        }
        const results::DutRecord &bad = o.records.at(3);
        QCOMPARE(bad.verdict, results::Verdict::Failed);
        for (const auto &s : bad.steps)
            QCOMPARE(s.outcome, s.name == "rx6" ? results::Verdict::Failed : results::Verdict::Passed);
        const results::StepRecord *rx = step(bad, "rx6");
        QCOMPARE(rx->measurements.at(3).value, 20.0);
        QVERIFY(!rx->measurements.at(3).passed);
        QVERIFY(rx->measurements.at(4).passed);  // the RSSI was fine
        QCOMPARE(bad.reason, QStringLiteral("rx6: per 20.00 % at channel 6 is outside its limits"));
    }

    // With --stop-on-fail the steps after the failing one are not run.
    // The records land in the database named by --db (one per DUT, the failing one failed) as
    // the run goes, and --report writes the report over this run's DUTs.
    void records_kept_in_the_database_and_reported()
    {
        auto duts = start_duts(2);
        sim_script_rx(duts[1]->sim(), 6, 1000, 800, -50);
        const QString plan = write_plan(plan_text(), "kept.yaml");
        const QString db = dir_.filePath("line.sqlite");
        const QString html = dir_.filePath("line.html");
        QFile::remove(db);
        const Outcome o =
            tavrf(QStringList{"run", plan, "--json", "--db", db, "--report", html} + port_args(duts));
        QCOMPARE(o.code, 1);
        QCOMPARE(o.records.size(), 2);

        const tavrf_process::Run listed = tavrf_process::tavrf({"results", "list", "--db", db, "--json"});
        QCOMPARE(listed.code, 0);
        const QJsonArray rows = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        QCOMPARE(rows.size(), 2);
        QStringList kept;
        for (const auto &v : rows)
            kept << v.toObject().value("port").toString() + " " + v.toObject().value("verdict").toString();
        kept.sort();
        QStringList want{duts[0]->slave_path() + " passed", duts[1]->slave_path() + " failed"};
        want.sort();
        QCOMPARE(kept, want);

        QFile f(html);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray page = f.readAll();
        QVERIFY(page.contains(duts[0]->slave_path().toUtf8()));
        QVERIFY(page.contains(duts[1]->slave_path().toUtf8()));
    }

    // A database URL with a password in it is a usage error before anything is sent.
    void password_in_the_database_url_sends_nothing()
    {
        auto duts = start_duts(1);
        const QString plan = write_plan(plan_text(), "pw.yaml");
        const Outcome o =
            tavrf(QStringList{"run", plan, "--db", "postgresql://line:secret@127.0.0.1:1/results"} +
                  port_args(duts));
        QCOMPARE(o.code, 2);
        QVERIFY2(!o.err.contains("secret"), qPrintable(o.err));
        QCOMPARE(duts[0]->received_lines(), QStringList());
    }

    void stop_on_fail_ends_the_dut_run()
    {
        auto duts = start_duts(1);
        sim_script_rx(duts[0]->sim(), 6, 100, 10, -50);
        const QString plan = write_plan(plan_text("  - kind: sleep\n    name: after\n    ms: 10\n"));
        const Outcome o = tavrf(QStringList{"run", plan, "--json", "--stop-on-fail"} + port_args(duts));
        QCOMPARE(o.code, 1);
        QCOMPARE(o.records.size(), 1);
        QCOMPARE(o.records[0].steps.size(), 4);
        QCOMPARE(o.records[0].steps.last().name, QStringLiteral("rx6"));
    }

    // A DUT that goes away mid-plan is an error with the reason; the others finish their plan.
    void dut_that_vanishes_mid_plan()
    {
        auto duts = start_duts(3);
        const QString plan = write_plan(plan_text("  - kind: sleep\n    name: wait\n    ms: 1500\n"
                                                  "  - kind: send\n    name: after\n    lines: [op -i]\n"));
        QProcess p;
        QVERIFY(start_run(p, plan, duts));
        // Gone once the DUT is in its long wait.
        QElapsedTimer t;
        t.start();
        while (duts[1]->received_lines().filter("cmdstop").size() < 2 && t.elapsed() < 20000)
            QTest::qWait(20);
        QTest::qWait(300);
        duts[1]->stop();
        const Outcome o = finish(p);
        QCOMPARE(o.code, 3);
        QCOMPARE(o.records.size(), 3);
        QCOMPARE(o.records[0].verdict, results::Verdict::Passed);
        QCOMPARE(o.records[2].verdict, results::Verdict::Passed);
        QCOMPARE(o.records[0].steps.size(), 6);
        const results::DutRecord &gone = o.records[1];
        QCOMPARE(gone.verdict, results::Verdict::Error);
        QVERIFY2(gone.reason.startsWith("wait: Serial port lost: ") ||
                     gone.reason.startsWith("after: Serial port lost: "),
                 qPrintable(gone.reason));
        // The step that met the loss is an error; every step after it is listed as not run.
        QCOMPARE(gone.steps.size(), 6);
        int lost_at = -1;
        for (int i = 0; i < gone.steps.size(); ++i)
            if (gone.steps[i].outcome == results::Verdict::Error && lost_at < 0) lost_at = i;
        QVERIFY(lost_at == 4 || lost_at == 5);
        for (int i = lost_at + 1; i < gone.steps.size(); ++i) {
            QCOMPARE(gone.steps[i].outcome, results::Verdict::NotRun);
            QVERIFY(gone.steps[i].measurements.isEmpty());
        }
        QVERIFY(gone.transcript.contains("Send -> rx_stat"));  // what it did before is kept
    }

    // A port another program holds does not open: that DUT's record is an error naming the port
    // and why, nothing reached the DUT, the other DUT passes, and the exit code tells a station
    // that could not test from DUTs that failed.
    void port_that_does_not_open_is_an_error()
    {
        auto duts = start_duts(2);
        QSerialPort holder(duts[1]->slave_path());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        const QString plan = write_plan(plan_text(), "held.yaml");
        const QString db = dir_.filePath("held.sqlite");
        const Outcome o = tavrf(QStringList{"run", plan, "--json", "--db", db} + port_args(duts));
        QCOMPARE(o.code, 3);
        QCOMPARE(o.records.size(), 2);
        QCOMPARE(o.records[0].verdict, results::Verdict::Passed);
        const results::DutRecord &held = o.records[1];
        QCOMPARE(held.verdict, results::Verdict::Error);
        const QString why = "cannot open the port " + duts[1]->slave_path() + ": in use by another program";
        QVERIFY2(held.reason.startsWith("read-mac: " + why), qPrintable(held.reason));
        QCOMPARE(held.steps.size(), 4);
        QCOMPARE(held.steps[0].outcome, results::Verdict::Error);
        for (int i = 1; i < 4; ++i) QCOMPARE(held.steps[i].outcome, results::Verdict::NotRun);
        QCOMPARE(duts[1]->received_lines(), QStringList());
        // The store keeps it as such.
        const tavrf_process::Run listed =
            tavrf_process::tavrf({"results", "list", "--db", db, "--verdict", "error", "--json"});
        QCOMPARE(listed.code, 0);
        const QJsonArray rows = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject().value("port").toString(), duts[1]->slave_path());
        // The exit code is one the help names.
        const tavrf_process::Run help = tavrf_process::tavrf({"run", "--help"});
        QVERIFY2(
            help.out.contains("  3  the station could not test some DUT (verdict error) or could not store"),
            qPrintable(help.out));
    }

    // Ctrl-C, a kill and a closed terminal in the middle of a TX: every DUT's test is stopped,
    // the records say aborted and are kept.
    void interrupt_stops_every_dut_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl-C") << int(SIGINT);
        QTest::newRow("kill") << int(SIGTERM);
        QTest::newRow("terminal closed") << int(SIGHUP);
    }
    void interrupt_stops_every_dut()
    {
        QFETCH(int, signal);
        auto duts = start_duts(2);
        const QString plan = write_plan(plan_text("  - kind: wifi\n    name: long tx\n    rate: 11n Mcs7\n"
                                                  "    channel: 11\n    duration-ms: 60000\n"
                                                  "  - kind: sleep\n    name: never\n    ms: 1\n"));
        QProcess p;
        QVERIFY(start_run(p, plan, duts));
        QElapsedTimer t;
        t.start();
        const auto in_long_tx = [&] {
            for (const auto &d : duts)
                if (d->received_lines().filter("tav_tx 11").isEmpty()) return false;
            return true;
        };
        while (!in_long_tx() && t.elapsed() < 20000) QTest::qWait(20);
        QVERIFY(in_long_tx());
        QTest::qWait(200);
        ::kill(pid_t(p.processId()), signal);
        // Far less than the TX's minute: the run stopped instead of waiting it out.
        const Outcome o = finish(p, 20000);
        QCOMPARE(o.code, 1);
        QCOMPARE(o.records.size(), 2);
        const auto store = results::open_store(dir_.filePath("results.sqlite"), false);
        for (int i = 0; i < 2; ++i) {
            const results::DutRecord &r = o.records[i];
            QCOMPARE(r.verdict, results::Verdict::Aborted);
            // Stored as such, before the process ended.
            QVERIFY(r.id > 0);
            const auto kept = store->get(r.id);
            QVERIFY(kept);
            QCOMPARE(kept->uuid, r.uuid);
            QCOMPARE(kept->verdict, results::Verdict::Aborted);
            QCOMPARE(r.steps.last().name, QStringLiteral("long tx"));
            QCOMPARE(r.steps.last().outcome, results::Verdict::Aborted);
            QVERIFY(!step(r, "never"));
            // The TX was stopped on the DUT.
            QCOMPARE(duts[i]->received_lines().last(), QStringLiteral("cmdstop"));
        }
    }

    // Ctrl-C in the middle of a certification push (hundreds of short commands), in a plan and
    // in tavrf push-limits: the push ends between two of them rather than after the last, the
    // half-pushed limits are switched off (built-in init data), the run says it stopped.
    void interrupt_stops_a_push_data()
    {
        QTest::addColumn<bool>("in_plan");
        QTest::newRow("push-limits step of a plan") << true;
        QTest::newRow("tavrf push-limits") << false;
    }
    void interrupt_stops_a_push()
    {
        QFETCH(bool, in_plan);
        auto duts = start_duts(1);
        DutSimulator &sim = duts[0]->sim();
        sim_set_phy_image(sim, phy_fixtures::combined_image("TAV5A", {2, 3}));
        DutBehaviour slow;
        slow.delay_ms = 20;  // 203 parameters: the whole push takes seconds
        sim.set_behaviour("init_para_chg", slow);
        QProcess p;
        if (in_plan) {
            const QString plan = write_plan("name: limits only\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                                            "  - kind: push-limits\n    name: limits\n    code: 3\n"
                                            "  - kind: sleep\n    name: never\n    ms: 1\n",
                                            "push.yaml");
            QVERIFY(start_run(p, plan, duts));
        } else {
            tavrf_process::start(
                p, {"push-limits", "--port", duts[0]->slave_path(), "--chip", "TAV5A", "--code", "3"});
            QVERIFY(p.waitForStarted());
        }
        const auto pushed = [&] { return duts[0]->received_lines().filter("init_para_chg 1 ").size(); };
        QElapsedTimer t;
        t.start();
        while (pushed() < 5 && t.elapsed() < 20000) QTest::qWait(10);
        QVERIFY(pushed() >= 5);
        ::kill(pid_t(p.processId()), SIGINT);
        const Outcome o = finish(p, 20000);
        QCOMPARE(o.code, 1);
        QVERIFY2(pushed() < 100, qPrintable(QString::number(pushed())));
        QCOMPARE(duts[0]->received_lines().last(), QStringLiteral("RF_init_sel 0 %1").arg(0x1fc000));
        if (in_plan) {
            QCOMPARE(o.records.size(), 1);
            const results::DutRecord &r = o.records[0];
            QCOMPARE(r.verdict, results::Verdict::Aborted);
            QCOMPARE(r.steps.size(), 1);
            QCOMPARE(r.steps[0].name, QStringLiteral("limits"));
            QCOMPARE(r.steps[0].outcome, results::Verdict::Aborted);
        } else {
            QCOMPARE(o.err.trimmed(), QStringLiteral("tavrf push-limits: certification push stopped; the "
                                                     "limits are switched off (built-in init data)"));
        }
    }

    // PostgreSQL stops while the first DUT's record is stored and comes back before the last one
    // is due: the middle record waits in the spool and follows the last one into the database;
    // every record is there once, the spool is empty, and the run's output says so.
    void postgres_stopped_mid_run_and_started_again()
    {
        QVERIFY(pg_up());
        auto duts = start_duts(3);
        // The DUTs finish one after the other: the second 10 s after the first, the third 10 s
        // after that (room for the server to stop and start on a loaded machine).
        DutBehaviour late;
        late.delay_ms = 10000;
        duts[1]->sim().set_behaviour("op", late);
        late.delay_ms = 20000;
        duts[2]->sim().set_behaviour("op", late);
        const QString plan =
            write_plan("name: blink\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                       "  - kind: read-mac\n"
                       "  - kind: send\n    name: ask\n    timeout-ms: 60000\n    lines: [op -i]\n",
                       "blink.yaml");
        const QString spool = dir_.filePath("blink-spool.sqlite");
        const QString url = pg_.tcp_url();
        QProcess p;
        tavrf_process::start(
            p, QStringList{"run", plan, "--json", "--db", url, "--spool", spool} + port_args(duts),
            dir_.path());
        QVERIFY(p.waitForStarted());
        QVERIFY(wait_for([&] { return stored_uuids(url).size() == 1; }));
        QVERIFY(pg_.pause());
        QVERIFY(wait_for([&] { return spooled(spool, url) == 1; }));
        QString error;
        QVERIFY2(pg_.resume(&error), qPrintable(error));
        const tavrf_process::Run r = tavrf_process::finish(p, 90000);
        QVERIFY2(r.code == 0, qPrintable(r.err));  // every DUT passed, every record stored at last
        QCOMPARE(spooled(spool, url), 0);
        const QStringList uuids = stored_uuids(url);
        QCOMPARE(uuids.size(), 3);
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 3);
        for (const auto &v : rows) {
            QCOMPARE(uuids.count(v.toObject().value("uuid").toString()), 1);
            QCOMPARE(v.toObject().value("stored_in").toString(), url);
            QVERIFY(v.toObject().value("id").toInt() > 0);
        }
        // The record that waited was reported on its way: kept in the spool, then written.
        QVERIFY2(r.err.isEmpty() || !r.err.contains("NOT KEPT"), qPrintable(r.err));
        const tavrf_process::Run flushed =
            tavrf_process::tavrf({"results", "flush", "--db", url, "--spool", spool});
        QCOMPARE(flushed.code, 0);
        QVERIFY2(flushed.out.startsWith("0 record(s) written from the spool"), qPrintable(flushed.out));
    }

    // The server is down for the whole run: the DUTs are tested all the same, the records wait
    // in the spool (the run says so and exits 3), and tavrf results flush writes them once the
    // server is back, exactly once however often it is run.
    void postgres_down_for_the_whole_run()
    {
        QVERIFY(pg_up());
        auto duts = start_duts(2);
        const QString plan = write_plan(plan_text(), "down.yaml");
        const QString spool = dir_.filePath("down-spool.sqlite");
        const QString url = pg_.tcp_url();
        QVERIFY(pg_.pause());
        const tavrf_process::Run r = tavrf_process::tavrf(
            QStringList{"run", plan, "--db", url, "--spool", spool} + port_args(duts), dir_.path(), 90000);
        QString error;
        QVERIFY2(pg_.resume(&error), qPrintable(error));
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains("testing goes on; the records wait in the spool " + spool),
                 qPrintable(r.err));
        for (const auto &d : duts) {
            const QString line = d->slave_path() + " record kept in the spool " + spool +
                                 ": results database " + results::canonical_store_url(url) + ": cannot open";
            QVERIFY2(r.out.contains(line), qPrintable(r.out));
            QCOMPARE(d->received_lines().filter("cmdstop").size(), 2);  // tested all the same
        }
        QVERIFY2(!r.out.contains("{\""), qPrintable(r.out));  // no JSON dump of the records
        QVERIFY2(!r.err.contains("{\""), qPrintable(r.err));
        QCOMPARE(spooled(spool, url), 2);
        const QStringList before = stored_uuids(url);

        const tavrf_process::Run flushed =
            tavrf_process::tavrf({"results", "flush", "--db", url, "--spool", spool});
        QVERIFY2(flushed.code == 0, qPrintable(flushed.err));
        QVERIFY2(flushed.out.startsWith("2 record(s) written from the spool " + spool + " to " + url),
                 qPrintable(flushed.out));
        QCOMPARE(spooled(spool, url), 0);
        QCOMPARE(stored_uuids(url).size(), before.size() + 2);
        const tavrf_process::Run again =
            tavrf_process::tavrf({"results", "flush", "--db", url, "--spool", spool});
        QCOMPARE(again.code, 0);
        QCOMPARE(stored_uuids(url).size(), before.size() + 2);
    }

    // The SQLite file is removed, or another put in its place, while the second DUT is still
    // being tested: its record is kept in the spool and the run says so (never "stored" in a
    // file that is gone), exit 3.
    void sqlite_file_removed_or_replaced_mid_run_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced") << true;
    }
    void sqlite_file_removed_or_replaced_mid_run()
    {
        QFETCH(bool, replaced);
        auto duts = start_duts(2);
        DutBehaviour late;
        late.delay_ms = 5000;
        duts[1]->sim().set_behaviour("op", late);
        const QString plan =
            write_plan("name: gone\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                       "  - kind: read-mac\n"
                       "  - kind: send\n    name: ask\n    timeout-ms: 60000\n    lines: [op -i]\n",
                       "gone.yaml");
        const QString tag = replaced ? QStringLiteral("replaced") : QStringLiteral("removed");
        const QString db = dir_.filePath(tag + ".sqlite");
        const QString spool = dir_.filePath(tag + "-spool.sqlite");
        QProcess p;
        tavrf_process::start(p, QStringList{"run", plan, "--db", db, "--spool", spool} + port_args(duts),
                             dir_.path());
        QVERIFY(p.waitForStarted());
        QVERIFY(wait_for([&] { return stored_uuids(db).size() == 1; }));
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(db + suffix);
        if (replaced) {
            const QString other = dir_.filePath("other-" + tag + ".sqlite");
            results::open_store(other);
            QVERIFY(QFile::rename(other, db));
        }
        const tavrf_process::Run r = tavrf_process::finish(p, 60000);
        QCOMPARE(r.code, 3);
        const QString line = duts[1]->slave_path() + " record kept in the spool " + spool +
                             ": results database sqlite:" + db + ": the file was " + tag;
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
        QVERIFY2(r.err.contains(line), qPrintable(r.err));
        QVERIFY2(r.out.contains(duts[0]->slave_path() + " record stored in sqlite:" + db + " as id 1"),
                 qPrintable(r.out));
        QCOMPARE(spooled(spool, db), 1);
        QCOMPARE(QFile::exists(db), replaced);
    }

    // A record tells what went into the DUT and why it failed: the flashed image's file name and
    // SHA-256, the country pushed, the tool's version, and every measurement outside its limits
    // with its channel (in the step's reason and the record's).
    void record_traces_images_country_and_every_failure()
    {
        auto duts = start_duts(1);
        DutSimulator &sim = duts[0]->sim();
        sim_set_phy_image(sim, phy_fixtures::combined_image("TAV5A", {2, 3}));
        sim_script_rx(sim, 1, 1000, 800, -50);
        sim_script_rx(sim, 11, 1000, 700, -50);
        const QByteArray image = firmware_image::sample_test_firmware(QStringLiteral("TAV5A"));
        QFile f(dir_.filePath("TAV5A_line.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(image), qint64(image.size()));
        f.close();
        const QString plan = write_plan("name: traced\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                                        "  - kind: flash\n    files: [\"TAV5A_line.bin@0x2000\"]\n"
                                        "  - kind: push-limits\n    name: limits\n    code: 3\n"
                                        "  - kind: sweep-rx\n    name: sweep\n    rate: 11n Mcs7\n"
                                        "    channels: [1, 6, 11]\n    dwell-ms: 20\n"
                                        "    limits: {per: {unit: \"%\", high: 10}}\n",
                                        "traced.yaml");
        const Outcome o = tavrf(QStringList{"run", plan, "--json"} + port_args(duts));
        QCOMPARE(o.code, 1);
        QCOMPARE(o.records.size(), 1);
        const results::DutRecord &r = o.records[0];
        QVERIFY(!r.tool_version.isEmpty());
        const auto text_of = [](const results::StepRecord *s, const QString &name) {
            for (const auto &m : s->measurements)
                if (m.name == name) return m.text;
            return QString();
        };
        const results::StepRecord *flash = step(r, "flash");
        QVERIFY(flash);
        QCOMPARE(flash->outcome, results::Verdict::Passed);
        QCOMPARE(text_of(flash, "firmware"), QStringLiteral("TAV5A_line.bin"));
        QCOMPARE(text_of(flash, "firmware sha256"),
                 QString(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
        const results::StepRecord *limits = step(r, "limits");
        QVERIFY(limits);
        QCOMPARE(limits->outcome, results::Verdict::Passed);
        QVERIFY2(!text_of(limits, "country").isEmpty() && !text_of(limits, "country").startsWith("code"),
                 qPrintable(text_of(limits, "country")));
        const QString why =
            "sweep: per 20.00 % at channel 1, per 30.00 % at channel 11 are outside their limits";
        QCOMPARE(step(r, "sweep")->reason, why.mid(7));
        QCOMPARE(r.reason, why);
    }

    // One run drives at most 256 DUTs: more is refused before any port opens; 256 simulated
    // DUTs pass a tiny plan in one run with a bounded number of threads.
    void at_most_256_duts_in_a_run()
    {
        auto duts = start_duts(256);
        QStringList ports = port_args(duts);
        const QString plan = write_plan("name: many\nversion: \"1\"\nchip: TAV5A\n"
                                        "defaults: {timeout-ms: 20000}\nsteps:\n  - kind: read-mac\n",
                                        "many.yaml");
        const Outcome refused =
            tavrf(QStringList{"run", plan, "--json", "--port", "/dev/null/extra"} + ports);
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.contains("257 ports given; one run drives at most 256 DUTs"),
                 qPrintable(refused.err));
        QCOMPARE(duts[0]->received_lines(), QStringList());

        const QString db = dir_.filePath("many.sqlite");
        QProcess p;
        tavrf_process::start(p, QStringList{"run", plan, "--json", "--db", db} + ports, dir_.path());
        QVERIFY(p.waitForStarted());
        // The most threads the process had at any time.
        int most = 0;
        const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
        QElapsedTimer t;
        t.start();
        while (!p.waitForFinished(20) && t.elapsed() < 120000) {
            QFile st(status);
            if (st.open(QIODevice::ReadOnly))
                for (const QByteArray &line : st.readAll().split('\n'))
                    if (line.startsWith("Threads:")) most = std::max(most, line.mid(8).trimmed().toInt());
        }
        QCOMPARE(p.state(), QProcess::NotRunning);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QByteArray out = p.readAllStandardOutput();
        QVector<results::DutRecord> records;
        for (const auto &v : QJsonDocument::fromJson(out).array())
            records.push_back(results::dut_record_from_json(v.toObject()));
        QString why = QString::fromUtf8(p.readAllStandardError());
        for (const results::DutRecord &r : records)
            if (r.verdict != results::Verdict::Passed) why += r.port + ": " + r.reason + "\n";
        QVERIFY2(p.exitCode() == 0, qPrintable(why.left(3000)));
        Outcome o;
        o.records = records;
        QCOMPARE(o.records.size(), 256);
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(o.records[i].verdict, results::Verdict::Passed);
            QCOMPARE(o.records[i].mac, sim_mac_for_instance(i));
        }
        QCOMPARE(results::open_store(db, false)->records().size(), 256);
        // A runner, a session and a link thread per DUT, and a few of the process's own.
        QVERIFY2(most <= 3 * 256 + 32, qPrintable(QString::number(most)));
        qInfo("256 DUTs: at most %d threads", most);
    }
};

QTEST_GUILESS_MAIN(TestTavrfRun)
#include "tst_tavrf_run.moc"

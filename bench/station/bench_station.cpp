// The station window under load: the event loop's worst stall while eight slots run the plan on
// eight simulated DUTs (target < 50 ms; floor: the same timer with the slots idle), and the history
// opened on a store of 100,000 records of the station, an eight-hour shift of them (target <= 200
// ms; floor: the bare query of the last 200 rows on the same file).
//   cd <build>/bin && QT_QPA_PLATFORM=offscreen ../bench_bin/bench_station [--shots DIR]
// With --shots DIR the window is saved mid-run (station-slots.png) and with its history
// (station-history.png) at 1366x768.
#include "bench_report.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "results/store.h"
#include "station/station.h"
#include "station/station_file.h"
#include "station/ui/history_pane.h"
#include "station/ui/slot_tile.h"
#include "station/ui/station_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Ends the program through qFatal when the file cannot be opened or takes fewer bytes than given,
// so a run never goes on with a missing or cut plan or station file.
void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The longest gap between ticks of a 5 ms timer while `busy` says the work goes on (at least `min_ms`).
double worst_stall(const std::function<bool()> &busy, int min_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Counting from now rather than from the first tick makes a stall before that tick count too.
    qint64 last = clock.nsecsElapsed(), worst = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The gap is taken whole, with the 5 ms interval in it: a tick 47 ms after the one before
        // reads 47, not 42, and a loop without stalls reads about 5.
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    // Either condition keeps the loop going. The idle run passes a `busy` that is false at once
    // and lasts by `min_ms` alone; the loaded runs pass 0 and last until no slot runs. With
    // neither, no event is handled and the result is 0.
    while (busy() || clock.elapsed() < min_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return worst / 1e6;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // `--shots` counts only as the first argument with a directory after it. Otherwise the string
    // stays empty, which is what turns off each save below.
    const QString shots = args.size() > 2 && args.at(1) == "--shots" ? args.at(2) : QString();
    QTemporaryDir dir;
    write(dir.filePath("plan.yaml"),
          "name: line check\nversion: \"1\"\nchip: TAV5A\ndefaults: {timeout-ms: 1000}\nsteps:\n"
          "  - kind: read-mac\n"
          "  - kind: send\n    name: firmware answers\n    lines: [{line: \"op -i\", expect: \"^OK$\"}]\n"
          "  - kind: wifi\n    name: tx6\n    rate: 11n Mcs7\n    channel: 6\n    duration-ms: 300\n"
          "  - kind: rx\n    name: rx6\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 300\n"
          "    limits:\n      per: {unit: \"%\", high: 10}\n"
          "  - kind: sweep-rx\n    name: rx sweep\n    rate: 11n Mcs7\n    channels: [1, 6, 11]\n    "
          "dwell-ms: 200\n"
          "    limits:\n      per: {unit: \"%\", high: 10}\n");

    // ---- eight slots running -----------------------------------------------------------------
    std::vector<std::unique_ptr<PtyDut>> duts;
    // The text grows by one list entry per DUT, so `options:` can only be added after the loop.
    // The plan and the store are named without a directory.
    QByteArray station = "name: bench station\nplan: plan.yaml\nstore: results.sqlite\nslots:\n";
    for (int i = 0; i < 8; ++i) {
        PtyDutOptions o;
        o.chip = QStringLiteral("TAV5A");
        duts.push_back(std::make_unique<PtyDut>(o));
        // The DUT is started before its `slave_path()` goes into the station file.
        if (!duts.back()->start()) qFatal("%s", qPrintable(duts.back()->error()));
        sim_set_mac(duts.back()->sim(), sim_mac_for_instance(i));
        // Channels 1, 6 and 11 are the ones the plan's rx steps use. 990 of 1000 is 1 % missing,
        // under the plan's `per` limit of 10; slot 5 gets 700, which is 30 % and over it.
        for (int ch : {1, 6, 11}) sim_script_rx(duts.back()->sim(), ch, 1000, i == 5 ? 700 : 990, -50);
        station += "  - \"" + duts.back()->slave_path().toUtf8() + "\"\n";
    }
    station += "options: {auto-start: true}\n";
    write(dir.filePath("station.yaml"), station);
    const station::LoadResult loaded = station::load_station(dir.filePath("station.yaml"));
    if (!loaded.ok()) qFatal("%s", qPrintable(loaded.errors.first().text("station.yaml")));
    // Declared after `duts` and before the window: destruction runs backwards, so the window goes
    // first, then the station, and the simulated DUTs last.
    station::Station st(loaded.config, loaded.plan);
    station_ui::StationWindow w(st);
    w.resize(1366, 768);
    w.show();
    const auto any_running = [&st] {
        for (int i = 0; i < st.slot_count(); ++i)
            if (st.running(i)) return true;
        return false;
    };
    // Has to come before the first `start()` below, as it is the floor the loaded figure is set
    // against.
    const double idle = worst_stall([] { return false; }, 1500);
    double stall = 0;
    for (int round = 0; round < 2; ++round) {
        // The serial numbers differ between slots and rounds: slot 3 gets SN03, then SN13. All
        // fields are filled before the first slot starts.
        for (int i = 0; i < 8; ++i)
            w.tile(i)->serial_field()->setText(QStringLiteral("SN%1%2").arg(round).arg(i));
        for (int i = 0; i < 8; ++i) w.tile(i)->start();
        if (round == 1 && !shots.isEmpty()) {
            // Mid-run: the slots are somewhere in their steps.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 900) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Grabbing and saving happen before `worst_stall` begins for this round, so their own
            // time does not count as a stall. With `--shots`, round 1 is measured only from here
            // on.
            w.grab().save(shots + "/station-slots.png");
        }
        // Also holds the next round back until no slot is running. The worse of the two rounds is
        // kept.
        stall = std::max(stall, worst_stall(any_running, 0));
    }
    if (!shots.isEmpty()) {
        QCoreApplication::processEvents();
        w.grab().save(shots + "/station-finished.png");
    }

    // ---- history of 100,000 records ------------------------------------------------------------
    const QString big = dir.filePath("big.sqlite");
    results::open_store(big);  // the schema
    {
        // The inner scope destroys the query and the connection object before `removeDatabase`,
        // which Qt requires: it warns of a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(big);
        if (!db.open()) qFatal("cannot open");
        QSqlQuery q(db);
        // Set before the transaction because SQLite does not change this setting inside one. One
        // transaction for all the rows spares a commit for each insert.
        q.exec("PRAGMA synchronous = OFF");
        db.transaction();
        // The five placeholders are filled by position, so the `addBindValue` calls must keep the
        // order mac, started, finished, verdict, reason. Station and plan names repeat those of
        // the YAML files above.
        q.prepare(
            "INSERT INTO dut_records (station, plan_name, plan_version, plan_hash, tool_version, port, chip, "
            "mac, started_ms, finished_ms, verdict, reason, transcript) VALUES ('bench station', 'line "
            "check', "
            "'1', '', '', 'p', 'TAV5A', ?, ?, ?, ?, ?, '')");
        // Places the records one second apart up to now: record 0 starts 100,000 s ago, about 27.8
        // hours, and record 99,999 one second ago.
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 100000LL * 1000;
        for (int i = 0; i < 100000; ++i) {
            const bool failed = i % 17 == 0;
            // The index becomes the last three bytes, so no two records share a MAC: 99,999 is
            // 0x01869f and gives 24:0a:c4:01:86:9f.
            q.addBindValue(QStringLiteral("24:0a:c4:%1:%2:%3")
                               .arg(i >> 16, 2, 16, QChar('0'))
                               .arg((i >> 8) & 255, 2, 16, QChar('0'))
                               .arg(i & 255, 2, 16, QChar('0')));
            q.addBindValue(t0 + qint64(i) * 1000);
            q.addBindValue(t0 + qint64(i) * 1000 + 900);
            q.addBindValue(failed ? "failed" : "passed");
            q.addBindValue(failed ? "rx6: per 30 % above 10 %" : "");
            if (!q.exec()) qFatal("insert");
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase("fill");
    station::StationConfig cfg = loaded.config;
    cfg.store_url = "sqlite:" + big;
    // Start values far above a real time, so the first round replaces them; the best of five
    // rounds is kept.
    double open_ms = 1e9, floor_ms = 1e9, whole_ms = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "floor");
            db.setDatabaseName(big);
            db.open();
            QSqlQuery q(db);
            q.exec("SELECT id, mac, verdict, started_ms, reason FROM dut_records ORDER BY id DESC LIMIT 200");
            // SQLite finds rows as they are fetched, so the empty loop is what makes the query
            // read its 200 rows.
            while (q.next()) {
            }
        }
        QSqlDatabase::removeDatabase("floor");
        // The floor includes opening and removing the connection, as the clock started before
        // both.
        floor_ms = std::min(floor_ms, t.nsecsElapsed() / 1e6);

        station::Station hst(cfg, loaded.plan);
        station_ui::HistoryPane pane(hst);
        // An eight-hour shift (the records are a second apart: 28,800 of them in the shift).
        pane.set_shift_start(QDateTime::currentDateTimeUtc().addSecs(-8 * 3600));
        // Restarted here so that building the station and the pane stays out of the figure.
        t.restart();
        pane.refresh();
        open_ms = std::min(open_ms, t.nsecsElapsed() / 1e6);
        // Every record of the store in the shift: the worst case, printed beside.
        pane.set_shift_start(QDateTime::fromMSecsSinceEpoch(0));
        t.restart();
        pane.refresh();
        whole_ms = std::min(whole_ms, t.nsecsElapsed() / 1e6);
        // Taken once, after this round's times are read. The window has a history pane of its own,
        // which needs its shift start and refresh again.
        if (round == 0 && !shots.isEmpty()) {
            station_ui::StationWindow hw(hst);
            hw.history()->set_shift_start(QDateTime::currentDateTimeUtc().addSecs(-8 * 3600));
            hw.history()->refresh();
            hw.resize(1366, 768);
            hw.show();
            QCoreApplication::processEvents();
            hw.grab().save(shots + "/station-history.png");
        }
    }

    std::printf("8 slots running: worst event loop stall %.1f ms (idle %.1f ms)\n", stall, idle);
    std::printf(
        "history of 100000 records, 8-hour shift: %.1f ms (bare last-200 query %.1f ms); every record in "
        "the shift: %.1f ms\n",
        open_ms, floor_ms, whole_ms);
    // The idle figure goes along as the floor, while the limit is 50 ms. The time for the whole
    // store is only printed, not reported.
    bench::report({"station_event_loop_stall", stall, "ms", idle, bench::Judge::FigureAtMost, 50});
    bench::report({"station_history_100k", open_ms, "ms", floor_ms, bench::Judge::FigureAtMost, 200});
    // The exit code is 0 whatever the figures are; failed setup steps end earlier in qFatal.
    return 0;
}

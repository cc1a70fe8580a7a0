// tavrf run keeps every answer with its command, over the real pty path: a DUT that answers one
// command late cannot hand that answer to a later step (the late step is an error, the next one
// reads its own answer); an answer of another shape is an error quoting what came; a DUT of
// another chip than the plan's gets nothing but the identity query; a network port that goes away
// or does not open is an error in the network's words, with the steps not run listed; and four
// DUTs flashed at once on a busy machine all restart into their firmware and read their own MAC,
// run after run.
#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "results/record.h"
#include "support/ser2net_rig.h"
#include "support/tavrf_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    QString err;
    QVector<results::DutRecord> records;
};

const results::StepRecord *step(const results::DutRecord &r, const QString &name)
{
    for (const auto &s : r.steps)
        if (s.name == name) return &s;
    return nullptr;
}

QString steps_of(const results::DutRecord &r)
{
    QStringList out;
    for (const auto &s : r.steps)
        out << QStringLiteral("%1=%2 (%3)").arg(s.name, results::verdict_name(s.outcome), s.reason);
    return out.join(QStringLiteral("; "));
}

// Keeps the machine's cores busy while it lives.
class BusyLoad {
public:
    explicit BusyLoad(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
    }
    ~BusyLoad()
    {
        stop_ = true;
        for (auto &t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

class TestTavrfAnswers : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write_file(const QString &name, const QByteArray &data)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static std::vector<std::unique_ptr<PtyDut>> start_duts(int n, const QString &chip)
    {
        std::vector<std::unique_ptr<PtyDut>> duts;
        for (int i = 0; i < n; ++i) {
            PtyDutOptions o;
            o.chip = chip;
            duts.push_back(std::make_unique<PtyDut>(o));
            if (!duts.back()->start()) qFatal("%s", qPrintable(duts.back()->error()));
            sim_set_mac(duts.back()->sim(), sim_mac_for_instance(i + 1));
        }
        return duts;
    }

    Outcome run(const QString &plan, const std::vector<std::unique_ptr<PtyDut>> &duts, int ms = 60000)
    {
        QStringList args{"run", plan, "--json", "--db", dir_.filePath("answers.sqlite")};
        for (const auto &d : duts) args << "--port" << d->slave_path();
        const tavrf_process::Run r = tavrf_process::tavrf(args, dir_.path(), ms);
        Outcome o;
        o.code = r.code;
        o.err = r.err;
        for (const auto &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            o.records.push_back(results::dut_record_from_json(v.toObject()));
        return o;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // get_5g_en answers after 1.2 s, past the step's 300 ms: that step is an error, and its
    // answer, when it comes, is dropped before the next command instead of being taken for the
    // MAC or the RX statistics.
    void late_answer_stays_with_its_command()
    {
        auto duts = start_duts(1, QStringLiteral("TAV5A"));
        DutBehaviour late;
        late.delay_ms = 1200;
        duts[0]->sim().set_behaviour(QStringLiteral("get_5g_en"), late);
        sim_script_rx(duts[0]->sim(), 6, 1000, 990, -40);
        const QString plan = write_file(
            "late.yaml", "name: late\nversion: \"1\"\nchip: TAV5A\ndefaults: {timeout-ms: 300}\nsteps:\n"
                         "  - kind: send\n    name: band\n    lines: [{line: get_5g_en, expect: \".\"}]\n"
                         "  - kind: read-mac\n    name: mac\n"
                         "  - kind: rx\n    name: rx6\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 50\n"
                         "    limits: {per: {unit: \"%\", high: 5}}\n");
        const Outcome o = run(plan, duts);
        QCOMPARE(o.records.size(), 1);
        const results::DutRecord &r = o.records[0];
        QCOMPARE(r.steps.size(), 3);
        QCOMPARE(r.steps[0].outcome, results::Verdict::Error);
        QVERIFY2(r.steps[0].reason.contains("no answer to \"get_5g_en\""), qPrintable(steps_of(r)));
        QCOMPARE(r.steps[1].outcome, results::Verdict::Passed);
        QCOMPARE(r.mac, sim_mac_for_instance(1));
        const results::StepRecord *rx = step(r, "rx6");
        QVERIFY(rx);
        QCOMPARE(rx->outcome, results::Verdict::Passed);
        QCOMPARE(rx->measurements.value(3).name, QStringLiteral("per"));
        QCOMPARE(rx->measurements.value(3).value, 1.0);
        QCOMPARE(r.verdict, results::Verdict::Error);
        QCOMPARE(o.code, 3);
    }

    // An answer that is not the command's kind of answer is an error quoting it, printable and
    // bounded, never a pass or a measurement.
    void answer_of_another_shape_is_an_error_data()
    {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("a stray line") << QStringList{"OK"} << QStringLiteral("\"OK\"");
        QTest::newRow("control characters") << QStringList{QStringLiteral("stat\x01s \"off\"")}
                                            << QStringLiteral("\"stat\\x01s \\\"off\\\"\"");
        QTest::newRow("a long line") << QStringList{QString(5000, QLatin1Char('z'))}
                                     << QStringLiteral("\"") + QString(160, QLatin1Char('z')) +
                                            QStringLiteral("\"...");
    }
    void answer_of_another_shape_is_an_error()
    {
        QFETCH(QStringList, answer);
        QFETCH(QString, quoted);
        auto duts = start_duts(1, QStringLiteral("TAV5A"));
        DutBehaviour odd;
        odd.fixed = true;
        odd.lines = answer;
        duts[0]->sim().set_behaviour(QStringLiteral("rx_stat"), odd);
        const QString plan = write_file(
            "odd.yaml", "name: odd\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                        "  - kind: rx\n    name: rx6\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 20\n"
                        "    limits: {per: {unit: \"%\", high: 5}}\n"
                        "  - kind: read-mac\n    name: mac\n");
        const Outcome o = run(plan, duts);
        QCOMPARE(o.records.size(), 1);
        const results::DutRecord &r = o.records[0];
        QCOMPARE(r.steps.size(), 2);
        QCOMPARE(r.steps[0].outcome, results::Verdict::Error);
        QVERIFY2(r.steps[0].reason.contains("rx_stat") && r.steps[0].reason.endsWith(quoted),
                 qPrintable(r.steps[0].reason));
        QVERIFY(r.steps[0].measurements.isEmpty());
        QCOMPARE(r.steps[1].outcome, results::Verdict::Passed);
        QCOMPARE(r.mac, sim_mac_for_instance(1));
        QCOMPARE(r.verdict, results::Verdict::Error);
    }

    // A TAV5A board under a TAV3A plan is an error before any test command reaches it: the
    // firmware's identity answer (or the boot ROM's, on a flash) names the chip, the record keeps
    // the DUT's chip, and the plan's steps are listed as not run.
    void dut_of_another_chip_is_an_error_data()
    {
        QTest::addColumn<bool>("flash_first");
        QTest::newRow("firmware says") << false;
        QTest::newRow("boot ROM says") << true;
    }
    void dut_of_another_chip_is_an_error()
    {
        QFETCH(bool, flash_first);
        auto duts = start_duts(1, QStringLiteral("TAV5A"));
        write_file("fw3.bin", firmware_image::sample_test_firmware(QStringLiteral("TAV3A"), 4 * 1024));
        const QByteArray flash = flash_first ? "  - kind: flash\n    files: [\"fw3.bin@0x0\"]\n" : "";
        const QString plan =
            write_file("chip.yaml", "name: chip\nversion: \"1\"\nchip: TAV3A\nsteps:\n" + flash +
                                        "  - kind: read-mac\n    name: mac\n"
                                        "  - kind: wifi\n    name: tx6\n    rate: 11n Mcs7\n    channel: 6\n"
                                        "    duration-ms: 20\n");
        const Outcome o = run(plan, duts);
        QCOMPARE(o.code, 3);
        QCOMPARE(o.records.size(), 1);
        const results::DutRecord &r = o.records[0];
        QCOMPARE(r.verdict, results::Verdict::Error);
        QCOMPARE(r.chip, QStringLiteral("TAV5A"));
        QVERIFY2(r.reason.contains("TAV5A") && r.reason.contains("TAV3A"), qPrintable(r.reason));
        const int steps = flash_first ? 3 : 2;
        QCOMPARE(r.steps.size(), steps);
        QCOMPARE(r.steps[0].outcome, results::Verdict::Error);
        for (int i = 1; i < steps; ++i) QCOMPARE(r.steps[i].outcome, results::Verdict::NotRun);
        QCOMPARE(r.mac, QString());
        // Nothing but the identity query reached the firmware.
        QCOMPARE(duts[0]->received_lines(), flash_first ? QStringList() : QStringList{"tav_fw_info"});
        if (!flash_first) QCOMPARE(r.firmware, QLatin1String(kSimFirmwareVersion));
    }

    // A firmware that does not offer the identity query is no broken DUT: the run goes on with the
    // chip unknown (never the plan's taken for it), unless the plan is for a mixed line and so
    // cannot choose its reading.
    void firmware_without_identity_query_data()
    {
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<int>("code");
        QTest::newRow("one chip") << false << 0;
        QTest::newRow("mixed line") << true << 3;
    }
    void firmware_without_identity_query()
    {
        QFETCH(bool, mixed);
        QFETCH(int, code);
        auto duts = start_duts(1, QStringLiteral("TAV5A"));
        DutBehaviour silent;
        silent.no_answer = true;
        duts[0]->sim().set_behaviour(QStringLiteral("tav_fw_info"), silent);
        const QByteArray chip = mixed ? "chips: [TAV3A, TAV5A]\n" : "chip: TAV5A\n";
        const QString plan = write_file("quiet.yaml", "name: quiet\nversion: \"1\"\n" + chip +
                                                          "steps:\n  - kind: read-mac\n    name: mac\n");
        const Outcome o = run(plan, duts);
        QCOMPARE(o.records.size(), 1);
        const results::DutRecord &r = o.records[0];
        QVERIFY2(o.code == code, qPrintable(o.err + "\n" + r.reason));
        QCOMPARE(r.chip, QString());
        QVERIFY2(r.transcript.contains("the DUT did not say what it is"),
                 qPrintable(r.transcript.right(2000)));
        if (mixed) {
            QCOMPARE(r.verdict, results::Verdict::Error);
            QVERIFY2(r.reason.contains("TAV3A, TAV5A"), qPrintable(r.reason));
            // Nothing but the queries that bring the line in step reached the firmware.
            for (const QString &l : duts[0]->received_lines())
                QVERIFY2(l == "tav_fw_info" || l == "tav_origin_mac", qPrintable(l));
        } else {
            QCOMPARE(r.verdict, results::Verdict::Passed);
            QCOMPARE(r.mac, sim_mac_for_instance(1));
        }
    }

    // A DUT behind a network serial server: the server killed mid-plan, or not there at all. The
    // record names the network's reason, and the steps after it are listed as not run.
    void network_port_gone_data()
    {
        QTest::addColumn<bool>("mid_plan");
        QTest::newRow("server killed mid-plan") << true;
        QTest::newRow("server not there") << false;
    }
    void network_port_gone()
    {
        QFETCH(bool, mid_plan);
        auto duts = start_duts(1, QStringLiteral("TAV5A"));
        Ser2NetRig server;
        QString why;
        QVERIFY2(server.start({duts[0]->slave_path()}, &why), qPrintable(why));
        const QString address = server.rfc2217_address();
        const QString where = address.mid(address.indexOf(QLatin1String("://")) + 3);
        if (!mid_plan) server.kill();
        const QString plan = write_file("net.yaml", "name: net\nversion: \"1\"\nchip: TAV5A\nsteps:\n"
                                                    "  - kind: read-mac\n    name: mac\n"
                                                    "  - kind: sleep\n    name: wait\n    ms: 3000\n"
                                                    "  - kind: send\n    name: after\n    lines: [op -i]\n");
        QProcess p;
        tavrf_process::start(
            p, {"run", plan, "--json", "--db", dir_.filePath("net.sqlite"), "--port", address}, dir_.path());
        QVERIFY(p.waitForStarted());
        if (mid_plan) {
            QTRY_VERIFY_WITH_TIMEOUT(duts[0]->received_lines().contains("tav_origin_mac"), 15000);
            server.kill();
        }
        const tavrf_process::Run r = tavrf_process::finish(p);
        QCOMPARE(r.code, 3);
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        const results::DutRecord rec = results::dut_record_from_json(rows[0].toObject());
        QCOMPARE(rec.verdict, results::Verdict::Error);
        QCOMPARE(rec.steps.size(), 3);
        const int at = mid_plan ? 1 : 0;
        QCOMPARE(rec.steps[at].outcome, results::Verdict::Error);
        const QString want =
            mid_plan ? QStringLiteral("Serial port lost: the connection to %1 was lost").arg(where)
                     : QStringLiteral("connection refused by %1").arg(where);
        QVERIFY2(rec.steps[at].reason.contains(want), qPrintable(steps_of(rec)));
        for (int i = at + 1; i < 3; ++i) {
            QCOMPARE(rec.steps[i].outcome, results::Verdict::NotRun);
            QVERIFY2(rec.steps[i].reason.contains(want), qPrintable(steps_of(rec)));
        }
    }

    // One plan for a mixed line of three chips, one run: each DUT gets its own chip's image and
    // settings, and its record names its own chip.
    void mixed_line_in_one_run()
    {
        const QStringList chips{"TAV2A", "TAV3A", "TAV5A"};
        std::vector<std::unique_ptr<PtyDut>> duts;
        QByteArray files;
        QVector<QByteArray> images;
        for (int i = 0; i < chips.size(); ++i) {
            auto one = start_duts(1, chips[i]);
            sim_set_mac(one[0]->sim(), sim_mac_for_instance(10 + i));
            duts.push_back(std::move(one[0]));
            images << firmware_image::sample_test_firmware(chips[i], 4 * 1024);
            write_file(chips[i] + ".bin", images.last());
            files += QStringLiteral("      %1: [\"%1.bin@0x%2\"]\n")
                         .arg(chips[i])
                         .arg(sim_boot_address(chips[i]), 0, 16)
                         .toUtf8();
        }
        const QString plan =
            write_file("mixed.yaml", "name: mixed\nversion: \"1\"\nchips: [TAV2A, TAV3A, TAV5A]\n"
                                     "steps:\n  - kind: flash\n    name: flash\n    files:\n" +
                                         files +
                                         "  - kind: read-mac\n    name: mac\n"
                                         "  - kind: wifi\n    name: tx6\n    rate: 11n Mcs7\n"
                                         "    channel: 6\n    duration-ms: 20\n");
        const Outcome o = run(plan, duts);
        QVERIFY2(o.records.size() == 3, qPrintable(o.err));
        for (int i = 0; i < 3; ++i) {
            const results::DutRecord &r = o.records[i];
            QVERIFY2(r.verdict == results::Verdict::Passed, qPrintable(chips[i] + ": " + steps_of(r)));
            QCOMPARE(r.chip, chips[i]);
            QCOMPARE(r.mac, sim_mac_for_instance(10 + i));
            QCOMPARE(sim_boot_loader(duts[i]->sim())
                         .flash(quint32(sim_boot_address(chips[i])), quint32(images[i].size())),
                     images[i]);
        }
        QCOMPARE(o.code, 0);
    }

    // Four DUTs flashed at once while busy threads load the machine, ten runs: every flash
    // restarts its DUT into the firmware and every read-mac reads that DUT's own address.
    void four_duts_flashed_at_once_under_load()
    {
        const QString chip = QStringLiteral("TAV3A");
        auto duts = start_duts(4, chip);
        write_file("fw.bin", firmware_image::sample_test_firmware(chip, 4 * 1024));
        const QString plan = write_file(
            "flash.yaml", QStringLiteral("name: flash\nversion: \"1\"\nchip: %1\nsteps:\n"
                                         "  - kind: flash\n    name: flash\n    files: [\"fw.bin@0x%2\"]\n"
                                         "  - kind: read-mac\n    name: mac\n")
                              .arg(chip)
                              .arg(sim_boot_address(chip), 0, 16)
                              .toUtf8());
        const BusyLoad load(3);
        for (int round = 0; round < 10; ++round) {
            const Outcome o = run(plan, duts, 120000);
            QCOMPARE(o.records.size(), 4);
            for (int i = 0; i < 4; ++i) {
                const results::DutRecord &r = o.records[i];
                QVERIFY2(
                    r.verdict == results::Verdict::Passed,
                    qPrintable(QStringLiteral("round %1, DUT %2: %3").arg(round).arg(i).arg(steps_of(r))));
                QCOMPARE(r.mac, sim_mac_for_instance(i + 1));
            }
            QCOMPARE(o.code, 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestTavrfAnswers)
#include "tst_tavrf_answers.moc"

// tavrf run keeps every answer with its command, over the real pty path: a DUT that answers one
// command late cannot hand that answer to a later step (the late step is an error, the next one
// reads its own answer); an answer of another shape is an error quoting what came; and four DUTs
// flashed at once on a busy machine all restart into their firmware and read their own MAC, run
// after run.
#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "results/record.h"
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

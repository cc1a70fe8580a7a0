// The station window on simulated DUTs through their real ptys: scanned serial numbers run the plan
// and leave PASS, FAIL and ERROR tiles with their words and colours (a port that does not open is
// an ERROR); a number that fails the pattern or already runs in another slot is refused on the
// tile and nothing is sent; aborting one slot leaves the others running; the history lists the
// runs with their verdicts and the shift's counts and yield.
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "station/station.h"
#include "station/station_file.h"
#include "station/ui/history_pane.h"
#include "station/ui/slot_tile.h"
#include "station/ui/station_window.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using station::SlotState;
using station_ui::SlotTile;

namespace {

QByteArray plan_text(const QByteArray &tail = QByteArray())
{
    return "name: line check\nversion: \"2.1\"\nchip: TAV5A\n"
           "defaults: {timeout-ms: 1000}\n"
           "steps:\n"
           "  - kind: read-mac\n"
           "  - kind: rx\n    name: rx6\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 50\n"
           "    limits:\n      per: {unit: \"%\", high: 10}\n      rssi: {unit: dBm, low: -75}\n" +
           tail;
}

}  // namespace

class TestStationWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int station_count_ = 0;

    // A station of the given ports running `plan`, loaded from a file as the executable does.
    std::unique_ptr<station::Station>
    make_station(const QStringList &ports, const QByteArray &plan,
                 const QByteArray &options = "options: {auto-start: true, serial-pattern: \"SN[0-9]{4}\"}\n")
    {
        const QString n = QString::number(++station_count_);
        write("plan" + n + ".yaml", plan);
        QByteArray text =
            "name: st" + n.toUtf8() + "\nplan: plan" + n.toUtf8() + ".yaml\nstore: results.sqlite\nslots:\n";
        for (const QString &p : ports) text += "  - \"" + p.toUtf8() + "\"\n";
        text += options;
        const QString path = write("station" + n + ".yaml", text);
        station::LoadResult r = station::load_station(path);
        if (!r.ok()) qFatal("%s", qPrintable(r.errors.first().text(path)));
        return std::make_unique<station::Station>(r.config, r.plan);
    }

    QString write(const QString &name, const QByteArray &text)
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
            PtyDutOptions o;
            o.chip = QStringLiteral("TAV5A");
            duts.push_back(std::make_unique<PtyDut>(o));
            if (!duts.back()->start()) qFatal("%s", qPrintable(duts.back()->error()));
            sim_set_mac(duts.back()->sim(), sim_mac_for_instance(i));
            sim_script_rx(duts.back()->sim(), 6, 1000, 990, -50);
        }
        return duts;
    }

    // Types the serial number into the tile's field and presses Enter, as a scanner does.
    static void scan(SlotTile *t, const QString &serial)
    {
        t->serial_field()->setFocus();
        t->serial_field()->clear();
        QTest::keyClicks(t->serial_field(), serial);
        QTest::keyClick(t->serial_field(), Qt::Key_Return);
    }

    static QColor colour(const QLabel *l) { return l->palette().color(QPalette::Window); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Four slots: a good DUT, one receiving badly, a port that does not open, a good DUT.
    void scanned_serials_give_pass_fail_error_tiles()
    {
        auto duts = start_duts(3);
        sim_script_rx(duts[1]->sim(), 6, 1000, 700, -50);  // PER 30 %
        const QStringList ports{duts[0]->slave_path(), duts[1]->slave_path(), dir_.filePath("no-such-tty"),
                                duts[2]->slave_path()};
        auto st = make_station(ports, plan_text());
        station_ui::StationWindow w(*st);
        w.show();
        for (int i = 0; i < 4; ++i) QCOMPARE(w.tile(i)->state_label()->text(), QStringLiteral("IDLE"));

        scan(w.tile(0), "SN0001");
        scan(w.tile(1), "SN0002");
        scan(w.tile(2), "SN0003");
        // Refused on the tile, nothing sent: a number of another shape, and one already running.
        scan(w.tile(3), "XX12");
        QVERIFY2(w.tile(3)->note_label()->text().contains("is not a serial number of this line"),
                 qPrintable(w.tile(3)->note_label()->text()));
        QCOMPARE(w.tile(3)->state(), SlotState::Idle);
        if (st->running(0)) {
            scan(w.tile(3), "SN0001");
            QVERIFY2(w.tile(3)->note_label()->text().contains("SN0001 is already being tested in slot 1"),
                     qPrintable(w.tile(3)->note_label()->text()));
            QCOMPARE(w.tile(3)->state(), SlotState::Idle);
        }
        QCOMPARE(duts[2]->received_lines(), QStringList());

        for (int i = 0; i < 3; ++i) QTRY_VERIFY_WITH_TIMEOUT(!st->running(i), 60000);
        struct Want {
            int slot;
            SlotState state;
            QString word;
            QColor colour;
        };
        const Want wants[] = {{0, SlotState::Passed, "PASS", station_ui::state_colour(SlotState::Passed)},
                              {1, SlotState::Failed, "FAIL", station_ui::state_colour(SlotState::Failed)},
                              {2, SlotState::Error, "ERROR", station_ui::state_colour(SlotState::Error)}};
        for (const Want &want : wants) {
            SlotTile *t = w.tile(want.slot);
            QCOMPARE(t->state(), want.state);
            QCOMPARE(t->state_label()->text(), want.word);
            QCOMPARE(colour(t->state_label()), want.colour);
            QVERIFY2(t->note_label()->text().isEmpty(), qPrintable(t->note_label()->text()));
        }
        QCOMPARE(station_ui::state_colour(SlotState::Passed).green() > 100, true);
        QVERIFY2(w.tile(1)->failure_label()->text().contains("rx6: per 30 %, limit <= 10 %"),
                 qPrintable(w.tile(1)->failure_label()->text()));
        QVERIFY2(w.tile(2)->step_label()->text().contains("SN0003"),
                 qPrintable(w.tile(2)->step_label()->text()));

        // The result stays until the next number is scanned; that one runs and passes.
        scan(w.tile(0), "SN0004");
        QTRY_COMPARE_WITH_TIMEOUT(w.tile(0)->state(), SlotState::Passed, 60000);
        QVERIFY(w.tile(0)->step_label()->text().contains("SN0004"));

        // The history: the four runs, newest first, with serial, MAC, verdict and failed step.
        QTRY_COMPARE_WITH_TIMEOUT(w.history()->table()->rowCount(), 4, 10000);
        QTableWidget *t = w.history()->table();
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("SN0004"));
        QCOMPARE(t->item(0, 1)->text(), sim_mac_for_instance(0));
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("PASS"));
        QStringList verdicts;
        for (int r = 0; r < 4; ++r) verdicts << t->item(r, 2)->text();
        verdicts.sort();
        QCOMPARE(verdicts, (QStringList{"ERROR", "FAIL", "PASS", "PASS"}));
        for (int r = 0; r < 4; ++r)
            if (t->item(r, 2)->text() == "FAIL") QCOMPARE(t->item(r, 4)->text(), QStringLiteral("rx6"));
        // Two boards passed at once (the first DUT twice counts once), one failed; the error is no board.
        QVERIFY2(w.history()->counts()->text().contains("first-pass yield 50.0% (1 of 2 boards)"),
                 qPrintable(w.history()->counts()->text()));
        QVERIFY2(w.history()->counts()->text().contains("PASS 2  FAIL 1  ERROR 1  ABORTED 0"),
                 qPrintable(w.history()->counts()->text()));
        // The verdict filter.
        w.history()->filter()->setCurrentText("failed");
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(t->item(0, 2)->text(), QStringLiteral("FAIL"));
    }

    // Two slots on a long plan: the first is aborted (Escape in its field), the second runs on
    // and passes.
    void abort_of_one_slot_leaves_the_other_running()
    {
        auto duts = start_duts(2);
        auto st =
            make_station({duts[0]->slave_path(), duts[1]->slave_path()},
                         plan_text("  - kind: sleep\n    ms: 1500\n"), "options: {auto-start: false}\n");
        station_ui::StationWindow w(*st);
        w.show();
        // Auto-start off: the first Enter checks the number, the second starts.
        scan(w.tile(0), "A-1");
        QCOMPARE(w.tile(0)->state(), SlotState::Idle);
        QVERIFY(w.tile(0)->note_label()->text().contains("Enter starts"));
        QTest::keyClick(w.tile(0)->serial_field(), Qt::Key_Return);
        QCOMPARE(w.tile(0)->state(), SlotState::Running);
        w.tile(1)->serial_field()->setText("A-2");
        QTest::mouseClick(w.tile(1)->start_button(), Qt::LeftButton);
        QCOMPARE(w.tile(1)->state(), SlotState::Running);

        QTRY_VERIFY_WITH_TIMEOUT(w.tile(0)->step_label()->text().contains("sleep"), 30000);
        QTest::keyClick(w.tile(0)->serial_field(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(w.tile(0)->state(), SlotState::Aborted, 30000);
        QCOMPARE(w.tile(0)->state_label()->text(), QStringLiteral("ABORTED"));
        QCOMPARE(colour(w.tile(0)->state_label()), station_ui::state_colour(SlotState::Aborted));
        QVERIFY(st->running(1));
        QTRY_COMPARE_WITH_TIMEOUT(w.tile(1)->state(), SlotState::Passed, 60000);
    }
};

QTEST_MAIN(TestStationWindow)
#include "tst_station_window.moc"

// tav-dut-sim as the console meets it: a separate process announcing its pty.
#include "dut_sim/sim_identity.h"
#include "link/chn.h"
#include "link/port_list.h"
#include "support/link_test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts the simulator as a child process and finds its pseudo-terminal from the first line it
// prints. The first test then opens the announced port through a SerialThread, sends commands with
// a chn and ends the process. Its steps build on each other, because the log file is compared as a
// whole at the end. The second test covers arguments the program must refuse.
class TestDutSimExe : public QObject {
    Q_OBJECT
private slots:
    void serves_announces_logs_and_cleans_up();
    void bad_option_fails();
};

void TestDutSimExe::serves_announces_logs_and_cleans_up()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString log_path = tmp.filePath("received.txt");
    QProcess sim;
    sim.start(TAV_DUT_SIM_EXE, {"--chip", "TAV6A", "--log", log_path, "--lines", "fr=x|y|FLASH READ END.",
                                "--noanswer", "mute", "--delay", "slow=300"});
    QVERIFY(sim.waitForStarted(3000));
    QVERIFY(sim.waitForReadyRead(3000));
    const QString slave = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QVERIFY2(slave.startsWith("/dev/"), qPrintable(slave));

    // Announced for the console's port list.
    QString announced;
    // Matched by link target, not by name, since other simulators may be announced on the same
    // machine.
    for (const QString &p : simulator_ports())
        if (QFileInfo(p).symLinkTarget() == slave) announced = p;
    QVERIFY2(!announced.isEmpty(), qPrintable(simulator_ports().join(' ')));
    QVERIFY(available_ports().contains(announced));

    {
        SerialThread link(announced, 115200);
        LinkRecorder rec(&link);
        link.start();
        QTRY_COMPARE_WITH_TIMEOUT(rec.ready, 1, 3000);
        // The boot text, printed before anyone opened the port, names the chip.
        QTRY_VERIFY_WITH_TIMEOUT(rec.data.join('\n').contains("TAV6A"), 3000);
        QTest::qWait(100);
        chn ch(&link);
        CoutCapture out;
        QCOMPARE(ch.runcmd("fr 1", "com_thread", 2000, QString("FLASH READ END.")),
                 std::optional<QString>("x\ny\nFLASH READ END."));
        QCOMPARE(ch.runcmd("mute", "com_thread", 200), std::optional<QString>("Timeout"));
        QCOMPARE(ch.runcmd("slow", "com_thread", 100), std::optional<QString>("Timeout"));
        // The 300 ms answer outlives the 100 ms wait above; letting it arrive here keeps it from
        // being taken for the next command's answer.
        QTRY_COMPARE_WITH_TIMEOUT(rec.responses.size(), 2, 3000);  // the late "OK"
        // An announced simulator answers a station address of its own.
        const int n = announced.mid(announced.lastIndexOf("ttyTAVSIM") + 9).toInt();
        QCOMPARE(ch.runcmd("tav_origin_mac", "com_thread"),
                 std::optional<QString>("tav_origin_mac:" + sim_mac_for_instance(n)));
        QCOMPARE(ch.runcmd("@sim echo foo", "com_thread"), std::optional<QString>("SIM OK"));
        QCOMPARE(ch.runcmd("foo 1", "com_thread"), std::optional<QString>("foo 1"));
        link.stop();
    }

    sim.terminate();
    QVERIFY(sim.waitForFinished(3000));
    // A process killed by an unhandled SIGTERM would report CrashExit, so the simulator has to
    // catch the signal and return 0.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // Another simulator may already have reused the name, hence a link to a different target
    // passes too.
    QVERIFY(!QFileInfo(announced).isSymLink() || QFileInfo(announced).symLinkTarget() != slave);

    QFile log(log_path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Unanswered and late commands are logged as well, while the "@sim" line is not.
    QCOMPARE(QString::fromUtf8(log.readAll()), QString("fr 1\nmute\nslow\ntav_origin_mac\nfoo 1\n"));
}

void TestDutSimExe::bad_option_fails()
{
    // A delay without "=ms", and a MAC of five octets instead of six.
    for (const QStringList &args : {QStringList{"--no-announce", "--delay", "word"},
                                    QStringList{"--no-announce", "--mac", "24:0a:c4:12:ab"}}) {
        QProcess sim;
        sim.start(TAV_DUT_SIM_EXE, args);
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 2);
    }
}

QTEST_GUILESS_MAIN(TestDutSimExe)
#include "tst_dut_sim_exe.moc"

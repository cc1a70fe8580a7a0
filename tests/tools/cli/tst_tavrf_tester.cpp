// tavrf tester against the simulated tester over TCP: identity, queries, writes, a measurement
// through the shipped profile, an instrument by name, and the exit codes of the failures (an error
// the tester queued, a refused connection, a bad profile, a port the tester does not have).
#include "support/tavrf_process.h"
#include "support/tester_sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using tavrf_process::tavrf;

// Runs tavrf with one argument list after another and judges each run by its exit code, its
// standard output and its error text. One simulator, started in initTestCase(), serves the whole
// class, and its address in res_ is what the tests pass to --instrument. Qt Test calls
// initTestCase() first and skips the tests if it fails, so they can rely on res_ being filled.
// Settings written to the simulator outlast a single tavrf run, which idn_query_write() depends
// on.
class TestTavrfTester : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void idn_query_write();
    void measure();
    void instrument_by_name();
    void failures_data();
    void failures();

private:
    // A member rather than a local of initTestCase(), so the simulator lives as long as the test
    // object.
    tester_sim_process::Simulator sim_;
    QString res_;
};

void TestTavrfTester::initTestCase()
{
    // Only port 2 gets a signal model. Its first and third values return in measure() as 17 dBm
    // and 3 ppm, and the "no signal on the port" row needs port 4 to stay out of this list.
    QVERIFY(sim_.start({QStringLiteral("--dut-model"), QStringLiteral("2=17,-28,3"),
                        QStringLiteral("--meas-time"), QStringLiteral("20"), QStringLiteral("--seed"),
                        QStringLiteral("5")}));
    res_ = sim_.tcp();
}

void TestTavrfTester::idn_query_write()
{
    const auto idn =
        tavrf({QStringLiteral("tester"), QStringLiteral("idn"), QStringLiteral("--instrument"), res_});
    QCOMPARE(idn.code, 0);
    QCOMPARE(idn.out, QStringLiteral("TAV Test Systems,TAV-T4 Simulated Tester,SIM5,1.0.0\n"));

    const auto w = tavrf({QStringLiteral("tester"), QStringLiteral("write"), QStringLiteral("--instrument"),
                          res_, QStringLiteral("ROUT:PORT RF3"), QStringLiteral("SENS:FREQ 5180MHZ")});
    QCOMPARE(w.code, 0);
    // A second tavrf run, so the values read back must have been kept by the simulator and not by
    // the tool.
    const auto q = tavrf({QStringLiteral("tester"), QStringLiteral("query"), QStringLiteral("--instrument"),
                          res_, QStringLiteral("ROUT:PORT?"), QStringLiteral("SENS:FREQ?")});
    QCOMPARE(q.code, 0);
    // One line per query, in argument order. The frequency comes back in plain hertz: 5180 MHz is
    // 5180000000.
    QCOMPARE(q.out, QStringLiteral("RF3\n5180000000\n"));
}

void TestTavrfTester::measure()
{
    const auto m = tavrf({QStringLiteral("tester"), QStringLiteral("measure"), QStringLiteral("--instrument"),
                          res_, QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--expected"),
                          QStringLiteral("17"), QStringLiteral("--json")});
    QVERIFY2(m.code == 0, qPrintable(m.err));
    const QJsonObject j = QJsonDocument::fromJson(m.out.toUtf8()).object();
    // Sections count from 0, so 2 picks the third field of the comma-separated identity.
    QCOMPARE(j.value(QStringLiteral("instrument")).toString().section(QLatin1Char(','), 2, 2),
             QStringLiteral("SIM5"));
    // A missing key would read as 0 and fail here too, since 0 is 17 away from the expected power.
    QVERIFY2(qAbs(j.value(QStringLiteral("power_dbm")).toDouble() - 17) < 0.3, qPrintable(m.out));
    QVERIFY(qAbs(j.value(QStringLiteral("freq_error_ppm")).toDouble() - 3) < 0.1);

    const auto text =
        tavrf({QStringLiteral("tester"), QStringLiteral("measure"), QStringLiteral("--instrument"), res_,
               QStringLiteral("--port"), QStringLiteral("2"), QStringLiteral("--bt"),
               QStringLiteral("--rate"), QStringLiteral("LE_1M")});
    QCOMPARE(text.code, 0);
    // Drops the empty piece after the final newline, which would otherwise make the count 4.
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The prefix leaves room for measurement spread: 16.9 and 17.1 both pass.
    QVERIFY(lines[0].startsWith(QStringLiteral("power_dbm 1")));
    QVERIFY(lines[1].startsWith(QStringLiteral("evm_db -")));
}

void TestTavrfTester::instrument_by_name()
{
    // tavrf reads the station's port file from its working folder; the profile lies beside it.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/NetworkPortConfig")));
    QFile f(dir.filePath(QStringLiteral("config/NetworkPortConfig/NetworkPorts.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[ports]\n[instruments]\nbench-tester = " + res_.toUtf8() + "\n");
    // Closing flushes the text to disk before tavrf, a separate process, reads it.
    f.close();
    // Has to be absolute because tavrf runs in the temporary folder below. It is resolved against
    // this test's own working folder, which must therefore contain testers/.
    const QString profile = QDir::current().absoluteFilePath(QStringLiteral("testers/tav-tester-sim.yaml"));
    const auto idn = tavrf({QStringLiteral("tester"), QStringLiteral("idn"), QStringLiteral("--instrument"),
                            QStringLiteral("Bench-Tester")},
                           dir.path());
    QCOMPARE(idn.code, 0);
    QVERIFY(idn.out.startsWith(QStringLiteral("TAV Test Systems")));
    const auto m = tavrf({QStringLiteral("tester"), QStringLiteral("measure"), QStringLiteral("--instrument"),
                          QStringLiteral("bench-tester"), QStringLiteral("--profile"), profile,
                          QStringLiteral("--port"), QStringLiteral("2")},
                         dir.path());
    QVERIFY2(m.code == 0, qPrintable(m.err));
    const auto unknown = tavrf({QStringLiteral("tester"), QStringLiteral("idn"),
                                QStringLiteral("--instrument"), QStringLiteral("other")},
                               dir.path());
    QCOMPARE(unknown.code, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("no instrument is named \"other\"")),
             qPrintable(unknown.err));
}

// Code 2 goes with arguments rejected as unusable, code 1 with an instrument that cannot be
// reached or reports an error.
void TestTavrfTester::failures_data()
{
    QTest::addColumn<QStringList>("args");  // after "tester"; RES stands for the simulator
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("queued error") << QStringList{"write", "--instrument", "RES", "ROUT:PORT RF1", "FOO:BAR"}
                                  << 1 << "-113,\"Undefined header\"";
    QTest::newRow("no signal on the port")
        << QStringList{"measure", "--instrument", "RES", "--port", "4"} << 1 << "-230";
    QTest::newRow("port the tester lacks")
        << QStringList{"measure", "--instrument", "RES", "--port", "9"} << 2 << "RF ports 1 to 4, not 9";
    // A semicolon separates SCPI commands, so this text passed on unchecked would also send a
    // reset.
    QTest::newRow("rate that is no word")
        << QStringList{"measure", "--instrument", "RES", "--rate", "mcs7;*RST"} << 2 << "not a rate word";
    QTest::newRow("profile that does not load")
        << QStringList{"measure", "--instrument", "RES", "--profile", "none.yaml"} << 2 << "none.yaml";
    QTest::newRow("no action") << QStringList{"--instrument", "RES"} << 2 << "idn, query, write or measure";
    QTest::newRow("query without command")
        << QStringList{"query", "--instrument", "RES"} << 2 << "at least one";
    QTest::newRow("no instrument") << QStringList{"idn"} << 2 << "--instrument";
    QTest::newRow("not a resource") << QStringList{"idn", "--instrument", "TCPIP::h::INSTR"} << 1
                                    << "is not TCPIP";
    QTest::newRow("refused") << QStringList{"idn", "--instrument", "REFUSED"} << 1 << "refused";
}

// Runs once per row of failures_data().
void TestTavrfTester::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    // Listening on port 0 lets the system pick a free port. The number is read before close(),
    // after which serverPort() returns 0, and with no listener left the connection is refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(probe.serverPort());
    probe.close();
    QStringList all{QStringLiteral("tester")};
    // Swaps the placeholders only where they are the whole argument, as both addresses are known
    // only at run time.
    for (const QString &a : args)
        all << (a == QLatin1String("RES") ? res_ : a == QLatin1String("REFUSED") ? refused : a);
    const auto r = tavrf(all);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says, Qt::CaseInsensitive), qPrintable(r.err));
    // A failed run must leave standard output empty, even when an earlier command of the same call
    // was accepted.
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestTavrfTester)
#include "tst_tavrf_tester.moc"

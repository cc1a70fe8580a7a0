// The simulated tester's SCPI model without any I/O: header forms, several messages on a line,
// the error queue (its order, its overflow) and what a port without a DUT measures.
#include "tester_sim/tester_model.h"

#include <QtTest>

using namespace tester_sim;

class TestTesterModel : public QObject {
    Q_OBJECT
private slots:
    void short_headers_data();
    void short_headers();
    void messages_on_one_line();
    void error_queue_overflows();
    void measurements();
};

void TestTesterModel::short_headers_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("long form") << "SOURce:POWer"
                               << "SOUR:POW";
    QTest::newRow("lower case query") << ":sense:frequency?"
                                      << "SENS:FREQ?";
    QTest::newRow("optional NEXT") << "SYSTem:ERRor:NEXT?"
                                   << "SYST:ERR?";
    QTest::newRow("common command") << "*idn?"
                                    << "*IDN?";
    QTest::newRow("expected") << "SENS:POW:EXPected"
                              << "SENS:POW:EXP";
}

void TestTesterModel::short_headers()
{
    QFETCH(QString, header);
    QFETCH(QString, shortened);
    QCOMPARE(short_header(header), shortened);
}

void TestTesterModel::messages_on_one_line()
{
    TesterModel m(Settings{});
    QCOMPARE(m.handle("ROUT:PORT RF3;ROUT:PORT?;*OPC?").answer, QByteArray("RF3;1\n"));
    // A quoted ';' does not split the line.
    QCOMPARE(m.handle("CONF:WLAN:RATE \"a;b\"").answer, QByteArray());
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-224,\"Illegal parameter value\"\n"));
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("0,\"No error\"\n"));
}

void TestTesterModel::error_queue_overflows()
{
    TesterModel m(Settings{});
    for (int i = 0; i < 20; ++i) m.handle("NOPE");
    QCOMPARE(m.handle("SYST:ERR:COUN?").answer, QByteArray("16\n"));
    for (int i = 0; i < 15; ++i)
        QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-113,\"Undefined header\"\n"));
    // The newest entry of a full queue says it overflowed.
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-350,\"Queue overflow\"\n"));
    m.handle("NOPE");
    m.handle("*CLS");
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("0,\"No error\"\n"));
}

void TestTesterModel::measurements()
{
    Settings s;
    s.measurement_ms = 40;
    TesterModel m(s);
    // Nothing measured yet: no figures, and the queue says why.
    QCOMPARE(m.handle("FETC:TX?").answer, QByteArray("9.91E37,9.91E37,9.91E37\n"));
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-230,\"Data corrupt or stale\"\n"));
    // A DUT above its compression point: EVM worse by 1.5 dB a dB; an overloaded input is flagged.
    m.set_dut(2, DutModel{24, -30, 1});
    m.handle("ROUT:PORT RF2;SENS:POW:EXP 10");
    const Reply r = m.handle("INIT");
    QCOMPARE(r.busy_ms, 40);
    const QList<QByteArray> f = m.handle("FETC:TX?").answer.trimmed().split(',');
    QCOMPARE(f.size(), 3);
    QVERIFY(qAbs(f[0].toDouble() - 24) < 0.3);
    QVERIFY(qAbs(f[1].toDouble() - (-30 + 1.5 * 2)) < 0.5);
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-231,\"Data questionable;input overload\"\n"));
    // The same seed gives the same figures.
    TesterModel again(s);
    again.set_dut(2, DutModel{24, -30, 1});
    again.handle("ROUT:PORT RF2;SENS:POW:EXP 10");
    again.handle("INIT");
    QCOMPARE(again.handle("FETC:TX?").answer.trimmed().split(','), f);
    // A port the tester does not have.
    m.handle("ROUT:PORT RF5");
    QCOMPARE(m.handle("SYST:ERR?").answer, QByteArray("-222,\"Data out of range\"\n"));
}

QTEST_GUILESS_MAIN(TestTesterModel)
#include "tst_tester_model.moc"

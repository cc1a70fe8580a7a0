// An independent client against the simulated tester: pyvisa with the pyvisa-py backend (what
// test engineers' scripts use) opens TCPIP::127.0.0.1::<port>::SOCKET, reads *IDN?, makes a
// measurement, reads a binary block and the error queue. So the simulator speaks what real VISA
// clients speak, not only what our own client expects.
#include "support/tester_sim_process.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {
const char kPython[] = "/usr/bin/python3";

const char kScript[] = R"(
import sys, pyvisa
rm = pyvisa.ResourceManager('@py')
t = rm.open_resource(sys.argv[1], read_termination='\n', write_termination='\n', timeout=5000)
print('IDN=' + t.query('*IDN?'))
t.write('ROUT:PORT RF2')
t.write('SENS:FREQ 2412MHZ')
t.write('SENS:POW:EXP 12')
t.write('INIT')
print('OPC=' + t.query('*OPC?'))
print('TX=' + t.query('FETC:TX?'))
print('TRACE=%d' % len(t.query_binary_values('FETC:TRAC?', datatype='h', is_big_endian=False)))
t.write('FOO:BAR')
print('ERR=' + t.query('SYST:ERR?'))
print('ERR=' + t.query('SYST:ERR?'))
t.close()
)";
}  // namespace

class TestTesterPyvisa : public QObject {
    Q_OBJECT
private slots:
    void pyvisa_client();
};

void TestTesterPyvisa::pyvisa_client()
{
    if (!QFileInfo(QString::fromLatin1(kPython)).isExecutable()) QSKIP("no /usr/bin/python3");
    QProcess check;
    check.start(QString::fromLatin1(kPython),
                {QStringLiteral("-c"), QStringLiteral("import pyvisa, pyvisa_py")});
    if (!check.waitForFinished(30000) || check.exitCode() != 0)
        QSKIP("pyvisa with pyvisa-py is not installed (Debian: python3-pyvisa-py; scripts/install-deps.sh "
              "installs it)");

    tester_sim_process::Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--dut-model"), QStringLiteral("2=12,-35,-1.5"),
                       QStringLiteral("--meas-time"), QStringLiteral("20"), QStringLiteral("--seed"),
                       QStringLiteral("3")}));
    QProcess py;
    py.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QString::fromLatin1(kScript), sim.tcp()});
    QVERIFY(py.waitForFinished(40000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    const QString err = QString::fromUtf8(py.readAllStandardError());
    QVERIFY2(py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0, qPrintable(out + err));
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("IDN=TAV Test Systems,TAV-T4 Simulated Tester,SIM3,1.0.0"));
    QCOMPARE(lines.value(1), QStringLiteral("OPC=1"));
    const QStringList tx = lines.value(2).mid(3).split(QLatin1Char(','));
    QCOMPARE(tx.size(), 3);
    // 12 dBm less the tilt of 25 MHz below the centre, within the noise.
    QVERIFY2(qAbs(tx[0].toDouble() - 12.025) < 0.3, qPrintable(lines.value(2)));
    QVERIFY(qAbs(tx[2].toDouble() + 1.5) < 0.1);
    QCOMPARE(lines.value(3), QStringLiteral("TRACE=100"));
    QCOMPARE(lines.value(4), QStringLiteral("ERR=-113,\"Undefined header\""));
    QCOMPARE(lines.value(5), QStringLiteral("ERR=0,\"No error\""));
}

QTEST_GUILESS_MAIN(TestTesterPyvisa)
#include "tst_tester_pyvisa.moc"

// tavrf over network ports: `tavrf ports` lists the configured ones after the local ports, every
// --port takes an address or a configured name, and a server that goes away mid-flash is a
// failure with exit code 1, as an unplugged port is. A real ser2net on loopback in front of the
// simulator's pty.
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "support/ser2net_rig.h"
#include "support/tavrf_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using tavrf_process::Run;
using tavrf_process::tavrf;

PtyDutOptions plain()
{
    PtyDutOptions o;
    o.register_families = false;  // every command is answered "OK"
    return o;
}

// A folder laid like the runtime data, with a network port list naming `entries`.
bool lay_config(QTemporaryDir &dir, const QByteArray &entries)
{
    if (!QDir(dir.path()).mkpath("config/NetworkPortConfig")) return false;
    QFile f(dir.filePath("config/NetworkPortConfig/NetworkPorts.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write("[ports]\n" + entries) > 0;
}
}  // namespace

class TstTavrfNetwork : public QObject {
    Q_OBJECT
private slots:
    void ports_lists_configured_names_last();
    void send_through_address_and_name();
    void unreachable_port_fails_naming_it();
    void server_gone_mid_flash_exits_1();
};

void TstTavrfNetwork::ports_lists_configured_names_last()
{
    QTemporaryDir dir;
    QVERIFY(lay_config(dir, "rack1-dut3 = rfc2217://lab-box:4001\nrack1-dut4 = socket://lab-box:4002\n"));
    const Run r = tavrf({"ports"}, dir.path());
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"rack1-dut3", "rack1-dut4"}));
    const Run j = tavrf({"ports", "--json"}, dir.path());
    const QJsonArray a = QJsonDocument::fromJson(j.out.toUtf8()).array();
    QCOMPARE(a.last().toString(), QString("rack1-dut4"));
}

void TstTavrfNetwork::send_through_address_and_name()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    Ser2NetRig server;
    QString why;
    QVERIFY2(server.start({dut.slave_path()}, &why), qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(lay_config(dir, "bench-dut = " + server.rfc2217_address().toUtf8() + "\n"));
    for (const QString &port : {server.rfc2217_address(), server.raw_address(), QString("bench-dut")}) {
        dut.sim().clear_received();
        const Run r = tavrf({"send", "--port", port, "wifi_init", "sta -C -s lab -p 12345678"}, dir.path());
        QVERIFY2(r.code == 0, qPrintable(port + ": " + r.err));
        QCOMPARE(dut.received_lines(), (QStringList{"wifi_init", "sta -C -s lab -p 12345678"}));
        QVERIFY2(!r.out.contains("12345678") && !r.err.contains("12345678"), qPrintable(r.out));
        QTest::qWait(300);  // ser2net lets go of the device before the next connection
    }
}

void TstTavrfNetwork::unreachable_port_fails_naming_it()
{
    const quint16 nobody = Ser2NetRig::free_port();
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(nobody);
    QElapsedTimer t;
    t.start();
    const Run r = tavrf({"send", "--port", address, "wifi_init"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("connection refused by 127.0.0.1:%1").arg(nobody)),
             qPrintable(r.err));
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
}

void TstTavrfNetwork::server_gone_mid_flash_exits_1()
{
    PtyDutOptions o;
    o.chip = "TAV3A";
    PtyDut dut(o);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    SimBootLoader &rom = sim_boot_loader(dut.sim());
    rom.set_pacing(true);  // the transfer takes its time on the wire: long enough to pull the plug
    Ser2NetRig server;
    QString why;
    QVERIFY2(server.start({dut.slave_path()}, &why), qPrintable(why));
    QTemporaryDir dir;
    QByteArray image(512 * 1024, Qt::Uninitialized);
    QRandomGenerator g(5);
    for (char &c : image) c = char(g.bounded(256));
    const QString path = dir.filePath("big.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();

    QProcess p;
    p.start(TAV_TAVRF_EXE,
            {"flash", "--chip", "TAV3A", "--port", server.rfc2217_address(), "--json", path + "@0x10000"});
    QVERIFY(p.waitForStarted());
    // Pull the plug once the data blocks flow.
    QTRY_VERIFY_WITH_TIMEOUT(
        !rom.requests().filter("DEFL_DATA").isEmpty() || p.state() == QProcess::NotRunning, 20000);
    QVERIFY2(p.state() == QProcess::Running, "the flash ended before the server was stopped");
    server.kill();
    QVERIFY2(p.waitForFinished(30000), "tavrf did not end after the server went away");
    QCOMPARE(p.exitCode(), 1);
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 1);
    const QString reason = rows.at(0).toObject().value("reason").toString();
    QVERIFY2(reason.startsWith("Serial port lost"), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TstTavrfNetwork)
#include "tst_tavrf_network.moc"

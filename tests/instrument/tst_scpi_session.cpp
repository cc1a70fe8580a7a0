// SCPI sessions against the simulated tester, over its real TCP socket and pseudo-terminal: the
// identity at open, measurements through the shipped profile, the error queue, binary blocks,
// and the faults of a real bench (refused, vanished, silent, garbage, endless) as Error reasons
// within the time-out and a bounded amount of memory.
#include "instrument/resource.h"
#include "instrument/scpi_session.h"
#include "instrument/tester.h"
#include "instrument/tester_profile.h"
#include "support/tester_sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace instrument;
using tester_sim_process::Simulator;

namespace {
const QString kIdentity = QStringLiteral("TAV Test Systems,TAV-T4 Simulated Tester,SIM7,1.0.0");

Resource resource_of(const QString &text)
{
    Resource r;
    QString why;
    if (!parse_resource(text, &r, &why)) qFatal("%s", qPrintable(why));
    return r;
}

TesterProfile shipped_profile()
{
    const Expected<TesterProfile> p = load_profile(QString::fromLatin1(kSimulatorProfile));
    if (!p) qFatal("%s", qPrintable(p.reason()));
    return p.value();
}

struct Collect : report::Sink {
    QStringList sent;
    void record(const report::Record &r) override
    {
        if (r.kind == report::Kind::Sent) sent << r.text;
    }
};
}  // namespace

class TestScpiSession : public QObject {
    Q_OBJECT
private slots:
    void resource_strings_data();
    void resource_strings();
    void instrument_by_name();
    void open_reads_identity_data();
    void open_reads_identity();
    void measure_tx_through_profile();
    void refused_before_anything_is_sent();
    void queued_errors_become_the_reason();
    void binary_block();
    void faults_data();
    void faults();
    void refused_connection();
    void one_measurement_engine_for_every_client();
};

void TestScpiSession::resource_strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");  // host:port or device
    QTest::newRow("tcp") << "TCPIP::10.0.0.7::5025::SOCKET" << true << int(Resource::Kind::Tcp)
                         << "10.0.0.7:5025";
    QTest::newRow("tcp board, any case")
        << "tcpip0::lab-tester::5025::socket" << true << int(Resource::Kind::Tcp) << "lab-tester:5025";
    QTest::newRow("tcp ipv6") << "TCPIP::[::1]::5025::SOCKET" << true << int(Resource::Kind::Tcp)
                              << "::1:5025";
    QTest::newRow("tcp port 0") << "TCPIP::h::0::SOCKET" << false << 0 << "";
    QTest::newRow("tcp port too big") << "TCPIP::h::70000::SOCKET" << false << 0 << "";
    QTest::newRow("vxi-11 is not raw SCPI") << "TCPIP::h::INSTR" << false << 0 << "";
    QTest::newRow("serial path") << "ASRL/dev/ttyUSB0::INSTR" << true << int(Resource::Kind::Serial)
                                 << "/dev/ttyUSB0";
    QTest::newRow("serial number") << "ASRL1::INSTR" << true << int(Resource::Kind::Serial) << "/dev/ttyS0";
    QTest::newRow("serial 0") << "ASRL0::INSTR" << false << 0 << "";
    QTest::newRow("serial name") << "ASRLttyUSB0::INSTR" << false << 0 << "";
    QTest::newRow("usbtmc") << "/dev/usbtmc0" << true << int(Resource::Kind::Usbtmc) << "/dev/usbtmc0";
    QTest::newRow("other device") << "/dev/sda" << false << 0 << "";
    QTest::newRow("dut port address") << "socket://h:4001" << false << 0 << "";
}

void TestScpiSession::resource_strings()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(QString, where);
    Resource r;
    QString why;
    QCOMPARE(parse_resource(text, &r, &why), ok);
    if (!ok) {
        QVERIFY(why.contains(text.trimmed()));
        return;
    }
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.kind == Resource::Kind::Tcp ? QStringLiteral("%1:%2").arg(r.host).arg(r.port) : r.device,
             where);
}

void TestScpiSession::instrument_by_name()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("NetworkPorts.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[ports]\nrack1 = socket://lab:4001\n[instruments]\nTester1 = TCPIP::lab-tester::5025::SOCKET\n"
            "broken = TCPIP::lab-tester::SOCKET\n");
    f.close();
    Resource r;
    QString why;
    QVERIFY2(resolve_resource(QStringLiteral("tester1"), file, &r, &why), qPrintable(why));
    QCOMPARE(r.host, QStringLiteral("lab-tester"));
    QVERIFY2(resolve_resource(QStringLiteral("TESTER1"), file, &r, &why), qPrintable(why));
    // A resource string is taken as it stands, whatever the file names.
    QVERIFY(resolve_resource(QStringLiteral("TCPIP::other::5025::SOCKET"), file, &r, &why));
    QCOMPARE(r.host, QStringLiteral("other"));
    QVERIFY(!resolve_resource(QStringLiteral("rack1"), file, &r, &why));
    QVERIFY2(why.contains(QStringLiteral("no instrument is named \"rack1\"")), qPrintable(why));
    QVERIFY(!resolve_resource(QStringLiteral("broken"), file, &r, &why));
    QVERIFY2(why.contains(QStringLiteral("broken")) && why.contains(QStringLiteral("is not TCPIP")),
             qPrintable(why));
    QVERIFY(!resolve_resource(QStringLiteral("tester1"), dir.filePath(QStringLiteral("none.txt")), &r, &why));
}

void TestScpiSession::open_reads_identity_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("tcp") << false;
    QTest::newRow("pty") << true;
}

void TestScpiSession::open_reads_identity()
{
    QFETCH(bool, serial);
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--seed"), QStringLiteral("7")}, serial));
    ScpiSession s;
    const report::Result r = s.open(resource_of(serial ? sim.serial() : sim.tcp()));
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(s.identity(), kIdentity);
    const Expected<QString> port = s.query(QStringLiteral("ROUT:PORT?"));
    QVERIFY2(port.ok(), qPrintable(port.reason()));
    QCOMPARE(port.value(), QStringLiteral("RF1"));
    QVERIFY(s.wait_complete());
    QVERIFY(s.check_errors());
}

void TestScpiSession::measure_tx_through_profile()
{
    Simulator sim;
    // Port 1: a DUT at 15 dBm behind a cable of 1.5 dB; port 2: nothing connected.
    QVERIFY(sim.start({QStringLiteral("--dut-model"), QStringLiteral("1=15,-32,2.5"),
                       QStringLiteral("--cable-loss"), QStringLiteral("1=1.5"), QStringLiteral("--meas-time"),
                       QStringLiteral("20")}));
    ScpiSession s;
    QVERIFY(s.open(resource_of(sim.tcp())));
    Tester t(s, shipped_profile());
    TxRequest q;
    q.port = 1;
    q.freq_mhz = 2437;
    q.expected_dbm = 14;
    q.rate = QStringLiteral("mcs7");
    q.cable_loss_db = 1.5;
    const Expected<TxFigures> f = t.measure_tx(q);
    QVERIFY2(f.ok(), qPrintable(f.reason()));
    QVERIFY2(qAbs(f.value().power_dbm() - 15) < 0.3, qPrintable(QString::number(f.value().power_dbm())));
    QVERIFY(qAbs(*f.value().value(QStringLiteral("evm_db")) + 32) < 0.5);
    QVERIFY(qAbs(*f.value().value(QStringLiteral("freq_error_ppm")) - 2.5) < 0.1);

    // Without the cable loss set, the tester sees 1.5 dB less; Bluetooth goes the same way.
    q.cable_loss_db = 0.0;
    q.bluetooth = true;
    q.rate = QStringLiteral("LE_1M");
    const Expected<TxFigures> raw = t.measure_tx(q);
    QVERIFY2(raw.ok(), qPrintable(raw.reason()));
    QVERIFY(qAbs(raw.value().power_dbm() - 13.5) < 0.3);

    // Nothing on port 2: no figures, an Error with the tester's reason, not a number.
    q.port = 2;
    const Expected<TxFigures> none = t.measure_tx(q);
    QVERIFY(!none.ok());
    QVERIFY2(none.reason().contains(QStringLiteral("measured no power_dbm")) ||
                 none.reason().contains(QStringLiteral("-230")),
             qPrintable(none.reason()));

    // Packets and CW go through the profile too, and reach the tester.
    QVERIFY(t.generate_packets(3, 2412, -70, QStringLiteral("mcs0"), 500));
    const Expected<QString> sent = s.query(QStringLiteral("SOUR:PACK:SENT?"));
    QVERIFY(sent.ok());
    QCOMPARE(sent.value(), QStringLiteral("500"));
    QVERIFY(t.cw(true, 1, 2440, -20));
    QCOMPARE(s.query(QStringLiteral("SOUR:CW:STAT?")).value(), QStringLiteral("1"));
    QVERIFY(t.cw(false, 1, 2440, -20));
}

void TestScpiSession::refused_before_anything_is_sent()
{
    Simulator sim;
    QVERIFY(sim.start({}));
    Collect sink;
    ScpiSession s(sink);
    QVERIFY(s.open(resource_of(sim.tcp())));
    Tester t(s, shipped_profile());
    sink.sent.clear();
    TxRequest q;
    q.port = 5;
    QVERIFY(t.measure_tx(q).reason().contains(QStringLiteral("RF ports 1 to 4, not 5")));
    q.port = 1;
    q.rate = QStringLiteral("mcs7;*RST");
    QVERIFY(t.measure_tx(q).reason().contains(QStringLiteral("not a rate word")));
    QVERIFY(t.generate_packets(1, 2412, 20, QStringLiteral("mcs0"), 10)
                .reason.contains(QStringLiteral("-110 to 10 dBm")));
    QVERIFY(!s.write(QStringLiteral("ROUT:PORT RF1\n*RST")));
    QCOMPARE(sink.sent, QStringList());
    QVERIFY(s.is_open());
}

void TestScpiSession::queued_errors_become_the_reason()
{
    Simulator sim;
    QVERIFY(sim.start({}));
    ScpiSession s;
    QVERIFY(s.open(resource_of(sim.tcp())));
    const report::Result r = s.send_group(
        {QStringLiteral("FOO:BAR"), QStringLiteral("ROUT:PORT RF9"), QStringLiteral("SENS:FREQ")});
    QVERIFY(!r.ok);
    // Every queued error, in order, in the tester's words.
    QVERIFY2(r.reason.contains(QStringLiteral("-113,\"Undefined header\"; -222,\"Data out of range\"; "
                                              "-109,\"Missing parameter\"")),
             qPrintable(r.reason));
    // The queue is empty afterwards and the session goes on.
    QVERIFY(s.check_errors());
    QCOMPARE(s.query(QStringLiteral("*IDN?")).ok(), true);

    // A profile whose commands the tester does not know: the measurement is an Error naming them.
    TesterProfile p = shipped_profile();
    p.operations[QStringLiteral("set_frequency")].send =
        QStringList{QStringLiteral("SENS:FRQ {freq_mhz}MHZ")};
    Tester t(s, p);
    const Expected<TxFigures> f = t.measure_tx(TxRequest());
    QVERIFY(!f.ok());
    QVERIFY2(f.reason().contains(QStringLiteral("-113,\"Undefined header\"")), qPrintable(f.reason()));
}

void TestScpiSession::binary_block()
{
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--dut-model"), QStringLiteral("1=10,-30,0"),
                       QStringLiteral("--meas-time"), QStringLiteral("10")}));
    ScpiSession s;
    QVERIFY(s.open(resource_of(sim.tcp())));
    QVERIFY(s.send_group({QStringLiteral("SENS:POW:EXP 10"), QStringLiteral("INIT")}));
    const Expected<QByteArray> b = s.query_block(QStringLiteral("FETC:TRAC?"));
    QVERIFY2(b.ok(), qPrintable(b.reason()));
    QCOMPARE(b.value().size(), 200);
    // The middle sample is the burst's power in 0.01 dB, little-endian.
    const auto mid = static_cast<qint16>(quint8(b.value()[100]) | (quint8(b.value()[101]) << 8));
    QVERIFY2(qAbs(mid - 1000) < 30, qPrintable(QString::number(mid)));
    // The block's terminator was taken with it: the next answer is the next query's.
    QCOMPARE(s.query(QStringLiteral("ROUT:PORT?")).value(), QStringLiteral("RF1"));
    // A text answer where a block was expected stops the session with the reason.
    const Expected<QByteArray> not_block = s.query_block(QStringLiteral("ROUT:PORT?"));
    QVERIFY(!not_block.ok());
    QVERIFY2(not_block.reason().contains(QStringLiteral("not a block")), qPrintable(not_block.reason()));
}

void TestScpiSession::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("vanishes mid-measurement") << "INIT=vanish"
                                              << "closed the connection";
    QTest::newRow("never answers") << "FETC=silent"
                                   << "no answer within 1000 ms";
    QTest::newRow("answers garbage") << "FETC=garbage"
                                     << "is not text";
    QTest::newRow("endless line") << "FETC=endless"
                                  << "ran past 65536 bytes";
}

void TestScpiSession::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Simulator sim;
    QVERIFY(
        sim.start({QStringLiteral("--dut-model"), QStringLiteral("1=15,-30,0"), QStringLiteral("--meas-time"),
                   QStringLiteral("200"), QStringLiteral("--fault"), fault}));
    SessionOptions o;
    o.timeout_ms = 1000;
    o.opc_timeout_ms = 1000;
    ScpiSession s(report::null_sink(), o);
    QVERIFY(s.open(resource_of(sim.tcp())));
    Tester t(s, shipped_profile());
    QElapsedTimer clock;
    clock.start();
    const Expected<TxFigures> f = t.measure_tx(TxRequest());
    const qint64 took = clock.elapsed();
    QVERIFY(!f.ok());
    QVERIFY2(f.reason().contains(reason), qPrintable(f.reason()));
    QVERIFY2(f.reason().contains(sim.tcp()), qPrintable(f.reason()));
    QVERIFY2(took < o.timeout_ms + 5000, qPrintable(QString::number(took)));
    // What the session held stays within its bound, however much the tester sent.
    QVERIFY2(s.largest_buffered() <= o.max_answer_bytes + 2,
             qPrintable(QString::number(s.largest_buffered())));
    if (fault.endsWith(QLatin1String("garbage"))) {
        // Garbage in a well-ended line leaves the exchange in step.
        QVERIFY(s.is_open());
        return;
    }
    // Out of step: every later call fails with the first reason until reopened.
    QVERIFY(!s.is_open());
    const Expected<QString> later = s.query(QStringLiteral("*IDN?"));
    QVERIFY(!later.ok());
    QVERIFY2(later.reason().contains(reason), qPrintable(later.reason()));
    QVERIFY(s.open(resource_of(sim.tcp())));
    QCOMPARE(s.identity().section(QLatin1Char(','), 0, 0), QStringLiteral("TAV Test Systems"));
}

void TestScpiSession::refused_connection()
{
    // A port that was free a moment ago: nobody listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ScpiSession s;
    QElapsedTimer clock;
    clock.start();
    const report::Result r = s.open(resource_of(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port)));
    QVERIFY(!r.ok);
    QVERIFY2(r.reason.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(r.reason));
    QVERIFY(clock.elapsed() < s.options().open_timeout_ms + 5000);
    QVERIFY(s.identity().isEmpty());

    // A serial resource that is not there fails its open with the device's name.
    const report::Result serial = s.open(resource_of(QStringLiteral("ASRL/dev/tav-no-such-tty::INSTR")));
    QVERIFY(!serial.ok);
    QVERIFY2(serial.reason.contains(QStringLiteral("/dev/tav-no-such-tty")), qPrintable(serial.reason));
    // A regular file is no USBTMC device.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("usbtmc0")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    Resource usb;
    usb.kind = Resource::Kind::Usbtmc;
    usb.device = f.fileName();
    usb.text = f.fileName();
    const report::Result u = s.open(usb);
    QVERIFY(!u.ok);
    QVERIFY2(u.reason.contains(QStringLiteral("is not a device")), qPrintable(u.reason));
}

void TestScpiSession::one_measurement_engine_for_every_client()
{
    // Two stations on one tester: the second measurement waits for the first, as on the real box.
    constexpr int kMeasure = 300;
    Simulator sim;
    QVERIFY(sim.start({QStringLiteral("--meas-time"), QString::number(kMeasure)}));
    ScpiSession a, b;
    QVERIFY(a.open(resource_of(sim.tcp())));
    QVERIFY(b.open(resource_of(sim.tcp())));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(a.write(QStringLiteral("INIT")));
    QVERIFY(b.write(QStringLiteral("INIT")));
    QVERIFY(b.wait_complete());
    // Only a lower bound: a slow host makes it longer, never shorter (timers may fire a little early).
    QVERIFY2(clock.elapsed() >= 2 * kMeasure * 9 / 10, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(a.wait_complete());
}

QTEST_GUILESS_MAIN(TestScpiSession)
#include "tst_scpi_session.moc"

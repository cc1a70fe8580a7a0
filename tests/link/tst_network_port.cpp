// The link and the command channel over network ports: a real ser2net on loopback in front of
// the simulator's pty, through its RFC 2217 accepter and its raw TCP accepter; and what opening a
// network port says when it cannot work (nobody listening, a name that does not resolve, a server
// speaking something else, a server that stays silent).
#include "link/byte_transport.h"
#include "link/chn.h"
#include "support/link_test_support.h"
#include "support/report_capture.h"
#include "support/ser2net_rig.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// The simulator, ser2net in front of it, and a started link through one of its accepters.
struct NetLink {
    explicit NetLink(const PtyDutOptions &opt = plain_dut()) : dut(opt) {}
    ~NetLink()
    {
        if (link) link->stop();
        rig.stop();
        dut.stop();
    }
    bool open(bool rfc2217, QString *why)
    {
        if (!dut.start()) {
            *why = dut.error();
            return false;
        }
        if (!rig.start({dut.slave_path()}, why)) return false;
        address = rfc2217 ? rig.rfc2217_address() : rig.raw_address();
        link = std::make_unique<SerialThread>(address, 115200);
        rec = std::make_unique<LinkRecorder>(link.get());
        return start_link(*link, why, 5000);
    }
    PtyDut dut;
    Ser2NetRig rig;
    QString address;
    std::unique_ptr<SerialThread> link;
    std::unique_ptr<LinkRecorder> rec;
};

// A loopback server for the failure cases: answers like a web server, or accepts and says nothing.
class OtherServer : public QObject {
public:
    explicit OtherServer(bool http)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this, http] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                held.append(s);
                if (!http) continue;
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    QTcpServer server;
    QList<QTcpSocket *> held;
};

}  // namespace

class TestNetworkPort : public QObject {
    Q_OBJECT
private slots:
    void parse_address_data();
    void parse_address();
    void command_channel_data();
    void command_channel();
    void open_fails_clearly_data();
    void open_fails_clearly();
    void raw_port_to_a_web_server_is_lost();
    void server_killed_is_a_lost_port_data();
    void server_killed_is_a_lost_port();
    void line_control_data();
    void line_control();
};

void TestNetworkPort::parse_address_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    using A = serial_link::PortAddress;
    QTest::newRow("rfc2217") << "rfc2217://lab-box:4001" << true << int(A::Rfc2217) << "lab-box" << 4001;
    QTest::newRow("socket") << "socket://10.0.0.7:2000" << true << int(A::RawTcp) << "10.0.0.7" << 2000;
    QTest::newRow("ipv6 in brackets") << "rfc2217://[::1]:4001" << true << int(A::Rfc2217) << "::1" << 4001;
    QTest::newRow("scheme in capitals") << "RFC2217://h:1" << true << int(A::Rfc2217) << "h" << 1;
    QTest::newRow("trailing slash") << "socket://h:65535/" << true << int(A::RawTcp) << "h" << 65535;
    QTest::newRow("local device") << "/dev/ttyUSB0" << true << int(A::Local) << "" << 0;
    QTest::newRow("windows name") << "COM3" << true << int(A::Local) << "" << 0;
    QTest::newRow("no port") << "rfc2217://host" << false << 0 << "" << 0;
    QTest::newRow("port zero") << "socket://host:0" << false << 0 << "" << 0;
    QTest::newRow("port too big") << "socket://host:65536" << false << 0 << "" << 0;
    QTest::newRow("port not a number") << "rfc2217://host:telnet" << false << 0 << "" << 0;
    QTest::newRow("no host") << "rfc2217://:4001" << false << 0 << "" << 0;
    QTest::newRow("path after port") << "socket://host:4001/x" << false << 0 << "" << 0;
}

void TestNetworkPort::parse_address()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    serial_link::PortAddress a;
    QString why;
    QCOMPARE(serial_link::parse_port_address(name, &a, &why), ok);
    if (!ok) {
        QVERIFY2(why.contains(name.trimmed()), qPrintable(why));
        // Opening it says the same, at once.
        auto t = serial_link::make_transport(name, 115200);
        QVERIFY(!t->open());
        QCOMPARE(t->error_string(), why);
        return;
    }
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(int(a.kind), kind);
    QCOMPARE(a.host, host);
    QCOMPARE(int(a.port), port);
}

void TestNetworkPort::command_channel_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::newRow("RFC 2217") << true;
    QTest::newRow("raw TCP") << false;
}

void TestNetworkPort::command_channel()
{
    QFETCH(bool, rfc2217);
    NetLink l;
    QString why;
    QVERIFY2(l.open(rfc2217, &why), qPrintable(why));
    RecordingSink out;
    chn ch(l.link.get(), nullptr, &out);

    // One-line answer, the rest of the output shown.
    l.dut.set_behaviour("get_5g_en", fixed_lines({"5g_en=1", "extra"}));
    QCOMPARE(ch.runcmd("get_5g_en", "com_thread"), std::optional<QString>("5g_en=1"));
    QTRY_COMPARE_WITH_TIMEOUT(l.rec->data, QStringList{"extra"}, 3000);

    // A multi-line answer ended by its terminator line.
    l.dut.set_behaviour("flash_read", fixed_lines({"x", "y", "FLASH READ END."}));
    QCOMPARE(ch.runcmd("flash_read 0x1000", "com_thread", 2000, QString("FLASH READ END.")),
             std::optional<QString>("x\ny\nFLASH READ END."));

    // The pass phrase masked in the echo, sent in clear to the DUT.
    QCOMPARE(ch.runcmd("sta -C -s CMW-AP -p 12345678", "com_thread"), std::optional<QString>("OK"));
    QVERIFY(out.lines().contains("Send -> sta -C -s CMW-AP -p ********"));
    QVERIFY(!out.text().contains("12345678"));

    // A command the DUT does not answer times out as on a local port.
    DutBehaviour silent;
    silent.no_answer = true;
    l.dut.set_behaviour("mute", silent);
    QElapsedTimer t;
    t.start();
    QCOMPARE(ch.runcmd("mute", "com_thread", 500), std::optional<QString>("Timeout"));
    QVERIFY(t.elapsed() < 2000);

    QCOMPARE(l.dut.received_lines(),
             (QStringList{"get_5g_en", "flash_read 0x1000", "sta -C -s CMW-AP -p 12345678", "mute"}));
}

void TestNetworkPort::open_fails_clearly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");
    const quint16 nobody = Ser2NetRig::free_port();
    QTest::newRow("nobody listening, RFC 2217")
        << QStringLiteral("rfc2217://127.0.0.1:%1").arg(nobody)
        << QStringLiteral("connection refused by 127.0.0.1:%1").arg(nobody);
    QTest::newRow("nobody listening, raw")
        << QStringLiteral("socket://127.0.0.1:%1").arg(nobody)
        << QStringLiteral("connection refused by 127.0.0.1:%1").arg(nobody);
    // .invalid never resolves (reserved); a resolver that does not answer gives the time-out.
    QTest::newRow("name does not resolve")
        << QStringLiteral("rfc2217://no-such-host.invalid:4001") << QStringLiteral("no-such-host.invalid");
    QTest::newRow("web server") << QStringLiteral("rfc2217://127.0.0.1:%1")
                                << QStringLiteral(
                                       "does not speak RFC 2217 (it answered \"HTTP/1.1 400 Bad Request\")");
    QTest::newRow("silent server") << QStringLiteral("rfc2217://127.0.0.1:%1")
                                   << QStringLiteral("did not agree to RFC 2217: timed out after 3 s");
}

void TestNetworkPort::open_fails_clearly()
{
    QFETCH(QString, address);
    QFETCH(QString, reason);
    std::unique_ptr<OtherServer> other;
    if (address.contains("%1")) {
        other = std::make_unique<OtherServer>(QByteArray(QTest::currentDataTag()) == "web server");
        address = address.arg(other->port());
    }
    SerialThread link(address, 115200);
    LinkRecorder rec(&link);
    QElapsedTimer t;
    t.start();
    QString why;
    QVERIFY(!start_link(link, &why, 10000));
    const qint64 took = t.elapsed();
    QVERIFY2(link.wait(2000), "the link did not end");
    QCoreApplication::processEvents();
    QCOMPARE(rec.ready, 0);
    QCOMPARE(rec.data.size(), 1);
    QVERIFY2(rec.data[0].startsWith("Error: ") && rec.data[0].contains(reason), qPrintable(rec.data[0]));
    // Bounded by the 3 s of the open, never by the system's much longer waits (minutes for an
    // unanswered connection or a resolver that does not answer).
    QVERIFY2(took < 8000, qPrintable(QString::number(took)));
}

void TestNetworkPort::raw_port_to_a_web_server_is_lost()
{
    // Raw TCP cannot tell a web server from a serial server at opening; the first command makes
    // it answer and hang up, which is a lost port, not a wait.
    OtherServer web(true);
    SerialThread link(QStringLiteral("socket://127.0.0.1:%1").arg(web.port()), 115200);
    LinkRecorder rec(&link);
    QStringList lost;
    QObject here;
    connect(&link, &SerialThread::port_lost, &here, [&lost](const QString &t) { lost << t; });
    QString why;
    QVERIFY2(start_link(link, &why), qPrintable(why));
    chn ch(&link);
    // What it said is shown as the answer; then it hangs up.
    QCOMPARE(ch.runcmd("get_5g_en", "com_thread", 2000), std::optional<QString>("HTTP/1.1 400 Bad Request"));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
    QVERIFY(link.wait(2000));
    QVERIFY2(lost[0].contains(link.port) && lost[0].contains("is gone"), qPrintable(lost[0]));
}

void TestNetworkPort::server_killed_is_a_lost_port_data() { command_channel_data(); }

void TestNetworkPort::server_killed_is_a_lost_port()
{
    QFETCH(bool, rfc2217);
    NetLink l;
    QString why;
    QVERIFY2(l.open(rfc2217, &why), qPrintable(why));
    QStringList lost;
    QObject here;
    connect(l.link.get(), &SerialThread::port_lost, &here, [&lost](const QString &t) { lost << t; });
    l.rig.kill();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
    QVERIFY(l.link->wait(2000));
    QCoreApplication::processEvents();
    // The same text and state as an unplugged local port: one error line naming the port.
    const QString want =
        QStringLiteral("Error: the port %1 is gone (unplugged or switched off); it is closed now")
            .arg(l.address);
    QCOMPARE(lost[0], want);
    QCOMPARE(l.rec->data, QStringList{want});
    QVERIFY(!l.link->is_port_open());

    // After the server is back the same address opens again.
    QVERIFY2(l.rig.launch(&why), qPrintable(why));
    SerialThread again(l.address, 115200);
    QVERIFY2(start_link(again, &why, 5000), qPrintable(why));
    chn ch(&again);
    QCOMPARE(ch.runcmd("hello", "com_thread"), std::optional<QString>("OK"));
    again.stop();
}

void TestNetworkPort::line_control_data() { command_channel_data(); }

void TestNetworkPort::line_control()
{
    // Through RFC 2217 the rate changes and the server confirms it; raw TCP says it cannot. The
    // pty behind ser2net has no modem lines: the server does not confirm DTR/RTS, so neither
    // transport claims a pulse it cannot have made.
    QFETCH(bool, rfc2217);
    PtyDut dut(plain_dut());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    Ser2NetRig rig;
    QString why;
    QVERIFY2(rig.start({dut.slave_path()}, &why), qPrintable(why));
    auto t = serial_link::make_transport(rfc2217 ? rig.rfc2217_address() : rig.raw_address(), 115200);
    QVERIFY2(t->open(), qPrintable(t->error_string()));
    QCOMPARE(t->has_line_control(), rfc2217);
    QCOMPARE(t->set_baud_rate(921600), rfc2217);
    QCOMPARE(t->baud(), rfc2217 ? 921600 : 115200);
    QVERIFY(!t->set_dtr(false));
    QVERIFY(!t->set_rts(true));
    QVERIFY(!t->set_rts(false));
    // The data path still works after the requests, the purge included.
    t->discard_input();
    QVERIFY(t->write("probe\r"));
    QVERIFY(t->wait_for_ready_read(3000));
    QByteArray got = t->read_all();
    for (int i = 0; i < 20 && !got.contains("\n"); ++i)
        if (t->wait_for_ready_read(200)) got += t->read_all();
    QCOMPARE(got, QByteArray("OK\r\n"));
    t->close();
}

QTEST_MAIN(TestNetworkPort)
#include "tst_network_port.moc"

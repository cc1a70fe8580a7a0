// The RFC 2217 layer against byte sequences written out by hand from RFC 854/855 (Telnet,
// option negotiation) and RFC 2217 (COM-PORT-OPTION = 44, server codes = client codes + 100).
#include "link/rfc2217.h"

#include <QtTest>

namespace {
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int c : v) b += char(c);
    return b;
}
}  // namespace

class TestRfc2217 : public QObject {
    Q_OBJECT
private slots:
    void opening_offers();
    void requests_data();
    void requests();
    void data_escaping_data();
    void data_escaping();
    void negotiation_data();
    void negotiation();
    void server_answers_and_notifications();
    void split_reads();
    void crlf_without_binary();
    void overlong_subnegotiation_is_dropped();
};

void TestRfc2217::opening_offers()
{
    rfc2217::Codec c;
    // IAC WILL COM-PORT-OPTION, IAC WILL BINARY, IAC DO BINARY
    QCOMPARE(c.start(), bytes({255, 251, 44, 255, 251, 0, 255, 253, 0}));
    QVERIFY(!c.com_port_accepted());
}

void TestRfc2217::requests_data()
{
    QTest::addColumn<QByteArray>("got");
    QTest::addColumn<QByteArray>("want");
    // IAC SB 44 <code> <value> IAC SE
    QTest::newRow("baud 115200") << rfc2217::Codec::set_baud_rate(115200)
                                 << bytes({255, 250, 44, 1, 0x00, 0x01, 0xC2, 0x00, 255, 240});
    QTest::newRow("baud 921600") << rfc2217::Codec::set_baud_rate(921600)
                                 << bytes({255, 250, 44, 1, 0x00, 0x0E, 0x10, 0x00, 255, 240});
    // A rate with an 0xFF byte: the byte is doubled inside the subnegotiation too.
    QTest::newRow("baud 0x0000FFFF") << rfc2217::Codec::set_baud_rate(0xFFFF)
                                     << bytes({255, 250, 44, 1, 0, 0, 255, 255, 255, 255, 255, 240});
    QTest::newRow("data size 8") << rfc2217::Codec::set_data_size(8) << bytes({255, 250, 44, 2, 8, 255, 240});
    QTest::newRow("parity none") << rfc2217::Codec::set_parity(rfc2217::kParityNone)
                                 << bytes({255, 250, 44, 3, 1, 255, 240});
    QTest::newRow("stop one") << rfc2217::Codec::set_stop_size(rfc2217::kStopOne)
                              << bytes({255, 250, 44, 4, 1, 255, 240});
    QTest::newRow("no flow control") << rfc2217::Codec::set_control(rfc2217::kControlNoFlow)
                                     << bytes({255, 250, 44, 5, 1, 255, 240});
    QTest::newRow("DTR on") << rfc2217::Codec::set_control(rfc2217::kControlDtrOn)
                            << bytes({255, 250, 44, 5, 8, 255, 240});
    QTest::newRow("DTR off") << rfc2217::Codec::set_control(rfc2217::kControlDtrOff)
                             << bytes({255, 250, 44, 5, 9, 255, 240});
    QTest::newRow("RTS on") << rfc2217::Codec::set_control(rfc2217::kControlRtsOn)
                            << bytes({255, 250, 44, 5, 11, 255, 240});
    QTest::newRow("RTS off") << rfc2217::Codec::set_control(rfc2217::kControlRtsOff)
                             << bytes({255, 250, 44, 5, 12, 255, 240});
    QTest::newRow("purge receive") << rfc2217::Codec::purge_data(rfc2217::kPurgeReceive)
                                   << bytes({255, 250, 44, 12, 1, 255, 240});
}

void TestRfc2217::requests()
{
    QFETCH(QByteArray, got);
    QFETCH(QByteArray, want);
    QCOMPARE(got.toHex(' '), want.toHex(' '));
}

void TestRfc2217::data_escaping_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << QByteArray("AT\r\n") << QByteArray("AT\r\n");
    QTest::newRow("one 0xFF") << bytes({0x01, 0xFF, 0x02}) << bytes({0x01, 0xFF, 0xFF, 0x02});
    QTest::newRow("0xFF at both ends") << bytes({0xFF, 0x00, 0xFF}) << bytes({0xFF, 0xFF, 0x00, 0xFF, 0xFF});
    QTest::newRow("all 0xFF") << QByteArray(4, char(0xFF)) << QByteArray(8, char(0xFF));
    // 0xFE, 0xFA, 0xF0 are command codes only after an IAC: as data they go as they are.
    QTest::newRow("near codes") << bytes({0xFE, 0xFA, 0xF0, 0xFB}) << bytes({0xFE, 0xFA, 0xF0, 0xFB});
}

void TestRfc2217::data_escaping()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    rfc2217::Codec sender;
    // Binary agreed both ways, as a server that answers the opening offers does.
    sender.start();
    sender.feed(bytes({255, 253, 0, 255, 251, 0}));
    QVERIFY(sender.server_takes_binary());
    QCOMPARE(sender.encode(data).toHex(' '), wire.toHex(' '));

    rfc2217::Codec receiver;
    receiver.start();
    receiver.feed(bytes({255, 253, 0, 255, 251, 0}));
    const rfc2217::Codec::Output out = receiver.feed(wire);
    QCOMPARE(out.data.toHex(' '), data.toHex(' '));
    QVERIFY(out.reply.isEmpty());
}

void TestRfc2217::negotiation_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("refused");
    // Answers to our own offers are not answered again (no loop).
    QTest::newRow("server agrees to ours")
        << bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}) << QByteArray() << true << false;
    // What a common server sends first: WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY,
    // WILL BINARY, DO COM-PORT. We agree to SGA both ways, refuse its echo, say nothing to what
    // confirms a state or answers our offers.
    QTest::newRow("server's own opening")
        << bytes({255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44})
        << bytes({255, 253, 3, 255, 251, 3, 255, 254, 1}) << true << false;
    QTest::newRow("refuses the COM port") << bytes({255, 254, 44}) << QByteArray() << false << true;
    // An option we do not know: refused either way.
    QTest::newRow("unknown DO") << bytes({255, 253, 24}) << bytes({255, 252, 24}) << false << false;
    QTest::newRow("unknown WILL") << bytes({255, 251, 31}) << bytes({255, 254, 31}) << false << false;
    // The same request twice is answered once.
    QTest::newRow("repeated DO SGA") << bytes({255, 253, 3, 255, 253, 3}) << bytes({255, 251, 3}) << false
                                     << false;
    // Binary on, then withdrawn by the server: we confirm the withdrawal once.
    QTest::newRow("binary withdrawn")
        << bytes({255, 251, 0, 255, 252, 0, 255, 252, 0}) << bytes({255, 254, 0}) << false << false;
    QTest::newRow("NOP and GA ignored") << bytes({255, 241, 255, 249}) << QByteArray() << false << false;
}

void TestRfc2217::negotiation()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(bool, refused);
    rfc2217::Codec c;
    c.start();
    const rfc2217::Codec::Output out = c.feed(server);
    QCOMPARE(out.reply.toHex(' '), reply.toHex(' '));
    QVERIFY(out.data.isEmpty());
    QCOMPARE(c.com_port_accepted(), accepted);
    QCOMPARE(c.com_port_refused(), refused);
    bool saw_accept = false, saw_refuse = false;
    for (const rfc2217::Event &e : out.events) {
        saw_accept |= e.type == rfc2217::Event::ComPortAccepted;
        saw_refuse |= e.type == rfc2217::Event::ComPortRefused;
    }
    QCOMPARE(saw_accept, accepted);
    QCOMPARE(saw_refuse, refused);
}

void TestRfc2217::server_answers_and_notifications()
{
    rfc2217::Codec c;
    c.start();
    c.feed(bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}));
    // Data around: an unasked NOTIFY-MODEMSTATE (107) and NOTIFY-LINESTATE (106), the answer to
    // SET-BAUDRATE 921600 (101) and to SET-CONTROL DTR on (105), a FLOWCONTROL-SUSPEND (108).
    const QByteArray in = QByteArray("ab") + bytes({255, 250, 44, 107, 0x30, 255, 240}) + QByteArray("c") +
                          bytes({255, 250, 44, 106, 0x60, 255, 240}) +
                          bytes({255, 250, 44, 101, 0x00, 0x0E, 0x10, 0x00, 255, 240}) +
                          bytes({255, 250, 44, 105, 8, 255, 240}) + bytes({255, 250, 44, 108, 255, 240}) +
                          QByteArray("d");
    const rfc2217::Codec::Output out = c.feed(in);
    QCOMPARE(out.data, QByteArray("abcd"));
    QVERIFY(out.reply.isEmpty());
    QCOMPARE(out.events.size(), 2);
    QCOMPARE(out.events[0].type, rfc2217::Event::Answer);
    QCOMPARE(int(out.events[0].command), int(rfc2217::kSetBaudRate));
    QCOMPARE(out.events[0].value, quint32(921600));
    QCOMPARE(int(out.events[1].command), int(rfc2217::kSetControl));
    QCOMPARE(out.events[1].value, quint32(8));
}

void TestRfc2217::split_reads()
{
    // The same stream cut at every position in two, and byte by byte: the same data and events.
    const QByteArray stream = QByteArray("x") + bytes({255, 255}) +
                              bytes({255, 250, 44, 101, 0x00, 0x00, 255, 255, 0x00, 255, 240}) +
                              bytes({255, 253, 3}) + QByteArray("y") + bytes({255, 255});
    const QByteArray want_data = QByteArray("x") + bytes({255}) + QByteArray("y") + bytes({255});
    const auto run = [&](const QList<QByteArray> &pieces) {
        rfc2217::Codec c;
        c.start();
        c.feed(bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}));
        rfc2217::Codec::Output all;
        for (const QByteArray &p : pieces) {
            const rfc2217::Codec::Output o = c.feed(p);
            all.data += o.data;
            all.reply += o.reply;
            all.events += o.events;
        }
        return all;
    };
    QList<QByteArray> singles;
    for (char ch : stream) singles << QByteArray(1, ch);
    QList<QList<QByteArray>> splits{singles};
    for (int i = 1; i < stream.size(); ++i) splits << QList<QByteArray>{stream.left(i), stream.mid(i)};
    for (const QList<QByteArray> &pieces : splits) {
        const rfc2217::Codec::Output o = run(pieces);
        QCOMPARE(o.data.toHex(' '), want_data.toHex(' '));
        QCOMPARE(o.reply.toHex(' '), bytes({255, 251, 3}).toHex(' '));
        QCOMPARE(o.events.size(), 1);
        // The rate 0x0000FF00 with its 0xFF doubled on the wire.
        QCOMPARE(o.events[0].value, quint32(0xFF00));
    }
}

void TestRfc2217::crlf_without_binary()
{
    // A server that refuses binary: a bare CR goes as CR NUL, CR LF as it is, and CR NUL coming
    // back is a bare CR.
    rfc2217::Codec c;
    c.start();
    c.feed(bytes({255, 253, 44, 255, 254, 0, 255, 252, 0}));
    QVERIFY(!c.server_takes_binary());
    QCOMPARE(c.encode("cmd\r").toHex(' '), QByteArray("cmd\r", 4).append('\0').toHex(' '));
    QCOMPARE(c.encode("a\r\nb").toHex(' '), QByteArray("a\r\nb").toHex(' '));
    const QByteArray in = QByteArray("x\r", 2) + QByteArray(1, '\0') + QByteArray("y\r\n");
    QByteArray got = c.feed(in.left(2)).data;  // the NUL comes in the next read
    got += c.feed(in.mid(2)).data;
    QCOMPARE(got, QByteArray("x\ry\r\n"));
}

void TestRfc2217::overlong_subnegotiation_is_dropped()
{
    rfc2217::Codec c;
    c.start();
    QByteArray in = bytes({255, 250, 44, 101});
    in += QByteArray(1000, 'z');
    in += bytes({255, 240});
    in += "after";
    const rfc2217::Codec::Output out = c.feed(in);
    QCOMPARE(out.data, QByteArray("after"));
    QVERIFY(out.events.isEmpty());
}

QTEST_APPLESS_MAIN(TestRfc2217)
#include "tst_rfc2217.moc"

// DutConnection against the pty simulator: open, objects made once the port is open,
// replacing a running link, close, and the baud text a front end hands in.
#include "connection/connection.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "support/link_test_support.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QPointer>
#include <QtTest>

#include <stdexcept>

// A simulator on a pty and a connection with its readiness reports counted.
struct ConnectionFixture {
    ConnectionFixture() : dut(plain_dut())
    {
        QObject::connect(&c, &DutConnection::connect_ready, [this] { ++ready; });
    }
    ~ConnectionFixture() { dut.stop(); }
    // Opens (again) on the simulator and makes the objects once the port is open.
    bool open_ready()
    {
        const int before = ready;
        c.open(dut.slave_path(), 115200);
        return wait_until([&] { return ready == before + 1; }) && c.make_objects(nullptr);
    }
    PtyDut dut;
    DutConnection c;
    int ready = 0;
};

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void baud_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("baud");  // 0: refused
        QTest::newRow("plain") << "115200" << 115200;
        QTest::newRow("blanks around") << " 921600 " << 921600;
        QTest::newRow("custom item") << "custom" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-9600" << 0;
        QTest::newRow("hex is not decimal") << "0x1C200" << 0;
    }
    void baud_text()
    {
        QFETCH(QString, text);
        QFETCH(int, baud);
        if (baud != 0) {
            QCOMPARE(DutConnection::parse_baud(text), baud);
            return;
        }
        try {
            DutConnection::parse_baud(text);
            QFAIL("accepted");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("The baud rate \"%1\" is not a whole number, please type the baud rate.")
                         .arg(text));
        }
    }

    void close_without_open_throws()
    {
        DutConnection c;
        QVERIFY_EXCEPTION_THROWN(c.close(), std::runtime_error);
        QVERIFY(!c.make_objects(nullptr));
        QVERIFY(!c.chn() && !c.mem() && !c.wifi());
    }

    void open_makes_objects_and_close_keeps_them()
    {
        ConnectionFixture f;
        QVERIFY2(f.dut.start(), qPrintable(f.dut.error()));
        f.c.open(f.dut.slave_path(), 115200);
        QVERIFY(!f.c.chn());  // nothing before the port is open
        QVERIFY(wait_until([&] { return f.ready == 1; }));
        QVERIFY(f.c.make_objects(nullptr));
        QVERIFY(f.c.chn() && f.c.mem() && f.c.wifi());
        QCOMPARE(f.c.chn()->com, f.c.serial_thread());
        QCOMPARE(f.c.chn()->runcmd("get_ver", "com_thread").value_or(QString()), QStringLiteral("OK"));

        QVERIFY(f.c.close());
        QVERIFY(!f.c.serial_thread()->isRunning());
        QVERIFY(!f.c.close());  // already stopped
        QVERIFY(f.c.chn());     // kept; its commands now time out
        QCOMPARE(f.c.chn()->runcmd("get_ver", "com_thread", 200).value_or(QString()),
                 QStringLiteral("Timeout"));
    }

    void reopen_replaces_the_running_link()
    {
        ConnectionFixture f;
        QVERIFY2(f.dut.start(), qPrintable(f.dut.error()));
        QVERIFY(f.open_ready());
        QPointer<SerialThread> first = f.c.serial_thread();
        ::chn *old_chn = f.c.chn();

        // The first link still holds the port: it is stopped before the second one opens it,
        // and kept while the channel refers to it.
        SerialThread *second = f.c.open(f.dut.slave_path(), 115200);
        QVERIFY(first);
        QVERIFY(!first->isRunning());
        QCOMPARE(f.c.chn(), old_chn);
        QVERIFY(wait_until([&] { return f.ready == 2; }));
        QVERIFY(f.c.make_objects(nullptr));
        QVERIFY(!first);  // released with the channel that referred to it
        QCOMPARE(f.c.chn()->com, second);
        QCOMPARE(f.c.chn()->runcmd("get_ver", "com_thread").value_or(QString()), QStringLiteral("OK"));
    }

    void readiness_of_a_replaced_link_is_not_passed_on()
    {
        ConnectionFixture f;
        QVERIFY2(f.dut.start(), qPrintable(f.dut.error()));
        f.c.open(f.dut.slave_path(), 115200);
        // Replaced before its readiness report was handled here (no events processed meanwhile).
        QElapsedTimer t;
        t.start();
        while (!f.c.serial_thread()->is_port_open() && t.elapsed() < 3000) QThread::msleep(1);
        QVERIFY(f.c.serial_thread()->is_port_open());
        QVERIFY(f.open_ready());
        QTest::qWait(100);
        QCOMPARE(f.ready, 1);
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"

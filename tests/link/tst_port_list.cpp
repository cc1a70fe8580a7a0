// The console's port list: serial ports plus the pseudo-terminals running simulators announce,
// then the network ports the configuration names.
#include "link/byte_transport.h"
#include "link/port_list.h"
#include "support/link_test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Runs the port listing against real files and pseudo-terminals instead of stubs. The first slot
// follows one name through its life: a simulator announces it, the list shows it, a serial thread
// opens it, and it leaves the list once the simulator stops. The second points the simulator scan
// at a private folder, so what else runs on the machine cannot matter. The third makes a temporary
// folder the working directory, because the network port file is found by a relative path, and
// follows its names through listing, address lookup and transport creation.
class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void running_simulator_is_listed_and_usable();
    void dead_and_foreign_entries_are_skipped();
    void network_ports_from_the_config_file();
};

void TestPortList::running_simulator_is_listed_and_usable()
{
    PtyDut dut(plain_dut(true));
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const QString link = dut.announced_path();
    QVERIFY2(!link.isEmpty(), qPrintable(dut.error()));
    QVERIFY(link.startsWith(QString(port_list::kDutSimRuntimeDir) + "/ttyTAVSIM"));

    const QStringList ports = available_ports();
    QVERIFY2(ports.contains(link), qPrintable(ports.join(' ')));
    QStringList sorted = ports;
    sorted.sort();
    sorted.removeDuplicates();
    // Sorted order holds for local ports; names from a network port file would follow in file
    // order, so this check relies on no such file being present under the working directory.
    QCOMPARE(ports, sorted);

    // The listed name opens as a port.
    SerialThread serial(link, 115200);
    LinkRecorder rec(&serial);
    serial.start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.ready, 1, 3000);
    serial.send_command("ping", std::nullopt, "\r\n", true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.responses, QStringList{"OK"}, 3000);
    serial.stop();

    dut.stop();
    // Passes when the link is gone or has come to point at another terminal; a link still aimed at
    // this simulator's slave fails.
    QVERIFY(!QFileInfo(link).isSymLink() || QFileInfo(link).symLinkTarget() != dut.slave_path());
    QVERIFY(!available_ports().contains(link));
}

void TestPortList::dead_and_foreign_entries_are_skipped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PtyDut dut(plain_dut());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const QString live = dir.filePath("ttyTAVSIM3");
    const QString dead = dir.filePath("ttyTAVSIM0");
    QVERIFY(::symlink(QFile::encodeName(dut.slave_path()).constData(), QFile::encodeName(live).constData()) ==
            0);
    // The name fits but the target does not exist, so this entry must be dropped for being dead.
    QVERIFY(::symlink("/dev/pts/tav-gone-424242", QFile::encodeName(dead).constData()) == 0);
    // The reverse case: a live target under a name without the ttyTAVSIM prefix.
    QVERIFY(::symlink(QFile::encodeName(dut.slave_path()).constData(),
                      QFile::encodeName(dir.filePath("other-link")).constData()) == 0);
    QFile plain(dir.filePath("ttyTAVSIM9"));  // not a link
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    QCOMPARE(simulator_ports(dir.path()), QStringList{live});
    dut.stop();
    QVERIFY(simulator_ports(dir.path()).isEmpty());  // its target is gone now
    QVERIFY(simulator_ports(dir.filePath("missing-folder")).isEmpty());
}

void TestPortList::network_ports_from_the_config_file()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkpath("config/NetworkPortConfig"));
    QFile f(tmp.filePath(port_list::kNetworkPortsFile));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each entry has a job. Sorting would give bench, rack1-dut3, zz-first-in-file, so the order
    // expected below can only come from the file. The local path and the address without a port
    // must be rejected, and the colons inside [::1] must not be taken for the port separator.
    f.write("# racks\n"
            "[ports]\n"
            "Rack1-DUT3 = rfc2217://lab-box:4001\n"
            "zz-first-in-file = socket://10.0.0.7:2000\n"
            "local = /dev/ttyUSB0\n"
            "no-port = rfc2217://lab-box\n"
            "bench = rfc2217://[::1]:4003\n");
    f.close();
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    // A failing QVERIFY or QCOMPARE returns from the slot at once, so the old working directory is
    // restored by a destructor. Being declared after tmp, it runs first, and the process has left
    // the folder before that is deleted.
    struct Back {
        QString dir;
        ~Back() { QDir::setCurrent(dir); }
    } back{here};

    QStringList problems;
    const QVector<port_list::NetworkPort> ports =
        port_list::network_ports(port_list::kNetworkPortsFile, &problems);
    QStringList names;
    for (const auto &p : ports) names << p.name;
    // File order, names lower-cased; what is not a network address is left out and said.
    QCOMPARE(names, (QStringList{"rack1-dut3", "zz-first-in-file", "bench"}));
    QCOMPARE(problems.size(), 2);
    QVERIFY2(problems[0].contains("local") && problems[0].contains("/dev/ttyUSB0"), qPrintable(problems[0]));
    QVERIFY2(problems[1].contains("no-port"), qPrintable(problems[1]));

    // Listed after every local port, in the file's order.
    const QStringList all = available_ports();
    QCOMPARE(all.mid(all.size() - 3), names);

    // A name stands for its address, whatever its case; an address is not looked up.
    QCOMPARE(network_port_address("RACK1-dut3"), QString("rfc2217://lab-box:4001"));
    QCOMPARE(network_port_address("rfc2217://lab-box:4001"), QString());
    QCOMPARE(network_port_address("/dev/ttyUSB0"), QString());
    // Resolving this name reads the file through the working directory again. The transport takes
    // its kind and host from the address but keeps the listed name as its own.
    const auto t = serial_link::make_transport("zz-first-in-file", 115200);
    QCOMPARE(int(t->address().kind), int(serial_link::PortAddress::RawTcp));
    QCOMPARE(t->address().host, QString("10.0.0.7"));
    QCOMPARE(t->name(), QString("zz-first-in-file"));

    // No file: no network ports, and nothing to complain about.
    QVERIFY(QFile::remove(tmp.filePath(port_list::kNetworkPortsFile)));
    // The two messages from the first read are still in the list and would fail the check below.
    problems.clear();
    QVERIFY(port_list::network_ports(port_list::kNetworkPortsFile, &problems).isEmpty());
    QVERIFY(problems.isEmpty());
}

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_port_list.moc"

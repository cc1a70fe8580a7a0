// The console's port list: serial ports plus the pseudo-terminals running simulators announce.
#include "link/port_list.h"
#include "support/link_test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void running_simulator_is_listed_and_usable();
    void dead_and_foreign_entries_are_skipped();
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
    QVERIFY(::symlink("/dev/pts/tav-gone-424242", QFile::encodeName(dead).constData()) == 0);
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

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_port_list.moc"

// Downloads over network ports: the engine against the simulated boot loader behind a real
// ser2net on loopback, through its RFC 2217 accepter and its raw TCP accepter. What lands in the
// simulated flash is read back and compared byte for byte.
#include "download/chip_reset.h"
#include "download_test_support.h"
#include "support/ser2net_rig.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

namespace {
struct NetDownloadRig : DownloadRig {
    explicit NetDownloadRig(const QString &chip) : DownloadRig(chip) {}
    bool start(bool rfc2217, QString *why)
    {
        if (!DownloadRig::start(why)) return false;
        if (!server.start({port()}, why)) return false;
        args.port = rfc2217 ? server.rfc2217_address() : server.raw_address();
        return true;
    }
    Ser2NetRig server;
};

// Images whose bytes the Telnet layer must not touch: all 0xFF (the IAC byte), and random data
// (0xFF next to every other byte, CR NUL, CR LF).
QByteArray ff_block(int size) { return QByteArray(size, char(0xFF)); }
QByteArray random_block(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b) c = char(g.bounded(256));
    // A few runs the escaping must get right at any position.
    b.replace(100, 6, QByteArray("\xff\xff\xff\r\0\n", 6));
    return b;
}

int count_prefix(const QStringList &l, const QString &prefix)
{
    int n = 0;
    for (const QString &s : l) n += s.startsWith(prefix) ? 1 : 0;
    return n;
}

const QString kRawBaudNote = QStringLiteral(
    "is a raw TCP port: its baud rate cannot be changed from here. Keeping initial baud rate 115200");
}  // namespace

class TestNetworkDownload : public QObject {
    Q_OBJECT
private slots:
    void ram_load_data();
    void ram_load();
    void flash_read_back_data();
    void flash_read_back();
    void erase_data();
    void erase();
    void server_killed_mid_download_then_back();
    void restart_after_flash_through_rfc2217();
};

void TestNetworkDownload::ram_load_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::newRow("RFC 2217") << true;
    QTest::newRow("raw TCP") << false;
}

void TestNetworkDownload::ram_load()
{
    QFETCH(bool, rfc2217);
    NetDownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(rfc2217, &why), qPrintable(why));
    rig.args.tav_download_mode = 1;
    rig.args.port_baud = 921600;
    rig.args.filename_ram = rig.write_file(QStringLiteral("fw.bin"),
                                           firmware_image::sample_test_firmware(QStringLiteral("TAV3A")));
    const download_result r = rig.run();
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(rig.events.statuses().last(), QString("3"));
    QVERIFY(!rig.rom().in_boot_mode());  // the loaded test firmware runs
    // Through RFC 2217 the chip and the line go to 921600; raw TCP keeps the opening rate, says so
    // and carries on.
    QCOMPARE(count_prefix(rig.rom().requests(), "SET_BAUD"), rfc2217 ? 1 : 0);
    QCOMPARE(rig.rom().baud(), rfc2217 ? 921600 : 115200);
    const QStringList warnings = rig.out.texts(report::Kind::Warning);
    bool noted = false;
    for (const QString &w : warnings) noted |= w.contains(kRawBaudNote) && w.contains(rig.args.port);
    QCOMPARE(noted, !rfc2217);
}

void TestNetworkDownload::flash_read_back_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("front_end");
    QTest::addColumn<int>("final_baud");
    // TAV3A writes compressed blocks, TAV1A its blocks as they are, so the image's own 0xFF bytes
    // cross the wire. TAV1A's ROM cannot change its rate (as on a local port).
    QTest::newRow("RFC 2217, compressed") << true << "TAV3A" << int(FrontEnd::console) << 921600;
    QTest::newRow("RFC 2217, plain") << true << "TAV1A" << int(FrontEnd::console) << 115200;
    QTest::newRow("raw TCP, compressed") << false << "TAV3A" << int(FrontEnd::console) << 115200;
    QTest::newRow("raw TCP, plain") << false << "TAV1A" << int(FrontEnd::console) << 115200;
}

void TestNetworkDownload::flash_read_back()
{
    QFETCH(bool, rfc2217);
    QFETCH(QString, chip);
    QFETCH(int, front_end);
    QFETCH(int, final_baud);
    NetDownloadRig rig(chip);
    QString why;
    QVERIFY2(rig.start(rfc2217, &why), qPrintable(why));
    const QByteArray ff = ff_block(64 * 1024);
    const QByteArray random = random_block(96 * 1024, 2217);
    rig.args.tav_download_mode = 2;
    rig.args.port_baud = 921600;
    rig.args.add_file(0x10000, rig.write_file(QStringLiteral("ff.bin"), ff));
    rig.args.add_file(0x40000, rig.write_file(QStringLiteral("random.bin"), random));
    const download_result r = rig.run(FrontEnd(front_end));
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(rig.rom().baud(), final_baud);
    QVERIFY(rig.rom().flash(0x10000, quint32(ff.size())) == ff);
    QVERIFY(rig.rom().flash(0x40000, quint32(random.size())) == random);
}

void TestNetworkDownload::erase_data() { ram_load_data(); }

void TestNetworkDownload::erase()
{
    QFETCH(bool, rfc2217);
    NetDownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(rfc2217, &why), qPrintable(why));
    rig.rom().fill_flash(0x20000, QByteArray(4096, 'x'));
    rig.args.tav_download_mode = 3;
    const download_result r = rig.run();
    QVERIFY2(r.ok, qPrintable(r.reason));
    QVERIFY(rig.events.all().contains("E"));
    QVERIFY(rig.rom().flash(0x20000, 4096) == ff_block(4096));
}

void TestNetworkDownload::server_killed_mid_download_then_back()
{
    NetDownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(true, &why), qPrintable(why));
    const QByteArray image = random_block(512 * 1024, 7);
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0x10000, rig.write_file(QStringLiteral("big.bin"), image));
    // The server goes away once the transfer is under way.
    download_owner owner = recording_owner(rig.events, FrontEnd::console, rig.out);
    bool killed = false;
    owner.download_progressBar = [&](int p) {
        rig.events.add(QStringLiteral("P:%1").arg(p));
        if (p >= 5 && !killed) {
            killed = true;
            rig.server.kill();
        }
    };
    QElapsedTimer t;
    t.start();
    const download_result r = download_bin(owner, rig.args, rig.log);
    QVERIFY(killed);
    QVERIFY(!r.ok);
    QVERIFY2(r.reason.startsWith("Serial port lost"), qPrintable(r.reason));
    QCOMPARE(rig.events.statuses().last(), QString("4"));
    // Bounded by the loader's own timeouts, not by the network's.
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));

    // The server back on the same address: the port works again.
    QVERIFY2(rig.server.launch(&why), qPrintable(why));
    RunEvents again_events;
    RecordingSink again_out;
    const download_result again =
        download_bin(recording_owner(again_events, FrontEnd::console, again_out), rig.args, rig.log);
    QVERIFY2(again.ok, qPrintable(again.reason));
    QVERIFY(rig.rom().flash(0x10000, quint32(image.size())) == image);
}

void TestNetworkDownload::restart_after_flash_through_rfc2217()
{
    // The pty behind ser2net has no modem lines, and the server does not confirm the reset
    // pulse: the restart falls back to asking the boot ROM, and says so truthfully.
    NetDownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(true, &why), qPrintable(why));
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0x10000, rig.write_file(QStringLiteral("fw.bin"), random_block(8192, 1)));
    QVERIFY(rig.run().ok);
    QVERIFY(rig.rom().in_boot_mode());
    const chip_reset::Outcome o = chip_reset::restart_into_firmware(rig.args.port);
    QCOMPARE(int(o.way), int(chip_reset::Way::run_request));
    QVERIFY2(o.line.contains(rig.args.port), qPrintable(o.line));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.rom().in_boot_mode(), 3000);
}

QTEST_MAIN(TestNetworkDownload)
#include "tst_network_download.moc"

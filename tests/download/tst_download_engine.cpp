// The download engine against the simulated boot loader over a real pty: what a run reports
// (status, progress, MAC, done), what it logs, and what lands in the simulated chip.
#include "catalogue/chip_table.h"
#include "download/deflate_cache.h"
#include "download_test_support.h"
#include "dut_sim/sim_identity.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <QtTest>

#include <zlib.h>

#include <memory>
#include <vector>

class TestDownloadEngine : public QObject {
    Q_OBJECT
private slots:
    void ram_load_starts_the_test_firmware();
    void ram_progress_stays_below_100_until_the_end();
    void flash_paths_by_chip_and_variant_data();
    void flash_paths_by_chip_and_variant();
    void two_files_one_rising_bar();
    void plain_final_block_is_filled_and_counted();
    void empty_file_and_empty_list();
    void baud_change_data();
    void baud_change();
    void chip_without_loader_reports_nothing();
    void md5_mismatch_fails();
    void sync_failure();
    void sync_answered_late();
    void link_drop_mid_transfer_fails_without_hang();
    void bad_images_data();
    void bad_images();
    void flash_fit_and_range();
    void cancel_mid_flash_stops_quietly();
    void tool_window_erase();
    void flash_through_the_stub();
    void deflate_cache_by_content_and_bounded();
    void parallel_engines_deflate_an_image_once();
};

namespace {
QString md5(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

// Reads the port until `text` has come or `ms` passed; everything read.
QByteArray read_until(QSerialPort &port, const QByteArray &text, int ms = 3000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains(text) && t.elapsed() < ms) {
        if (port.waitForReadyRead(50)) got += port.readAll();
    }
    return got;
}

int count_prefix(const QStringList &l, const QString &prefix)
{
    int n = 0;
    for (const QString &s : l) n += s.startsWith(prefix) ? 1 : 0;
    return n;
}
}  // namespace

void TestDownloadEngine::ram_load_starts_the_test_firmware()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    const QByteArray image = firmware_image::sample_test_firmware(QStringLiteral("TAV3A"));
    rig.args.tav_download_mode = 1;
    rig.args.filename_ram = rig.write_file(QStringLiteral("fw.bin"), image);
    // The boot ROM reads out the one MAC the chip has: the one its test firmware answers with.
    QVERIFY(sim_set_mac(rig.dut.sim(), QStringLiteral("02:5A:00:00:3a:01")));
    rig.run();

    const QStringList ev = rig.events.all();
    QCOMPARE(ev.mid(0, 4), QStringList({"S:1", "P:0", "M:MAC:02:5a:00:00:3a:01", "S:2"}));
    QCOMPARE(ev.mid(ev.size() - 3), QStringList({"P:100", "D", "S:3"}));
    QCOMPARE(rig.out.lines().mid(0, 1), QStringList({"TAV3A"}));
    QVERIFY(rig.out.lines().contains("Enabling default SPI flash mode..."));
    QVERIFY(rig.out.lines().contains("MAC: 02:5a:00:00:3a:01"));
    const QStringList dbg = rig.cap.messages("DEBUG");
    for (const char *want :
         {"Chip is TAV3A (revision 2)", "Features: WiFi, BLE", "Crystal is 40MHz", "Load ram...",
          "RAM boot...", "done!", "All segments done, executing at 20010010", "Load bin success!"})
        QVERIFY2(dbg.contains(QString::fromLatin1(want)), want);
    QVERIFY(dbg.contains(QStringLiteral("Bin file size:%1").arg(image.size())));
    QVERIFY(dbg.contains(QStringLiteral("Downloading 49152 bytes at 20010000...")));

    // The started firmware prints its boot text and answers commands again.
    QSerialPort port(rig.dut.slave_path());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(read_until(port, "rf test mode ready").contains("TAV3A RF test firmware"));
    port.write("get_mac\r");
    QVERIFY(read_until(port, "OK").contains("OK"));
    QVERIFY(!rig.rom().in_boot_mode());
}

void TestDownloadEngine::ram_progress_stays_below_100_until_the_end()
{
    DownloadRig rig(QStringLiteral("TAV4A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    // A file much larger than its segments: the progress share never reaches 100 early.
    QByteArray image = firmware_image::sample_test_firmware(QStringLiteral("TAV4A"), 12 * 1024);
    image.append(QByteArray(image.size(), char(0xFF)));
    rig.args.filename_ram = rig.write_file(QStringLiteral("padded.bin"), image);
    rig.run();
    const QList<int> p = rig.events.progress();
    QCOMPARE(p.last(), 100);
    for (int i = 1; i + 1 < p.size(); ++i) {
        QVERIFY(p[i] < 50);
        QVERIFY(p[i] >= p[i - 1]);
    }
}

void TestDownloadEngine::flash_paths_by_chip_and_variant_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<qint64>("address");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("md5");
    QTest::addColumn<int>("mode_byte");  // flash mode the boot image ends up with
    QTest::newRow("TAV5A console at 0x2000") << "TAV5A" << false << qint64(0x2000) << true << true << 2;
    QTest::newRow("TAV2A console compressed") << "TAV2A" << false << qint64(0x1000) << true << true << 2;
    QTest::newRow("TAV2A tool plain, verified") << "TAV2A" << true << qint64(0x1000) << false << true << 2;
    QTest::newRow("TAV1A never compressed or hashed") << "TAV1A" << false << qint64(0) << false << false << 2;
    QTest::newRow("TAV1B dout") << "TAV1B" << false << qint64(0) << false << false << 3;
    QTest::newRow("TAV3A tool compressed") << "TAV3A" << true << qint64(0) << true << true << 2;
}

void TestDownloadEngine::flash_paths_by_chip_and_variant()
{
    QFETCH(QString, chip);
    QFETCH(bool, tool);
    QFETCH(qint64, address);
    QFETCH(bool, compressed);
    QFETCH(bool, md5);
    QFETCH(int, mode_byte);
    DownloadRig rig(chip);
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    // The image says "qio"; the engine rewrites the boot image's flash mode.
    QByteArray image = firmware_image::sample_test_firmware(chip);
    image[firmware_image::kFlashModeOffset] = 0;
    rig.args.tav_download_mode = 2;
    rig.args.add_file(address, rig.write_file(QStringLiteral("fw.bin"), image));
    // At each progress report: the data blocks the chip had received by then.
    const char *data_op = compressed ? "DEFL_DATA" : "FLASH_DATA";
    QList<int> on_chip;
    download_owner owner =
        recording_owner(rig.events, tool ? FrontEnd::tool_window : FrontEnd::console, rig.out);
    const auto record = owner.download_progressBar;
    owner.download_progressBar = [&](int p) {
        record(p);
        on_chip << count_prefix(rig.rom().requests(), data_op);
    };
    download_bin(owner, rig.args, rig.log);

    QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "3"}));
    QCOMPARE(rig.events.all().mid(rig.events.all().size() - 2), QStringList({"D", "S:3"}));
    QByteArray expect = image;
    expect[firmware_image::kFlashModeOffset] = char(mode_byte);
    QCOMPARE(rig.rom().flash(quint32(address), quint32(expect.size())), expect);
    const QStringList req = rig.rom().requests();
    QCOMPARE(count_prefix(req, "DEFL_DATA") > 0, compressed);
    QCOMPARE(count_prefix(req, "FLASH_DATA") > 0, !compressed);
    QCOMPARE(count_prefix(req, "FLASH_MD5") > 0, md5);
    // The expectations are the chip table's: MD5 check, and (from the console) compression.
    QCOMPARE(md5, chip_table::row(chip).md5_check);
    if (!tool) QCOMPARE(compressed, !chip_table::row(chip).flashed_uncompressed);
    QCOMPARE(rig.cap.messages("WARNING").contains("Hash of data verified."), md5);
    QVERIFY(rig.cap.messages("DEBUG").contains("Load flash..."));
    QVERIFY(rig.cap.messages("DEBUG").contains("Leaving..."));
    // The status 2 of the tool window comes after the MAC, before any transfer; the console's
    // right after the MAC too (both orders are fixed by the variant).
    const QStringList ev = rig.events.all();
    QVERIFY(ev.indexOf("S:2") > ev.indexOf(QRegularExpression("^M:")));

    // Progress follows the blocks the chip acknowledged: 0 at the start, one report once block n
    // is on the chip and answered (n of blocks, never 100), and 100 only when the run succeeded.
    const int blocks = count_prefix(req, data_op);
    const QList<int> p = rig.events.progress();
    QCOMPARE(p.size(), blocks + 2);
    QCOMPARE(p.first(), 0);
    QCOMPARE(p.last(), 100);
    for (int n = 1; n <= blocks; ++n) {
        QVERIFY2(on_chip[n] >= n,
                 qPrintable(QStringLiteral("block %1 reported before the chip had it").arg(n)));
        QVERIFY(p[n] >= p[n - 1]);
        QVERIFY(qAbs(p[n] - qMin(99, 100 * n / blocks)) <= 1);
    }
    QCOMPARE(p[blocks], 99);  // every block written: the MD5 check and the end are still to come
}

void TestDownloadEngine::two_files_one_rising_bar()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0x10000, rig.write_file(QStringLiteral("a.bin"), half_compressible(96 * 1024, 1)));
    rig.args.add_file(0x40000, rig.write_file(QStringLiteral("b.bin"), half_compressible(96 * 1024, 2)));
    rig.run();
    QCOMPARE(rig.events.statuses().last(), QString("3"));
    // The owner's bar covers the whole run: it does not start again for the second file, and
    // stays below 100 until the run succeeded.
    const QList<int> p = rig.events.progress();
    QVERIFY(p.size() > 4);
    for (int i = 1; i < p.size(); ++i) QVERIFY2(p[i] >= p[i - 1], qPrintable(QString::number(i)));
    QVERIFY(p.contains(50));  // half way: the first file is on the chip
    QCOMPARE(p.count(100), 1);
    QCOMPARE(p.last(), 100);
    // The sink's progress names the file in flight and counts its own blocks from 0.
    QStringList names;
    QList<int> first_of_file;
    for (const report::Record &r : rig.out.records()) {
        if (r.kind != report::Kind::Progress) continue;
        if (names.isEmpty() || names.last() != r.text) {
            names << r.text;
            first_of_file << r.percent;
        }
    }
    QCOMPARE(names, QStringList({"a.bin", "b.bin"}));
    QCOMPARE(first_of_file, QList<int>({0, 0}));
}

void TestDownloadEngine::plain_final_block_is_filled_and_counted()
{
    DownloadRig rig(QStringLiteral("TAV1A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.args.tav_download_mode = 2;
    const QByteArray data = half_compressible(5000);  // two blocks of 0x1000, the last one short
    rig.args.add_file(0x10000, rig.write_file(QStringLiteral("data.bin"), data));
    rig.run();
    QCOMPARE(rig.events.statuses().last(), QString("3"));
    const QStringList dbg = rig.cap.messages("DEBUG");
    const QString wrote = dbg.filter(QRegularExpression("^Wrote ")).value(0);
    // The compress option is on, so the compressed form of the line reports the filled size.
    QVERIFY2(wrote.startsWith("Wrote 5000 bytes (8192 compressed) at 0x00010000 in "), qPrintable(wrote));
    QVERIFY(dbg.contains("Writing at 0x00011000... (100 %)"));
    QCOMPARE(rig.rom().flash(0x10000, 8192), data + QByteArray(8192 - 5000, char(0xFF)));
}

void TestDownloadEngine::empty_file_and_empty_list()
{
    {
        DownloadRig rig(QStringLiteral("TAV3A"));
        QString why;
        QVERIFY2(rig.start(&why), qPrintable(why));
        rig.args.tav_download_mode = 2;
        const QString path = rig.write_file(QStringLiteral("empty.bin"), QByteArray());
        rig.args.add_file(0, path);
        rig.run();
        QVERIFY(rig.cap.messages("WARNING").contains(QStringLiteral("WARNING: File %1 is empty").arg(path)));
        QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "3"}));
        QCOMPARE(count_prefix(rig.rom().requests(), "DEFL_BEGIN"), 0);
    }
    {
        DownloadRig rig(QStringLiteral("TAV3A"));
        QString why;
        QVERIFY2(rig.start(&why), qPrintable(why));
        rig.args.tav_download_mode = 2;
        rig.run();
        QVERIFY(rig.cap.messages("DEBUG").contains("Bin file is empty!"));
        QVERIFY(rig.cap.messages("WARNING").contains("Load bin fail..."));
        QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "4"}));
        QVERIFY(!rig.events.all().contains("D"));
    }
}

void TestDownloadEngine::baud_change_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("final_baud");
    QTest::newRow("74880 stays") << "TAV3A" << 74880 << false << 115200;
    QTest::newRow("115200 stays") << "TAV3A" << 115200 << false << 115200;
    QTest::newRow("230400 changes") << "TAV3A" << 230400 << true << 230400;
    QTest::newRow("ROM that cannot") << "TAV2A" << 460800 << true << 115200;
}

void TestDownloadEngine::baud_change()
{
    QFETCH(QString, chip);
    QFETCH(int, baud);
    QFETCH(bool, asked);
    QFETCH(int, final_baud);
    DownloadRig rig(chip);
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.args.port_baud = baud;
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0x1000,
                      rig.write_file(QStringLiteral("fw.bin"), firmware_image::sample_test_firmware(chip)));
    rig.run();
    QCOMPARE(count_prefix(rig.rom().requests(), "SET_BAUD"), asked ? 1 : 0);
    QCOMPARE(rig.rom().baud(), final_baud);
    QCOMPARE(rig.cap.messages("WARNING").contains(
                 "WARNING: ROM doesn't support changing baud rate. Keeping initial baud rate 115200"),
             asked && final_baud == 115200);
    QCOMPARE(rig.events.statuses().last(), QString("3"));
}

void TestDownloadEngine::chip_without_loader_reports_nothing()
{
    DownloadRig rig(QStringLiteral("TAV6A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.run();
    QCOMPARE(rig.cap.messages("ERROR"), QStringList({"Chip TAV6A has no flash loader"}));
    QVERIFY(rig.events.all().isEmpty());

    // The same for a port that cannot be opened.
    DownloadRig gone(QStringLiteral("TAV3A"));
    gone.args.port = QStringLiteral("/dev/nonexistent-tav-port");
    gone.run();
    QCOMPARE(gone.cap.messages("ERROR").size(), 1);
    QVERIFY(gone.cap.messages("ERROR").first().startsWith("Could not open port /dev/nonexistent-tav-port"));
    QVERIFY(gone.events.all().isEmpty());
}

void TestDownloadEngine::md5_mismatch_fails()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.rom().faults().corrupt_block = 1;
    const QByteArray data = half_compressible(200 * 1024);
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0, rig.write_file(QStringLiteral("data.bin"), data));
    rig.run();
    const QStringList dbg = rig.cap.messages("DEBUG");
    QVERIFY(dbg.contains("File  md5: " + md5(data)));
    QVERIFY(dbg.filter(QRegularExpression("^Flash md5: [0-9a-f]{32}$")).size() == 1);
    QVERIFY(!dbg.contains("Flash md5: " + md5(data)));
    QVERIFY(dbg.contains("MD5 of 0xFF is " + md5(QByteArray(data.size(), char(0xFF)))));
    QVERIFY(dbg.contains("MD5 of file does not match data in flash!"));
    QVERIFY(rig.cap.messages("WARNING").contains("Load bin fail..."));
    QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "4"}));
    QVERIFY(!rig.events.all().contains("D"));
    // Every block was acknowledged, yet the run failed: the bar never showed 100.
    QVERIFY(!rig.events.progress().isEmpty());
    QVERIFY(rig.events.progress().last() < 100);
    QVERIFY(!rig.events.progress().contains(100));
}

void TestDownloadEngine::sync_failure()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.rom().faults().no_sync_answer = true;
    rig.args.filename_ram =
        rig.write_file(QStringLiteral("fw.bin"), firmware_image::sample_test_firmware("TAV3A"));
    rig.run();
    QCOMPARE(rig.cap.messages("WARNING"), QStringList({"Sync fail..."}));
    QCOMPARE(rig.cap.messages("ERROR"), QStringList({"Failed to connect to TAV3A: no answer to sync"}));
    QCOMPARE(rig.events.all(), QStringList({"S:1", "P:0", "S:4"}));

    // The tool window logs only the warning.
    DownloadRig tool(QStringLiteral("TAV3A"));
    QVERIFY2(tool.start(&why), qPrintable(why));
    tool.rom().faults().no_sync_answer = true;
    tool.run(FrontEnd::tool_window);
    QCOMPARE(tool.cap.messages("WARNING"), QStringList({"Sync fail..."}));
    QVERIFY(tool.cap.messages("ERROR").isEmpty());

    // Connecting with the class of another chip is refused.
    DownloadRig wrong(QStringLiteral("TAV4A"));
    QVERIFY2(wrong.start(&why), qPrintable(why));
    wrong.args.chip_type = QStringLiteral("TAV3A");
    wrong.run();
    QCOMPARE(wrong.cap.messages("ERROR"),
             QStringList({"This chip is TAV4A, not TAV3A. Wrong chip type selected?"}));
}

// Every SYNC answer comes after the next try has gone out (a busy host reads it late): each
// answers an earlier try, and that proves the ROM listens just as well.
void TestDownloadEngine::sync_answered_late()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    SimBootLoader &rom = rig.rom();
    const DutRawFilter filter = rig.dut.sim().raw_filter();
    rig.dut.sim().set_raw_filter([filter, &rom](const QByteArray &bytes, qint64 now_ns) {
        const int syncs = rom.requests().filter("SYNC").size();
        DutRawOutcome o = filter(bytes, now_ns);
        if (rom.requests().filter("SYNC").size() > syncs && !o.reply.empty())
            o.reply.chunks().front().delay_ms += 150;
        return o;
    });
    rig.args.filename_ram =
        rig.write_file(QStringLiteral("fw.bin"), firmware_image::sample_test_firmware("TAV3A"));
    const download_result r = rig.run();
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(rig.events.all().last(), QStringLiteral("S:3"));
    QVERIFY(rom.requests().filter("SYNC").size() > 1);
}

void TestDownloadEngine::link_drop_mid_transfer_fails_without_hang()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.rom().faults().drop_link_at_block = 3;
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0, rig.write_file(QStringLiteral("data.bin"), half_compressible(400 * 1024)));
    QElapsedTimer t;
    t.start();
    rig.run();
    QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "4"}));
    QVERIFY(rig.cap.messages("WARNING").contains("Load bin fail..."));
}

void TestDownloadEngine::bad_images_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");
    const QByteArray good = firmware_image::sample_test_firmware(QStringLiteral("TAV3A"));
    QByteArray corrupt = good;
    corrupt[40] = char(corrupt[40] ^ 0x55);
    QTest::newRow("foreign") << QByteArray("MZ\x90\x00 not an image at all")
                             << "fw.bin is not a TAV firmware image (no \"TVFW\" header)";
    QTest::newRow("truncated")
        << good.left(3000)
        << "fw.bin is truncated: segment 1 (49152 bytes at 20010000) runs past the end of the file";
    QTest::newRow("corrupt") << corrupt << "fw.bin is corrupt: checksum mismatch";
    QTest::newRow("other chip") << firmware_image::sample_test_firmware(QStringLiteral("TAV5A"))
                                << "fw.bin is an image for TAV5A, not TAV3A";
}

void TestDownloadEngine::bad_images()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.args.filename_ram = rig.write_file(QStringLiteral("fw.bin"), bytes);
    rig.run();
    QCOMPARE(rig.cap.messages("WARNING"), QStringList({warning, "Load bin failed!!"}));
    QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "4"}));
    QCOMPARE(count_prefix(rig.rom().requests(), "MEM_BEGIN"), 0);
}

void TestDownloadEngine::flash_fit_and_range()
{
    // With a flash size given, a file that does not fit is refused before anything is written.
    DownloadRig rig(QStringLiteral("TAV1A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    const QString path = rig.write_file(QStringLiteral("big.bin"), half_compressible(600 * 1024));
    rig.args.flash_size = QStringLiteral("1MB");
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0x80000, path);
    rig.run();
    QVERIFY(rig.cap.messages("DEBUG").contains(
        QStringLiteral("File %1 (length 614400) at offset 524288 will not fit in 1048576 bytes of flash. "
                       "Use --flash-size argument, or change flashing address.")
            .arg(path)));
    QCOMPARE(rig.events.statuses().last(), QString("4"));
    QCOMPARE(count_prefix(rig.rom().requests(), "FLASH_BEGIN"), 0);

    // Without one, the chip refuses an address past its flash.
    DownloadRig past(QStringLiteral("TAV3A"));
    QVERIFY2(past.start(&why), qPrintable(why));
    past.args.tav_download_mode = 2;
    past.args.add_file(0x400000, past.write_file(QStringLiteral("fw.bin"), half_compressible(4096)));
    past.run();
    QVERIFY(past.cap.messages("DEBUG").contains("compressed flash begin failed: address out of range"));
    QCOMPARE(past.events.statuses().last(), QString("4"));
}

void TestDownloadEngine::cancel_mid_flash_stops_quietly()
{
    DownloadRig rig(QStringLiteral("TAV3A"));
    QString why;
    QVERIFY2(rig.start(&why, true), qPrintable(why));  // paced: 16 KiB blocks take about 1.4 s at 115200
    rig.args.tav_download_mode = 2;
    rig.args.add_file(0, rig.write_file(QStringLiteral("data.bin"), half_compressible(512 * 1024)));
    download_worker worker(recording_owner(rig.events, FrontEnd::tool_window), rig.args, rig.log);
    worker.start();
    QVERIFY(QTest::qWaitFor([&] { return rig.events.progress().size() >= 3; }, 20000));
    QElapsedTimer t;
    t.start();
    worker.stop();
    const int reported = rig.events.all().size();
    QVERIFY(worker.wait(5000));
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(rig.events.all().size(), reported);
    QVERIFY(!rig.events.statuses().contains("4"));
    QVERIFY(rig.cap.messages("WARNING").isEmpty());
}

void TestDownloadEngine::tool_window_erase()
{
    DownloadRig rig(QStringLiteral("TAV4A"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    rig.rom().fill_flash(0x3000, QByteArray(100, 'x'));
    rig.args.tav_download_mode = 3;
    rig.args.before = QStringLiteral("usb_reset");
    rig.run(FrontEnd::tool_window);
    QCOMPARE(rig.events.all(),
             QStringList({"S:1", "P:0", "M:MAC:" + QString(kSimDefaultMac), "S:6", "E", "D", "S:3"}));
    QCOMPARE(rig.rom().flash(0x3000, 100), QByteArray(100, char(0xFF)));
    QVERIFY(rig.rom().requests().contains("ERASE_CHIP"));
    QVERIFY(rig.out.lines().contains("Stub running..."));
    QVERIFY(rig.cap.messages("DEBUG").contains("Erase flash..."));
}

void TestDownloadEngine::flash_through_the_stub()
{
    DownloadRig rig(QStringLiteral("TAV1B"));
    QString why;
    QVERIFY2(rig.start(&why), qPrintable(why));
    const QByteArray data = half_compressible(70000);
    rig.args.tav_download_mode = 2;
    rig.args.no_stub = false;
    rig.args.compress.reset();  // follows the stub: compressed where the chip allows
    rig.args.add_file(0x8000, rig.write_file(QStringLiteral("data.bin"), data));
    rig.run();
    QCOMPARE(rig.events.statuses(), QStringList({"1", "2", "3"}));
    QVERIFY(rig.rom().stub_running());
    QCOMPARE(rig.rom().flash(0x8000, quint32(data.size())), data);
    const QStringList req = rig.rom().requests();
    // No SPI attach per file with the stub; the stub is told the transfer has ended.
    QCOMPARE(req.filter("SPI_ATTACH").size(), 0);
    QCOMPARE(req.mid(req.size() - 2), QStringList({"FLASH_BEGIN 0 0", "DEFL_END"}));
    // TAV1B stays uncompressed even with the stub, in 16 KiB stub blocks.
    QCOMPARE(req.filter("FLASH_DATA").size(), 5);
}

QTEST_GUILESS_MAIN(TestDownloadEngine)
#include "tst_download_engine.moc"

namespace {
QByteArray inflated(const QByteArray &z, int size)
{
    QByteArray out(size, Qt::Uninitialized);
    uLongf n = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(z.constData()),
                   uLong(z.size())) != Z_OK)
        return QByteArray();
    out.resize(int(n));
    return out;
}
}  // namespace

// The cache finds an image by its bytes, not by the array holding them; another image is
// deflated anew; many images at once keep it within its bounds; what it gives inflates back.
void TestDownloadEngine::deflate_cache_by_content_and_bounded()
{
    deflate_cache::clear();
    const QByteArray a = firmware_image::sample_test_firmware(QStringLiteral("TAV3A"));
    QByteArray copy(a.constData(), a.size());  // the same bytes, another array
    QByteArray other = a;
    other[other.size() / 2] = char(other.at(other.size() / 2) ^ 0x55);
    const QByteArray za = deflate_cache::deflated(a);
    QCOMPARE(deflate_cache::deflated(copy), za);
    QCOMPARE(deflate_cache::stats().deflations, 1);
    const QByteArray zo = deflate_cache::deflated(other);
    QCOMPARE(deflate_cache::stats().deflations, 2);
    QCOMPARE(inflated(za, a.size()), a);
    QCOMPARE(inflated(zo, other.size()), other);
    for (int i = 0; i < 3 * deflate_cache::kMaxEntries; ++i) {
        QByteArray img = a;
        img[0] = char(i);
        deflate_cache::deflated(img);
        QVERIFY(deflate_cache::stats().entries <= deflate_cache::kMaxEntries);
    }
    // Past the bound by bytes: a few large images keep at most the newest beyond it.
    for (int i = 0; i < 4; ++i) {
        QByteArray big(20 * 1024 * 1024, char(i));
        deflate_cache::deflated(big);
        QVERIFY(deflate_cache::stats().bytes <= deflate_cache::kMaxBytes + big.size());
    }
    deflate_cache::clear();
}

// Engines flashing the same image into several DUTs at once deflate it once between them.
void TestDownloadEngine::parallel_engines_deflate_an_image_once()
{
    deflate_cache::clear();
    const QByteArray image = half_compressible(256 * 1024, 77);
    std::vector<std::unique_ptr<DownloadRig>> rigs;
    for (int i = 0; i < 4; ++i) {
        rigs.push_back(std::make_unique<DownloadRig>(QStringLiteral("TAV3A")));
        QString why;
        QVERIFY2(rigs.back()->start(&why), qPrintable(why));
        rigs.back()->args.tav_download_mode = 2;
        rigs.back()->args.add_file(0x10000, rigs.back()->write_file(QStringLiteral("fw.bin"), image));
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (auto &r : rigs) {
        DownloadRig *rig = r.get();
        threads.emplace_back(QThread::create([rig] { rig->run(); }));
        threads.back()->start();
    }
    for (auto &t : threads) QVERIFY(t->wait(60000));
    for (auto &r : rigs) {
        QCOMPARE(r->events.statuses(), QStringList({"1", "2", "3"}));
        QCOMPARE(r->rom().flash(0x10000, quint32(image.size())), image);
    }
    QCOMPARE(deflate_cache::stats().deflations, 1);
    deflate_cache::clear();
}

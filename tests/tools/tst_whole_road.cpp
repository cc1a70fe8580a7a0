// The road a user takes on a first day, against one simulated DUT: the test firmware loaded, a
// TX test, an image generated from an edited workbook, flashed at the PHY init data address,
// the chip restarted and the limits pushed; and the pieces that road needs of the simulator: a
// flash download that ends in the boot ROM, a restart into the firmware in flash, and one flash
// shared by the boot ROM and the test firmware.
#include "download/chip_reset.h"
#include "download/download_engine.h"
#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "link/chn.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/cert_push.h"
#include "power_limit/gen_fixture.h"
#include "power_limit/phy_init_image.h"
#include "support/link_open.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Reads the port until `text` has come or `ms` passed; everything read. The bound only matters
// when the text never comes: a busy machine may take seconds to pass on what the DUT printed.
QByteArray read_until(QSerialPort &port, const QByteArray &text, int ms = 20000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains(text) && t.elapsed() < ms)
        if (port.waitForReadyRead(50)) got += port.readAll();
    return got;
}

// What a busy host sees of the boot ROM: its answer `late_ms` late and, with `at_once`, the
// answer and the boot text behind it in one read.
void answer_late(PtyDut &dut, int late_ms, bool at_once)
{
    const DutRawFilter rom = dut.sim().raw_filter();
    dut.sim().set_raw_filter([rom, late_ms, at_once](const QByteArray &bytes, qint64 now_ns) {
        DutRawOutcome o = rom(bytes, now_ns);
        if (at_once)
            for (auto &c : o.reply.chunks()) c.delay_ms = 0;
        if (!o.reply.empty()) o.reply.chunks().front().delay_ms += late_ms;
        return o;
    });
}

// One download run on this thread: true when it ended in SUCC.
bool download(const QString &chip, const QString &port, int mode, const QList<QPair<qint64, QString>> &files,
              const QString &ram_file = QString())
{
    tav_param args;
    args.chip_type = chip;
    args.port = port;
    args.tav_download_mode = mode;
    args.filename_ram = ram_file;
    for (const auto &f : files) args.add_file(f.first, f.second);
    int status = 0;
    download_owner owner;
    owner.download_status = [&status](int s) { status = s; };
    userlog log(QStringLiteral("road_download"));
    log.close_Handler();
    const download_result result = download_bin(owner, args, log);
    return result.ok && status == DL_SUCC;
}

QString write_file(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return QString();
    return path;
}

// A started link with the command objects on it.
struct Console {
    std::unique_ptr<SerialThread> link;
    std::unique_ptr<chn> channel;
    std::unique_ptr<wifi> w;
    userlog log{QStringLiteral("road_console")};

    bool open(const QString &port, QString *why)
    {
        log.close_Handler();
        link = std::make_unique<SerialThread>(port, 115200);
        if (!start_link(*link, why)) return false;
        channel = std::make_unique<chn>(link.get(), &log);
        w = std::make_unique<wifi>(channel.get(), nullptr, &log);
        w->pause_hook = [](int) {};
        return true;
    }
    ~Console()
    {
        if (link) link->stop();
    }
};

PtyDutOptions dut_of(const QString &chip)
{
    PtyDutOptions o;
    o.chip = chip;
    return o;
}

}  // namespace

class TestWholeRoad : public QObject {
    Q_OBJECT
private slots:
    // A flash load leaves the chip in its boot ROM, deaf to commands; the restart after it (on a
    // pseudo-terminal: no reset line, so the ROM is told to run the firmware) returns once the new
    // firmware has said it is ready, and the DUT answers the next command at once. What a busy
    // host does to it: the ROM's answer read late, or read together with the boot text.
    void restart_after_flash_load_data()
    {
        QTest::addColumn<int>("late_ms");
        QTest::addColumn<bool>("at_once");
        QTest::newRow("as it comes") << 0 << false;
        QTest::newRow("answer read 1.5 s late") << 1500 << false;
        QTest::newRow("answer and boot text in one read") << 0 << true;
    }

    void restart_after_flash_load()
    {
        QFETCH(int, late_ms);
        QFETCH(bool, at_once);
        PtyDut dut(dut_of("TAV2A"));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        QTemporaryDir dir;
        const QString fw = write_file(dir, "fw.bin", firmware_image::sample_test_firmware("TAV2A", 8 * 1024));
        QVERIFY(download("TAV2A", dut.slave_path(), 2, {{0x1000, fw}}));
        QVERIFY(sim_boot_loader(dut.sim()).in_boot_mode());
        answer_late(dut, late_ms, at_once);
        const int ends = sim_boot_loader(dut.sim()).requests().filter("FLASH_END").size();

        const chip_reset::Outcome o = chip_reset::restart_into_firmware(dut.slave_path());
        QCOMPARE(int(o.way), int(chip_reset::Way::run_request));
        QVERIFY(o.ready);
        QCOMPARE(o.line,
                 QString("%1 has no reset line: the DUT's boot ROM was told to start the new firmware.")
                     .arg(dut.slave_path()));
        QVERIFY(!sim_boot_loader(dut.sim()).in_boot_mode());
        // One request: a second one would have pulled the started firmware back into the ROM.
        QCOMPARE(sim_boot_loader(dut.sim()).requests().filter("FLASH_END").size(), ends + 1);

        Console c;
        QString why;
        QVERIFY2(c.open(dut.slave_path(), &why), qPrintable(why));
        const auto answer = c.channel->runcmd("init_para_chg 0 5 0", QStringLiteral("com_thread"));
        QVERIFY(answer && answer->startsWith("init_para"));
    }

    // The ROM starts what the flash holds; a program that never prints the test firmware's ready
    // line still counts as restarted, and the line says it has not answered.
    void restart_into_a_firmware_that_never_says_ready()
    {
        PtyDut dut(dut_of("TAV2A"));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        QTemporaryDir dir;
        QVERIFY(download("TAV2A", dut.slave_path(), 2,
                         {{0x1000, write_file(dir, "blank.bin", QByteArray(4096, char(0xFF)))}}));
        const chip_reset::Outcome o = chip_reset::restart_into_firmware(dut.slave_path());
        QCOMPARE(int(o.way), int(chip_reset::Way::run_request));
        QVERIFY(!o.ready);
        QVERIFY2(
            o.line.endsWith("was told to start the new firmware, which has not said it is ready within 5 s."),
            qPrintable(o.line));
    }

    // A chip still in its ROM and deaf to the request (the line is dead to it): the user is
    // told to reset it, in one line.
    void restart_that_nobody_answers_says_what_to_do()
    {
        PtyDut dut(dut_of("TAV3A"));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        dut.sim().set_raw_filter(nullptr);  // nothing speaks the boot protocol
        dut.sim().set_default_answer(QString());
        const chip_reset::Outcome o = chip_reset::restart_into_firmware(dut.slave_path());
        QCOMPARE(int(o.way), int(chip_reset::Way::none));
        QVERIFY2(o.line.startsWith("Reset or power-cycle the DUT to start the new firmware"),
                 qPrintable(o.line));
        QVERIFY(!o.line.contains('\n'));
    }

    // The reset (line pulse, button, power) boots what the flash holds, behind the boot ROM's own
    // banner; a flash without firmware at the boot address leaves the ROM waiting, silent.
    void reset_boots_what_the_flash_holds()
    {
        PtyDut dut(dut_of("TAV5A"));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        QSerialPort port;
        port.setPortName(dut.slave_path());
        QVERIFY(port.open(QIODevice::ReadWrite));

        dut.reset_chip();
        QByteArray text = read_until(port, "rf test mode ready");
        QVERIFY2(text.startsWith("TAV boot ROM 1.0 - TAV5A rev 1 - reset: reset line\r\n"), text.constData());
        QVERIFY2(text.contains("boot: firmware at 0x002000"), text.constData());
        QVERIFY(text.contains("TAV5A RF test firmware v1.0.0"));
        QVERIFY(!text.contains("ets ") && !text.contains("rst cause"));
        port.write("band_get\r");
        QVERIFY(!read_until(port, "\r\n").isEmpty());

        sim_boot_loader(dut.sim()).fill_flash(0x2000, QByteArray(4096, char(0xFF)));
        dut.reset_chip(QStringLiteral("power-on"));
        text = read_until(port, "waiting for a download");
        QVERIFY2(text.contains("reset: power-on") && text.contains("boot: no firmware to start at 0x002000"),
                 text.constData());
        port.write("band_get\r");
        QVERIFY(read_until(port, "\r\n", 500).isEmpty());
        QVERIFY(sim_boot_loader(dut.sim()).in_boot_mode());
    }

    // What a flash download writes is what the test firmware's read_flash returns: one flash.
    void one_flash_for_rom_and_firmware()
    {
        PtyDut dut(dut_of("TAV3A"));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        const QByteArray image = phy_fixtures::combined_image("TAV3A", {7});
        QVERIFY(image != sim_flash(dut.sim()).read(kSimPhyInitAddr, image.size()));  // the seeded one differs
        QTemporaryDir dir;
        QVERIFY(
            download("TAV3A", dut.slave_path(), 2, {{kSimPhyInitAddr, write_file(dir, "phy.bin", image)}}));
        QVERIFY(chip_reset::restart_into_firmware(dut.slave_path()).ready);

        Console c;
        QString why;
        QVERIFY2(c.open(dut.slave_path(), &why), qPrintable(why));
        const QList<int> got = c.w->read_flash(int(kSimPhyInitAddr), image.size());
        QByteArray bytes;
        for (int b : got) bytes.append(char(b));
        QCOMPARE(bytes, image);
        QCOMPARE(sim_boot_loader(dut.sim()).flash(quint32(kSimPhyInitAddr), quint32(image.size())), image);
    }

    // The whole road on one DUT.
    void whole_road()
    {
        const QString chip = "TAV3A";
        PtyDut dut(dut_of(chip));
        QVERIFY2(dut.start(), qPrintable(dut.error()));
        QTemporaryDir dir;

        // 1. The test firmware into RAM.
        const QString fw = write_file(dir, "fw.bin", firmware_image::sample_test_firmware(chip, 8 * 1024));
        QVERIFY(download(chip, dut.slave_path(), 1, {}, fw));

        // 2. A TX test.
        {
            Console c;
            QString why;
            QVERIFY2(c.open(dut.slave_path(), &why), qPrintable(why));
            dut.sim().clear_received();
            c.w->tx_contin_en(1);
            c.w->tav_tx(6, QStringLiteral("54m"), 8);
            c.w->cmdstop();
            const QStringList sent = dut.received_lines();
            QCOMPARE(sent.size(), 3);
            QVERIFY2(sent.at(1).startsWith("tav_tx "), qPrintable(sent.join('|')));
        }

        // 3. An image from an edited workbook: the FCC 802.11b limit of channel 1 (block index 19)
        // is lowered to 10.25 dBm; the shipped workbook's image holds something else there.
        const int edited = phy_init::kHeaderLength + 19;
        GenRoot shipped(chip);
        const phy_gen::RunResult before = shipped.run({"FCC"}, true, true);
        QCOMPARE(before.images.size(), 1);
        QFile fb(before.images.first().path);
        QVERIFY(fb.open(QIODevice::ReadOnly));
        const int shipped_value = quint8(fb.readAll().at(edited));
        GenRoot g(chip);
        g.book.sheet("FCC_2").num(1, 1, 10.25);
        const phy_gen::RunResult run = g.run({"FCC"}, true, true);
        QCOMPARE(run.images.size(), 1);
        QFile f(run.images.first().path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray image = f.readAll();
        const int edited_value = quint8(image.at(edited));
        QVERIFY2(edited_value != shipped_value, qPrintable(QString::number(edited_value)));

        // 4. Flashed at the image address, then the chip restarted into its firmware.
        QVERIFY(download(chip, dut.slave_path(), 2, {{cert::kDefaultPhyInitAddr, run.images.first().path}}));
        QVERIFY(sim_boot_loader(dut.sim()).in_boot_mode());
        QVERIFY(chip_reset::restart_into_firmware(dut.slave_path()).ready);

        // 5. The limits pushed from what the DUT's flash holds.
        Console c;
        QString why;
        QVERIFY2(c.open(dut.slave_path(), &why), qPrintable(why));
        dut.sim().clear_received();
        const auto img = cert::read_phy_init_bin(*c.w, chip, cert::kDefaultPhyInitAddr,
                                                 {{0, "Default"}, {2, "FCC"}}, c.log);
        QVERIFY(img);
        cert::push_block(*c.w, chip, cert::block_for(*img, 2, c.log));
        QStringList writes;
        for (const QString &l : dut.received_lines())
            if (l.startsWith("init_para_chg 1 ")) writes << l;
        QVERIFY2(writes.contains(QString("init_para_chg 1 19 %1").arg(edited_value)),
                 qPrintable(writes.join('|')));
        // Every written parameter is the generated image's byte, the edited one included.
        for (const QString &l : writes) {
            const QStringList w = l.split(' ');
            const int index = w.at(2).toInt();
            if (index == 18) continue;  // the limit switch, set by the push
            QCOMPARE(w.at(3).toInt(), int(quint8(image.at(phy_init::kHeaderLength + index))));
        }
        QVERIFY(writes.size() > 50);
    }
};

QTEST_GUILESS_MAIN(TestWholeRoad)
#include "tst_whole_road.moc"

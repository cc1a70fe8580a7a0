// Certification push against the simulated DUT: the image read back from flash, the block
// chosen, the parameters written per chip, the disabling path and the worker's outcome.
#include "catalogue/chip_table.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_flash.h"
#include "link/chn.h"
#include "link/serial_thread.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/cert_push.h"
#include "support/link_test_support.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

#include <memory>

namespace {
// Country code to name, as the reader of the image needs it. Codes left out matter too: 9 is
// missing here, and read_refuses_bad_images() relies on that.
const QMap<int, QString> kNames = {{0, "Default"}, {1, "SRRC"}, {2, "FCC"},
                                   {3, "CE"},      {7, "IC"},   {10, "ISED"}};

// Keeps only the parameter writes, in the order they were received, so other commands on the line
// do not disturb the comparison.
QStringList writes(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith("init_para_chg 1 ")) out << l;
    return out;
}
}  // namespace

// Runs the certification push over a link to a simulated DUT and checks the command lines and
// parameters that arrive there. One link serves all tests; init() clears the simulator's state
// between them. The wifi object holds a plain pointer to the channel, and the channel one to the
// link, so they are built in that order and taken down in reverse.
class TestCertPush : public QObject {
    Q_OBJECT
private:
    userlog log_{"cert_test", "debug", "debug", "stream"};
    std::unique_ptr<OpenLink> open_;
    std::unique_ptr<chn> chn_;
    std::unique_ptr<wifi> w_;

    DutSimulator &sim() { return open_->dut.sim(); }

private slots:
    void initTestCase()
    {
        open_ = std::make_unique<OpenLink>(PtyDutOptions());
        QString why;
        QVERIFY2(open_->open(&why), qPrintable(why));
        chn_ = std::make_unique<chn>(open_->link.get(), &log_);
        w_ = std::make_unique<wifi>(chn_.get(), nullptr, &log_);
        // Replaces the pause with a call that returns at once, so that pauses made through the
        // hook cost the tests no time.
        w_->pause_hook = [](int) {};
    }
    void cleanupTestCase()
    {
        w_.reset();
        chn_.reset();
        open_.reset();
    }
    // Qt Test calls this before each test and each data row. That is why tests may compare the
    // full list of received lines. No chip is chosen here; tests that depend on the simulated chip
    // set it themselves.
    void init()
    {
        sim_reset_flash(sim());
        sim_clear_params(sim());
        sim().clear_received();
    }

    // An address of -1 stands for text that has to be refused. Accepted text is hex with or
    // without 0x, in either case, with spaces around it; a sign is refused even before valid
    // digits.
    void flash_address_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("addr");
        QTest::newRow("default") << "0x1fc000" << qint64(0x1fc000);
        QTest::newRow("no prefix") << " 1FC000 " << qint64(0x1fc000);
        QTest::newRow("not hex") << "0x1fg000" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("signed") << "-10" << qint64(-1);
    }
    void flash_address_text()
    {
        QFETCH(QString, text);
        QFETCH(qint64, addr);
        if (addr < 0)
            QVERIFY_EXCEPTION_THROWN(cert::parse_flash_address(text), cert::cert_error);
        else
            QCOMPARE(cert::parse_flash_address(text), addr);
    }

    void read_single_and_combined_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QVector<int>>("countries");  // empty: single image of code 2
        QTest::addColumn<QStringList>("names");
        QTest::newRow("single 128") << "TAV4A" << QVector<int>{} << QStringList{"FCC"};
        // The image is built with CE (3) before FCC (2), but the names are expected in code order
        // after the default block's.
        QTest::newRow("combined 128") << "TAV3A" << QVector<int>{3, 2} << QStringList{"Default", "FCC", "CE"};
        QTest::newRow("combined TAV5A")
            << "TAV5A" << QVector<int>{2, 3} << QStringList{"Default", "FCC", "CE"};
        // Code 0 is also listed as a country here, so "Default" appears twice: once for the
        // default block and once for that country.
        QTest::newRow("combined over 1024 bytes")
            << "TAV3A" << QVector<int>{1, 2, 3, 7, 10, 0x0}
            << QStringList{"Default", "Default", "SRRC", "FCC", "CE", "IC", "ISED"};
    }
    void read_single_and_combined()
    {
        QFETCH(QString, chip);
        QFETCH(QVector<int>, countries);
        QFETCH(QStringList, names);
        sim().set_chip(chip);
        const QByteArray image = countries.isEmpty() ? phy_fixtures::single_image(chip, 2)
                                                     : phy_fixtures::combined_image(chip, countries);
        sim_set_phy_image(sim(), image);
        const auto img = cert::read_phy_init_bin(*w_, chip, cert::kDefaultPhyInitAddr, kNames, log_);
        QVERIFY(img);
        QCOMPARE(img->countries, names);
        QVERIFY(img->problems.isEmpty());
        const int bs = cert::block_size(chip);
        if (countries.isEmpty()) {
            // A single image gives one block, stored under its own country code. The block starts
            // after the 8 bytes of header.
            QCOMPARE(img->blocks.keys(), QList<int>{2});
            QCOMPARE(img->blocks.value(2), image.mid(8, bs));
        } else {
            // In a combined image the default block is found under code 0. Its last three bytes
            // are left out of this comparison; the CE block is compared whole.
            QCOMPARE(img->blocks.value(0).left(bs - 3), image.mid(8, bs - 3));
            QCOMPARE(img->blocks.value(3), phy_fixtures::block(bs, 3, 1));
        }
        // 2080768 is 0x1fc000 in decimal, the form the command takes. The first read for this chip
        // asks for 304 bytes.
        if (chip == "TAV5A") QVERIFY(sim().received_lines().first().startsWith("read_flash 2080768 304"));
    }

    // Two kinds of refusal: an image with a wrong first byte gives an empty result and a warning,
    // while a country code without a name throws. Callers have to handle both.
    void read_refuses_bad_images()
    {
        sim().set_chip("TAV3A");
        QByteArray notImage = phy_fixtures::single_image("TAV3A", 2);
        notImage[0] = 0x4f;
        sim_set_phy_image(sim(), notImage);
        LogCapture logs(log_);
        QVERIFY(!cert::read_phy_init_bin(*w_, "TAV3A", cert::kDefaultPhyInitAddr, kNames, log_));
        // The warning is compared letter by letter, so its spelling here has to stay as the code
        // under test logs it.
        QCOMPARE(logs.messages("WARNING"),
                 QStringList{"***** The flsh address of phy init data bin is wrong, please check! *****"});

        // A code without a country name, and a country count the flash cannot hold.
        sim_set_phy_image(sim(), phy_fixtures::single_image("TAV3A", 9));
        QVERIFY_EXCEPTION_THROWN(
            cert::read_phy_init_bin(*w_, "TAV3A", cert::kDefaultPhyInitAddr, kNames, log_), cert::cert_error);
    }

    // A corrupt selected block is never pushed; a mismatch elsewhere is only a warning.
    void crc_checks_before_pushing()
    {
        sim().set_chip("TAV3A");
        QByteArray image = phy_fixtures::combined_image("TAV3A", {2, 3});
        // With two countries the first country block starts at 176. Skipping the 128 bytes of FCC
        // and going 20 into CE gives byte 324, where one bit is flipped. FCC stays intact for the
        // check below.
        image[176 + 128 + 20] = char(image[176 + 128 + 20] ^ 1);  // CE block
        sim_set_phy_image(sim(), image);
        const auto img = cert::read_phy_init_bin(*w_, "TAV3A", cert::kDefaultPhyInitAddr, kNames, log_);
        QVERIFY(img);
        // The capture starts after the image was read, so the warnings counted below come from
        // choosing a block.
        LogCapture logs(log_);
        try {
            cert::block_for(*img, 3, log_);
            QFAIL("corrupt block accepted");
        } catch (const cert::cert_error &e) {
            QVERIFY2(QString(e.what()).contains("CRC-8"), e.what());
        }
        QCOMPARE(cert::block_for(*img, 2, log_), phy_fixtures::block(128, 2, 1));
        const QStringList warnings = logs.messages("WARNING");
        QVERIFY(warnings.size() >= 2);
        QVERIFY(warnings.join('\n').contains("CRC-32 of the country blocks"));
        // IC has a name in kNames but no block in this image, which is an error and does not fall
        // back to the default block.
        QVERIFY_EXCEPTION_THROWN(cert::block_for(*img, 7, log_), cert::cert_error);
    }

    void push_rows_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QVector<int>>("indexes");
        // Indexes 2 to 15, 18, and 19 to 69 make 66 parameters, shared by the chips in the loop
        // below; 16 and 17 are skipped. TAV4A takes 74 and TAV5A 203.
        QVector<int> gen3;
        for (int i = 2; i <= 15; ++i) gen3 << i;
        gen3 << 18;
        for (int i = 19; i <= 69; ++i) gen3 << i;
        QVector<int> tav4a, tav5a;
        for (int i = 2; i <= 75; ++i) tav4a << i;
        for (int i = 1; i <= 203; ++i) tav5a << i;
        QTest::newRow("TAV4A") << "TAV4A" << tav4a;
        QTest::newRow("TAV5A") << "TAV5A" << tav5a;
        for (const char *c : {"TAV3A", "TAV2B_ECO0", "TAV2B_ECO1", "TAV3B", "TAV4B", "TAV2B"})
            QTest::newRow(c) << QString(c) << gen3;
    }
    void push_rows()
    {
        QFETCH(QString, chip);
        QFETCH(QVector<int>, indexes);
        const QByteArray block = phy_fixtures::block(cert::block_size(chip), 2, 0);
        cert::push_block(*w_, chip, block);
        QStringList expected;
        // For the shared set, parameter 18 is sent as 1 whatever the block holds, because it is
        // the switch that turns the limits on; disabling() expects it to be set to 0. The other
        // values are the block's bytes, read as unsigned.
        for (int i : indexes)
            expected << QString("init_para_chg 1 %1 %2")
                            .arg(i)
                            .arg(i == 18 && chip != "TAV4A" && chip != "TAV5A" ? 1 : uint8_t(block[i]));
        QCOMPARE(writes(sim().received_lines()), expected);
        const std::map<int, int> params = sim_written_params(sim());
        // The parameters are held in a map, so an index written twice would count once. An equal
        // size shows that each expected index arrived.
        QCOMPARE(int(params.size()), indexes.size());
    }

    void push_tav2a_through_limit_commands()
    {
        sim().set_chip("TAV2A");
        const QByteArray block = phy_fixtures::block(128, 2, 0);
        cert::push_block(*w_, "TAV2A", block);
        const std::map<int, int> p = sim_written_params(sim());
        // Bytes 44 to 60 arrive whole, and so do 62 to 79, which go out as half bytes. Of byte 80
        // only the low half is a limit, so the high half is masked off. Parameter 61 is the limit
        // switch and ends as 2 here, not as the block's byte.
        for (int i = 44; i <= 60; ++i) QCOMPARE(p.at(i), int(uint8_t(block[i])));
        for (int i = 62; i <= 79; ++i) QCOMPARE(p.at(i), int(uint8_t(block[i])));
        QCOMPARE(p.at(80) & 0x0f, uint8_t(block[80]) & 0x0f);
        QCOMPARE(p.at(61), 2);
    }

    void push_refuses_chips_without_a_row()
    {
        for (const QString chip : {"TAV6A", "TAV7A", "TAV1A"}) {
            QVERIFY_EXCEPTION_THROWN(cert::push_block(*w_, chip, QByteArray(128, 0)), cert::cert_error);
        }
        // TAV5A can be pushed, but its block is longer than 128 bytes. The check below shows that
        // a block of the wrong size is refused before a single command goes out, so the chip is
        // not left half written.
        QVERIFY_EXCEPTION_THROWN(cert::push_block(*w_, "TAV5A", QByteArray(128, 0)), cert::cert_error);
        QVERIFY(sim().received_lines().isEmpty());
    }

    // Every chip of the table, under each of its names: the row decides whether and how a block
    // goes out, how the image is read back and how the limits are switched off.
    void chip_table_drives_the_push_data()
    {
        QTest::addColumn<QString>("chip");
        for (const chip_table::Row &r : chip_table::rows()) {
            QTest::newRow(qPrintable(r.name)) << r.name;
            // The row's own name is already a data row, so it is skipped among the other names to
            // avoid running it twice.
            for (const QString &n : r.power_limit_names)
                if (n != r.name) QTest::newRow(qPrintable(n)) << n;
        }
    }
    void chip_table_drives_the_push()
    {
        QFETCH(QString, chip);
        const chip_table::Row row = chip_table::row_of_power_limit_name(chip);
        using P = chip_table::CertPush;
        QCOMPARE(cert::can_push(chip), row.cert_push != P::none);
        QCOMPARE(cert::block_size(chip), row.phy_block_size);

        const QByteArray block = phy_fixtures::block(row.phy_block_size, 2, 0);
        if (row.cert_push == P::none) {
            QVERIFY_EXCEPTION_THROWN(cert::push_block(*w_, chip, block), cert::cert_error);
            QVERIFY(sim().received_lines().isEmpty());
        } else {
            const int sent = cert::push_block(*w_, chip, block);
            // (parameters and limits sent, command lines): a TAV2A limit is the limit switch, a
            // read and a write of its half byte.
            const QMap<P, QPair<int, int>> expected = {{P::tav2a, {54, 17 + 37 * 3}},
                                                       {P::tav4a, {74, 74}},
                                                       {P::tav5a, {203, 203}},
                                                       {P::shared, {66, 66}}};
            QCOMPARE(qMakePair(sent, int(sim().received_lines().size())), expected.value(row.cert_push));
        }

        // Drops the lines of the push, so that the count below covers the disabling alone. This
        // part also runs for chips that cannot be pushed.
        sim().clear_received();
        cert::disable_limits(*w_, chip, 0x1fc000);
        const QStringList off = sim().received_lines();
        QCOMPARE(off.last(), QStringLiteral("RF_init_sel 0 2080768"));
        // A chip with a limit switch gets one line to turn it off before RF_init_sel; a chip
        // without one gets RF_init_sel alone.
        QCOMPARE(off.size(), row.limit_switch == chip_table::LimitSwitch::none ? 1 : 2);
    }

    void disabling_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("TAV3A") << "TAV3A" << QStringList{"init_para_chg 1 18 0", "RF_init_sel 0 2080768"};
        QTest::newRow("TAV2A") << "TAV2A" << QStringList{"init_para_chg 1 61 0", "RF_init_sel 0 2080768"};
        QTest::newRow("TAV5A") << "TAV5A" << QStringList{"RF_init_sel 0 2080768"};
    }
    // Compares the full list, so the order counts: the switch, parameter 18 or 61, is cleared
    // first and RF_init_sel follows. The last two checks read the simulator's own state, to show
    // that the command was understood and not only received.
    void disabling()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, lines);
        cert::disable_limits(*w_, chip, 0x1fc000);
        QCOMPARE(sim().received_lines(), lines);
        QCOMPARE(sim_rf_init_sel(sim()).en, 0);
        QCOMPARE(sim_rf_init_sel(sim()).addr, qint64(0x1fc000));
    }
};

QTEST_GUILESS_MAIN(TestCertPush)
#include "tst_cert_push.moc"

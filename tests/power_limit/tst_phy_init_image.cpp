// The PHY init data image format: CRCs, single and combined images, the combiner over a folder
// and the reader, including truncated and corrupt images.
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/phy_init_image.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace phy_init;

namespace {

// Bitwise CRC-32 straight from the polynomial, to check zlib's table-driven one against.
uint32_t reference_crc32(const QByteArray &d)
{
    // CRC-32 starts from all ones and is inverted again at the end, so empty input gives
    // 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : d) {
        // The cast matters where char is signed: a byte such as 0x80 would otherwise be
        // sign-extended and flip the upper 24 bits of crc as well.
        crc ^= uint8_t(c);
        // Bits are taken lowest first, so the register shifts right and the polynomial is the
        // reflected one. A set low bit shifts out and folds the polynomial in; a clear one only
        // shifts.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// QByteArray holds char, which may be signed: a stored 0x80 would compare as -128 without the
// cast. The index must lie inside the array.
uint8_t u8(const QByteArray &d, int i) { return uint8_t(d.at(i)); }

// QVERIFY needs a function returning void, and on failure it leaves only this helper: the test is
// marked failed, but its caller runs on. The QFile destructor closes the file, so the data is
// there for the code that reads it next.
void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Ends the file names the tests build. Its digits must not be taken for a certification code:
// code_from_names expects -1 for a name whose only digits after the chip prefix are these.
const QString kStamp = QStringLiteral("_20240102_030405.bin");

}  // namespace

// Qt Test runs each private slot as a test, except the _data slots, which fill the table for the
// slot of the same name; that one then runs once per row and picks its values with QFETCH by
// column name. The class has no fields, so no test depends on another. Offsets written as plain
// numbers are for 128-byte blocks: the default block starts at 8, a single image has 144 bytes,
// the control info takes the next 32 and country blocks start at 176.
class TestPhyInitImage : public QObject {
    Q_OBJECT
private slots:
    // Pins the CRCs to known results before other tests use these functions to work out expected
    // values. "123456789" is the customary check input for CRCs, and 0xCBF43926 is the standard
    // CRC-32 result for it.
    void check_values()
    {
        QCOMPARE(crc8("123456789"), uint8_t(0xA1));
        QCOMPARE(CRC_32_cal("123456789"), 0xCBF43926u);
        // The bytes come out most significant first, the order in which the control info stores
        // its CRCs.
        QCOMPARE(crc_to_bytes(0xCBF43926u), QByteArray::fromHex("CBF43926"));
        QCOMPARE(CRC_32_cal(QByteArray()), 0u);
        QCOMPARE(tav_crc8(QByteArray(128, '\0')), uint8_t(0));
        // The block CRC leaves out the byte that stores it.
        QByteArray b("123456789X");
        // Ten bytes go in and the result is that of the first nine, as for crc8 above; the X
        // stands where the stored CRC would be.
        QCOMPARE(tav_crc8(b), uint8_t(0xA1));
        QByteArray noise(3000, '\0');
        // The i >> 3 term stretches the pattern's period from 256 to 2048 bytes, and values above
        // 0x7f occur too, so that a signed-char slip in either CRC would show.
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + (i >> 3)) & 0xff);
        QCOMPARE(CRC_32_cal(noise), reference_crc32(noise));
    }

    void byte_conversions()
    {
        // Signed and unsigned bytes are both accepted, from -128 to 255. Negative values wrap to
        // two's complement: -4 becomes 256 - 4 = 252 = 0xfc.
        QCOMPARE(values_to_bytes({0, 255, -4, -128}), QByteArray::fromHex("00fffc80"));
        // 256 and -129 are the first values outside either end. One bad value fails the whole
        // list, even after a good one.
        for (int bad : {256, -129, 1000}) QVERIFY_EXCEPTION_THROWN(values_to_bytes({1, bad}), image_error);
        // High byte first: 128 gives 00 80 and 256 gives 01 00, the two block sizes as the control
        // info stores them.
        QCOMPARE(int_to_two_bytes(128), QByteArray::fromHex("0080"));
        QCOMPARE(int_to_two_bytes(256), QByteArray::fromHex("0100"));
        QCOMPARE(int_to_two_bytes(65534), QByteArray::fromHex("fffe"));
        // Both limits are exclusive: 0 and 65535 would fit into two bytes but are refused, so
        // 65534 above is the largest value accepted.
        for (int bad : {0, 65535, -1}) {
            try {
                int_to_two_bytes(bad);
                // QFAIL records the failure and returns from the test; it does not throw, so the
                // handler below is not entered for it.
                QFAIL("no error");
            } catch (const image_error &e) {
                QCOMPARE(QString(e.what()), QString("number must be between 0 and 65535"));
            }
        }
    }

    void combined_sizes_and_control_info_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QVector<int>>("codes");
        QTest::addColumn<int>("size");
        // Size is the single image, 32 bytes of control info and one block per code: 144 + 32 =
        // 176 here, 272 + 32 = 304 for 256-byte blocks, 176 + 7 * 128 = 1072 and 304 + 2 * 256 =
        // 816 below.
        QTest::newRow("128 none") << "TAV3A" << QVector<int>{} << 176;
        QTest::newRow("256 none") << "TAV5A" << QVector<int>{} << 304;
        QTest::newRow("128 seven") << "TAV4A" << QVector<int>{1, 2, 3, 4, 5, 6, 7} << 1072;
        // The codes are given out of order on purpose, so the order check at the end of the test
        // has something to prove.
        QTest::newRow("256 two") << "TAV5A" << QVector<int>{3, 2} << 816;
    }
    // Walks the control info byte by byte. From its start: 0-3 is C1, 4-7 is C2, 8 and 9 hold 1
    // and 0, 10 is the number of country blocks, 11-12 the block size and 13-31 are zero.
    void combined_sizes_and_control_info()
    {
        QFETCH(QString, chip);
        QFETCH(QVector<int>, codes);
        QFETCH(int, size);
        const Layout l = layout_for_chip(chip);
        const QByteArray img = phy_fixtures::combined_image(chip, codes);
        QCOMPARE(img.size(), size);
        const int ctl = l.single_size();
        // This flag sits inside the default block and tells a combined image from a single one; it
        // is set even when there are no country blocks.
        QCOMPARE(u8(img, l.flag_offset()), uint8_t(1));
        QCOMPARE(u8(img, ctl + 8), uint8_t(1));
        QCOMPARE(u8(img, ctl + 9), uint8_t(0));
        QCOMPARE(int(u8(img, ctl + 10)), codes.size());
        QCOMPARE(img.mid(ctl + 11, 2),
                 l.block_size == 128 ? QByteArray::fromHex("0080") : QByteArray::fromHex("0100"));
        QCOMPARE(img.mid(ctl + 13, 19), QByteArray(19, '\0'));
        const QByteArray blocks = img.mid(ctl + 32);
        // C2 covers everything after the control info, that is, the country blocks one after
        // another. With no country it is the CRC of empty input, 0.
        QCOMPARE(img.mid(ctl + 4, 4), crc_to_bytes(CRC_32_cal(blocks)));
        // C1 covers the 28 bytes after itself, C2 among them, so C2 has to be in place before C1
        // is computed.
        QCOMPARE(img.mid(ctl, 4), crc_to_bytes(CRC_32_cal(img.mid(ctl + 4, 28))));
        if (codes.isEmpty()) {
            QCOMPARE(img.mid(ctl + 4, 4), QByteArray(4, '\0'));
            QByteArray info =
                QByteArray(4, '\0') + QByteArray::fromHex("010000") +
                (l.block_size == 128 ? QByteArray::fromHex("0080") : QByteArray::fromHex("0100")) +
                QByteArray(19, '\0');
            // The same 28 bytes spelled out by hand, 4 + 3 + 2 + 19, so this check does not rest
            // on the image's own contents. left() and right() together cut out the four bytes at
            // ctl, the stored C1.
            QCOMPARE(img.left(ctl + 4).right(4), crc_to_bytes(CRC_32_cal(info)));
        }
        // Blocks land in ascending code order.
        QVector<int> sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        // code_index() counts from the start of a block, so the k-th country code lies k blocks
        // further on; for 128-byte blocks that is 176 + 128 * k + 126.
        for (int k = 0; k < sorted.size(); ++k)
            QCOMPARE(int(u8(img, l.first_country_offset() + l.block_size * k + l.code_index())), sorted[k]);
    }

    void single_versus_combined_flag_and_code()
    {
        // The last argument is the flag. In a 128-byte block the flag is byte 125 and the code
        // byte 126; the default block starts at 8, which gives 133 and 134 here, while the country
        // block below starts at 176.
        const QByteArray single = phy_fixtures::single_image("TAV3A", 2, 0);
        QCOMPARE(u8(single, 133), uint8_t(0));
        QCOMPARE(u8(single, 134), uint8_t(2));
        const QByteArray combined = phy_fixtures::combined_image("TAV3A", {2});
        QCOMPARE(u8(combined, 176 + 125), uint8_t(1));
        QCOMPARE(u8(combined, 176 + 126), uint8_t(2));
        const Image img = parse_image(combined, layout_for_chip("TAV3A"));
        QVERIFY(img.problems().isEmpty());
    }

    void combin_bin_orders_by_numeric_code()
    {
        QTemporaryDir dir;
        const QString chip = "TAV3A";
        write(dir.filePath("TAV3A_init_data_Default" + kStamp), phy_fixtures::single_image(chip, 0, 1));
        // 10 is among the codes because a sort by name would put it before 2 and 7.
        for (int code : {7, 2, 10})
            write(dir.filePath(QString("TAV3A_init_data_R_%1_multi").arg(code) + kStamp),
                  phy_fixtures::single_image(chip, code, 1));
        const QString out = dir.filePath("TAV3A_Init_Data_Combined" + kStamp);
        combin_bin(out, dir.path(), chip);
        // No chip is passed, so the reader has to find the block size from the data; the next
        // check shows that it found 128.
        const Image img = read_image_file(out);
        QCOMPARE(img.layout.block_size, 128);
        QVERIFY(img.combined);
        QCOMPARE(img.count, 3);
        QVector<int> order;
        // blocks[0] is the default block, which count leaves out: three countries make four
        // blocks. The loop therefore starts at 1.
        for (int k = 1; k < img.blocks.size(); ++k) order << img.blocks[k].code;
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into more macro arguments.
        QCOMPARE(order, (QVector<int>{2, 7, 10}));
        QVERIFY2(img.problems().isEmpty(), qPrintable(img.problems().join('\n')));
        // The default image is taken whole; its flag is forced to 1.
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray def = phy_fixtures::single_image(chip, 0, 1);
        QCOMPARE(f.read(144), def);
    }

    void combin_bin_refuses_bad_folders_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        QTest::newRow("no default") << QStringList{"FCC_2"} << "no \"Default\" image";
        QTest::newRow("two defaults") << QStringList{"Default", "Default_x"} << "two default images";
        QTest::newRow("same code") << QStringList{"Default", "FCC_2", "USA_2"}
                                   << "two images of certification code 2";
        QTest::newRow("no code") << QStringList{"Default", "Japan"} << "no certification code";
        QTest::newRow("short image") << QStringList{"Default", "short_CE_3"} << "has 100 bytes";
    }
    // Each name becomes a file in a fresh folder. combin_bin has to throw with the expected text
    // and must not leave an output file behind.
    void combin_bin_refuses_bad_folders()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QTemporaryDir dir;
        for (const QString &n : names) {
            // Each image carries code 3, whatever its name says. The "same code" row still expects
            // a complaint about code 2, so the code is taken from the file name and not from the
            // block.
            QByteArray data = phy_fixtures::single_image("TAV4B", 3, 1);
            // 100 bytes is less than the 144 of a single image with 128-byte blocks.
            if (n.startsWith("short")) data.truncate(100);
            write(dir.filePath("TAV4B_init_data_" + n + kStamp), data);
        }
        const QString out = dir.filePath("TAV4B_Init_Data_Combined" + kStamp);
        try {
            combin_bin(out, dir.path(), "TAV4B");
            QFAIL("no error");
        } catch (const image_error &e) {
            QVERIFY2(QString(e.what()).contains(message), e.what());
        }
        QVERIFY(!QFile::exists(out));
    }

    // -1 stands for "no code in the name". In the rows, + binds tighter than <<, so the stamp is
    // joined to the name before the name goes into the table.
    void code_from_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("plain") << "TAV5A_init_data_FCC_2" + kStamp << 2;
        QTest::newRow("multi") << "TAV5A_init_data_FCC_2_multi" + kStamp << 2;
        QTest::newRow("two digits") << "TAV5A_init_data_IFETEL_13" + kStamp << 13;
        QTest::newRow("none") << "TAV5A_init_data_default" + kStamp << -1;
        // The name does hold a code, but it belongs to another chip than the TAV5A the test asks
        // for, so it does not count.
        QTest::newRow("other chip") << "TAV3A_init_data_FCC_2" + kStamp << -1;
    }
    void code_from_names()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QCOMPARE(code_from_file_name(name, "TAV5A"), code);
    }

    void reader_single_and_combined()
    {
        const Layout l = layout_for_chip("TAV5A");
        const Image single = parse_image(phy_fixtures::single_image("TAV5A", 2), l);
        QVERIFY(!single.combined);
        QCOMPARE(single.blocks.size(), 1);
        QCOMPARE(single.blocks[0].code, 2);
        QCOMPARE(single.blocks[0].bytes, phy_fixtures::block(256, 2, 0));
        // Bytes after the image do not change its length: 304 bytes go in, and 8 + 256 + 8 = 272
        // come back.
        QCOMPARE(image_length(phy_fixtures::single_image("TAV5A", 2) + QByteArray(32, '\xff'), l), 272);

        const QByteArray comb = phy_fixtures::combined_image("TAV5A", {3, 2});
        // The first probe_size() bytes are enough to tell the full length, 304 + 2 * 256 = 816, so
        // a caller can read a short piece first and then know how much to fetch.
        QCOMPARE(image_length(comb.left(l.probe_size()), l), 816);
        const Image c = parse_image(comb, l);
        QCOMPARE(c.count, 2);
        QCOMPARE(c.blocks.size(), 3);
        // Code 3 was passed first but is the last block, after the default and code 2; as part of
        // a combined image its flag is 1.
        QCOMPARE(c.blocks[2].bytes, phy_fixtures::block(256, 3, 1));
        QVERIFY(c.problems().isEmpty());
    }

    void reader_rejects_broken_images_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        const QByteArray comb = phy_fixtures::combined_image("TAV3A", {1, 2});
        QByteArray notImage = comb;
        notImage[0] = char(0xff);
        QByteArray bigN = comb;
        // Byte 154 is 144 + 10, the number of country blocks. Nine would need 176 + 9 * 128 = 1328
        // bytes, but the image has 432.
        bigN[154] = char(9);
        QTest::newRow("first byte") << notImage << "not 0x50";
        QTest::newRow("empty") << QByteArray() << "not 0x50";
        QTest::newRow("short single")
            << phy_fixtures::single_image("TAV3A", 1).left(100) << "needs 144 bytes, only 100";
        // 300 bytes end inside the first country block, which spans 176 to 303.
        QTest::newRow("short combined") << comb.left(300) << "only 300 bytes";
        QTest::newRow("N beyond the data") << bigN << "announces 9 country blocks";
        // The default block is whole and its flag announces a combined image, but only 6 of the 32
        // control info bytes are there.
        QTest::newRow("combined without control info") << comb.left(150) << "only 150 were read";
    }
    // Images whose structure cannot be followed make parse_image throw. CRC mismatches do not:
    // they are collected in problems(), as the next test shows.
    void reader_rejects_broken_images()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        try {
            parse_image(data, layout_for_chip("TAV3A"));
            QFAIL("no error");
        } catch (const image_error &e) {
            QVERIFY2(QString(e.what()).contains(message), e.what());
        }
    }

    void reader_reports_crc_mismatches_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("messages");
        // Neither C1 nor C2 covers the default block, so its own CRC-8 is the only one to notice.
        QTest::newRow("default block") << 8 + 40 << QStringList{"CRC-8 of the default block"};
        // A country block is covered by its CRC-8 and by C2.
        QTest::newRow("country block")
            << 176 + 128 + 5 << QStringList{"CRC-8 of the country 2 block", "CRC-32 of the country blocks"};
        QTest::newRow("C1") << 144 + 1 << QStringList{"CRC-32 of the multi control info"};
        // The stored C2 lies inside what C1 covers.
        QTest::newRow("C2") << 144 + 6
                            << QStringList{"CRC-32 of the multi control info",
                                           "CRC-32 of the country blocks"};
    }
    void reader_reports_crc_mismatches()
    {
        QFETCH(int, offset);
        QFETCH(QStringList, messages);
        QByteArray comb = phy_fixtures::combined_image("TAV3A", {1, 2});
        // Flips a single bit, which a CRC cannot miss, and leaves the stored CRCs as they were.
        comb[offset] = char(comb[offset] ^ 0x40);
        const QStringList p = parse_image(comb, layout_for_chip("TAV3A")).problems();
        // The count is compared first: an additional message fails the test, and the loop below
        // can index both lists. The order of the messages matters too.
        QCOMPARE(p.size(), messages.size());
        for (int i = 0; i < p.size(); ++i) QVERIFY2(p[i].startsWith(messages[i]), qPrintable(p[i]));
    }

    // A file is the image and nothing more: its length is fixed by the format, whichever block
    // size, whether or not the chip is named. Bytes after a single image, a country block beyond
    // the announced count or a stray byte are reported; the exact image is sound.
    void file_length_is_exact_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("trailing");
        for (const QString &chip : QStringList{"TAV3A", "TAV5A"}) {
            const int bs = layout_for_chip(chip).block_size;
            const QByteArray single = phy_fixtures::single_image(chip, 2);
            const QByteArray comb = phy_fixtures::combined_image(chip, {2, 3});
            const QByteArray extra_block = phy_fixtures::block(bs, 5, 1);
            // The chip is part of the row name because both chips go through the same set of rows.
            auto row = [&](const char *what, const QByteArray &data, int trailing) {
                QTest::newRow(qPrintable(chip + " " + what)) << chip << data << trailing;
            };
            row("single", single, 0);
            row("combined", comb, 0);
            row("combined without countries", phy_fixtures::combined_image(chip, {}), 0);
            row("single + 1 byte", single + QByteArray(1, '\0'), 1);
            row("single + padding", single + QByteArray(32, '\xff'), 32);
            // For TAV3A this is 144 + 128 = 272 bytes, exactly the length of a single image with
            // 256-byte blocks, so without the chip the length alone does not show the surplus.
            row("single + a block", single + extra_block, bs);
            row("combined + a block beyond the count", comb + extra_block, bs);
            row("combined + 1 byte", comb + QByteArray(1, 'x'), 1);
        }
    }
    void file_length_is_exact()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, data);
        QFETCH(int, trailing);
        QTemporaryDir dir;
        const QString path = dir.filePath("img.bin");
        write(path, data);
        // Each file is read twice, with the chip named and with an empty name, where the block
        // size has to come from the data.
        for (const QString &given : {chip, QString()}) {
            const QStringList p = read_image_file(path, given).problems();
            if (trailing == 0) {
                QVERIFY2(p.isEmpty(), qPrintable(given + ": " + p.join('\n')));
                QCOMPARE(read_image_file(path, given).layout.block_size, layout_for_chip(chip).block_size);
            } else if (!given.isEmpty()) {
                // With the chip the block size is known: the message counts the extra bytes.
                QVERIFY2(p.filter(QStringLiteral("%1 bytes follow the image").arg(trailing)).size() == 1,
                         qPrintable(p.join('\n')));
            } else {
                // Without it, some lengths read as the other block size; either way not sound.
                QVERIFY2(!p.isEmpty(), "a file longer than its image passed the check");
            }
        }
        // Flash holds whatever follows an image: reading it from there is not a fault.
        QVERIFY(parse_image(data, layout_for_chip(chip)).problems().filter("follow the image").isEmpty());
    }

    // Checks that make_bin either replaces the target with the complete data or throws and leaves
    // the old contents, with no stray file beside it.
    void make_bin_writes_whole_files_or_nothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        make_bin({0x50, -4, 255}, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray::fromHex("50fcff"));
        // Closed so that the same QFile can be opened again below; opening a device that is
        // already open fails.
        f.close();
        // A value that does not fit leaves the earlier file untouched.
        QVERIFY_EXCEPTION_THROWN(make_bin({1, 300}, path), image_error);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray::fromHex("50fcff"));
        QVERIFY_EXCEPTION_THROWN(make_bin({1}, dir.filePath("missing/a.bin")), image_error);
        // The one entry shows that the failed calls left no partial or temporary file in the
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bin"});
        // /dev/full is not replaced, nor written to.
        QVERIFY_EXCEPTION_THROWN(make_bin({1}, "/dev/full"), image_error);
        QVERIFY(!QFileInfo("/dev/full").isFile());

        SmallDisk disk(256);
        // Where the small disk cannot be set up, the test ends here and still passes on the checks
        // above.
        if (!disk.ok()) {
            qInfo("full-disk case skipped: %s", qPrintable(disk.reason()));
            return;
        }
        const QString on_disk = disk.path("TAV3A_init_data_FCC.bin");
        // The good file has to be written before the disk is filled, as it is what the failed
        // write must preserve.
        make_bin({0x50, -4, 255}, on_disk);
        disk.fill_leaving(0);
        try {
            make_bin(QVector<int>(20000, 7), on_disk);
            QFAIL("a write to a full disk was reported as success");
        } catch (const image_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("No space left"), e.what());
        }
        QFile g(on_disk);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray::fromHex("50fcff"));
        QCOMPARE(disk.entries(), QStringList{"TAV3A_init_data_FCC.bin"});
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestPhyInitImage)
#include "tst_phy_init_image.moc"

// The PHY init data generators: values computed from the workbook, what stays the template's,
// run shapes and names, and bad workbooks that must leave no image behind.
#include "gen_fixture.h"
#include "power_limit/gen_phy_init_data_bin_tav2a.h"
#include "power_limit/gen_phy_init_data_bin_tav4a.h"
#include "power_limit/gen_phy_init_data_bin_tav5a.h"
#include "support/small_disk.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

QByteArray read_file(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Sets every numeric cell of a column of a power sheet (rows first..last) to v.
void set_column(plt_samples::Sheet &s, int col, int first, int last, double v)
{
    // Only cells that already hold a number are overwritten, so "NA" texts and empty cells keep
    // their meaning. Rows and columns count from zero with the headings in row 0, so channel 1 is
    // row 1.
    for (int r = first; r <= last; ++r)
        if (s.value(r, col).kind == xls::Value::Number) s.num(r, col, v);
}

// The one single image a run wrote.
QByteArray single_block(const phy_gen::RunResult &r, int block_size)
{
    // Combined images are passed over because their file holds several blocks. With more than one
    // single image in the result, the first one written is taken.
    for (const phy_gen::WrittenImage &w : r.images)
        if (!w.combined) return block_of(read_file(w.path), block_size);
    // A run that wrote no single image gives an empty array here instead of a block.
    return {};
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot of the same name without that ending. Most tests build a GenRoot, change cells of
// its in-memory workbook or bytes of its template, run the generator and then check single bytes
// by their offset in the block.
class TestPhyGen : public QObject {
    Q_OBJECT
private slots:
    void rounding_data()
    {
        // Halves go to the even neighbour, so 80.5 and 81.5 end up two apart, at 80 and 82.
        // Ordinary round-half-up would give 81 for the first row and fail here.
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("r");
        QTest::newRow("half down to even") << 80.5 << 80;
        QTest::newRow("half up to even") << 81.5 << 82;
        QTest::newRow("negative half") << -2.5 << -2;
        QTest::newRow("above half") << 78.75 << 79;
        QTest::newRow("below half") << -0.25 << 0;
    }
    void rounding()
    {
        QFETCH(double, v);
        QFETCH(int, r);
        QCOMPARE(phy_gen::round_half_even(v), r);
    }

    void tav2a_backoff_index_data()
    {
        // The index is the first level that is not above the limit: 19 lies between 20 and 18 and
        // gives 1, while 21 is above every level and gives 0. Below the last level the expected
        // numbers continue with whole dB: 7.5 is 2.5 dB under 10, so 5 + 2 = 7. For -2 that sum
        // would be 17, but 15 is expected, the most a nibble can hold.
        QTest::addColumn<double>("limit");
        QTest::addColumn<int>("index");
        // The limit becomes part of the row name, so a failing row can be told from the others in
        // the test output.
        for (auto c : QVector<std::pair<double, int>>{
                 {20, 0}, {19, 1}, {18, 1}, {17.5, 2}, {10, 5}, {9, 6}, {7.5, 7}, {-2, 15}, {21, 0}})
            QTest::addRow("%g dBm", c.first) << c.first << c.second;
    }
    void tav2a_backoff_index()
    {
        QFETCH(double, limit);
        QFETCH(int, index);
        QCOMPARE(gen_phy_init_data_bin_tav2a::get_pwr_index({20, 18, 16, 14, 12, 10}, limit), index);
    }

    // Levels keep the template's spacing (80..60 quarter-dB) anchored at the measured mean
    // (19 dBm): 19, 18, 17, 16, 15, 14 dBm.
    void tav2a_levels_nibbles_and_na_channel()
    {
        GenRoot g("TAV2A");
        auto &act = g.book.sheet("Actual_Result");
        // A flat column makes the measured mean exactly 19, whatever numbers the sample workbook
        // came with.
        set_column(act, 1, 1, 14, 19.0);
        auto &fcc = g.book.sheet("FCC_2");
        // Both 20 MHz columns of a channel share one byte, the 11b index in the high nibble and
        // the OFDM index in the low one. Channel 1 therefore becomes 0x15 at byte 62, and channel
        // 2 becomes 0x06 at byte 63.
        fcc.num(1, 1, 18);                                            // 11b: between 19 and 18 -> level 1
        fcc.num(1, 2, 14);                                            // OFDM: at level 5 -> 5
        fcc.num(2, 1, 19.5);                                          // above level 0 -> 0
        fcc.num(2, 2, 12.5);                                          // 1.5 dB below level 5 -> 6
        const double ht40[9] = {18, 17, 16, 15, 14, 13, 12, 11, 10};  // indexes 1..9
        // The nine 40 MHz limits belong to channels 3 to 11, which are the rows 3 to 11 of column
        // 3.
        for (int k = 0; k < 9; ++k) fcc.num(3 + k, 3, ht40[k]);
        // Byte 75 is channel 14, since 62 + 13 = 75. The marker 0xEE must survive, which shows
        // that a channel without limits is left alone and not written as zero.
        g.template_byte(75, 0xEE);  // channel 14 is "NA" in both 20 MHz columns
        // Nine nibbles fill four and a half bytes. The F planted in the unused high nibble must be
        // gone afterwards, as the last byte is expected to be 0x09 and not 0xF9.
        g.template_byte(80, 0xF0);
        const QByteArray b = single_block(g.run({"FCC"}, false, true), 128);
        QCOMPARE(byte_at(b, 61), 2);
        QCOMPARE(byte_at(b, 62), 0x15);
        QCOMPARE(byte_at(b, 63), 0x06);
        // Here the lower channel sits in the low nibble, the reverse of the 20 MHz bytes'
        // high-nibble-first order: indexes 1 and 2 give 0x21, and 3 and 4 give 0x43.
        QCOMPARE(b.mid(76, 5), QByteArray::fromHex("2143658709"));
        QCOMPARE(byte_at(b, 75), 0xEE);
        QCOMPARE(b.mid(44, 6), QByteArray::fromHex("504c4844403c"));  // template levels untouched
    }

    void tav2a_power_by_rate_only()
    {
        GenRoot g("TAV2A");
        // Row n of the target sheet lands in byte 43 + n. Rows 7 and 8 are checked for truncation
        // toward zero instead of rounding, and a negative result is stored as its two's complement
        // byte.
        auto &pbr = g.book.sheet("PowerByRate_TargetPower");
        pbr.num(1, 1, 20.125);  // 80.5 -> 80
        pbr.num(7, 1, 3.9);     // truncated -> 3
        pbr.num(8, 1, -1.7);    // truncated -> -1 -> 255
        const phy_gen::RunResult r = g.run({"FCC"}, true, false);
        // Without power limits the region makes no difference to the content, so the request for
        // FCC is answered by one image named "default".
        QCOMPARE(r.images.size(), 1);
        QVERIFY2(QFileInfo(r.images[0].path).fileName().startsWith("TAV2A_init_data_default_"),
                 qPrintable(r.images[0].path));
        const QByteArray b = block_of(read_file(r.images[0].path), 128);
        QCOMPARE(byte_at(b, 44), 80);
        QCOMPARE(byte_at(b, 50), 3);
        QCOMPARE(byte_at(b, 51), 255);
        // Bytes 125 and 126, the flag and the region code, stay zero in a default image.
        QCOMPARE(byte_at(b, 125), 0);
        QCOMPARE(byte_at(b, 126), 0);
        // With the power limit switched off, byte 61 must be the template's own, whereas the limit
        // run above sets it to 2.
        QCOMPARE(byte_at(b, 61), byte_at(block_of(g.templ, 128), 61));
    }

    // Targets 80, 68, 64, 60 against the measured means give one offset for every channel.
    void tav3a_offset_data()
    {
        // Each mean is turned into quarter-dB and subtracted from its target. In the first row 80
        // - 82, 68 - 68, 64 - 65 and 60 - 60 add up to -3, a mean of -0.75. The three rows
        // together pin down the rounding: nearest would turn -0.75 into -1, and plain truncation
        // would turn 0.75 into 0.
        QTest::addColumn<QVector<double>>("means");
        QTest::addColumn<int>("offset");
        QTest::newRow("mean -0.75 -> 0") << QVector<double>{20.5, 17.0, 16.25, 15.0} << 0;
        QTest::newRow("mean 0.75 -> 1") << QVector<double>{19.75, 16.5, 16.0, 15.0} << 1;
        QTest::newRow("mean -2.5 -> -2") << QVector<double>{20.75, 17.75, 16.5, 15.5} << -2;
    }
    void tav3a_offset()
    {
        QFETCH(QVector<double>, means);
        QFETCH(int, offset);
        GenRoot g("TAV3A");
        auto &pbr = g.book.sheet("PowerByRate_TargetPower");
        // Row n of the targets goes to byte 1 + n, so rows 1, 3, 7 and 11 are read back from bytes
        // 2, 4, 8 and 12. They are the reference rates that the four measured columns are compared
        // with.
        pbr.num(1, 1, 20);
        pbr.num(3, 1, 17);
        pbr.num(7, 1, 16);
        pbr.num(11, 1, 15);
        auto &act = g.book.sheet("Actual_Result");
        for (int k = 0; k < 4; ++k) set_column(act, k + 1, 1, 14, means[k]);
        // 19.5 dBm is 78 quarter-dB, and the offset is added on top. The third data row therefore
        // expects 76 in byte 19.
        g.book.sheet("CE_3").num(1, 1, 19.5);
        const QByteArray b = single_block(g.run({"CE"}, true, true), 128);
        QCOMPARE(b.mid(2, 1) + b.mid(4, 1) + b.mid(8, 1) + b.mid(12, 1), QByteArray::fromHex("5044403c"));
        QCOMPARE(byte_at(b, 18), 1);
        QCOMPARE(byte_at(b, 19), 78 + offset);
    }

    // Checks the TAV4A byte positions, which differ from those of TAV3A: byte 18 holds a rate
    // target here and the limit switch is at byte 24, with the limits starting at 25.
    void tav4a_layout()
    {
        GenRoot g("TAV4A");
        auto &pbr = g.book.sheet("PowerByRate_TargetPower");
        pbr.num(17, 1, 14.25);  // target 16 -> block 18
        auto &fcc = g.book.sheet("FCC_2");
        // Rising limits give every 40 MHz channel its own byte value, from 52 for channel 3 to 84
        // for channel 11, so a shift by one position would be noticed.
        for (int ch = 3; ch <= 11; ++ch) fcc.num(ch, 4, 10 + ch);
        fcc.text(14, 1, "NA");
        // Channel 14 of the first column is byte 25 + 13 = 38. Its cell was just set to "NA", so
        // the marker has to come through unchanged.
        g.template_byte(38, 0xEE);
        // Same measured power as targets: the offset is 0 when all modes match.
        auto &act = g.book.sheet("Actual_Result");
        // The targets are read in quarter-dB from the sample template and divided by 4 to get dBm.
        // Any difference between measured power and target would shift all the limit bytes checked
        // below.
        const QByteArray t = block_of(plt_samples::template_image("TAV4A"), 128);
        set_column(act, 1, 1, 18, byte_at(t, 2) / 4.0);
        set_column(act, 2, 1, 18, byte_at(t, 4) / 4.0);
        set_column(act, 3, 1, 18, byte_at(t, 8) / 4.0);
        set_column(act, 4, 1, 18, pbr.value(15, 1).number);  // HT40 reference target
        const QByteArray b = single_block(g.run({"FCC"}, true, true), 128);
        QCOMPARE(byte_at(b, 18), 57);
        QCOMPARE(byte_at(b, 24), 1);
        for (int ch = 3; ch <= 11; ++ch) QCOMPARE(byte_at(b, 67 + ch - 3), (10 + ch) * 4);
        QCOMPARE(byte_at(b, 38), 0xEE);
        QCOMPARE(byte_at(b, 25), phy_gen::round_half_even(g.book.sheet("FCC_2").value(1, 1).number * 4));
    }

    // For TAV4B only bytes 2 to 11 take targets from the workbook. The bytes 12 to 15 and 61 to 69
    // are compared with the template to catch a generator that writes too far.
    void tav4b_ten_targets_rest_untouched()
    {
        GenRoot g("TAV4B");
        const QByteArray t = block_of(g.templ, 128);
        const QByteArray b = single_block(g.run({"KCC"}, true, true), 128);
        const auto &pbr = g.book.sheet("PowerByRate_TargetPower");
        for (int i = 0; i < 10; ++i)
            QCOMPARE(byte_at(b, 2 + i), phy_gen::round_half_even(pbr.value(1 + i, 1).number * 4));
        QCOMPARE(b.mid(12, 4), t.mid(12, 4));
        QCOMPARE(b.mid(61, 9), t.mid(61, 9));
        QCOMPARE(byte_at(b, 18), 1);
        // Byte 126 carries the certification code of the region, which is 5 for KCC.
        QCOMPARE(byte_at(b, 126), 5);
    }

    // Unlike TAV3A, this chip corrects each channel by its own measured power, and empty limit
    // cells take the value of their group's reference channel.
    void tav5a_fill_and_per_channel_offset()
    {
        GenRoot g("TAV5A");
        auto &pbr = g.book.sheet("PowerByRate_TargetPower");
        pbr.num(1, 1, 19);  // target 76
        auto &act = g.book.sheet("Actual_Result");
        set_column(act, 1, 1, 14, 19.5);  // 78
        auto &ce = g.book.sheet("CE_3");
        // The whole column is blanked first so that the three numbers set next are the only source
        // for all 14 channels.
        for (int ch = 1; ch <= 14; ++ch) ce.text(ch, 1, QString());
        ce.num(1, 1, 18);     // group 1..4
        ce.num(7, 1, 21);     // group 5..9
        ce.num(13, 1, -0.5);  // group 10..14: 76 - 78 - 2 = -4 -> 252
        // 5 GHz 11a: only the three reference channels.
        for (int i = 0; i < 28; ++i) ce.text(17 + i, 1, QString());
        ce.num(17, 1, 16);
        ce.num(25, 1, 15);
        ce.num(36, 1, 14);
        const QByteArray b = single_block(g.run({"CE"}, true, true), 256);
        QCOMPARE(byte_at(b, 40), 1);
        // The correction is 76 - 78 = -2. Channels 1 to 4 get 72 - 2 = 70, channels 5 to 9 get 84
        // - 2 = 82, and the rest wrap from -4 to 252.
        for (int c = 0; c < 14; ++c) QCOMPARE(byte_at(b, 41 + c), c < 4 ? 70 : c < 9 ? 82 : 252);
        // The 11a target is taken from the finished block, so the expectations below hold for
        // whatever target the sample workbook has.
        const int t11a = byte_at(b, 21);
        for (int i = 0; i < 28; ++i) {
            // The limit is the same within a group but the measured power is looked up for each
            // channel, so neighbouring bytes may differ. Measured power and limit are rounded
            // separately before they are combined, and adding them first could give another
            // result.
            const double a = act.value(17 + i, 1).number;
            const double l = i < 8 ? 16 : i < 19 ? 15 : 14;
            QCOMPARE(byte_at(b, 106 + i),
                     t11a - phy_gen::round_half_even(a * 4) + phy_gen::round_half_even(l * 4));
        }
        // The last byte of the 256-byte block is its checksum, so it has to match the block as it
        // stands after all targets and limits are in.
        QCOMPARE(byte_at(b, 255), int(phy_init::tav_crc8(b)));
    }

    void tav5a_fill_rules_data()
    {
        // Each list gives, for every channel position, the zero-based position its value is taken
        // from. In the 20 MHz row these are 0, 6 and 12, that is channels 1, 7 and 13. In the 2.4
        // GHz 40 MHz row the positions begin at channel 3, so 0, 4 and 6 mean channels 3, 7 and 9.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("refs");
        QTest::newRow("2.4 GHz 20 MHz")
            << "pwr_11g" << 14 << QVector<int>{0, 0, 0, 0, 6, 6, 6, 6, 6, 12, 12, 12, 12, 12};
        QTest::newRow("2.4 GHz 40 MHz") << "pwr_11n_40" << 9 << QVector<int>{0, 0, 0, 4, 4, 4, 6, 6, 6};
        QTest::newRow("5 GHz 40 MHz")
            << "pwr_11n_40_5g" << 14 << QVector<int>{0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 10, 10, 10, 10};
    }
    void tav5a_fill_rules()
    {
        QFETCH(QString, mode);
        QFETCH(int, count);
        QFETCH(QVector<int>, refs);
        QVector<std::optional<double>> v(count);
        // Only the reference positions get a number, and that number names its position. A slot
        // that ends as 106 was filled from position 6, so a wrong source shows in the comparison.
        for (int r : refs) v[r] = 100 + r;
        gen_phy_init_data_bin_tav5a::fill_list(v, gen_phy_init_data_bin_tav5a::fill_rules_for(mode));
        for (int i = 0; i < count; ++i) QCOMPARE(*v[i], 100.0 + refs[i]);
    }

    // Which workbook belongs to which chip: the window's selection and the generator share it.
    void workbook_names_data()
    {
        // The rows fix the rule for reading a chip name out of a file name: the first name found
        // counts, upper and lower case differ, and the name must not run on in letters or after an
        // underscore. A dash ends it. This keeps TAV2B from accepting the workbook of TAV2B_ECO0.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("matches");
        QTest::newRow("own name") << "TX_Power_setting_TAV5A.xls"
                                  << "TAV5A" << true;
        QTest::newRow("other chip") << "TX_Power_setting_TAV5A.xls"
                                    << "TAV3A" << false;
        QTest::newRow("name with underscore") << "TX_Power_setting_TAV2B_ECO0.xls"
                                              << "TAV2B_ECO0" << true;
        QTest::newRow("its shorter family name") << "TX_Power_setting_TAV2B_ECO0.xls"
                                                 << "TAV2B" << false;
        QTest::newRow("sibling revision") << "TX_Power_setting_TAV2B_ECO1.xls"
                                          << "TAV2B_ECO0" << false;
        QTest::newRow("name runs on after _") << "TX_Power_setting_TAV3A_v2.xls"
                                              << "TAV3A" << false;
        QTest::newRow("name runs on in letters") << "TX_Power_setting_TAV3AB.xls"
                                                 << "TAV3A" << false;
        QTest::newRow("name ends at a dash") << "TX_Power_setting_TAV3A-v2.xls"
                                             << "TAV3A" << true;
        QTest::newRow("first chip name counts") << "TAV4A_from_TAV4B.xls"
                                                << "TAV4B" << false;
        QTest::newRow("lower case") << "TX_Power_setting_tav3a.xls"
                                    << "TAV3A" << false;
        QTest::newRow("no chip name") << "limits.xls"
                                      << "TAV3A" << false;
        QTest::newRow("folder names are not read") << "/w/TAV3A/limits.xls"
                                                   << "TAV3A" << false;
        QTest::newRow("full path") << "/w/TAV4A/TX_Power_setting/TX_Power_setting_TAV3A.xls"
                                   << "TAV3A" << true;
    }
    void workbook_names()
    {
        QFETCH(QString, path);
        QFETCH(QString, chip);
        QFETCH(bool, matches);
        QCOMPARE(phy_gen::workbook_matches_chip(path, chip), matches);
    }

    void names_flags_and_folders()
    {
        GenRoot g("TAV3A");
        const phy_gen::RunResult single = g.run({"FCC"}, true, true);
        // The folder is spelled "contry" for this chip and "country" for TAV5A further down. Both
        // spellings are part of the expected output names, so changing one of them breaks its
        // test.
        QVERIFY(QRegularExpression("/init_data_bin_diff_contry_TAV3A_\\d{8}_\\d{6}$")
                    .match(single.folder)
                    .hasMatch());
        QCOMPARE(single.images.size(), 1);
        // The stamp is eight digits, an underscore and six digits, 15 characters in all. Folder
        // and file must carry the same one.
        const QString stamp = single.folder.right(15);
        QCOMPARE(QFileInfo(single.images[0].path).fileName(), "TAV3A_init_data_FCC_2_" + stamp + ".bin");
        const QByteArray s = read_file(single.images[0].path);
        QCOMPARE(s.size(), 144);
        // These two offsets count from the start of the file, not of the block. The flag is 0 in a
        // single image, and the code after it is 2 for FCC.
        QCOMPARE(byte_at(s, 133), 0);
        QCOMPARE(byte_at(s, 134), 2);

        GenRoot c("TAV3A");
        const phy_gen::RunResult comb = c.run({}, true, true, true);
        QCOMPARE(comb.images.size(), 7);  // Default, five regions, the combined image
        const phy_gen::WrittenImage &w = comb.images.last();
        QVERIFY(w.combined);
        QCOMPARE(QFileInfo(w.path).fileName(), "TAV3A_Init_Data_Combined_" + comb.folder.right(15) + ".bin");
        const phy_init::Image img = phy_init::read_image_file(w.path, "TAV3A");
        // The first part is as long as a single image, 144 bytes. Then come 32 bytes and one
        // 128-byte block for each of the five regions, 816 bytes in total.
        QCOMPARE(w.size, 144 + 32 + 5 * 128);
        QVERIFY(img.problems().isEmpty());
        QVector<int> codes;
        // Block 0 is the default block and carries no region, so the loop starts at 1. Every
        // region block must have its flag at byte 125 set.
        for (int k = 1; k < img.blocks.size(); ++k) {
            codes << img.blocks[k].code;
            QCOMPARE(byte_at(img.blocks[k].bytes, 125), 1);
        }
        QCOMPARE(codes, (QVector<int>{1, 2, 3, 5, 6}));
        // The sums reported by the writer are compared with those the reader computes from the
        // file, so the two sides have to agree on what is covered.
        QCOMPARE(w.c1, img.c1_computed);
        QCOMPARE(w.c2, img.c2_computed);
        // The FCC block inside the combined image is the single image's block but flag 1.
        QByteArray fcc = img.blocks[2].bytes;
        QByteArray fromSingle = block_of(s, 128);
        // The comparison stops before byte 125, because the flag there is 0 in the single image
        // and 1 in the combined one.
        QCOMPARE(fcc.left(125), fromSingle.left(125));
    }

    // For TAV5A one run writes both kinds of image without being asked for a combined one: with
    // both switches on, the single image goes to Single and the combined one to Multi.
    void tav5a_single_run_single_and_multi()
    {
        GenRoot g("TAV5A");
        const phy_gen::RunResult r = g.run({"FCC"}, true, true);
        QVERIFY(QRegularExpression("/init_data_bin_diff_country_TAV5A_\\d{8}_\\d{6}$")
                    .match(r.folder)
                    .hasMatch());
        const QMap<QString, QByteArray> out = g.outputs();
        QCOMPARE(out.size(), 2);
        const QString stamp = r.folder.right(15);
        const QString base = QFileInfo(r.folder).fileName();
        QCOMPARE(out.value(base + "/Single/TAV5A_init_data_FCC_2_" + stamp + ".bin").size(), 272);
        const QByteArray multi = out.value(base + "/Multi/TAV5A_Init_Data_Combined_" + stamp + ".bin");
        // A single image of 272 bytes, 32 more bytes and one 256-byte region block make 560.
        QCOMPARE(multi.size(), 560);
        const phy_init::Image img = phy_init::parse_image(multi, phy_init::layout_for_chip("TAV5A"));
        QCOMPARE(img.blocks[1].code, 2);
        QVERIFY(img.problems().isEmpty());

        // Power limit alone: the single image stays in the output folder.
        GenRoot p("TAV5A");
        const phy_gen::RunResult r2 = p.run({"FCC", "CE"}, false, true);
        QStringList names = p.outputs().keys();
        // Cutting the first path section drops the run's own folder, and replacing the stamp by
        // "T" makes the names the same on every run. The map's keys are sorted, so "Multi" comes
        // before the "TAV5A" files.
        for (QString &n : names) n = n.section('/', 1).replace(r2.folder.right(15), "T");
        QCOMPARE(names, (QStringList{"Multi/TAV5A_Init_Data_Combined_T.bin", "TAV5A_init_data_CE_3_T.bin",
                                     "TAV5A_init_data_FCC_2_T.bin"}));
    }

    // Every failure names what is wrong and leaves no image at all.
    void bad_input_data()
    {
        // The edit column is a small command split at spaces: a verb, then mostly sheet, row,
        // column and value. Rows and columns count from zero while the messages use spreadsheet
        // names, so "FCC_2 2 1" is expected as cell B3. No part of an edit may contain a space.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown region") << "TAV3A"
                                        << "region XYZ"
                                        << "no limit sheet for the region \"XYZ\"";
        QTest::newRow("settings sheet is no region") << "TAV3A"
                                                     << "region Config"
                                                     << "no limit sheet for the region \"Config\"";
        QTest::newRow("missing sheet") << "TAV3A"
                                       << "drop Actual_Result"
                                       << "has no sheet \"Actual_Result\"";
        QTest::newRow("text in a limit cell") << "TAV3A"
                                              << "text FCC_2 2 1 abc"
                                              << "sheet \"FCC_2\", cell B3: \"abc\" is not a number";
        // 70 dBm is 280 quarter-dB, more than a byte can store. The expected text stops after the
        // first digit because the offset from the measured power also goes into the number.
        QTest::newRow("limit too high") << "TAV3A"
                                        << "num FCC_2 4 2 70"
                                        << "sheet \"FCC_2\", cell C5: the stored value 2";
        QTest::newRow("limit too negative") << "TAV4A"
                                            << "num CE_3 1 1 -40"
                                            << "sheet \"CE_3\", cell B2: the stored value -1";
        QTest::newRow("TAV4A row past the map") << "TAV4A"
                                                << "num FCC_2 15 1 17"
                                                << "sheet \"FCC_2\", cell B16: the block holds";
        QTest::newRow("HT40 outside 3..11") << "TAV3A"
                                            << "num FCC_2 12 4 15"
                                            << "sheet \"FCC_2\", cell E13: the block holds";
        QTest::newRow("TAV2A 40 MHz channel 12") << "TAV2A"
                                                 << "num FCC_2 12 3 15"
                                                 << "sheet \"FCC_2\", cell D13: a 40 MHz limit";
        // A channel's 11b and OFDM indexes share one byte on this chip, so a limit in only one of
        // the two columns cannot be stored. With "NA" in both, the template's byte stays, which is
        // allowed.
        QTest::newRow("TAV2A half a channel") << "TAV2A"
                                              << "text FCC_2 5 2 NA"
                                              << "sheet \"FCC_2\", cell C6: channel 5 needs both";
        QTest::newRow("no measured number") << "TAV3A"
                                            << "clearcol Actual_Result 2"
                                            << "sheet \"Actual_Result\", cells C2 to C15: no measured number";
        // Cell C8 is channel 7, the reference for channels 5 to 9. With "NA" there, the first
        // channel that finds no value is channel 5 in C6, and the message names both cells.
        QTest::newRow("TAV5A empty reference")
            << "TAV5A"
            << "text FCC_2 7 2 NA"
            << "sheet \"FCC_2\", cell C6: pwr_11g needs a number here, or in its group's reference cell C8";
        QTest::newRow("TAV5A target not a number")
            << "TAV5A"
            << "text PowerByRate_TargetPower 39 1 NA"
            << "sheet \"PowerByRate_TargetPower\", cell B40: needs a number";
        QTest::newRow("country code not whole") << "TAV3A"
                                                << "num Country_Table 3 1 2.5"
                                                << "sheet \"Country_Table\", cell B4: certification code 2.5";
        QTest::newRow("sheet without a code") << "TAV3A"
                                              << "rename CE_3 Japan_77"
                                              << "sheet \"Japan_77\" is not a certification region";
        QTest::newRow("short template") << "TAV3A"
                                        << "template 100"
                                        << "has 100 bytes; a TAV3A image needs 144";
        QTest::newRow("missing template") << "TAV5A"
                                          << "template 0"
                                          << "no template image";
        QTest::newRow("both switches off") << "TAV3A"
                                           << "switches 0 0"
                                           << "Neither power by rate nor power limit is set!";
        QTest::newRow("combined without Default") << "TAV3A"
                                                  << "combined drop Default"
                                                  << "needs a \"Default\" sheet";
        QTest::newRow("other chip's workbook") << "TAV4B"
                                               << "workbook TAV4A"
                                               << "is not one of TAV4B";
    }
    void bad_input()
    {
        QFETCH(QString, chip);
        QFETCH(QString, edit);
        QFETCH(QString, message);
        GenRoot g(chip);
        const QStringList e = edit.split(' ');
        QStringList regions = {"FCC", "CE"};
        bool pbr = true, pl = true, combined = false;
        // -1 leaves the template as written, 0 removes the file, and a larger number cuts it to
        // that many bytes.
        int templateSize = -1;
        if (e[0] == "region") {
            regions = QStringList{e[1]};
        } else if (e[0] == "drop") {
            g.book.remove(e[1]);
        } else if (e[0] == "text") {
            g.book.sheet(e[1]).text(e[2].toInt(), e[3].toInt(), e[4]);
        } else if (e[0] == "num") {
            g.book.sheet(e[1]).num(e[2].toInt(), e[3].toInt(), e[4].toDouble());
        } else if (e[0] == "clearcol") {
            // Covers channels 1 to 14, the cells C2 to C15 for column 2, so no number is left to
            // take a mean from.
            for (int r = 1; r <= 14; ++r) g.book.sheet(e[1]).text(r, e[2].toInt(), "NA");
        } else if (e[0] == "rename") {
            g.book.sheet(e[1]).name = e[2];
            // A combined run takes its regions from the workbook's own sheets, so it comes across
            // the renamed one.
            combined = true;
        } else if (e[0] == "template") {
            templateSize = e[1].toInt();
        } else if (e[0] == "switches") {
            // Only the verb is looked at here; the two zeros in the edit are there for the reader.
            pbr = pl = false;
        } else if (e[0] == "combined") {
            combined = true;
            // The sheet name is the third word in this edit, because "drop" stands second.
            g.book.remove(e[2]);
        }
        QString workbook;
        if (e[0] == "workbook") {
            // Both the content and the later file name belong to the other chip, while the request
            // still asks for the chip of the row.
            g.book = plt_samples::workbook(e[1]);
            workbook = QDir(g.root()).filePath("TX_Power_setting/TX_Power_setting_" + e[1] + ".xls");
        }
        try {
            g.write();
            // The template can only be damaged after write() has put the fixture's files on disk,
            // otherwise it would be replaced by the intact one.
            if (templateSize >= 0) {
                const QString t =
                    QDir(g.root()).filePath("system/" + chip + "/" + plt_samples::template_name(chip));
                if (templateSize == 0)
                    QFile::remove(t);
                else
                    phy_init::write_file_atomic(t, g.templ.left(templateSize));
            }
            phy_gen::Request rq;
            rq.chip = chip;
            rq.root = g.root();
            rq.workbook = workbook.isEmpty() ? g.workbook_path() : workbook;
            // write() saves the book under the fixture's usual path, so the file has to be moved
            // to the name the request uses.
            if (!workbook.isEmpty()) QFile::rename(g.workbook_path(), workbook);
            rq.regions = regions;
            rq.combined = combined;
            rq.power_by_rate = pbr;
            rq.power_limit = pl;
            phy_gen::generate(rq, userlog("gen_test", "critical"));
            QFAIL("no error");
        } catch (const std::exception &ex) {
            // Every standard exception is caught, so an unexpected error also ends here and fails
            // with its own text shown.
            QVERIFY2(QString(ex.what()).contains(message), ex.what());
        }
        QCOMPARE(g.outputs().keys(), QStringList());
        // The file list above cannot show an empty folder, so the run's output folder is looked
        // for separately.
        QCOMPARE(QDir(g.root()).entryList({"init_data_bin_*"}, QDir::Dirs), QStringList());
    }

    // Debian's python3 and its standard library take every generated image apart on its own.
    void independent_cross_check_data()
    {
        QTest::addColumn<QString>("chip");
        for (const QString &c : phy_gen::power_limit_chips()) QTest::newRow(qPrintable(c)) << c;
    }
    void independent_cross_check()
    {
        QFETCH(QString, chip);
        if (!QFileInfo::exists("/usr/bin/python3")) QSKIP("no /usr/bin/python3");
        // Separate roots: runs within one second share their output folder.
        GenRoot a(chip), b(chip), c(chip);
        // The three runs cover different settings: all regions with a combined image, two named
        // regions with both switches on, and one region with the power limit alone.
        a.run({}, true, true, true);
        b.run({"FCC", "Default"}, true, true);
        c.run({"CE"}, false, true);
        // The script gets the chip and the unchanged template first, followed by the path of every
        // image the three runs left.
        QStringList args = {
            QString(TAV_POWER_LIMIT_TEST_DIR) + "/check_images.py", chip,
            QDir(a.root()).filePath("system/" + chip + "/" + plt_samples::template_name(chip))};
        for (GenRoot *g : {&a, &b, &c})
            for (const QString &f : g->outputs().keys()) args << QDir(g->root()).filePath(f);
        // Three fixed arguments plus at least nine images. Without this check a run that wrote too
        // little could still pass the script.
        QVERIFY(args.size() >= 3 + 9);
        QProcess py;
        py.start("/usr/bin/python3", args);
        QVERIFY(py.waitForFinished(30000));
        // Error output is added to the normal output, so a Python traceback shows up in the
        // failure message.
        const QString out = QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError());
        QVERIFY2(py.exitCode() == 0, qPrintable(out));
        // The comma and space before the zero matter: "0 problems" alone would also be found in
        // "10 problems".
        QVERIFY2(out.contains(", 0 problems"), qPrintable(out));
    }

    // Workbooks saved by LibreOffice and by Gnumeric (tests/power_limit/office) give the same
    // images as the builder-made originals.
    void office_saved_workbooks_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("program");
        for (const char *p : {"libreoffice", "gnumeric"})
            for (const QString &c : phy_gen::power_limit_chips())
                QTest::addRow("%s %s", p, qPrintable(c)) << c << QString(p);
    }
    void office_saved_workbooks()
    {
        QFETCH(QString, chip);
        QFETCH(QString, program);
        QFile f(QString(TAV_POWER_LIMIT_TEST_DIR) + "/office/" + program + "/" +
                plt_samples::workbook_name(chip));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        // Runs the generator on a root and returns its images under names without the time. The
        // last 20 characters are an underscore, the 15-character stamp and ".bin", so runs from
        // different seconds can be compared.
        auto images = [](GenRoot &g) {
            g.run({}, true, true, true);
            QMap<QString, QByteArray> out;
            const QMap<QString, QByteArray> files = g.outputs();
            for (auto it = files.begin(); it != files.end(); ++it)
                out.insert(QFileInfo(it.key()).fileName().left(QFileInfo(it.key()).fileName().size() - 20),
                           it.value());
            return out;
        };
        GenRoot original(chip), saved(chip);
        // The fixture uses these bytes as its workbook instead of building one, so only the
        // program that saved the file differs between the two runs.
        saved.workbook_bytes = f.readAll();
        const QMap<QString, QByteArray> a = images(original), b = images(saved);
        // Comparing the names first makes a missing or extra image fail here, before the contents
        // are looked at.
        QCOMPARE(b.keys(), a.keys());
        for (const QString &k : a.keys()) QVERIFY2(a.value(k) == b.value(k), qPrintable(k));
    }

    void unwritable_output_folder_leaves_nothing()
    {
        GenRoot g("TAV3A");
        g.write();
        QTemporaryDir other;
        const QString notADir = other.filePath("file");
        // An ordinary file stands where the output folder should be, so no folder can be made
        // inside it.
        phy_init::write_file_atomic(notADir, "x");
        // The generator is called directly because its output folder has to differ from the
        // fixture's root. The class from the TAV4A header serves TAV3A too, chosen by the name
        // passed in.
        gen_phy_init_data_bin_tav4a::gen_init_bin gen(userlog("gen_test", "critical"), "TAV3A");
        const QString t = QDir(g.root()).filePath("system/TAV3A/" + plt_samples::template_name("TAV3A"));
        try {
            gen.run_combined(notADir, g.workbook_path(), t, true, true);
            QFAIL("no error");
        } catch (const phy_gen::gen_error &e) {
            QVERIFY2(QString(e.what()).contains("cannot be created"), e.what());
        }
        // The plain file must be the only entry left, with nothing written beside it.
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
    }

    // A disk that fills up while a run writes its images: the run either writes every image or
    // fails and leaves none of them, no temporary file and no folder of its own behind.
    void full_disk_leaves_all_or_nothing_data()
    {
        // The steps of 4 KiB let the disk run full at different points of the run, before the
        // first image or after some of them. The last row leaves ample room and is the one that
        // must succeed.
        QTest::addColumn<int>("leave_kib");
        QTest::newRow("full from the start") << 0;
        QTest::newRow("room for one image") << 4;
        QTest::newRow("room for two") << 8;
        QTest::newRow("room for three") << 12;
        QTest::newRow("room for all") << 200;
    }
    void full_disk_leaves_all_or_nothing()
    {
        QFETCH(int, leave_kib);
        SmallDisk disk(512);
        if (!disk.ok()) QSKIP(qPrintable(disk.reason()));
        GenRoot g("TAV3A");
        // The workbook and template are written before the disk is filled, so the shortage is met
        // by the generator's output.
        g.write();
        disk.fill_leaving(qint64(leave_kib) * 1024);
        gen_phy_init_data_bin_tav4a::gen_init_bin gen(userlog("gen_test", "critical"), "TAV3A");
        const QString t = QDir(g.root()).filePath("system/TAV3A/" + plt_samples::template_name("TAV3A"));
        const QString root = disk.path("out");
        QVERIFY(QDir().mkpath(root));
        // Lists files, folders and hidden entries at all depths, so a leftover temporary file or
        // an empty folder counts as well. Sorting makes the result independent of the order in
        // which the disk returns the entries.
        const auto everything = [&] {
            QStringList all;
            QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
            all.sort();
            return all;
        };
        try {
            const phy_gen::RunResult r = gen.run_combined(root, g.workbook_path(), t, true, true);
            QVERIFY(r.images.size() >= 4);
            QStringList want;
            for (const auto &img : r.images) {
                want << QDir(root).relativeFilePath(img.path);
                // The size on disk must equal the reported one, so an image cut short by the full
                // disk does not pass as written.
                QCOMPARE(QFileInfo(img.path).size(), qint64(img.size));
            }
            // The run's folder is an entry of its own in the listing and has to be expected along
            // with the images.
            want << QDir(root).relativeFilePath(r.folder);
            want.sort();
            QCOMPARE(everything(), want);
        } catch (const phy_gen::gen_error &e) {
            // Failing is acceptable only in the rows with little room. Those rows may also
            // succeed, as long as everything was then written.
            QVERIFY2(leave_kib < 200, e.what());
            QCOMPARE(everything(), QStringList());
        }
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// after it because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhyGen)
#include "tst_phy_gen.moc"

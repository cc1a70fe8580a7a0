// Wi-Fi channel plan and data-rate names.
#include "catalogue/chip_classification.h"
#include "catalogue/wf_parameters.h"
#include "support/report_capture.h"
#include "support/test_capture.h"

#include <QtTest>

// Pins the exact output of WFParameters: which channel numbers exist for a band and bandwidth,
// what centre frequency belongs to them, and which symbol and index a data-rate name maps to. The
// table-driven tests take their rows from a companion slot ending in _data and read them back by
// column name. The list generator and the single-channel lookup are first checked against literal
// values and then against one another, so a change to one side alone shows up. Failure paths are
// checked for where the message goes: a report sink for lists, an exception for lookups, a log
// record for the checked rate lookup.
class TestWFParameters : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds these slots through the meta-object and runs a slot ending in _data before the
    // slot it is named after. Renaming one of a pair without the other leaves QFETCH with no rows
    // to read.
    void gen_chan_data();
    void gen_chan();
    void gen_chan_5g_20m_is_the_full_plan();
    void gen_chan_6g_160m_channels();
    void gen_chan_invalid_band_reports_and_gives_nothing();
    void channel_strings_agree_with_get_chan_freq();
    void fcc_rule_only_touches_2g4_lists();
    void get_chan_freq_data();
    void get_chan_freq();
    void rate_names_data();
    void rate_names();
    void rate_tables_cover_85_names_in_order();
    void every_catalogue_rate_name_is_known();
    void unknown_rate_name_is_logged_as_error();
    void mode_and_bandwidth_codes();
};

// Row format is band, bandwidth, FCC flag, then the expected size and the two ends of the list. An
// entry is "channel/MHz": at 2.4 GHz channels 1 to 13 are 2407 + 5 * n, at 5 GHz 5000 + 5 * n, at
// 6 GHz 5950 + 5 * n, so 6 GHz channel 233 gives 5950 + 1165 = 7115.
void TestWFParameters::gen_chan_data()
{
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("bw");
    QTest::addColumn<int>("fcc");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    QTest::newRow("2.4g 20M") << "2.4g"
                              << "20M" << 0 << 14 << "1/2412"
                              << "14/2484";
    // The FCC flag drops channels 12 to 14, which leaves 14 - 3 = 11 entries.
    QTest::newRow("2.4g 20M fcc") << "2.4g"
                                  << "20M" << 1 << 11 << "1/2412"
                                  << "11/2462";
    QTest::newRow("2.4g 40M") << "2.4g"
                              << "40M" << 0 << 9 << "3/2422"
                              << "11/2462";
    // Wide channels are numbered by their centre. Centre 9 joins the 20 MHz channels 7 and 11, so
    // it is the highest one that stays within channel 11; centres 10 and 11 go, and 9 entries
    // become 7.
    QTest::newRow("2.4g 40M fcc") << "2.4g"
                                  << "40M" << 1 << 7 << "3/2422"
                                  << "9/2452";
    // A bandwidth the band does not offer gives an empty list.
    QTest::newRow("2.4g 80M none") << "2.4g"
                                   << "80M" << 0 << 0 << ""
                                   << "";
    QTest::newRow("5g 20M") << "5g"
                            << "20M" << 0 << 28 << "36/5180"
                            << "177/5885";
    QTest::newRow("5g 20M fcc ignored") << "5g"
                                        << "20M" << 1 << 28 << "36/5180"
                                        << "177/5885";
    QTest::newRow("5g 40M") << "5g"
                            << "40M" << 0 << 14 << "38/5190"
                            << "175/5875";
    QTest::newRow("5g 80M") << "5g"
                            << "80M" << 0 << 7 << "42/5210"
                            << "171/5855";
    QTest::newRow("5g 160M") << "5g"
                             << "160M" << 0 << 3 << "50/5250"
                             << "163/5815";
    QTest::newRow("5g 10M none") << "5g"
                                 << "10M" << 0 << 0 << ""
                                 << "";
    // The 6 GHz 20 MHz channels step by 4 from 1 to 233: 232 / 4 + 1 = 59 entries. The step
    // doubles with the bandwidth, so 40 MHz has (227 - 3) / 8 + 1 = 29.
    QTest::newRow("6g 20M") << "6g"
                            << "20M" << 0 << 59 << "1/5955"
                            << "233/7115";
    QTest::newRow("6g 40M") << "6g"
                            << "40M" << 0 << 29 << "3/5965"
                            << "227/7085";
    QTest::newRow("6g 80M") << "6g"
                            << "80M" << 0 << 14 << "7/5985"
                            << "215/7025";
    QTest::newRow("6g 160M") << "6g"
                             << "160M" << 0 << 7 << "15/6025"
                             << "207/6985";
    QTest::newRow("6g 20M fcc ignored") << "6g"
                                        << "20M" << 1 << 59 << "1/5955"
                                        << "233/7115";
}

// The size is compared first because QCOMPARE leaves the function on a mismatch, so the ends are
// read only from a list of the expected length.
void TestWFParameters::gen_chan()
{
    QFETCH(QString, band);
    QFETCH(QString, bw);
    QFETCH(int, fcc);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);

    const QStringList chans = WFParameters::gen_chan(band, bw, fcc);
    QCOMPARE(chans.size(), count);
    // first() and last() must not be called on an empty list, which is what the "none" rows
    // expect.
    if (count > 0) {
        QCOMPARE(chans.first(), first);
        QCOMPARE(chans.last(), last);
    }
    // The bare numbers are the same channels, never cut by the FCC rule.
    const QStringList bare = WFParameters::gen_chan_wo_freq(band, bw);
    QStringList expected;
    // The flag is a fixed 0 here, not the fetched fcc: for the row "2.4g 20M fcc" gen_chan gives
    // 11 entries above while the bare list still has 14. Taking the part before the slash turns
    // "36/5180" into "36".
    for (const QString &c : WFParameters::gen_chan(band, bw, 0)) expected << c.section('/', 0, 0);
    QCOMPARE(bare, expected);
}

void TestWFParameters::gen_chan_5g_20m_is_the_full_plan()
{
    // The plan has gaps, so it is written out instead of computed: it steps by 4 from 36 to 64,
    // jumps to 100, runs to 144, then restarts at 149, which is one off the earlier grid.
    const QList<int> expected = {36,  40,  44,  48,  52,  56,  60,  64,  100, 104, 108, 112, 116, 120,
                                 124, 128, 132, 136, 140, 144, 149, 153, 157, 161, 165, 169, 173, 177};
    QStringList want;
    for (int n : expected) want << QStringLiteral("%1/%2").arg(n).arg(5000 + 5 * n);
    QCOMPARE(WFParameters::gen_chan("5g", "20M"), want);
    QVERIFY(want.contains("144/5720"));

    const QStringList forty = WFParameters::gen_chan("5g", "40M");
    // Each 40 MHz centre lies midway between two neighbours of the 20 MHz plan: 36 and 40 give 38,
    // 140 and 144 give 142, 149 and 153 give 151. The 28 channels therefore make 14 pairs.
    QCOMPARE(forty, QStringList({"38/5190", "46/5230", "54/5270", "62/5310", "102/5510", "110/5550",
                                 "118/5590", "126/5630", "134/5670", "142/5710", "151/5755", "159/5795",
                                 "167/5835", "175/5875"}));
    // 2.4 GHz: channel 14 is not on the 5 MHz raster.
    const QStringList g2 = WFParameters::gen_chan("2.4g", "20M");
    // Skipping 12 of the 14 entries leaves the last two. The 5 MHz formula would put channel 14 at
    // 2407 + 70 = 2477, so the generator has to treat 2484 as a special case.
    QCOMPARE(g2.mid(12), QStringList({"13/2472", "14/2484"}));
}

void TestWFParameters::gen_chan_6g_160m_channels()
{
    // Centres are 32 apart because a 160 MHz channel spans eight 20 MHz ones: 15 covers 1 to 29
    // and 207 covers 193 to 221. Channels 225, 229 and 233 are too few for another block.
    QCOMPARE(WFParameters::gen_chan_wo_freq("6g", "160M"),
             QStringList({"15", "47", "79", "111", "143", "175", "207"}));
    // Centre 50 covers 36 to 64, 114 covers 100 to 128 and 163 covers 149 to 177. The four
    // channels 132 to 144 fill only one 80 MHz block, centre 138, so they appear in the next list
    // but not in this one.
    QCOMPARE(WFParameters::gen_chan("5g", "160M"), QStringList({"50/5250", "114/5570", "163/5815"}));
    QCOMPARE(WFParameters::gen_chan("5g", "80M"),
             QStringList({"42/5210", "58/5290", "106/5530", "122/5610", "138/5690", "155/5775", "171/5855"}));
}

// An unknown band is not an exception for the list generators: they return an empty list and send
// a warning to the sink they are given. Callers that need to tell a bad band from an unsupported
// bandwidth have to look at the sink.
void TestWFParameters::gen_chan_invalid_band_reports_and_gives_nothing()
{
    CoutCapture out;
    RecordingSink sink;
    // The FCC flag has to be spelled out to reach the sink parameter behind it; gen_chan_wo_freq
    // has no such flag and takes the sink third.
    QVERIFY(WFParameters::gen_chan("3g", "20M", 0, sink).isEmpty());
    QVERIFY(WFParameters::gen_chan("2.4G", "20M", 0, sink).isEmpty());  // band names are lower case
    QVERIFY(WFParameters::gen_chan_wo_freq("7g", "20M", sink).isEmpty());
    // Three calls give three records with the same text, so repeated warnings are neither merged
    // nor dropped.
    QCOMPARE(sink.texts(report::Kind::Warning),
             QStringList({"The frequency band is invalid, please check!",
                          "The frequency band is invalid, please check!",
                          "The frequency band is invalid, please check!"}));
    // The catalogue never prints: the caller shows what its sink gets.
    QVERIFY(WFParameters::gen_chan("3g").isEmpty());
    // The capture was set up before the first call, so this covers the calls with a sink as well
    // as the one without.
    QCOMPARE(out.text(), QString());
}

// Round trip between the two functions: a generated string is split at the slash, and its channel
// must look up to its own frequency, as in "15/6025" for 6 GHz at 160 MHz. This keeps the lookup
// from refusing a channel the generator offers.
void TestWFParameters::channel_strings_agree_with_get_chan_freq()
{
    CoutCapture quiet;
    // The braces hold plain C strings, so the loop variable is a QString built from each one and
    // is taken by value.
    for (const QString band : {"2.4g", "5g", "6g"}) {
        // 2.4 GHz at 80 MHz yields an empty list, so the inner loop is skipped there and
        // get_chan_freq, which throws for that combination, is not called.
        for (const QString bw : {"20M", "40M", "80M", "160M"}) {
            for (const QString &c : WFParameters::gen_chan(band, bw)) {
                const int chan = c.section('/', 0, 0).toInt();
                const int freq = c.section('/', 1, 1).toInt();
                QCOMPARE(WFParameters::get_chan_freq(chan, band, bw), freq);
            }
        }
    }
}

// The constructor argument is the FCC flag, and the channel lists are members filled per object.
// Two objects with different flags are compared, so a list that wrongly depends on the flag
// differs between them.
void TestWFParameters::fcc_rule_only_touches_2g4_lists()
{
    const WFParameters plain;
    const WFParameters fcc(1);
    QCOMPARE(plain.WFChan2G.last(), QString("14/2484"));
    QCOMPARE(fcc.WFChan2G.last(), QString("11/2462"));
    QCOMPARE(plain.WFChan2G_40M.last(), QString("11/2462"));
    QCOMPARE(fcc.WFChan2G_40M.last(), QString("9/2452"));
    // The bare-number lists ignore the rule.
    QCOMPARE(fcc.WFChan2G_WoFreq.size(), 14);
    QCOMPARE(fcc.WFChan2G_40M_WoFreq.size(), 9);
    QCOMPARE(fcc.WFChan5G, plain.WFChan5G);
    QCOMPARE(fcc.WFChan6G_20M, plain.WFChan6G_20M);
    QCOMPARE(plain.WFChan5G_80M_WoFreq, QStringList({"42", "58", "106", "122", "138", "155", "171"}));
    QCOMPARE(plain.WFChan6G_40M.size(), 29);
    QCOMPARE(plain.WFChan6G_80M_WoFreq.first(), QString("7"));
    QCOMPARE(plain.WFChan5G_160M.size(), 3);
}

// A row with a failure text expects chan_error with exactly that text, and its freq of 0 is only a
// filler. Other rows expect the frequency.
void TestWFParameters::get_chan_freq_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("bw");
    QTest::addColumn<int>("freq");  // 0: the call fails
    QTest::addColumn<QString>("failure");

    // The two texts separate a channel or bandwidth that does not fit a known band from a band
    // that is not known.
    const QString unsupported = "The chan is not supported, please check!";
    const QString bad_band = "The frequency band is invalid, please check!";
    QTest::newRow("2.4g ch1") << 1 << "2.4g"
                              << "20M" << 2412 << "";
    QTest::newRow("2.4g ch13") << 13 << "2.4g"
                               << "20M" << 2472 << "";
    QTest::newRow("2.4g ch14") << 14 << "2.4g"
                               << "20M" << 2484 << "";
    QTest::newRow("2.4g ch0") << 0 << "2.4g"
                              << "20M" << 0 << unsupported;
    QTest::newRow("2.4g ch15") << 15 << "2.4g"
                               << "20M" << 0 << unsupported;
    QTest::newRow("2.4g 40M ch3") << 3 << "2.4g"
                                  << "40M" << 2422 << "";
    QTest::newRow("2.4g 40M ch11") << 11 << "2.4g"
                                   << "40M" << 2462 << "";
    // Centres 3 to 11 are accepted at 40 MHz; the lookup has no FCC flag, so the shorter FCC list
    // plays no part here.
    QTest::newRow("2.4g 40M ch12") << 12 << "2.4g"
                                   << "40M" << 0 << unsupported;
    QTest::newRow("2.4g 40M ch2") << 2 << "2.4g"
                                  << "40M" << 0 << unsupported;
    // Channel 6 is valid at 20 MHz, so this refusal comes from the bandwidth.
    QTest::newRow("2.4g 80M") << 6 << "2.4g"
                              << "80M" << 0 << unsupported;
    QTest::newRow("5g ch36") << 36 << "5g"
                             << "20M" << 5180 << "";
    QTest::newRow("5g ch144") << 144 << "5g"
                              << "20M" << 5720 << "";
    QTest::newRow("5g ch37") << 37 << "5g"
                             << "20M" << 0 << unsupported;
    // 148 is 36 + 4 * 28 and would pass a plain step-of-4 test, but the plan changes its offset
    // after 144 and goes on at 149.
    QTest::newRow("5g ch148") << 148 << "5g"
                              << "20M" << 0 << unsupported;
    QTest::newRow("5g 40M ch38") << 38 << "5g"
                                 << "40M" << 5190 << "";
    QTest::newRow("5g 40M ch36") << 36 << "5g"
                                 << "40M" << 0 << unsupported;
    QTest::newRow("5g 80M ch42") << 42 << "5g"
                                 << "80M" << 5210 << "";
    // At 5 GHz the 80 and 160 MHz lookups apply 5000 + 5 * n without consulting the plan: 43 is no
    // 80 MHz centre and still gives 5215. A returned frequency there is no proof that the channel
    // exists.
    QTest::newRow("5g 80M ch43 unchecked") << 43 << "5g"
                                           << "80M" << 5215 << "";
    QTest::newRow("5g 160M ch1 unchecked") << 1 << "5g"
                                           << "160M" << 5005 << "";
    QTest::newRow("6g ch1") << 1 << "6g"
                            << "20M" << 5955 << "";
    QTest::newRow("6g ch233") << 233 << "6g"
                              << "20M" << 7115 << "";
    QTest::newRow("6g ch2") << 2 << "6g"
                            << "20M" << 0 << unsupported;
    QTest::newRow("6g 40M ch3") << 3 << "6g"
                                << "40M" << 5965 << "";
    QTest::newRow("6g 80M ch23") << 23 << "6g"
                                 << "80M" << 6065 << "";
    // 80 MHz centres at 6 GHz go 7, 23, 39 and so on in steps of 16; 15 falls between them and is
    // a centre only at 160 MHz.
    QTest::newRow("6g 80M ch15") << 15 << "6g"
                                 << "80M" << 0 << unsupported;
    QTest::newRow("6g 160M ch15") << 15 << "6g"
                                  << "160M" << 6025 << "";
    QTest::newRow("6g 160M ch16") << 16 << "6g"
                                  << "160M" << 0 << unsupported;
    QTest::newRow("band 3g") << 1 << "3g"
                             << "20M" << 0 << bad_band;
    QTest::newRow("band empty") << 1 << ""
                                << "20M" << 0 << bad_band;
}

// Success rows return early, so what follows handles only the rows that must throw.
void TestWFParameters::get_chan_freq()
{
    QFETCH(int, chan);
    QFETCH(QString, band);
    QFETCH(QString, bw);
    QFETCH(int, freq);
    QFETCH(QString, failure);

    CoutCapture out;
    if (failure.isEmpty()) {
        QCOMPARE(WFParameters::get_chan_freq(chan, band, bw), freq);
        QVERIFY(out.text().isEmpty());
        return;
    }
    try {
        const int got = WFParameters::get_chan_freq(chan, band, bw);
        // Reached only if the call did not throw; the value is put in the message to show what was
        // returned instead.
        QFAIL(qPrintable(QStringLiteral("expected a failure, got %1").arg(got)));
    } catch (const chan_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), failure);
    }
    // The text travels in the failure only; the catalogue prints nothing.
    QCOMPARE(out.text(), QString());
}

// The symbol is the part of the name after the space, in lower case: "11ax Mcs0_Hesu" becomes
// "mcs0_hesu". The index is kept as hexadecimal text, not as a number.
void TestWFParameters::rate_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("index");

    QTest::newRow("11b 1M") << "11b 1M"
                            << "1m"
                            << "0x0";
    QTest::newRow("11b 5.5M") << "11b 5.5M"
                              << "5.5m"
                              << "0x2";
    QTest::newRow("11b 11M") << "11b 11M"
                             << "11m"
                             << "0x3";
    // The 11g indexes do not rise with the rate: 6M is 0xb, 9M 0xf, 48M 0x8 and 54M 0xc. They have
    // to come from the table and cannot be computed from the position.
    QTest::newRow("11g 6M") << "11g 6M"
                            << "6m"
                            << "0xb";
    QTest::newRow("11g 9M") << "11g 9M"
                            << "9m"
                            << "0xf";
    QTest::newRow("11g 48M") << "11g 48M"
                             << "48m"
                             << "0x8";
    QTest::newRow("11g 54M") << "11g 54M"
                             << "54m"
                             << "0xc";
    // 11a shares both symbol and index with 11g at the same rate, so neither value can be turned
    // back into a unique name.
    QTest::newRow("11a 6M") << "11a 6M"
                            << "6m"
                            << "0xb";
    QTest::newRow("11a 24M") << "11a 24M"
                             << "24m"
                             << "0x9";
    // For 11n the index is 0x10 plus the MCS number, so Mcs7 is 0x17; the 5 GHz names use the same
    // base.
    QTest::newRow("11n Mcs0") << "11n Mcs0"
                              << "mcs0"
                              << "0x10";
    QTest::newRow("11n Mcs7") << "11n Mcs7"
                              << "mcs7"
                              << "0x17";
    QTest::newRow("11n-5g Mcs3") << "11n-5g Mcs3"
                                 << "mcs3"
                                 << "0x13";
    QTest::newRow("Hesu 0") << "11ax Mcs0_Hesu"
                            << "mcs0_hesu"
                            << "0x20";
    QTest::newRow("Hesu 10") << "11ax Mcs10_Hesu"
                             << "mcs10_hesu"
                             << "0x2a";
    // The four 11ax variants share the base 0x20, so Mcs2 is 0x22 whatever the suffix. Only the
    // symbol tells them apart.
    QTest::newRow("Heer 2") << "11ax Mcs2_Heer"
                            << "mcs2_heer"
                            << "0x22";
    QTest::newRow("Hemu 11") << "11ax Mcs11_Hemu"
                             << "mcs11_hemu"
                             << "0x2b";
    QTest::newRow("Hetb 0") << "11ax Mcs0_Hetb"
                            << "mcs0_hetb"
                            << "0x20";
    QTest::newRow("vht 0") << "11ac Mcs0_vht"
                           << "mcs0_vht"
                           << "0x30";
    QTest::newRow("vht 9") << "11ac Mcs9_vht"
                           << "mcs9_vht"
                           << "0x39";
}

void TestWFParameters::rate_names()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, index);
    QCOMPARE(WFParameters::WFDataRate_ext.at(name), symbol);
    QCOMPARE(WFParameters::rate_symbol(name), symbol);
    QCOMPARE(WFParameters::WFDataRate.at(name), index);
}

// Both tables must list the same names in the same sequence, because keys() is compared as an
// ordered list. The sequence is by group and not alphabetical: 11a starts at 59, after 11b, 11g,
// 11n and 11ax.
void TestWFParameters::rate_tables_cover_85_names_in_order()
{
    const QStringList names = WFParameters::WFDataRate_ext.keys();
    QCOMPARE(names.size(), 85);
    QCOMPARE(WFParameters::WFDataRate.keys(), names);
    QCOMPARE(names.mid(0, 5), QStringList({"11b 1M", "11b 2M", "11b 5.5M", "11b 11M", "11g 6M"}));
    QCOMPARE(names.indexOf("11n Mcs7"), 19);
    // The start positions also fix the group sizes: 32 - 20 = 12 Hesu names, 35 - 32 = 3 Heer, 47
    // - 35 = 12 Hemu and 59 - 47 = 12 Hetb. Inserting a name shifts the groups behind it.
    QCOMPARE(names.indexOf("11ax Mcs0_Hesu"), 20);
    QCOMPARE(names.indexOf("11ax Mcs0_Heer"), 32);
    QCOMPARE(names.indexOf("11ax Mcs0_Hemu"), 35);
    QCOMPARE(names.indexOf("11ax Mcs0_Hetb"), 47);
    QCOMPARE(names.indexOf("11a 6M"), 59);
    QCOMPARE(names.indexOf("11n-5g Mcs0"), 67);
    QCOMPARE(names.last(), QString("11ac Mcs9_vht"));
    // removeDuplicates() edits the list in place and returns how many entries it removed, hence
    // the copy and the expected 0.
    QStringList unique = names;
    QCOMPARE(unique.removeDuplicates(), 0);
}

// The chip lists and the rate tables are joined only by matching strings, so a spelling that
// differs in one character would break a later lookup. The name is passed as the failure message
// to show which entry is missing.
void TestWFParameters::every_catalogue_rate_name_is_known()
{
    const QList<QStringList> lists = {
        Chip_classification::support_rate_wifi4,
        Chip_classification::support_tx_rate_wifi6,
        Chip_classification::support_rx_rate_wifi6,
        Chip_classification::builtin_tx_rate_5g_wifi6,
        Chip_classification::builtin_rx_rate_5g_wifi6,
        Chip_classification::builtin_tx_rate_5g_wifi6_tav6a,
        Chip_classification::builtin_rx_rate_5g_wifi6_tav6a,
        Chip_classification::builtin_tx_rate_6g_wifi6_tav6a,
        Chip_classification::builtin_rx_rate_6g_wifi6_tav6a,
    };
    for (const QStringList &list : lists) {
        for (const QString &name : list) {
            QVERIFY2(WFParameters::WFDataRate_ext.contains(name), qPrintable(name));
            QVERIFY2(WFParameters::WFDataRate.contains(name), qPrintable(name));
        }
    }
}

// An unknown name surfaces in two ways: rate_symbol and the table's at() throw lookup_error, while
// checked_rate_symbol returns nullopt and writes one error record to the log it is given.
void TestWFParameters::unknown_rate_name_is_logged_as_error()
{
    // Mcs11 is the last Hesu rate, so Mcs12 is the first name past the end of that group.
    QVERIFY_EXCEPTION_THROWN(WFParameters::rate_symbol("11ax Mcs12_Hesu"), lookup_error);
    try {
        WFParameters::WFDataRate.at("11z 1M");
        QFAIL("lookup of an unknown name must fail");
    } catch (const lookup_error &e) {
        QCOMPARE(e.key(), QString("11z 1M"));
        QVERIFY(QString::fromUtf8(e.what()).contains("11z 1M"));
    }

    userlog cap_log(QStringLiteral("tst_wf_rate_lookup"));
    LogCapture cap(cap_log);
    QCOMPARE(WFParameters::checked_rate_symbol("11n Mcs5", &cap_log), std::optional<QString>("mcs5"));
    // Checked before the failing call so that the single record counted afterwards can only come
    // from the failure.
    QVERIFY(cap.records().isEmpty());
    QCOMPARE(WFParameters::checked_rate_symbol("11ax Mcs12_Hesu", &cap_log), std::nullopt);
    QCOMPARE(cap.records().size(), 1);
    QVERIFY(cap.records()[0].startsWith("ERROR:"));
    QVERIFY(cap.records()[0].contains("11ax Mcs12_Hesu"));
}

// Codes are strings, and keys() and values() must stay parallel: "TX packet" is second in one and
// "1" is second in the other.
void TestWFParameters::mode_and_bandwidth_codes()
{
    QCOMPARE(WFParameters::WFTestMode.keys(),
             QStringList({"TX continues", "TX packet", "RX packet", "TX Tone"}));
    QCOMPARE(WFParameters::WFTestMode.values(), QVector<QString>({"0", "1", "2", "3"}));
    QCOMPARE(WFParameters::WFBandWidth.at("20M"), QString("0"));
    QCOMPARE(WFParameters::WFBandWidth.at("40M"), QString("1"));
    // gen_chan accepts "80M" for 5 and 6 GHz, but this table has no code for it, so a bandwidth
    // valid for channel lists is not necessarily a key here.
    QVERIFY(!WFParameters::WFBandWidth.contains("80M"));
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWFParameters)
#include "tst_wf_parameters.moc"

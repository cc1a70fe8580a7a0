// Rate tables and the rate helpers of the command library.
#include "support/report_capture.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QtTest>

#include <iostream>
#include <sstream>

// Pins the rate tables and small helpers of rfglobal against fixed expected values, so a change to
// a table entry or a conversion rule shows up as a named failing row. QtTest runs the private
// slots in order and feeds each X() from the table built by X_data(), fetching the columns by
// name. The tests share no state in the object; they read the same global tables, and the
// expectations of one table often explain another, such as a symbol that has an index but no mode
// or bit rate. Printed text is caught through a sink argument and warnings through a handler put
// on a log channel.
class TestWifiRfglobal : public QObject {
    Q_OBJECT

private slots:
    void table_sizes();
    void ratedic_values_data();
    void ratedic_values();
    void rate_mode_values_data();
    void rate_mode_values();
    void symbols_without_mode_data();
    void symbols_without_mode();
    void bit_rates_data();
    void bit_rates();
    void symbols_without_bit_rate_data();
    void symbols_without_bit_rate();
    void rate_bps_by_index();
    void calibration_and_rtl_tables();
    void lookup_error_names_symbol();
    void ratecheck_unknown_warns_three_times();
    void get_ratelst_data();
    void get_ratelst();
    void get_ratelst_unknown_warns();
    void get_cbw40_data();
    void get_cbw40();
    void chan2freq_data();
    void chan2freq();
    void test_para_data();
    void test_para();
    void rate2addr_data();
    void rate2addr();
    void parse_int_data();
    void parse_int();
};

// Log records of the "test" channel while alive.
struct Records : logging::Handler {
    // Trimming drops the line end and outer blanks, so the expected records can be written as
    // plain text with their level prefix.
    QStringList lines;
    void write_locked(const std::string &l) override { lines << QString::fromStdString(l).trimmed(); }
};

void TestWifiRfglobal::table_sizes()
{
    // size() and map().size() are pinned to the same number, so the table and the lookup map it
    // exposes must agree with each other as well as with the expected count. Adding or removing a
    // symbol means changing both lines.
    QCOMPARE(rfglobal::ratedic.size(), 228);
    QCOMPARE(rfglobal::ratedic.map().size(), 228);
    QCOMPARE(rfglobal::rate_mode_dic.size(), 259);
    QCOMPARE(rfglobal::rate_mode_dic.map().size(), 259);
    QCOMPARE(rfglobal::tx_rate_bps_dic.size(), 139);
    QCOMPARE(rfglobal::tx_rate_bps_dic.map().size(), 139);
    QCOMPARE(rfglobal::rate_bps_dict.size(), 34);
    QCOMPARE(rfglobal::rateCalibrationDic.size(), 28);
    QCOMPARE(rfglobal::RTL_rate_index_dic.size(), 20);
}

void TestWifiRfglobal::ratedic_values_data()
{
    QTest::addColumn<QString>("sym");
    QTest::addColumn<int>("idx");
    // Suffixes for width, guard interval and the like leave the index alone: mcs7, mcs7r and
    // mcs7_40_sgi all give 23. The "s" forms sit 4 above the plain rate (2m is 1, 2ms is 5), while
    // the "l" forms equal it. In the later blocks the index is a base plus the MCS number:
    // mcs11_hesu_160 is 32 + 11 = 43 and mcs9_vht is 48 + 9 = 57. The lr rates jump from 19 at lr3
    // to 21 at lr4 and from 22 to 25 after lr5, so they cannot be computed from their digit.
    const QList<QPair<const char *, int>> rows = {{"1m", 0},
                                                  {"2m", 1},
                                                  {"2ml", 1},
                                                  {"2ms", 5},
                                                  {"5.5m", 2},
                                                  {"5.5ms", 6},
                                                  {"11m", 3},
                                                  {"11ml", 3},
                                                  {"11ms", 7},
                                                  {"6m", 11},
                                                  {"9m", 15},
                                                  {"12m", 10},
                                                  {"18m", 14},
                                                  {"24m", 9},
                                                  {"36m", 13},
                                                  {"48m", 8},
                                                  {"54m", 12},
                                                  {"mcs0", 16},
                                                  {"mcs7", 23},
                                                  {"mcs3_40", 19},
                                                  {"mcs5_sgi", 21},
                                                  {"mcs7_40_sgi", 23},
                                                  {"mcs0r", 16},
                                                  {"mcs7r", 23},
                                                  {"lr0", 16},
                                                  {"lr3", 19},
                                                  {"lr4", 21},
                                                  {"lr5", 22},
                                                  {"lr6", 25},
                                                  {"lr7", 26},
                                                  {"test", 23},
                                                  {"mcs0_hesu", 32},
                                                  {"mcs11_hesu_160", 43},
                                                  {"mcs2_heer", 34},
                                                  {"mcs11_hemu", 43},
                                                  {"mcs5_hetb_80", 37},
                                                  {"mcs11_hetb_160", 43},
                                                  {"mcs0_vht", 48},
                                                  {"mcs9_vht", 57},
                                                  {"mcs9_vht_20", 57},
                                                  {"mcs4_vht_160", 52}};
    // The symbol doubles as the row tag, so a failure report names the rate directly.
    for (const auto &r : rows) QTest::newRow(r.first) << QString::fromLatin1(r.first) << r.second;
}

void TestWifiRfglobal::ratedic_values()
{
    QFETCH(QString, sym);
    QFETCH(int, idx);
    QCOMPARE(rfglobal::ratedic.at(sym), idx);
    // ratecheck() must agree with the table for known symbols. It gets no log here, because its
    // warnings belong to unknown symbols and have their own test.
    QCOMPARE(rfglobal::ratecheck(sym, nullptr), idx);
}

void TestWifiRfglobal::rate_mode_values_data()
{
    QTest::addColumn<QString>("sym");
    QTest::addColumn<QString>("mode");
    // The mode separates what the index merges: mcs7_sgi and mcs7_40_sgi share index 23 but map to
    // 11n_20 and 11n_40. Keys are matched literally, so the two spellings mcs9_vht_160 and
    // mcs11_VHT160 are separate entries, both 11ac. The tone and Bluetooth symbols have a mode as
    // well.
    const QList<QPair<const char *, const char *>> rows = {{"1m", "11b"},
                                                           {"11ms", "11b"},
                                                           {"5.5ml", "11b"},
                                                           {"6m", "11g"},
                                                           {"54m", "11g"},
                                                           {"mcs0", "11n_20"},
                                                           {"mcs7_sgi", "11n_20"},
                                                           {"test", "11n_20"},
                                                           {"mcs0_40", "11n_40"},
                                                           {"mcs7_40_sgi", "11n_40"},
                                                           {"mcs11_hesu_160", "11ax"},
                                                           {"mcs2_heer", "11ax"},
                                                           {"mcs11_hemu", "11ax"},
                                                           {"mcs11_hetb", "11ax"},
                                                           {"mcs9_vht", "11ac"},
                                                           {"mcs9_vht_160", "11ac"},
                                                           {"mcs11_VHT160", "11ac"},
                                                           {"mcs0_VHT20", "11ac"},
                                                           {"tone", "sin_wave"},
                                                           {"1M_DH1_1010", "bt"},
                                                           {"3M_DH5_prbs9", "bt"},
                                                           {"LE_00001111", "bt"},
                                                           {"LE_2M_prbs9", "bt"},
                                                           {"LE_S8_1111", "bt"},
                                                           {"LE_S2_prbs9", "bt"}};
    for (const auto &r : rows)
        QTest::newRow(r.first) << QString::fromLatin1(r.first) << QString::fromLatin1(r.second);
}

void TestWifiRfglobal::rate_mode_values()
{
    QFETCH(QString, sym);
    QFETCH(QString, mode);
    QCOMPARE(rfglobal::rate_mode_dic.at(sym), mode);
}

void TestWifiRfglobal::symbols_without_mode_data()
{
    QTest::addColumn<QString>("sym");
    // Having an index does not imply having a mode: mcs0r and lr0 both give 16 in ratedic and
    // mcs11_hetb_160 gives 43, yet none of them is found here. MCS7 shows that lookup is case
    // sensitive.
    for (const char *s : {"mcs0r", "mcs7r", "lr0", "lr7", "mcs3_vht_20", "mcs0_hetb_40", "mcs11_hetb_160",
                          "mcs3_heer_20", "LE_S8_0101", "MCS7"})
        QTest::newRow(s) << QString::fromLatin1(s);
}

void TestWifiRfglobal::symbols_without_mode()
{
    QFETCH(QString, sym);
    // contains() answers quietly while at() throws, so code that may meet such a symbol has to ask
    // contains() first or catch lookup_error.
    QVERIFY(!rfglobal::rate_mode_dic.contains(sym));
    QVERIFY_EXCEPTION_THROWN(rfglobal::rate_mode_dic.at(sym), rfglobal::lookup_error);
}

void TestWifiRfglobal::bit_rates_data()
{
    QTest::addColumn<QString>("sym");
    QTest::addColumn<double>("mbps");
    // Unlike the index, the bit rate depends on the channel width: mcs7 is 65 and mcs7_40 is 135,
    // though both have index 23. The forms without a width and with _20 agree where both exist, as
    // mcs8_vht and mcs8_vht_20 do at 78.
    const QList<QPair<const char *, double>> rows = {{"1m", 1},
                                                     {"5.5m", 5.5},
                                                     {"54m", 54},
                                                     {"mcs7", 65},
                                                     {"mcs7_40", 135},
                                                     {"mcs8_vht", 78},
                                                     {"mcs8_vht_20", 78},
                                                     {"mcs9_vht_40", 180},
                                                     {"mcs0_vht_80", 29.3},
                                                     {"mcs6_vht_80", 263.3},
                                                     {"mcs9_vht_160", 780},
                                                     {"mcs9_hesu", 114.7},
                                                     {"mcs8_hesu_40", 206.5},
                                                     {"mcs0_hesu_80", 36},
                                                     {"mcs11_hesu_160", 1201},
                                                     {"mcs0_heer", 3.6},
                                                     {"mcs2_heer_20", 10.9},
                                                     {"mcs1_heer_40", 14.6},
                                                     {"mcs2_heer_80", 45},
                                                     {"mcs2_heer_160", 90}};
    for (const auto &r : rows) QTest::newRow(r.first) << QString::fromLatin1(r.first) << r.second;
}

void TestWifiRfglobal::bit_rates()
{
    QFETCH(QString, sym);
    QFETCH(double, mbps);
    // QCOMPARE on two doubles uses a relative tolerance, so values such as 29.3 need no exact
    // binary match.
    QCOMPARE(rfglobal::tx_rate_bps_dic.at(sym), mbps);
}

void TestWifiRfglobal::symbols_without_bit_rate_data()
{
    QTest::addColumn<QString>("sym");
    // These symbols are valid for ratedic, for example 2ms at 5 and mcs9_vht at 57, but have no
    // entry in the bit-rate table. The duty-cycle helpers of the wifi object fail with
    // lookup_error on such symbols for that reason. Presence is not regular either: mcs8_vht has a
    // bit rate and mcs9_vht has none.
    for (const char *s : {"2ml", "2ms", "11ms", "mcs7_sgi", "mcs7r", "lr4", "test", "mcs9_vht", "mcs9_vht_20",
                          "mcs0_hemu", "mcs0_hetb", "mcs11_hetb_160", "mcs3_heer"})
        QTest::newRow(s) << QString::fromLatin1(s);
}

void TestWifiRfglobal::symbols_without_bit_rate()
{
    QFETCH(QString, sym);
    QVERIFY_EXCEPTION_THROWN(rfglobal::tx_rate_bps_dic.at(sym), rfglobal::lookup_error);
}

void TestWifiRfglobal::rate_bps_by_index()
{
    // This table is keyed by rate index rather than symbol, so the order follows ratedic: index 8
    // is 48m and index 11 is 6m. Indexes 0 and 4 both give 1.0, as the plain and "s" forms run at
    // the same speed.
    QCOMPARE(rfglobal::rate_bps_dict.at(0), 1.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(4), 1.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(7), 11.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(11), 6.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(8), 48.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(23), 65.0);
    QCOMPARE(rfglobal::rate_bps_dict.at(33), 17.21);
    // Index 41 is 32 + 9, the mcs9_hesu rate. The value here is 114.71 while tx_rate_bps_dic holds
    // 114.7 for the symbol, so the two tables are not interchangeable to the last digit.
    QCOMPARE(rfglobal::rate_bps_dict.at(41), 114.71);
    // The missing indexes are 24 and 31 in the gap before 32, 42 and 43 for mcs10 and mcs11 of the
    // block at 32, and 48 and 57 from the vht block. The 34 entries counted in table_sizes() are
    // consistent with 0 to 23 plus 32 to 41.
    for (int missing : {24, 31, 42, 43, 48, 57})
        QVERIFY_EXCEPTION_THROWN(rfglobal::rate_bps_dict.at(missing), rfglobal::lookup_error);
}

void TestWifiRfglobal::calibration_and_rtl_tables()
{
    // Both tables use numberings of their own, unrelated to the ratedic index: mcs3 is 19 there
    // and 7 here, and mcs7 is 23 there and 135 in the RTL table.
    QCOMPARE(rfglobal::rateCalibrationDic.at("2m"), 0);
    QCOMPARE(rfglobal::rateCalibrationDic.at("11m"), 1);
    QCOMPARE(rfglobal::rateCalibrationDic.at("54m"), 5);
    QCOMPARE(rfglobal::rateCalibrationDic.at("mcs3"), 7);
    QCOMPARE(rfglobal::rateCalibrationDic.at("mcs0_40"), 10);
    QCOMPARE(rfglobal::rateCalibrationDic.at("mcs7_40"), 13);
    QCOMPARE(rfglobal::RTL_rate_index_dic.at("5.5m"), 11);
    QCOMPARE(rfglobal::RTL_rate_index_dic.at("36m"), 72);
    QCOMPARE(rfglobal::RTL_rate_index_dic.at("mcs7"), 135);
    // The 40 MHz rates have a calibration entry (mcs0_40 gives 10) but no RTL entry, so a symbol
    // accepted by one table can throw in the other.
    QVERIFY_EXCEPTION_THROWN(rfglobal::RTL_rate_index_dic.at("mcs0_40"), rfglobal::lookup_error);
}

void TestWifiRfglobal::lookup_error_names_symbol()
{
    // A plain try block is used because the exception object itself is inspected, which
    // QVERIFY_EXCEPTION_THROWN does not allow. QFAIL covers the case where nothing is thrown,
    // since the test would otherwise pass without checking anything.
    try {
        rfglobal::tx_rate_bps_dic.at(QStringLiteral("mcs9_vht"));
        QFAIL("no lookup error");
    } catch (const rfglobal::lookup_error &e) {
        // The failing symbol is carried twice: in key for code that reacts to it and in what() for
        // a reader of the message.
        QCOMPARE(e.key, QStringLiteral("mcs9_vht"));
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("mcs9_vht")));
    }
}

void TestWifiRfglobal::ratecheck_unknown_warns_three_times()
{
    userlog log(QStringLiteral("rfglobal_test"));
    auto rec = std::make_shared<Records>();
    rec->threshold = 0;
    // The handler is attached only around the call, so lines holds just what ratecheck() logs. It
    // has to come off again, since the channel would otherwise go on feeding it.
    log.channel()->add_handler(rec);
    // An unknown rate gives -1 here instead of an exception, unlike at() on the table. A caller
    // that ignores this passes -1 on as the rate index.
    QCOMPARE(rfglobal::ratecheck(QStringLiteral("mcs8"), &log), -1);
    log.channel()->remove_handler(rec);
    // The list is wrapped in parentheses because the preprocessor would take the commas inside the
    // braces as further macro arguments.
    QCOMPARE(rec->lines, (QStringList{"WARNING:Rate error, only rate available:",
                                      "WARNING:1m,2m,2ms,2ml,5.5m,5.5ms,5.5ml,11m,11ms,11ml,",
                                      "WARNING:6m,9m,12m,18m,24m,36m,48m,54m,mcs0-7"}));
}

void TestWifiRfglobal::get_ratelst_data()
{
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("out");
    // The "ab" group offers 2, 5.5 and 11 only in their "s" and "l" forms, so the plain 2m, 5.5m
    // and 11m are not part of it.
    const QStringList ab = {"1m", "2ms", "2ml", "5.5ms", "5.5ml", "11ms", "11ml", "6m",
                            "9m", "12m", "18m", "24m",   "36m",   "48m",  "54m"};
    const QStringList n = {"mcs0", "mcs1", "mcs2", "mcs3", "mcs4", "mcs5", "mcs6", "mcs7"};
    // Symbols that stand for one rate pass through in the given order. No option and no group name
    // is involved here, so the output equals the input.
    QTest::newRow("singles") << QStringList{"mcs7", "2ms", "lr4", "test", "mcs3_40_sgi"} << QString()
                             << QStringList{"mcs7", "2ms", "lr4", "test", "mcs3_40_sgi"};
    // "ab" discards what was collected before it: the eight rates from "n" are gone from the
    // result.
    QTest::newRow("n then ab replaces") << QStringList{"n", "ab"} << QString() << ab;
    // "abn" also replaces, so the leading 1m appears once, from the group itself. "a" then appends
    // without removing duplicates, which leaves 6m to 54m in the list twice.
    QTest::newRow("abn then a") << QStringList{"1m", "abn", "a"} << QString()
                                << ab + n + QStringList{"6m", "9m", "12m", "18m", "24m", "36m", "48m", "54m"};
    QTest::newRow("b") << QStringList{"b"} << QString()
                       << QStringList{"1m",  "2ms", "2ml", "5.5ms", "5.5ml", "11ms", "11ml", "lr0",
                                      "lr1", "lr2", "lr3", "lr4",   "lr5",   "lr6",  "lr7"};
    // "bl", "40m" and "rifs" each append their own rates, so the result keeps the order in which
    // the groups were named.
    QTest::newRow("bl 40m rifs") << QStringList{"bl", "40m", "rifs"} << QString()
                                 << QStringList{"1m",      "2ml",     "5.5ml",   "11ml",    "mcs0_40",
                                                "mcs1_40", "mcs2_40", "mcs3_40", "mcs4_40", "mcs5_40",
                                                "mcs6_40", "mcs7_40", "mcs0r",   "mcs1r",   "mcs2r",
                                                "mcs3r",   "mcs4r",   "mcs5r",   "mcs6r",   "mcs7r"};
    // mcs0_hesu has an index in ratedic, but the list builder does not accept it, so it is dropped
    // in the same way as the meaningless "x".
    QTest::newRow("unknown skipped") << QStringList{"mcs0_hesu", "6m", "x"} << QString() << QStringList{"6m"};
    // With an option given, the suffix is added to each entry and nothing is checked or expanded:
    // the group name "n" becomes "n_40" and the unknown "zz" survives as "zz_40".
    QTest::newRow("option unchecked")
        << QStringList{"mcs7", "n", "zz"} << QStringLiteral("_40") << QStringList{"mcs7_40", "n_40", "zz_40"};
}

void TestWifiRfglobal::get_ratelst()
{
    QFETCH(QStringList, in);
    QFETCH(QString, option);
    QFETCH(QStringList, out);
    RecordingSink sink;
    const QStringList got = rfglobal::get_ratelst(in, option, nullptr, sink);
    QCOMPARE(got, out);
    // The helper also prints its result, in the form to_text() gives, followed by one line end.
    // The comparison uses the expected list, so returned and printed lists are checked
    // independently.
    QCOMPARE(sink.text(), logging::to_text(out) + QLatin1Char('\n'));
}

void TestWifiRfglobal::get_ratelst_unknown_warns()
{
    userlog log(QStringLiteral("rfglobal_test"));
    auto rec = std::make_shared<Records>();
    rec->threshold = 0;
    log.channel()->add_handler(rec);
    {
        // The sink argument is left at its default here, so standard output is captured to keep
        // the test report clear of the list. The inner block ends the capture before the checks
        // run.
        const CoutCapture quiet;
        rfglobal::get_ratelst({"mcs0", "nope", "mcs8"}, QString(), &log);
    }
    log.channel()->remove_handler(rec);
    // One warning is logged per unknown entry, here for "nope" and "mcs8". The text does not say
    // which entry was meant, so the count is the only link back to the input.
    QCOMPARE(rec->lines,
             (QStringList{"WARNING:ratelst has unknown rate", "WARNING:ratelst has unknown rate"}));
}

void TestWifiRfglobal::get_cbw40_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // Only the plain _40 forms of mcs0 to mcs7 give 1 and 2; other symbols give 0 and 0. That
    // includes mcs7_40_sgi, even though its mode is 11n_40, so the match is on the whole symbol
    // and not on the width.
    QTest::newRow("mcs0_40") << "mcs0_40" << 1 << 2;
    QTest::newRow("mcs7_40") << "mcs7_40" << 1 << 2;
    QTest::newRow("mcs7_40_sgi") << "mcs7_40_sgi" << 0 << 0;
    QTest::newRow("mcs8_40") << "mcs8_40" << 0 << 0;
    QTest::newRow("mcs7") << "mcs7" << 0 << 0;
}

void TestWifiRfglobal::get_cbw40()
{
    QFETCH(QString, rate);
    QFETCH(int, first);
    QFETCH(int, second);
    QCOMPARE(rfglobal::get_cbw40(rate), qMakePair(first, second));
}

void TestWifiRfglobal::chan2freq_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<int>("freq");  // 0: none
    // Channels 1 to 13 are 5 MHz apart from 2412, so channel 6 is 2412 + 5 * 5 = 2437. Channel 14
    // is an exception at 2484, where the same step would give 2477. Channel 36 has no result, as
    // only the 2.4 GHz channels are handled.
    QTest::newRow("1") << 1 << 2412;
    QTest::newRow("6") << 6 << 2437;
    QTest::newRow("13") << 13 << 2472;
    QTest::newRow("14") << 14 << 2484;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("15") << 15 << 0;
    QTest::newRow("36") << 36 << 0;
}

void TestWifiRfglobal::chan2freq()
{
    QFETCH(int, chan);
    QFETCH(int, freq);
    RecordingSink sink;
    const auto got = rfglobal::chan2freq(chan, sink);
    if (freq) {
        // value_or(-1) turns a missing frequency into a normal comparison failure instead of
        // reading an empty optional.
        QCOMPARE(got.value_or(-1), freq);
        QCOMPARE(sink.text(), QString());
    } else {
        QVERIFY(!got.has_value());
        QCOMPARE(sink.text(), QStringLiteral("fail to find channel freq!\n"));
    }
}

void TestWifiRfglobal::test_para_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QVariantList>("out");
    // The list for 11b rates is the same for "default" and "better", and 11m and 2ms share it, so
    // the set name makes no difference in these rows.
    const QVariantList b = {"7_taps", "off", "std_tx_gac"};
    QTest::newRow("11b default") << "default"
                                 << "11m" << b;
    QTest::newRow("11b better") << "better"
                                << "2ms" << b;
    // For the 11a rates the set name picks the list: "default" ends in "off" and the others in
    // "on". A name that is not known, such as "best", takes the fullest setting instead of
    // failing.
    QTest::newRow("11a default") << "default"
                                 << "54m"
                                 << QVariantList{"sym_by_sym", "raw_long", "on", "long_train", "off"};
    QTest::newRow("11a normal") << "normal"
                                << "6m" << QVariantList{"sym_by_sym", "raw_long", "on", "long_train", "on"};
    QTest::newRow("11a better") << "better"
                                << "9m" << QVariantList{"sym_by_sym", "2nd_ord", "on", "long_train", "on"};
    QTest::newRow("11a other") << "best"
                               << "9m" << QVariantList{"sym_by_sym", "raw_full", "on", "full_packet", "on"};
    QTest::newRow("11n default") << "default"
                                 << "mcs7" << QVariantList{"EWC", "nxn", 1, 1, 0, 1, 0, "auto_detect", "ltf"};
    QTest::newRow("11n normal") << "normal"
                                << "mcs0"
                                << QVariantList{"EWC", "nxn", 1, 1, 1, 1, 0, "auto_detect", "ltf_sig"};
    // Rates that are neither 11b nor 11a take the 11n list, here mcs0_hesu and mcs9_vht. The fifth
    // value is 0 only for "default", and the seventh becomes 1 only for an unknown set name.
    QTest::newRow("11n better") << "better"
                                << "mcs0_hesu"
                                << QVariantList{"EWC", "nxn", 1, 1, 1, 1, 0, "auto_detect", "full"};
    QTest::newRow("11n other") << "x"
                               << "mcs9_vht"
                               << QVariantList{"EWC", "nxn", 1, 1, 1, 1, 1, "auto_detect", "full"};
}

void TestWifiRfglobal::test_para()
{
    QFETCH(QString, set);
    QFETCH(QString, rate);
    QFETCH(QVariantList, out);
    QCOMPARE(rfglobal::test_para(set, rate), out);
}

void TestWifiRfglobal::rate2addr_data()
{
    QTest::addColumn<QString>("sym");
    QTest::addColumn<quint32>("addr");
    // The address is 0x60000504 plus 4 per slot, but the slot is not always the index. For the
    // first rates the order is reversed: 1m has index 0 and slot 3 (0x60000510), and 11m has index
    // 3 and slot 0. 2ms has index 5 and slot 6, which fits the same reversal within 4 to 7. From
    // 6m on the slot equals the index: 4 * 11 = 0x2c gives 0x60000530.
    QTest::newRow("1m") << "1m" << quint32(0x60000510);
    QTest::newRow("11m") << "11m" << quint32(0x60000504);
    QTest::newRow("2ms") << "2ms" << quint32(0x60000504 + 4 * 6);
    QTest::newRow("6m") << "6m" << quint32(0x60000530);
    QTest::newRow("mcs7") << "mcs7" << quint32(0x60000504 + 4 * 23);
    QTest::newRow("mcs9_vht") << "mcs9_vht" << quint32(0x60000504 + 4 * 57);
}

void TestWifiRfglobal::rate2addr()
{
    QFETCH(QString, sym);
    QFETCH(quint32, addr);
    QCOMPARE(rfglobal::rate2addr(sym), addr);
    // An unknown rate throws rather than using an index of -1, which would yield an address below
    // the table.
    QVERIFY_EXCEPTION_THROWN(rfglobal::rate2addr(QStringLiteral("mcs8")), rfglobal::lookup_error);
}

void TestWifiRfglobal::parse_int_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    // Base 16 takes the digits with or without a prefix in either case, and outer blanks and a
    // carriage return are dropped, so raw reply text can be passed in. "390" in base 16 is 912,
    // which is why the base has to be given.
    QTest::newRow("hex prefix") << "0x3ffc0000" << 16 << true << qint64(1073479680);
    QTest::newRow("hex upper") << " 0XFF\r" << 16 << true << qint64(255);
    QTest::newRow("hex bare") << "390" << 16 << true << qint64(0x390);
    QTest::newRow("dec") << "-12" << 10 << true << qint64(-12);
    // A 0x prefix is an error in base 10, and so are empty text, a bare prefix and blanks between
    // digits. The 0 in the failing rows is not compared.
    QTest::newRow("dec with 0x") << "0x10" << 10 << false << qint64(0);
    QTest::newRow("text") << "Timeout" << 16 << false << qint64(0);
    QTest::newRow("empty") << "" << 16 << false << qint64(0);
    QTest::newRow("prefix only") << "0x" << 16 << false << qint64(0);
    QTest::newRow("inner blank") << "12 3" << 10 << false << qint64(0);
}

void TestWifiRfglobal::parse_int()
{
    QFETCH(QString, text);
    QFETCH(int, base);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const auto v = rfglobal::parse_int(text, base);
    QCOMPARE(v.has_value(), ok);
    // The value is read only when one is expected, since dereferencing an empty optional is
    // undefined.
    if (ok) QCOMPARE(*v, value);
}

// Supplies main() with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWifiRfglobal)
#include "tst_wifi_rfglobal.moc"

// Chip catalogue: groups, chip records, rate-name lists, 11ax defaults, certification codes
// and the support files read at start-up.
#include "catalogue/chip_classification.h"
#include "catalogue/wf_parameters.h"
#include "support/report_capture.h"
#include "support/test_capture.h"

#include <QtTest>

namespace {

// Compares the tables of Chip_classification with expected contents and drives its file readers
// with good and broken input. Tests that need their own files switch the current directory to the
// temporary folder made by init and write under the relative paths below, where the readers'
// ./config paths then lead. Tests of the shipped files stay in the starting folder and need its
// config directory. cleanup undoes the switch after each test. Failure cases also check that the
// object's lists and maps kept their earlier contents.
const QString kRateFile = "config/RFSupportConfig/RFSupportRateConfig.txt";
const QString kChanFile = "config/RFSupportConfig/RFSupportChanConfig.txt";
const QString kCountryFile = "config/PowerLimitConfig/CountryCodeConfig.txt";

// A failed QVERIFY in a helper returns from the helper alone: the test is marked as failed, but
// the calling slot runs on.
void write_file(const QString &path, const QString &text)
{
    // The temporary folder starts empty, so the config directories have to be made first; mkpath
    // also succeeds when they already exist.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    // Truncate lets a test write the same path again with other text, as the country code tests
    // do.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    // The file is closed, and so flushed, when f goes out of scope; a reader called after this
    // helper sees the full text.
    f.write(text.toUtf8());
}

// Builds a complete rate file in which just the first section varies. The other sections get the
// single entry 11a 6M, so a test can tell the first list from the rest.
QString six_sections(const QString &first_body)
{
    QString text = "[support_tx_rate_5g_wifi6]\n" + first_body + "\n";
    // mid(1) skips the section already written above, which relies on support_tx_rate_5g_wifi6
    // being first in support_rate_sections.
    for (const QString &s : Chip_classification::support_rate_sections.mid(1))
        text += "[" + s + "]\nall = 11a 6M\n";
    return text;
}

}  // namespace

// Qt Test calls init and cleanup around each test function and, where there is a data table,
// around each row, so rows do not see each other's files.
class TestChipClassification : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chip_groups_data();
    void chip_groups();
    void chip_dic_records_data();
    void chip_dic_records();
    void fixed_choices_and_paths();
    void rate_lists_data();
    void rate_lists();
    void he_sig_a1_defaults();
    void certification_maps();

    void shipped_support_files_hold_the_builtin_lists();
    void rate_section_reading_data();
    void rate_section_reading();
    void channel_flag_data();
    void channel_flag();
    void missing_support_file_stops_start_up_data();
    void missing_support_file_stops_start_up();
    void flag_one_cuts_the_2g4_plan();
    void unknown_rate_name_is_accepted_until_chosen();
    void country_code_file();
    void country_code_file_failures_leave_maps_unchanged();

private:
    // Current directory as init found it; the shipped config files are looked up from here.
    QString run_dir_;
    // Held by pointer so that each init can make a new folder and cleanup can delete it at a
    // chosen moment.
    QScopedPointer<QTemporaryDir> tmp_;
};

void TestChipClassification::init()
{
    // init records the directory but does not change it; a test that wants the temporary folder
    // switches to it itself.
    run_dir_ = QDir::currentPath();
    tmp_.reset(new QTemporaryDir);
    QVERIFY(tmp_->isValid());
}

void TestChipClassification::cleanup()
{
    // Leave the temporary folder before deleting it, since some platforms refuse to remove the
    // current directory.
    QDir::setCurrent(run_dir_);
    // Destroying the QTemporaryDir removes the folder with the files written in it.
    tmp_.reset();
}

void TestChipClassification::chip_groups_data()
{
    using C = Chip_classification;
    QTest::addColumn<QStringList>("group");
    QTest::addColumn<QStringList>("members");
    // Every group is a view of the chip table, in the chip selector's order.
    QTest::newRow("wo_bt_ble") << C::chip_wo_bt_ble_manual << QStringList{"TAV1A", "TAV1B", "TAV2B"};
    QTest::newRow("wi_wifi_bt_ble42") << C::chip_wi_wifi_bt_ble42_manual << QStringList{"TAV2A"};
    // Wi-Fi chips with BLE 5.0. TAV7A has BLE 5.0 but no Wi-Fi, so it is missing here, stands
    // alone in the next row and is back in wi_ble50.
    QTest::newRow("wi_wifi_ble50") << C::chip_wi_wifi_ble50_manual
                                   << QStringList{"TAV3A", "TAV3B", "TAV4A", "TAV4B", "TAV5A", "TAV6A"};
    QTest::newRow("wo_wifi_wi_ble50") << C::chip_wo_wifi_wi_ble50_manual << QStringList{"TAV7A"};
    // TAV7A comes before TAV5A because the selector lists it right after TAV4A; sorting by name
    // would break this row.
    QTest::newRow("wi_zigbee") << C::chip_wi_zigbee_manual << QStringList{"TAV4A", "TAV7A", "TAV5A", "TAV6A"};
    QTest::newRow("11n_20_only") << C::chip_11n_20_only_manual << QStringList{"TAV1A", "TAV1B"};
    QTest::newRow("11ax_20") << C::chip_support_11ax_20_manual << QStringList{"TAV4A", "TAV5A", "TAV6A"};
    QTest::newRow("wi_ble50") << C::chip_wi_ble50_manual
                              << QStringList{"TAV3A", "TAV3B", "TAV4A", "TAV7A", "TAV4B", "TAV5A", "TAV6A"};
    // The old and new BLE 5.0 groups split wi_ble50 without overlap: these two chips and the five
    // of the next row make its seven.
    QTest::newRow("ble50_old") << C::chip_wi_ble50_old_manual << QStringList{"TAV3A", "TAV3B"};
    QTest::newRow("ble50_new") << C::chip_wi_ble50_new_manual
                               << QStringList{"TAV4A", "TAV7A", "TAV4B", "TAV5A", "TAV6A"};
    QTest::newRow("uart_only") << C::chip_support_uart_only_manual << QStringList{"TAV1A", "TAV1B", "TAV2A"};
    QTest::newRow("old_sdk") << C::chip_old_sdk_manual << QStringList{"TAV1A", "TAV1B"};
    QTest::newRow("wi_ble42") << C::chip_wi_ble42_manual << QStringList{"TAV2A"};
    QTest::newRow("wifi6_2g4_5g") << C::chip_support_wifi6_2g4_5g_manual << QStringList{"TAV5A"};
    QTest::newRow("wifi6_2g4_5g_mimo") << C::chip_support_wifi6_2g4_5g_mimo_manual << QStringList{"TAV6A"};
    QTest::newRow("wifi6_6g_mimo") << C::chip_support_wifi6_6g_mimo_manual << QStringList{"TAV6A"};
}

void TestChipClassification::chip_groups()
{
    QFETCH(QStringList, group);
    QFETCH(QStringList, members);
    // List comparison covers the order as well as the members.
    QCOMPARE(group, members);
    // Membership is exact text: case or blanks make a different name.
    for (const QString &chip : members) {
        QVERIFY(Chip_classification::in_group(group, chip));
        QVERIFY(!Chip_classification::in_group(group, chip.toLower()));
        QVERIFY(!Chip_classification::in_group(group, chip + " "));
        // Ties the group to the selector list: a group may not name a chip that cannot be
        // selected.
        QVERIFY(Chip_classification::support_chips.contains(chip));
    }
}

// Rows for nine of the eleven chips; TAV1B and TAV3A have none, so a change to their records would
// not show here.
void TestChipClassification::chip_dic_records_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("gen");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QStringList>("band");
    QTest::addColumn<QStringList>("obw");
    QTest::addColumn<QStringList>("format");
    QTest::newRow("TAV1A") << "TAV1A" << 1 << QStringList{"wifi"} << QStringList{"2.4g"} << QStringList{"20m"}
                           << QStringList{"11b/g/n"};
    QTest::newRow("TAV2A") << "TAV2A" << 2 << QStringList{"wifi", "bt", "ble42"} << QStringList{"2.4g"}
                           << QStringList{"20m", "40m"} << QStringList{"11b/g/n"};
    QTest::newRow("TAV2B") << "TAV2B" << 2 << QStringList{"wifi"} << QStringList{"2.4g"}
                           << QStringList{"20m", "40m"} << QStringList{"11b/g/n"};
    QTest::newRow("TAV3B") << "TAV3B" << 3 << QStringList{"wifi", "ble50"} << QStringList{"2.4g"}
                           << QStringList{"20m", "40m"} << QStringList{"11b/g/n"};
    QTest::newRow("TAV4A") << "TAV4A" << 4 << QStringList{"wifi", "ble50", "zigbee"} << QStringList{"2.4g"}
                           << QStringList{"20m", "40m"} << QStringList{"11b/g/n/ax"};
    QTest::newRow("TAV4B") << "TAV4B" << 4 << QStringList{"wifi", "ble50"} << QStringList{"2.4g"}
                           << QStringList{"20m"} << QStringList{"11b/g/n"};
    QTest::newRow("TAV5A") << "TAV5A" << 5 << QStringList{"wifi", "ble50", "zigbee"}
                           << QStringList{"2.4g", "5g"} << QStringList{"20m", "40m"}
                           << QStringList{"11b/g/n/ax"};
    QTest::newRow("TAV6A") << "TAV6A" << 6 << QStringList{"wifi", "ble50", "zigbee"}
                           << QStringList{"2.4g", "5g", "6g"} << QStringList{"20m", "40m", "80m", "160m"}
                           << QStringList{"11b/g/n/ac/ax"};
    // A chip without Wi-Fi keeps a band but has empty bandwidth and format lists, so code that
    // takes the first entry of either must check for empty.
    QTest::newRow("TAV7A") << "TAV7A" << 7 << QStringList{"ble50", "zigbee"} << QStringList{"2.4g"}
                           << QStringList{} << QStringList{};
}

void TestChipClassification::chip_dic_records()
{
    QFETCH(QString, chip);
    QFETCH(int, gen);
    QFETCH(QStringList, mode);
    QFETCH(QStringList, band);
    QFETCH(QStringList, obw);
    QFETCH(QStringList, format);
    // at() throws lookup_error for an unknown chip, so a bad row fails here and does not compare
    // against an empty record.
    const chip_record &r = Chip_classification::chip_dic.at(chip);
    QCOMPARE(r.rf_generation, gen);
    // The shortcut must give the same generation as the record itself.
    QCOMPARE(Chip_classification::rf_generation(chip), gen);
    QCOMPARE(r.mode, mode);
    QCOMPARE(r.freq_band, band);
    QCOMPARE(r.obw, obw);
    QCOMPARE(r.format, format);
}

void TestChipClassification::fixed_choices_and_paths()
{
    using C = Chip_classification;
    QCOMPARE(C::support_chips, QStringList({"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A", "TAV3B", "TAV4A",
                                            "TAV7A", "TAV4B", "TAV5A", "TAV6A"}));
    // Every chip of the selector has a record, and nothing else has one.
    QStringList sorted = C::support_chips;
    // The selector has its own order, with TAV7A before TAV4B, while keys() is compared in sorted
    // order, so a copy is sorted and the selector stays as it is.
    sorted.sort();
    QCOMPARE(C::chip_dic.keys(), sorted);
    // Lookup takes the exact chip name: a known name with a suffix is an unknown key, not a match
    // by prefix.
    QVERIFY_EXCEPTION_THROWN(C::rf_generation("TAV2B_ECO0"), lookup_error);

    QCOMPARE(C::support_baud_rate, QStringList({"74880", "115200", "138240", "custom"}));
    QCOMPARE(C::freq_band, QStringList({"2.4G", "5G", "6G"}));
    QCOMPARE(C::support_chain_sel, QStringList({"C0", "C1", "MIMO"}));
    // The paths start at the current directory, which is what lets the tests below put their own
    // files in front of the readers by changing directory.
    QCOMPARE(C::config_path, QString("./config"));
    QCOMPARE(C::bin_path, QString("./Bin"));
    QCOMPARE(C::config_power_limit_file, QString("./config/PowerLimitConfig/CountryCodeConfig.txt"));
    QCOMPARE(C::config_support_wifi_rate_file, QString("./config/RFSupportConfig/RFSupportRateConfig.txt"));
    QCOMPARE(C::config_support_wifi_chan_file, QString("./config/RFSupportConfig/RFSupportChanConfig.txt"));
}

void TestChipClassification::rate_lists_data()
{
    using C = Chip_classification;
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("spots");   // entries that must be there
    QTest::addColumn<QStringList>("absent");  // entries that must not
    QTest::addColumn<QString>("last");

    QTest::newRow("wifi4") << C::support_rate_wifi4 << 20
                           << QStringList{"11b 1M", "11b 5.5M", "11g 6M", "11g 54M", "11n Mcs0"}
                           << QStringList{"11ax Mcs0_Hesu", "11a 6M"} << "11n Mcs7";
    // The hesu and hetb names end at Mcs9 and the heer names reach Mcs2; Mcs10_Hesu in the absent
    // column guards the upper end.
    QTest::newRow("tx wifi6") << C::support_tx_rate_wifi6 << 43
                              << QStringList{"11ax Mcs9_Hesu", "11ax Mcs2_Heer", "11ax Mcs0_Hetb"}
                              << QStringList{"11ax Mcs10_Hesu", "11ax Mcs0_Hemu"} << "11ax Mcs9_Hetb";
    // Transmit rows require Hetb names and receive rows Hemu names. The opposite kind is listed as
    // absent in the receive rows, so swapping a pair of lists would fail.
    QTest::newRow("rx wifi6") << C::support_rx_rate_wifi6 << 43 << QStringList{"11ax Mcs0_Hemu", "11n Mcs7"}
                              << QStringList{"11ax Mcs0_Hetb"} << "11ax Mcs9_Hemu";
    // The 5 GHz list has 11a names where the 2.4 GHz one has 11g, stops at Mcs7, and uses the
    // plain 11n spelling: "11n-5g Mcs0" must not appear.
    QTest::newRow("tx 5g") << C::builtin_tx_rate_5g_wifi6 << 43
                           << QStringList{"11a 6M", "11a 54M", "11n Mcs0", "11ax Mcs7_Hesu", "11ax Mcs7_Hetb"}
                           << QStringList{"11ax Mcs8_Hesu", "11g 6M", "11n-5g Mcs0", "11ac Mcs8_vht"}
                           << "11ac Mcs7_vht";
    QTest::newRow("rx 5g") << C::builtin_rx_rate_5g_wifi6 << 43 << QStringList{"11ax Mcs7_Hemu"}
                           << QStringList{"11ax Mcs0_Hetb"} << "11ac Mcs7_vht";
    // For this chip the Hesu names run to Mcs11, while the Hetb names still stop at Mcs9.
    QTest::newRow("tx 5g tav6a") << C::builtin_tx_rate_5g_wifi6_tav6a << 51
                                 << QStringList{"11ax Mcs11_Hesu", "11ax Mcs9_Hetb"}
                                 << QStringList{"11ax Mcs10_Hetb", "11ax Mcs0_Hemu"} << "11ac Mcs9_vht";
    QTest::newRow("rx 5g tav6a") << C::builtin_rx_rate_5g_wifi6_tav6a << 51 << QStringList{"11ax Mcs9_Hemu"}
                                 << QStringList{"11ax Mcs10_Hemu", "11ax Mcs0_Hetb"} << "11ac Mcs9_vht";
    QTest::newRow("tx 6g tav6a") << C::builtin_tx_rate_6g_wifi6_tav6a << 51
                                 << QStringList{"11ax Mcs11_Hesu", "11ax Mcs9_Hetb"}
                                 << QStringList{"11ax Mcs0_Hemu"} << "11ac Mcs9_vht";
    // Two more than the 51 of the 5 GHz receive list: Hemu runs to Mcs11 here, where it stops at
    // Mcs9 there.
    QTest::newRow("rx 6g tav6a") << C::builtin_rx_rate_6g_wifi6_tav6a << 53
                                 << QStringList{"11ax Mcs11_Hemu", "11ax Mcs11_Hesu"}
                                 << QStringList{"11ax Mcs0_Hetb"} << "11ac Mcs9_vht";
}

void TestChipClassification::rate_lists()
{
    QFETCH(QStringList, list);
    QFETCH(int, count);
    QFETCH(QStringList, spots);
    QFETCH(QStringList, absent);
    QFETCH(QString, last);
    QCOMPARE(list.size(), count);
    QCOMPARE(list.last(), last);
    // The second argument prints the missing rate name, which a bare contains() check would not
    // show.
    for (const QString &s : spots) QVERIFY2(list.contains(s), qPrintable(s));
    for (const QString &s : absent) QVERIFY2(!list.contains(s), qPrintable(s));
    QStringList copy = list;
    // removeDuplicates works in place and returns how many entries it took out, so 0 on the copy
    // means that all names differ.
    QCOMPARE(copy.removeDuplicates(), 0);
}

void TestChipClassification::he_sig_a1_defaults()
{
    const auto &d = Chip_classification::he_sig_a1_default_dic;
    // The count fits ten hesu, ten hetb and three heer entries.
    QCOMPARE(d.size(), 23);
    QCOMPARE(d.value("mcs0_hesu"), 2121735);
    // The value grows by 8 for each Mcs step: Mcs3 is 2121735 + 24 = 2121759 and Mcs7 is 2121735 +
    // 56 = 2121791.
    QCOMPARE(d.value("mcs3_hesu"), 2121759);
    QCOMPARE(d.value("mcs7_hetb"), 2121791);
    // From here the value no longer grows: Mcs8 and Mcs9 repeat the one of Mcs7.
    QCOMPARE(d.value("mcs8_hesu"), 2121791);
    QCOMPARE(d.value("mcs9_hetb"), 2121791);
    QCOMPARE(d.value("mcs0_heer"), 2121735);
    QCOMPARE(d.value("mcs1_heer"), 2121743);
    // The heer values stop growing earlier: Mcs2 repeats Mcs1.
    QCOMPARE(d.value("mcs2_heer"), 2121743);
    // Asked with contains(), because value() on a missing key would return 0 without any sign of
    // the miss.
    QVERIFY(!d.contains("mcs10_hesu"));
    // The values below are members of the object, unlike the static tables above, so an instance
    // is needed.
    const Chip_classification c;
    QCOMPARE(c.he_sig_a2_default, 0x4000);
    QCOMPARE(c.nominal_pe, 16);
    QCOMPARE(c.giltf_num, 1);
    QCOMPARE(c.ru_allocation_tb, 61);
}

void TestChipClassification::certification_maps()
{
    const Chip_classification c;
    QCOMPARE(c.bin_type_dic.size(), 8);
    // The fallback of -1 matters here: the code for Default is 0, which value() would also return
    // for a missing key.
    QCOMPARE(c.bin_type_dic.value("Default", -1), 0);
    QCOMPARE(c.bin_type_dic.value("FCC", -1), 2);
    QCOMPARE(c.bin_type_dic.value("IC", -1), 7);
    for (auto it = c.bin_type_dic.cbegin(); it != c.bin_type_dic.cend(); ++it)
        QCOMPARE(c.bin_code_dic.value(it.value()), it.key());
    // The loop shows that each type leads to a code that leads back to it. With eight entries on
    // both sides, the code map has none left over, so the two maps are exact inverses.
    QCOMPARE(c.bin_code_dic.size(), 8);
}

void TestChipClassification::shipped_support_files_hold_the_builtin_lists()
{
    // The test runs in the runtime folder, where ./config is laid by the build.
    Chip_classification c;
    // A new object already holds the built-in lists, so one is emptied first; it can match again
    // below just by being read from the file.
    c.support_tx_rate_5g_wifi6.clear();
    // The return value is the channel flag, which is 0 in the shipped channel file.
    QCOMPARE(c.read_support_files(), 0);
    QCOMPARE(c.support_tx_rate_5g_wifi6, Chip_classification::builtin_tx_rate_5g_wifi6);
    QCOMPARE(c.support_rx_rate_5g_wifi6, Chip_classification::builtin_rx_rate_5g_wifi6);
    QCOMPARE(c.support_tx_rate_5g_wifi6_tav6a, Chip_classification::builtin_tx_rate_5g_wifi6_tav6a);
    QCOMPARE(c.support_rx_rate_5g_wifi6_tav6a, Chip_classification::builtin_rx_rate_5g_wifi6_tav6a);
    QCOMPARE(c.support_tx_rate_6g_wifi6_tav6a, Chip_classification::builtin_tx_rate_6g_wifi6_tav6a);
    QCOMPARE(c.support_rx_rate_6g_wifi6_tav6a, Chip_classification::builtin_rx_rate_6g_wifi6_tav6a);
    // The default section of the reader is the 5 GHz TX list.
    QCOMPARE(c._read_wifi_support_rate(), Chip_classification::builtin_tx_rate_5g_wifi6);
}

void TestChipClassification::rate_section_reading_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");
    // The entries of a section are joined into one list, in file order and then in comma order;
    // the key names play no part in the result.
    QTest::newRow("two entries joined in order")
        << "first = 11a 6M,11a 9M\nsecond = 11n Mcs0" << QStringList{"11a 6M", "11a 9M", "11n Mcs0"};
    QTest::newRow("blanks around commas removed")
        << "x =  11a 6M ,  11a 9M\t,11n Mcs0  " << QStringList{"11a 6M", "11a 9M", "11n Mcs0"};
    QTest::newRow("empty piece kept") << "x = 11a 6M,,11a 9M" << QStringList{"11a 6M", "", "11a 9M"};
    // A comma at the end counts as a separator with an empty name after it, so the list has two
    // entries. Callers must expect empty names.
    QTest::newRow("trailing comma gives an empty name") << "x = 11a 6M," << QStringList{"11a 6M", ""};
    QTest::newRow("keys are free, order is file order")
        << "zz = 11ac Mcs0_vht\naa = 11a 6M" << QStringList{"11ac Mcs0_vht", "11a 6M"};
    // A section that is present but empty gives an empty list, not an error; a missing section
    // does fail, as a later test shows.
    QTest::newRow("section without entries") << "" << QStringList{};
}

void TestChipClassification::rate_section_reading()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    QDir::setCurrent(tmp_->path());
    // No channel file is laid here, so this also shows that the rate reader works without one.
    write_file(kRateFile, six_sections(body));
    const Chip_classification c;
    // Called on a const object: the reader returns the list and leaves the object's own lists
    // alone.
    QCOMPARE(c._read_wifi_support_rate("support_tx_rate_5g_wifi6"), expected);
}

void TestChipClassification::channel_flag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flag");  // -1: start-up fails
    // A fragment that the error text must contain; empty where reading succeeds.
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << "[RemoveFCC]\nflag = 0\n" << 0 << "";
    QTest::newRow("one") << "[RemoveFCC]\nflag = 1\n" << 1 << "";
    // Key names match in any case, but section names do not: [removefcc] in a later row counts as
    // a missing section.
    QTest::newRow("key any case") << "[RemoveFCC]\nFlag = 1\n" << 1 << "";
    // Covers three forms of the syntax at once: a comment line, a comment after the header, and a
    // colon in place of the equals sign.
    QTest::newRow("header with comment after") << "# plan\n[RemoveFCC] ; FCC rule\nflag: 1\n" << 1 << "";
    QTest::newRow("not decimal") << "[RemoveFCC]\nflag = yes\n" << -1 << "decimal integer";
    QTest::newRow("hex is not decimal") << "[RemoveFCC]\nflag = 0x1\n" << -1 << "decimal integer";
    QTest::newRow("empty flag") << "[RemoveFCC]\nflag =\n" << -1 << "decimal integer";
    QTest::newRow("no flag") << "[RemoveFCC]\nother = 1\n" << -1 << "\"flag\"";
    QTest::newRow("no section") << "[removefcc]\nflag = 1\n" << -1 << "[RemoveFCC]";
    // An entry before the first section header breaks the file syntax, and the error must then
    // name the file.
    QTest::newRow("syntax error") << "flag = 1\n[RemoveFCC]\n" << -1 << "RFSupportChanConfig.txt";
}

void TestChipClassification::channel_flag()
{
    QFETCH(QString, text);
    QFETCH(int, flag);
    QFETCH(QString, message);
    QDir::setCurrent(tmp_->path());
    write_file(kChanFile, text);
    const Chip_classification c;
    // Rows with flag -1 expect an exception, so the good rows compare and leave before the try
    // block.
    if (flag >= 0) {
        QCOMPARE(c._read_wifi_support_chan(), flag);
        return;
    }
    try {
        c._read_wifi_support_chan();
        // Reached just when the reader accepts a file it should refuse.
        QFAIL("a bad channel file must stop the start-up");
    } catch (const support_file_error &e) {
        // On a mismatch the full error text is printed, so the log shows what the reader said
        // instead.
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

void TestChipClassification::missing_support_file_stops_start_up_data()
{
    QTest::addColumn<bool>("rate_file");
    QTest::addColumn<bool>("chan_file");
    QTest::addColumn<QString>("rate_text");
    QTest::addColumn<QString>("message");
    // One complete rate text serves the rows in which the rate file is not at fault.
    const QString good = six_sections("all = 11a 6M");
    QTest::newRow("no rate file") << false << true << good << "RFSupportRateConfig.txt";
    QTest::newRow("no channel file") << true << false << good << "RFSupportChanConfig.txt";
    // Renaming the last header leaves five readable sections before the failure, so this row tests
    // for lists that were replaced too early.
    QTest::newRow("last rate section missing")
        << true << true << QString(good).replace("[support_rx_rate_6g_wifi6_tav6a]", "[other]")
        << "support_rx_rate_6g_wifi6_tav6a";
    // A percent sign on its own makes the section unreadable, and the error names that section.
    QTest::newRow("lone percent sign")
        << true << true << six_sections("x = 11a 6M, 50%") << "support_tx_rate_5g_wifi6";
}

void TestChipClassification::missing_support_file_stops_start_up()
{
    QFETCH(bool, rate_file);
    QFETCH(bool, chan_file);
    QFETCH(QString, rate_text);
    QFETCH(QString, message);
    QDir::setCurrent(tmp_->path());
    // Either file can be left out, which gives the missing-file rows; the folder itself is new and
    // empty.
    if (rate_file) write_file(kRateFile, rate_text);
    if (chan_file) write_file(kChanFile, "[RemoveFCC]\nflag = 1\n");

    Chip_classification c;
    try {
        c.read_support_files();
        QFAIL("start-up must fail");
    } catch (const support_file_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
    // Nothing was half replaced.
    QCOMPARE(c.support_tx_rate_5g_wifi6, Chip_classification::builtin_tx_rate_5g_wifi6);
    // In the row that lacks the last section, the first one reads well and holds one rate. Finding
    // the first and last lists still at their built-in contents shows that nothing is stored until
    // all the reads succeed.
    QCOMPARE(c.support_rx_rate_6g_wifi6_tav6a, Chip_classification::builtin_rx_rate_6g_wifi6_tav6a);
}

void TestChipClassification::flag_one_cuts_the_2g4_plan()
{
    QDir::setCurrent(tmp_->path());
    write_file(kRateFile, six_sections("x = 11a 6M, 11a 9M"));
    write_file(kChanFile, "[RemoveFCC]\nflag = 1\n");
    Chip_classification c;
    const int flag = c.read_support_files();
    QCOMPARE(flag, 1);
    // The first section was given two rates and the others one, so this pair of checks shows that
    // a list is filled from its own section.
    QCOMPARE(c.support_tx_rate_5g_wifi6, QStringList({"11a 6M", "11a 9M"}));
    QCOMPARE(c.support_rx_rate_5g_wifi6, QStringList({"11a 6M"}));
    // The reader just returns the flag; the channel plan is cut when the caller passes it to
    // WFParameters.
    const WFParameters plan(flag);
    // Channel 11 lies at 2407 + 5 * 11 = 2462 MHz and is the last one kept.
    QCOMPARE(plan.WFChan2G.last(), QString("11/2462"));
    // A 40 MHz channel centred on 9 spans the 20 MHz channels 7 and 11, so 9 is the highest centre
    // that stays within channel 11.
    QCOMPARE(plan.WFChan2G_40M.last(), QString("9/2452"));
}

void TestChipClassification::unknown_rate_name_is_accepted_until_chosen()
{
    QDir::setCurrent(tmp_->path());
    // 11a 7M is no known rate, yet the reader takes it: names are checked when one is chosen, not
    // when the file is read.
    write_file(kRateFile, six_sections("x = 11a 6M, 11a 7M"));
    write_file(kChanFile, "[RemoveFCC]\nflag = 0\n");
    Chip_classification c;
    QCOMPARE(c.read_support_files(), 0);
    QCOMPARE(c.support_tx_rate_5g_wifi6, QStringList({"11a 6M", "11a 7M"}));

    userlog cap_log(QStringLiteral("tst_cat_unknown_rate"));
    LogCapture cap(cap_log);
    // Index 1 is the unknown name. The result is an empty optional, so the caller has to test it
    // before use.
    QCOMPARE(WFParameters::checked_rate_symbol(c.support_tx_rate_5g_wifi6[1], &cap_log), std::nullopt);
    // Exactly one record: a bad choice is reported once, at error level and with the name in it.
    QCOMPARE(cap.records().size(), 1);
    QVERIFY(cap.records()[0].startsWith("ERROR:"));
    QVERIFY(cap.records()[0].contains("11a 7M"));

    // Without a logger the message goes to the caller's sink; nothing is printed.
    CoutCapture out;
    RecordingSink sink;
    QCOMPARE(WFParameters::checked_rate_symbol(c.support_tx_rate_5g_wifi6[1], nullptr, sink), std::nullopt);
    QCOMPARE(sink.texts(report::Kind::Error).size(), 1);
    QVERIFY(sink.texts(report::Kind::Error).first().contains("11a 7M"));
    // The capture was in place before the call, so empty text here shows that nothing reached
    // std::cout.
    QCOMPARE(out.text(), QString());
}

void TestChipClassification::country_code_file()
{
    // The shipped file of the runtime folder: keys come back lower-cased from the reader.
    Chip_classification c;
    // Needs the starting folder as current directory, so it runs before the switch to the
    // temporary one.
    c._read_certification_codes();
    // A fallback of -1 tells a missing key from the code 0 that "default" has.
    QCOMPARE(c.bin_type_dic.value("fcc", -1), 2);
    QCOMPARE(c.bin_type_dic.value("default", -1), 0);
    QCOMPARE(c.bin_type_dic.value("acma", -1), 8);
    QCOMPARE(c.bin_type_dic.value("FCC", -1), 2);  // the built-in entries stay
    QCOMPARE(c.bin_code_dic.value(2), QString("FCC"));
    QCOMPARE(c.bin_code_dic.value(14), QString("RCM"));
    // Every name shown for a code finds its code again through the lower-cased lookup.
    for (auto it = c.bin_code_dic.cbegin(); it != c.bin_code_dic.cend(); ++it)
        QCOMPARE(c.bin_type_dic.value(it.value().toLower(), -1), it.key());

    QDir::setCurrent(tmp_->path());
    // One known type with a new code, and one type that is new to both maps.
    write_file(kCountryFile, "[Bin_type_dic]\nFCC = 12\nxx = 20\n[Bin_code_dic]\n20 = XX\n");
    // A second read on the same object: entries from the new file replace those with the same key,
    // so fcc goes from 2 to 12.
    c._read_certification_codes();
    QCOMPARE(c.bin_type_dic.value("fcc"), 12);
    QCOMPARE(c.bin_type_dic.value("xx"), 20);
    // In the code section the key is a number and the value keeps its case, so 20 shows XX, while
    // the type map holds the key in lower case as xx.
    QCOMPARE(c.bin_code_dic.value(20), QString("XX"));
}

void TestChipClassification::country_code_file_failures_leave_maps_unchanged()
{
    QDir::setCurrent(tmp_->path());
    Chip_classification c;
    // Copies taken before the first failing read, to compare with at the end.
    const auto types = c.bin_type_dic;
    const auto codes = c.bin_code_dic;
    // The temporary folder is still empty, so this is the missing-file case.
    QVERIFY_EXCEPTION_THROWN(c._read_certification_codes(), support_file_error);

    // The type section is valid but the code section is missing; half a file must change neither
    // map.
    write_file(kCountryFile, "[Bin_type_dic]\nfcc = 2\n");
    QVERIFY_EXCEPTION_THROWN(c._read_certification_codes(), support_file_error);

    // The bad number follows a good entry, so storing entries while parsing would leave fcc
    // behind.
    write_file(kCountryFile, "[Bin_type_dic]\nfcc = 2\nce = three\n[Bin_code_dic]\n2 = FCC\n");
    QVERIFY_EXCEPTION_THROWN(c._read_certification_codes(), support_file_error);

    // Here the fault is a key: the code section needs numbers on the left side. The type section
    // before it is valid in full.
    write_file(kCountryFile, "[Bin_type_dic]\nfcc = 2\n[Bin_code_dic]\nx2 = FCC\n");
    QVERIFY_EXCEPTION_THROWN(c._read_certification_codes(), support_file_error);

    // One comparison covers all four failures, because a change made by an earlier one would still
    // be present. The built-in map has FCC but not fcc, so a single stored entry would show.
    QCOMPARE(c.bin_type_dic, types);
    QCOMPARE(c.bin_code_dic, codes);
}

// Runs without a GUI as well; the files these tests read and write are reached through the
// process-wide current directory, so the slots cannot run in parallel within one process.
QTEST_GUILESS_MAIN(TestChipClassification)
#include "tst_chip_classification.moc"

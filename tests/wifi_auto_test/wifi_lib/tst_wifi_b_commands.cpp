// Calibration, band/11ax, network-shell and reference-receiver commands, against a recording
// channel: the exact lines sent, the answers parsed, and what is not sent.
#include "wifi_auto_test/wifi_lib/recording_chn.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

#include <functional>

using Op = std::function<void(wifi &)>;
// Calls the DUT command methods on a channel that records instead of sending, then checks the
// recorded lines, the values parsed from scripted answers, and the inputs that must send nothing.
// One log, one channel and one command object serve all tests, so init() clears what the previous
// test or row left behind. In the table-driven tests a _data slot fills the rows and the slot of
// the same name runs once per row. Rows hold the call itself as an Op, which lets one test body
// cover methods with different signatures, and failures are compared as ErrKind values.
Q_DECLARE_METATYPE(Op)

namespace {}  // namespace

// Lets an ErrKind be stored as a table column and fetched again by QFETCH.
Q_DECLARE_METATYPE(ErrKind)

class TestWifiBCommands : public QObject {
    Q_OBJECT
private:
    userlog log_;
    // Declared after the log and before w_, because members are built in that order and each takes
    // the address of an earlier one. Destruction runs in reverse, so the channel outlives the
    // command object.
    RecordingChn ch_{&log_};
    wifi w_{&ch_, nullptr, &log_};
    // Milliseconds of each pause the command object asked for, in order.
    QList<int> pauses_;

private slots:
    void initTestCase()
    {
        // Records the pauses instead of waiting them out, so the paced commands run at once.
        // Setting it once is enough because w_ lives through all the tests.
        w_.pause_hook = [this](int ms) { pauses_ << ms; };
    }
    void init()
    {
        // clear() empties the calls and the script but leaves the responder and the default answer
        // alone, so those two are reset separately below.
        ch_.clear();
        ch_.responder = nullptr;
        // Tests that script no answer still get a reply to every command that expects one.
        ch_.default_answer = QStringLiteral("OK");
        pauses_.clear();
    }

    void lines_data();
    void lines();

    void not_sent_data();
    void not_sent();

    void tav_set_bt_correct_data();
    void tav_set_bt_correct();
    void cali_lists_warn();

    void get_5g_en_data();
    void get_5g_en();
    void temp_read_data();
    void temp_read();
    void temp_read_chips_without_sensor();
    void get_he_format_data();
    void get_he_format();
    void phy_11ax_tx_set_prints();
    void answers_returned();

    void set_operation_mode_unknown();

    void rtl_rx_paces();
    void rtl_rx_stop_data();
    void rtl_rx_stop();
    void rtl_rx_start_prints_query();
};

// Each row pairs a call with the full list of lines it must send. The Op(...) around each lambda
// is needed because a row value must have exactly the type of its column, and a bare lambda has a
// type of its own.
void TestWifiBCommands::lines_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("lines");

    // Calibration
    QTest::newRow("tester cali on") << Op([](wifi &w) { w.tav_tester_cali_en(1); })
                                    << QStringList{"tav_tester_cali_en 1"};
    QTest::newRow("tester cali default")
        << Op([](wifi &w) { w.tav_tester_cali_en(); }) << QStringList{"tav_tester_cali_en 0"};
    QTest::newRow("wifi index default")
        << Op([](wifi &w) { w.tav_set_wifi_index(); }) << QStringList{"tav_set_wifi_index 80"};
    QTest::newRow("wifi index negative")
        << Op([](wifi &w) { w.tav_set_wifi_index(-100); }) << QStringList{"tav_set_wifi_index -100"};
    QTest::newRow("wifi power index")
        << Op([](wifi &w) { w.tav_wifi_power_index("9", "54", "53", "52", "0x1", "62", "60", "59"); })
        << QStringList{"tav_wifi_pwr_index 9 54 53 52 0x1 62 60 59"};
    QTest::newRow("bt pwr correct") << Op([](wifi &w) { w.tav_bt_pwr_correct("2", "252"); })
                                    << QStringList{"tav_bt_pwr_correct 2 252"};
    QTest::newRow("cali data") << Op([](wifi &w) {
        w.tav_set_cali_data("0x11", "0x19", "54", "53", "52", "62", "60", "59", "56", "24", "26", "29");
    }) << QStringList{"tav_set_cali_data 0x11 0x19 54 53 52 62 60 59 56 24 26 29"};
    QTest::newRow("wifi cali list of 8") << Op([](wifi &w) {
        w.tav_set_wifi_cali_data({"0x1", "0x9", "1", "2", "3", "4", "5", "6"});
    }) << QStringList{"tav_set_wifi_cali_data 0x1 0x9 1 2 3 4 5 6"};
    // Only the first eight entries are sent, so "7" and "8" are dropped. A list shorter than eight
    // is refused instead, as the not_sent rows show.
    QTest::newRow("wifi cali list of 10 takes 8") << Op([](wifi &w) {
        w.tav_set_wifi_cali_data({"0x1", "0x9", "1", "2", "3", "4", "5", "6", "7", "8"});
    }) << QStringList{"tav_set_wifi_cali_data 0x1 0x9 1 2 3 4 5 6"};
    QTest::newRow("bt cali list") << Op([](wifi &w) {
        w.tav_set_bt_cali_data({"0x10", "56", "24", "26", "29"});
    }) << QStringList{"tav_set_bt_cali_data 0x10 56 24 26 29"};
    QTest::newRow("wr flash data") << Op([](wifi &w) { w.tav_wr_flash_data("0x1fc000"); })
                                   << QStringList{"tav_wr_flash_data 0x1fc000"};
    QTest::newRow("wr efuse") << Op([](wifi &w) { w.tav_wr_efuse_data(1); })
                              << QStringList{"tav_wr_efuse_data 1"};
    QTest::newRow("recover efuse") << Op([](wifi &w) { w.tav_recover_efuse_data(0); })
                                   << QStringList{"tav_recover_efuse_data 0"};
    QTest::newRow("reboot") << Op([](wifi &w) { w.tav_en_reboot(); }) << QStringList{"tav_en_reboot"};
    QTest::newRow("rf cal level default, trailing blank")
        << Op([](wifi &w) { w.test_rf_cal_level(); }) << QStringList{"test_rf_cal_level 1 "};
    QTest::newRow("rf cal level addr") << Op([](wifi &w) { w.test_rf_cal_level(1, "0x1fc000"); })
                                       << QStringList{"test_rf_cal_level 1 0x1fc000"};

    // Band, chain, 11ax
    QTest::newRow("test_5g default") << Op([](wifi &w) { w.test_5g(); }) << QStringList{"test_5g 1"};
    QTest::newRow("test_5g 0") << Op([](wifi &w) { w.test_5g(0); }) << QStringList{"test_5g 0"};
    QTest::newRow("chip mode") << Op([](wifi &w) { w.chip_mode_sel(2); }) << QStringList{"chip_mode_sel 2"};
    QTest::newRow("chan_sel") << Op([](wifi &w) { w.chan_sel(1); }) << QStringList{"chan_sel 1"};
    QTest::newRow("rf_chan_sel") << Op([](wifi &w) { w.rf_chan_sel(); }) << QStringList{"rf_chan_sel 0"};
    QTest::newRow("6g enable") << Op([](wifi &w) { w.chip_6g_enable(1); }) << QStringList{"chip_6g_enable 1"};
    QTest::newRow("phy_mode 160 -7") << Op([](wifi &w) { w.phy_mode(3, -7); })
                                     << QStringList{"phy_mode 3 -7"};
    // The line carries format, bandwidth, LDPC and guard interval, then the last two arguments in
    // swapped order. Here Hesu gives 1, 80M gives 2, LDPC is raised from 0 to 1 for Mcs11, the
    // guard interval stays 2, and the arguments 1, 16 come out as 16 1.
    QTest::newRow("tx_config hesu mcs11 80M")
        << Op([](wifi &w) { w.tav_tx_config("11ax Mcs11_Hesu", "11ax", "80M", 0, 2, 1, 16); })
        << QStringList{"tav_tx_config 1 2 1 2 16 1"};
    // The guard interval argument is 3 but 0 is sent. The HE rows around it pass theirs through.
    QTest::newRow("tx_config 11n ignores gi")
        << Op([](wifi &w) { w.tav_tx_config("11n Mcs7", "11n_20", "20M", 0, 3, 0, 16); })
        << QStringList{"tav_tx_config 0 0 0 0 16 0"};
    QTest::newRow("tx_config defaults")
        << Op([](wifi &w) { w.tav_tx_config(); }) << QStringList{"tav_tx_config 1 0 0 0 16 0"};
    // The rate name works without its "11ax " prefix and the bandwidth in lower case: "40m" is
    // sent as 1, and the LDPC argument of 1 is kept.
    QTest::newRow("tx_config heer 40M ldpc arg")
        << Op([](wifi &w) { w.tav_tx_config("mcs1_heer", "11ax", "40m", 1, 1, 0, 8); })
        << QStringList{"tav_tx_config 2 1 1 1 8 0"};
    // Three fields differ from what the arguments suggest: VHT gives format 3, Mcs10 turns the
    // LDPC argument 0 into 1, and the guard interval 1 is sent as 0. 160M is sent as 3.
    QTest::newRow("tx_config vht mcs10 forces ldpc")
        << Op([](wifi &w) { w.tav_tx_config("11ac MCS10_VHT160", "11ac", "160M", 0, 1, 0, 0); })
        << QStringList{"tav_tx_config 3 3 1 0 0 0"};
    QTest::newRow("tx_config 11b") << Op([](wifi &w) { w.tav_tx_config("11b 1M", "11b", "20M", 0, 0, 0, 0); })
                                   << QStringList{"tav_tx_config 0 0 0 0 0 0"};
    QTest::newRow("rx_config 80M") << Op([](wifi &w) { w.tav_rx_config("80M"); })
                                   << QStringList{"tav_rx_config 2"};
    QTest::newRow("rx_config default")
        << Op([](wifi &w) { w.tav_rx_config(); }) << QStringList{"tav_rx_config 0"};
    QTest::newRow("11ax tx set default")
        << Op([](wifi &w) { w.phy_11ax_tx_set(); }) << QStringList{"phy_11ax_tx_set 0 16 1 61"};
    QTest::newRow("11ax tx set tb") << Op([](wifi &w) { w.phy_11ax_tx_set(3, 8, 3, 68); })
                                    << QStringList{"phy_11ax_tx_set 3 8 3 68"};
    QTest::newRow("ht20_rx_opt") << Op([](wifi &w) { w.ht20_rx_opt(1); }) << QStringList{"ht20_rx_opt 1"};
    QTest::newRow("11ax rx set") << Op([](wifi &w) { w.phy_11ax_rx_set(); })
                                 << QStringList{"phy_11ax_rx_set 1"};
    QTest::newRow("gpio") << Op([](wifi &w) { w.gpio_output_set(); })
                          << QStringList{"gpio_output_set 15 1 0"};
    QTest::newRow("flash test") << Op([](wifi &w) { w.flash_test_enable(1); })
                                << QStringList{"flash_test_enable 1"};
    QTest::newRow("flash init") << Op([](wifi &w) { w.flash_test_init(3, 2, 1, 2); })
                                << QStringList{"flash_test_init 3 2 1 2"};
    QTest::newRow("psram test") << Op([](wifi &w) { w.psram_test_enable(0); })
                                << QStringList{"psram_test_enable 0"};
    QTest::newRow("psram init") << Op([](wifi &w) { w.psram_test_init(0, 0, 3, 1); })
                                << QStringList{"psram_test_init 0 0 3 1"};
    QTest::newRow("init_print") << Op([](wifi &w) { w.init_print(); }) << QStringList{"init_print"};

    // Network shell
    QTest::newRow("op sta") << Op([](wifi &w) { w.set_operation_mode(); }) << QStringList{"op -S -o 1"};
    // The mode name is turned into a number: "sta+ap" is sent as 3, while the default in the row
    // above is sent as 1.
    QTest::newRow("op sta+ap") << Op([](wifi &w) { w.set_operation_mode("sta+ap"); })
                               << QStringList{"op -S -o 3"};
    QTest::newRow("connect") << Op([](wifi &w) { w.connect_ap("lab-ap", "12345678"); })
                             << QStringList{"sta -C -s lab-ap -p 12345678"};
    QTest::newRow("connect defaults") << Op([](wifi &w) { w.connect_ap(); }) << QStringList{"sta -C -s  -p "};
    QTest::newRow("disconnect") << Op([](wifi &w) { w.disconnect_ap(); }) << QStringList{"sta -D"};
    QTest::newRow("soft ap") << Op([](wifi &w) { w.createSoftAP("dut-ap", "pw", "6"); })
                             << QStringList{"ap -S -s dut-ap -p pw -n 6"};
    QTest::newRow("phy mode default")
        << Op([](wifi &w) { w.setPhyMode(); }) << QStringList{"phy -S -o 1 -m B/G/N"};
    QTest::newRow("cca default") << Op([](wifi &w) { w.setcca_value(); })
                                 << QStringList{"gpiotmp -C -e 1 -c 50"};
    QTest::newRow("udp socket default")
        << Op([](wifi &w) { w.createUDP_socket(); }) << QStringList{"soc -B -t UDP -p 8080"};
    QTest::newRow("udp send") << Op([](wifi &w) {
        w.senUDPdata("0", "192.168.4.2", "13974", "1472", "10", "20");
    }) << QStringList{"soc -S -s 0 -i 192.168.4.2 -p 13974 -l 1472 -n 10 -j 20"};

    // Reference receiver
    QTest::newRow("RTL initial") << Op([](wifi &w) { w.RTL_initial(); })
                                 << QStringList{"iwpriv mp_start",
                                                "iwpriv config_get rmap,0,256",
                                                "iwpriv config_get rmap,100,256",
                                                "iwpriv mp_phypara xcap=64",
                                                "iwpriv mp_bandwidth 40M=0,shortGI=0",
                                                "iwpriv mp_channel 1",
                                                "iwpriv mp_rate 2",
                                                "iwpriv mp_bandwidth 40M=0,shortGI=0",
                                                "iwpriv mp_txpower patha=84,pathb=0",
                                                "iwpriv mp_ant_tx a",
                                                "iwpriv mp_ant_rx a",
                                                "iwpriv mp_reset_stats"};
    // Choosing a channel also selects the receive antenna again, so two lines are expected from
    // one call.
    QTest::newRow("RTL chan") << Op([](wifi &w) { w.RTL_chan_sel(); })
                              << QStringList{"iwpriv mp_channel 1", "iwpriv mp_ant_rx a"};
    QTest::newRow("RTL rate") << Op([](wifi &w) { w.RTL_rate_sel(); })
                              << QStringList{"iwpriv mp_rate 2", "iwpriv mp_reset_stats"};
    QTest::newRow("RTL reset") << Op([](wifi &w) { w.RTL_mp_reset_stats(); })
                               << QStringList{"iwpriv mp_reset_stats"};
    // The rate name is looked up and sent as a number: 54m goes out as 108, twice its figure, and
    // mcs7 in the next row as 135. The counters are reset after channel and rate are set and
    // before the query.
    QTest::newRow("RTL rx 6 54m") << Op([](wifi &w) { w.RTL_rx(6, "54m"); })
                                  << QStringList{"iwpriv mp_channel 6", "iwpriv mp_rate 108",
                                                 "iwpriv mp_reset_stats", "iwpriv mp_query"};
    QTest::newRow("RTL rx mcs7") << Op([](wifi &w) { w.RTL_rx(11, "mcs7"); })
                                 << QStringList{"iwpriv mp_channel 11", "iwpriv mp_rate 135",
                                                "iwpriv mp_reset_stats", "iwpriv mp_query"};
}

// Comparing the whole list makes an extra, missing or reordered command fail, not just a misspelt
// one.
void TestWifiBCommands::lines()
{
    QFETCH(Op, op);
    QFETCH(QStringList, lines);
    op(w_);
    QCOMPARE(ch_.lines(), lines);
    for (const RecordedCall &c : ch_.calls) {
        // These arguments are recorded with each call but are not part of lines(), so they are
        // checked one by one: the channel id, and the timeout left at its default.
        QCOMPARE(c.chan_id, QStringLiteral("com_thread"));
        QCOMPARE(c.timeout, 2000);
        // Only the init-data dump waits for an end line.
        QCOMPARE(c.endstr.value_or(QStringLiteral("<none>")), c.line == QLatin1String("init_print")
                                                                  ? QStringLiteral("print end")
                                                                  : QStringLiteral("<none>"));
    }
}

// Two kinds of refusal share this table: calls that raise an error, and calls that return normally
// (NoError) without having sent a line.
void TestWifiBCommands::not_sent_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("tx_config HE-MU") << Op([](wifi &w) { w.tav_tx_config("11ax Mcs3_Hemu", "11ax", "20M"); })
                                     << CommandError;
    QTest::newRow("tx_config HE-TB") << Op([](wifi &w) { w.tav_tx_config("mcs3_hetb", "11ax", "20M"); })
                                     << CommandError;
    // The mode has to carry its bandwidth suffix: "11n_20" is accepted in lines_data, plain "11n"
    // is not.
    QTest::newRow("tx_config unknown mode")
        << Op([](wifi &w) { w.tav_tx_config("mcs7", "11n", "20M"); }) << CommandError;
    QTest::newRow("tx_config bandwidth")
        << Op([](wifi &w) { w.tav_tx_config("mcs7", "11n_20", "30M"); }) << CommandError;
    QTest::newRow("rx_config bandwidth") << Op([](wifi &w) { w.tav_rx_config("5M"); }) << CommandError;
    // A valid RTL_rx call sends the channel before the rate, so an empty record here means the
    // rate name is looked up before the first line goes out. Moving the lookup later would leave
    // the receiver on a new channel with its old rate.
    QTest::newRow("RTL rx unknown rate") << Op([](wifi &w) { w.RTL_rx(1, "mcs8"); }) << LookupError;
    QTest::newRow("RTL rx 5.5ms") << Op([](wifi &w) { w.RTL_rx(1, "5.5ms"); }) << LookupError;
    QTest::newRow("op mesh") << Op([](wifi &w) { w.set_operation_mode("mesh"); }) << NoError;
    QTest::newRow("wifi cali empty list") << Op([](wifi &w) { w.tav_set_wifi_cali_data(); }) << NoError;
    QTest::newRow("wifi cali short list") << Op([](wifi &w) {
        w.tav_set_wifi_cali_data({"1", "2", "3"});
    }) << NoError;
    // Four entries are one short: the list accepted in lines_data has five.
    QTest::newRow("bt cali short list") << Op([](wifi &w) {
        w.tav_set_bt_cali_data({"1", "2", "3", "4"});
    }) << NoError;
    // A line break inside an argument would cut one command in two, and here the rest would read
    // as a reboot command. The call has to fail before a line is recorded.
    QTest::newRow("ssid with CR") << Op([](wifi &w) { w.connect_ap("ap\rtav_en_reboot", "x"); })
                                  << CommandError;
    QTest::newRow("pass phrase with LF")
        << Op([](wifi &w) { w.createSoftAP("ap", "x\ny", "6"); }) << CommandError;
    QTest::newRow("flash addr with CR")
        << Op([](wifi &w) { w.tav_wr_flash_data("0x1000\rtav_en_reboot"); }) << CommandError;
    QTest::newRow("temp_read TAV1A") << Op([](wifi &w) { w.temp_read("TAV1A"); }) << NoError;
    // The format is worked out from the rate name alone, so the DUT is not asked.
    QTest::newRow("get_he_format") << Op([](wifi &w) { w.get_he_format("mcs3_hetb"); }) << NoError;
}

void TestWifiBCommands::not_sent()
{
    QFETCH(Op, op);
    QFETCH(ErrKind, kind);
    // failure_of turns the library's four error types into a kind. An exception of another type
    // passes through it and is not mistaken for one of these.
    QCOMPARE(failure_of([&] { op(w_); }), kind);
    QVERIFY(ch_.calls.isEmpty());
}

// The answer is cut at commas, and the first three fields each give the text after their first
// colon as a decimal number. Too few fields or a missing colon is an IndexError; text that is not
// a decimal number is a ConversionError.
void TestWifiBCommands::tav_set_bt_correct_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("documented answer")
        << "offset:4,atten:29,cal_power:56" << QList<int>{4, 29, 56} << NoError;
    // Blanks around a number are ignored, so " 31 " gives 31, and a fourth field is not looked at
    // even though it has no colon.
    QTest::newRow("negative, blanks")
        << "offset: -4, atten: 31 ,cal_power:52,extra" << QList<int>{-4, 31, 52} << NoError;
    QTest::newRow("value after first colon") << "a:1,b:2,c:3" << QList<int>{1, 2, 3} << NoError;
    QTest::newRow("Timeout") << "Timeout" << QList<int>() << IndexError;
    QTest::newRow("two fields") << "offset:4,atten:29" << QList<int>() << IndexError;
    QTest::newRow("field without colon") << "offset:4,atten 29,cal_power:56" << QList<int>() << IndexError;
    QTest::newRow("not decimal") << "offset:0x4,atten:29,cal_power:56" << QList<int>() << ConversionError;
    // Everything after the first colon is taken, so the first field yields "4:5", which is not a
    // number.
    QTest::newRow("two colons") << "offset:4:5,atten:29,cal_power:56" << QList<int>() << ConversionError;
}

void TestWifiBCommands::tav_set_bt_correct()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, values);
    QFETCH(ErrKind, kind);
    ch_.script = {answer};
    // Stays empty when the call raises, which is why the failing rows expect an empty list.
    QList<int> got;
    QCOMPARE(failure_of([&] { got = w_.tav_set_bt_correct("1", "252"); }), kind);
    QCOMPARE(got, values);
    // Checked for the failing rows too: the command has already gone out by the time its answer is
    // parsed.
    QCOMPARE(ch_.lines(), QStringList{QStringLiteral("tav_set_bt_correct 1 252")});
}

// The calibration list setters report problems through the log, so the callers here need no error
// handling. An exception escaping from one of these calls would fail the test.
void TestWifiBCommands::cali_lists_warn()
{
    LogCapture cap(log_);
    w_.tav_set_wifi_cali_data({"1", "2", "3"});
    w_.tav_set_bt_cali_data({"1"});
    w_.tav_set_wifi_cali_data();
    // Three calls give two warnings, so one of the refusals leaves no warning behind.
    QCOMPARE(cap.messages(QStringLiteral("WARNING")).size(), 2);
    QVERIFY(ch_.calls.isEmpty());
    // A failure while sending is logged too, never raised.
    cap.clear();
    // Five entries pass the length check, so it is the "\r" in the third that stops the line. In
    // connect_ap the same character raises CommandError; here it ends as a warning.
    w_.tav_set_bt_cali_data({"0x10", "56", "24\r", "26", "29"});
    QCOMPARE(cap.messages(QStringLiteral("WARNING")).size(), 1);
    QVERIFY(ch_.calls.isEmpty());
}

// The flag is the second run of digits in the answer, since the first is normally the 5 of
// "5g_en". For "5g_en:1" the runs are 5 and 1, giving 1; "band=1" has a single run and fails with
// IndexError.
void TestWifiBCommands::get_5g_en_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("flag");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("5g_en:1") << "5g_en:1" << 1 << NoError;
    QTest::newRow("5g_en:0") << "5g_en:0" << 0 << NoError;
    QTest::newRow("second run of digits") << "band 2 is 1 (5 GHz)" << 1 << NoError;
    QTest::newRow("one run only") << "band=1" << -1 << IndexError;
    QTest::newRow("Timeout") << "Timeout" << -1 << IndexError;
    QTest::newRow("empty") << "" << -1 << IndexError;
}

void TestWifiBCommands::get_5g_en()
{
    QFETCH(QString, answer);
    QFETCH(int, flag);
    QFETCH(ErrKind, kind);
    ch_.script = {answer};
    // No row gets -1 from a successful parse, so it marks a call that raised before assigning a
    // result.
    int got = -1;
    QCOMPARE(failure_of([&] { got = w_.get_5g_en(); }), kind);
    QCOMPARE(got, flag);
    QCOMPARE(ch_.lines(), QStringList{QStringLiteral("get_5g_en")});
}

// The first two comma-separated fields give the current and the initial temperature, each the text
// after "=". The names before it are not checked: "cur = -5 , init = 20,x=1" gives -5 and 20, and
// the third field is ignored.
void TestWifiBCommands::temp_read_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("initial");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("plain") << "temp=38,init_temp=35" << 38 << 35 << NoError;
    QTest::newRow("negative, blanks") << "cur = -5 , init = 20,x=1" << -5 << 20 << NoError;
    QTest::newRow("Timeout") << "Timeout" << 0 << 0 << IndexError;
    QTest::newRow("no equals") << "temp:38,init:35" << 0 << 0 << IndexError;
    QTest::newRow("not decimal") << "temp=hot,init_temp=35" << 0 << 0 << ConversionError;
}

void TestWifiBCommands::temp_read()
{
    QFETCH(QString, answer);
    QFETCH(int, current);
    QFETCH(int, initial);
    QFETCH(ErrKind, kind);
    ch_.script = {answer};
    std::optional<QPair<int, int>> got;
    QCOMPARE(failure_of([&] { got = w_.temp_read(QStringLiteral("TAV3A")); }), kind);
    QCOMPARE(ch_.lines(), QStringList{QStringLiteral("temp_read")});
    // The zeros in the failing rows only fill their columns and are not compared.
    if (kind == NoError) {
        QVERIFY(got.has_value());
        QCOMPARE(got->first, current);
        QCOMPARE(got->second, initial);
    }
}

// These chips give an absent value without a command being sent, so callers have to test the
// optional before using it. The TAV5A call at the end shows that the refusal depends on the chip
// name.
void TestWifiBCommands::temp_read_chips_without_sensor()
{
    QVERIFY(!w_.temp_read(QStringLiteral("TAV1A")).has_value());
    QVERIFY(!w_.temp_read(QStringLiteral("TAV2A")).has_value());
    QVERIFY(ch_.calls.isEmpty());
    ch_.script = {QStringLiteral("t=1,i=2")};
    QVERIFY(w_.temp_read(QStringLiteral("TAV5A")).has_value());
}

// The format comes from the HE suffix in the rate name, and a bandwidth after it does no harm:
// "mcs0_hetb_160" still gives 3. HE-MU gives 0, the same as a rate that is not HE at all.
void TestWifiBCommands::get_he_format_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("format");
    QTest::newRow("hesu") << "mcs7_hesu" << 1;
    QTest::newRow("hesu_80") << "mcs11_hesu_80" << 1;
    QTest::newRow("heer") << "mcs2_heer" << 2;
    QTest::newRow("hetb") << "mcs0_hetb_160" << 3;
    QTest::newRow("hemu") << "mcs3_hemu" << 0;
    QTest::newRow("ht") << "mcs7" << 0;
    // Upper case gives 0 here, although tav_tx_config takes "11ax Mcs11_Hesu" and sends format 1.
    // Code that calls this directly with a mixed-case name has to lower it first.
    QTest::newRow("case-sensitive") << "MCS7_HESU" << 0;
}

void TestWifiBCommands::get_he_format()
{
    QFETCH(QString, rate);
    QFETCH(int, format);
    QCOMPARE(w_.get_he_format(rate), format);
}

void TestWifiBCommands::phy_11ax_tx_set_prints()
{
    RecordingSink out;
    // Declared after the sink it points to, so it is destroyed first and puts the channel's old
    // sink back while the recording one still exists.
    const ChannelSink to_out(ch_, out);
    w_.phy_11ax_tx_set(1, 16, 2, 61);
    QCOMPARE(out.lines(), QStringList{QStringLiteral("phy_11ax_tx_set 1 16 2 61")});
}

// Answers come back unchanged: "Timeout" is returned as ordinary text rather than raised, and the
// init dump keeps its line breaks and its end line.
void TestWifiBCommands::answers_returned()
{
    ch_.script = {QStringLiteral("Timeout"), QStringLiteral("gpio 15 out 1"),
                  QStringLiteral("a\nb\nprint end")};
    QCOMPARE(w_.tav_set_wifi_index(60), QStringLiteral("Timeout"));
    QCOMPARE(w_.gpio_output_set(), QStringLiteral("gpio 15 out 1"));
    QCOMPARE(w_.init_print(), QStringLiteral("a\nb\nprint end"));
}

// An unknown mode is reported as a printed note and raises nothing, so a caller cannot tell from
// the call itself that no command was sent.
void TestWifiBCommands::set_operation_mode_unknown()
{
    RecordingSink out;
    const ChannelSink to_out(ch_, out);
    w_.set_operation_mode(QStringLiteral("mesh"));
    QCOMPARE(out.lines(), QStringList{QStringLiteral(
                              "Does not support the mode:mesh,only supoort: \"sta\",\"ap\",\"sta+ap\"")});
    QVERIFY(ch_.calls.isEmpty());
}

void TestWifiBCommands::rtl_rx_paces()
{
    w_.RTL_rx(1, QStringLiteral("1m"));
    // One pause for each of the four lines RTL_rx sends, the last being the longest. Clearing the
    // list afterwards keeps these out of the RTL_rx_start comparison below.
    QCOMPARE(pauses_, (QList<int>{100, 100, 100, 200}));
    pauses_.clear();
    w_.RTL_rx_start();
    QCOMPARE(pauses_, (QList<int>{100, 1000}));
}

// The counts are taken from the line with the "OK:" and "CRC error:" texts. No such line in the
// answer is a CommandError; a line that matches but holds something other than a number is a
// ConversionError.
void TestWifiBCommands::rtl_rx_stop_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("single line") << "Phy Received packet OK:1000 CRC error:3 FA:0" << QList<int>{1000, 3}
                                 << NoError;
    // The line is found in the middle of the shell output, and a blank after "OK:" is accepted: "
    // 12" gives 12.
    QTest::newRow("inside the shell output")
        << "iwpriv mp_arx phy\nmp_arx phy:\nPhy Received packet OK: 12 CRC error:0 FA Counter:7\n#"
        << QList<int>{12, 0} << NoError;
    // The CRC count is the shortest text up to the next blank: a blank right after the colon
    // leaves it empty.
    QTest::newRow("blank after CRC colon")
        << "Phy Received packet OK:12 CRC error: 0 FA:7" << QList<int>() << ConversionError;
    QTest::newRow("case ignored") << "phy received PACKET ok:5 crc ERROR:1 x" << QList<int>{5, 1} << NoError;
    QTest::newRow("first matching line")
        << "Phy Received packet OK:1 CRC error:2 a\nPhy Received packet OK:3 CRC error:4 b"
        << QList<int>{1, 2} << NoError;
    QTest::newRow("Timeout") << "Timeout" << QList<int>() << CommandError;
    QTest::newRow("prompt only") << "#" << QList<int>() << CommandError;
    // The CRC count has to be followed by a blank. Here a line break follows the 3, so the line
    // does not match at all.
    QTest::newRow("nothing after the CRC count")
        << "Phy Received packet OK:1000 CRC error:3\n#" << QList<int>() << CommandError;
    QTest::newRow("count not decimal")
        << "Phy Received packet OK:lots CRC error:3 FA:0" << QList<int>() << ConversionError;
}

void TestWifiBCommands::rtl_rx_stop()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, counts);
    QFETCH(ErrKind, kind);
    // The second answer is for the MAC query and stays unused in the rows where parsing fails.
    ch_.script = {answer, QStringLiteral("mac counters")};
    QList<int> got;
    RecordingSink out;
    const ChannelSink to_out(ch_, out);
    QCOMPARE(failure_of([&] { got = w_.RTL_rx_stop(); }), kind);
    QCOMPARE(got, counts);
    // The answer is printed before it is parsed; the MAC counters are asked only on success.
    QVERIFY(out.text().startsWith(answer + QLatin1Char('\n')));
    QCOMPARE(ch_.calls[0].line, QStringLiteral("iwpriv mp_arx phy"));
    // The PHY query waits for the shell prompt "#", because its answer spans several lines. The
    // MAC query below sets no end string.
    QCOMPARE(ch_.calls[0].endstr.value_or(QString()), QStringLiteral("#"));
    // A failed parse has to stop after the first query, so one line is recorded instead of two.
    QCOMPARE(ch_.lines().size(), kind == NoError ? 2 : 1);
    if (kind == NoError) {
        QCOMPARE(ch_.calls[1].line, QStringLiteral("iwpriv mp_arx mac"));
        QVERIFY(!ch_.calls[1].endstr.has_value());
    }
}

void TestWifiBCommands::rtl_rx_start_prints_query()
{
    ch_.script = {QStringLiteral("reset"), QStringLiteral("Rx OK:10")};
    RecordingSink out;
    const ChannelSink to_out(ch_, out);
    w_.RTL_rx_start();
    QCOMPARE(ch_.lines(),
             (QStringList{QStringLiteral("iwpriv mp_reset_stats"), QStringLiteral("iwpriv mp_query")}));
    // Only the answer to the query is printed; the "reset" answer to the first command must not
    // appear.
    QCOMPARE(out.lines(), QStringList{QStringLiteral("Rx OK:10")});
}

QTEST_GUILESS_MAIN(TestWifiBCommands)
#include "tst_wifi_b_commands.moc"

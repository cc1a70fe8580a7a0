// The test sequences' command lines, pauses included, against a recording channel.
#include "wifi_auto_test/wifi_lib/recording_chn.h"

#include "catalogue/text_table.h"
#include "wifi_auto_test/sequences/adaptivity_sequences.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

#include <functional>

using namespace test_seq;

// QtTest stores column values by their meta type, so the function types need this declaration
// before addColumn and QFETCH can carry them. It has to stand at global scope; the aliases
// WifiEdit and BtEdit below name the same types.
Q_DECLARE_METATYPE(std::function<void(wifi_test &)>)
Q_DECLARE_METATYPE(std::function<void(bt_test &)>)

namespace {

using WifiEdit = std::function<void(wifi_test &)>;
using BtEdit = std::function<void(bt_test &)>;

// The rate index as text, read from the rate table itself, so the expected lines follow the table
// and repeat no numbers from it.
QString idx(const char *sym) { return QString::number(rfglobal::ratedic.at(QString::fromLatin1(sym))); }

// A recording channel under a `wifi`, with the pauses recorded among the lines as "~ms".
struct Rig {
    // Members are built in the order they are declared, and each takes the address of an earlier
    // one: the channel needs the log, the wifi needs both. Keep this order.
    userlog log{QStringLiteral("seq_test")};
    RecordingChn ch{&log};
    wifi w{&ch, nullptr, &log};
    // The pause does not sleep; it adds an entry to the channel's calls, so pause(200) shows up as
    // "~200" between the commands at the point where it happened. The lambda holds this, so a Rig
    // must not be copied or moved.
    Pause pause = [this](int ms) {
        ch.calls.append(RecordedCall{QStringLiteral("~%1").arg(ms), {}, 0, {}, {}, true});
    };
};

// [length, gap] of a fixed duty cycle, from the command library's own timing.
QPair<int, int> timing(int percent, const char *sym, int cbw40)
{
    // The helper has a channel of its own, so nothing it does shows up in the record of a test.
    userlog log(QStringLiteral("seq_test"));
    RecordingChn ch(&log);
    wifi w(&ch, nullptr, &log);
    CoutCapture quiet;
    const QString s = QString::fromLatin1(sym);
    // Percentages other than 10 and 50 take the 90 percent timing.
    return percent == 10   ? w.get_length_delay_10per(s, cbw40)
           : percent == 50 ? w.get_length_delay_50per(s, cbw40)
                           : w.get_length_delay_90per(s, cbw40);
}

}  // namespace

// The tests are driven by tables: a row holds an edit that changes a default test description, the
// answers the device would give, and the exact lines expected. The sequence then runs against a
// Rig, and its recorded lines are compared as a whole, so a missing, extra or reordered command or
// pause fails.
class TestTestSequences : public QObject {
    Q_OBJECT
private slots:
    void wifi_start_data();
    void wifi_start();
    void wifi_start_refused_data();
    void wifi_start_refused();
    void wifi_start_band_unreadable();
    void wifi_stop_data();
    void wifi_stop();
    void channel_argument_data();
    void channel_argument();

    void bt_data();
    void bt();
    void bt_refused();
    void ble_channel_mapping();

    void zigbee_data();
    void zigbee();
    void adaptivity();
};

// An edit sets just the fields that differ from a default wifi_test. Rows that leave them alone
// show the defaults: channel 1, rate mcs7, attenuation 0, continuous transmission and no fixed
// duty cycle.
void TestTestSequences::wifi_start_data()
{
    QTest::addColumn<WifiEdit>("edit");
    QTest::addColumn<QStringList>("answers");  // answers of get_5g_en
    QTest::addColumn<QStringList>("expected");

    // Length and gap are computed before the rows are built and then placed in the expected tav_tx
    // line, so these rows check how the values are passed on and not the timing itself.
    const QPair<int, int> d50 = timing(50, "mcs7", 0);
    const QPair<int, int> d10 = timing(10, "mcs7_hesu", 0);

    // The number before the slash is sent, so "3/2422" becomes 3, and 40M turns into cbw40m_en 1.
    // The tav_tx line then carries channel, rate index, attenuation and a last value of 75000.
    QTest::newRow("TAV2A continuous 40M") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV2A";
        t.rate_name = "11n Mcs7";
        t.bandwidth = "40M";
        t.channel = "3/2422";
        t.attenuation = "8";
    }) << QStringList()
                                          << QStringList{"cbw40m_en 1", "~200", "tx_contin_en 1", "~200",
                                                         "tav_tx 3 " + idx("mcs7") + " 8 75000"};
    // On this chip no cbw40m_en line and no pause for it come first, and the continuous signal
    // uses wifitxout, which ends at the attenuation.
    QTest::newRow("TAV1A continuous, no preamble") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV1A";
        t.channel = "6/2437";
        t.attenuation = "4";
    }) << QStringList() << QStringList{"tx_contin_en 1", "~200", "wifitxout 6 " + idx("mcs7") + " 4"};
    // The bandwidth is 40M, yet no cbw40m_en line is expected and the timing is the one computed
    // with cbw40 0. With a fixed duty cycle, length, gap and a closing 0 take the place of the
    // 75000.
    QTest::newRow("TAV1A packet 50%")
        << WifiEdit([](wifi_test &t) {
               t.chip_type = "TAV1A";
               t.test_mode = "TX packet";
               t.duty_cycle = "50%";
               t.bandwidth = "40M";
           })
        << QStringList()
        << QStringList{
               "tx_contin_en 0", "~200",
               QStringLiteral("tav_tx 1 %1 0 %2 %3 0").arg(idx("mcs7")).arg(d50.first).arg(d50.second)};
    QTest::newRow("TAV3B packet default duty") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV3B";
        t.test_mode = "TX packet";
    }) << QStringList()
                                               << QStringList{"cbw40m_en 0", "~200", "tx_contin_en 0", "~200",
                                                              "tav_tx 1 " + idx("mcs7") + " 0 75000"};
    // The answer 5g_en:0 does not match flag_band 1, so the sequence switches with test_5g 1
    // before anything else. On this band the frequency after the slash is sent: "36/5180" gives
    // 5180. The 11ax rate adds the phy_11ax_tx_set line, here after tx_contin_en.
    QTest::newRow("TAV5A 5 GHz, DUT on 2.4 GHz")
        << WifiEdit([](wifi_test &t) {
               t.chip_type = "TAV5A";
               t.flag_band = 1;
               t.channel = "36/5180";
               t.rate_name = "11ax Mcs0_Hesu";
           })
        << QStringList{"5g_en:0"}
        << QStringList{"get_5g_en",
                       "test_5g 1",
                       "cbw40m_en 0",
                       "~200",
                       "tx_contin_en 1",
                       "~200",
                       "phy_11ax_tx_set 1 16 1 61",
                       "tav_tx 5180 " + idx("mcs0_hesu") + " 0 75000"};
    // The answer already matches flag_band, so test_5g is left out. Receiving also needs no
    // tx_contin_en line and no attenuation.
    QTest::newRow("TAV5A 5 GHz, DUT already there")
        << WifiEdit([](wifi_test &t) {
               t.chip_type = "TAV5A";
               t.flag_band = 1;
               t.channel = "36/5180";
               t.test_mode = "RX packet";
           })
        << QStringList{"5g_en:1"}
        << QStringList{"get_5g_en", "cbw40m_en 0", "~200", "tav_rx 5180 " + idx("mcs7")};
    // The same check works in the other direction: the band left at its default and an answer of
    // 5g_en:1 lead to test_5g 0. On 2.4 GHz the tone gets the channel number, 11, and not 2462.
    QTest::newRow("TAV5A 2.4 GHz, DUT on 5 GHz")
        << WifiEdit([](wifi_test &t) {
               t.chip_type = "TAV5A";
               t.test_mode = "TX Tone";
               t.channel = "11/2462";
           })
        << QStringList{"5g_en:1"}
        << QStringList{"get_5g_en", "test_5g 0", "cbw40m_en 0", "~200", "wifiscwout 1 11 0"};
    // For a HE-MU rate the station id goes out in phy_11ax_rx_set, ahead of tav_rx. This chip is
    // not asked for its band, so no answer is scripted.
    QTest::newRow("TAV4A HE-MU RX with station id")
        << WifiEdit([](wifi_test &t) {
               t.chip_type = "TAV4A";
               t.test_mode = "RX packet";
               t.rate_name = "11ax Mcs5_Hemu";
               t.station_id = "3";
           })
        << QStringList()
        << QStringList{"cbw40m_en 0", "~200", "phy_11ax_rx_set 3", "tav_rx 1 " + idx("mcs5_hemu")};
    // The first argument of phy_11ax_tx_set is 0 for a rate that is not 11ax, against 1 in the
    // TAV5A row above. In this row the line comes before tx_contin_en.
    QTest::newRow("TAV4A packet, non-11ax rate leaves 11ax first") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV4A";
        t.test_mode = "TX packet";
    }) << QStringList() << QStringList{"cbw40m_en 0",    "~200", "phy_11ax_tx_set 0 16 1 61",
                                       "tx_contin_en 0", "~200", "tav_tx 1 " + idx("mcs7") + " 0 75000"};
    // Neither a bandwidth line nor a band query is expected here, even with flag_band 1 and 80M,
    // so the record opens with a pause. A tav_tx_config line precedes tav_tx, which gets the
    // frequency 5210 and the 10 percent length and gap.
    QTest::newRow("TAV6A MIMO 80M 10%") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV6A";
        t.flag_band = 1;
        t.mimo = true;
        t.bandwidth = "80M";
        t.channel = "42/5210";
        t.rate_name = "11ax Mcs7_Hesu";
        t.test_mode = "TX packet";
        t.duty_cycle = "10%";
    }) << QStringList()
                                        << QStringList{"~200", "tx_contin_en 0", "~200",
                                                       "tav_tx_config 1 2 0 1 16 1",
                                                       QStringLiteral("tav_tx 5210 %1 0 %2 %3 0")
                                                           .arg(idx("mcs7_hesu"))
                                                           .arg(d10.first)
                                                           .arg(d10.second)};
    // With the band left at its default this chip gets the number 13 and not 2472, where the row
    // above sent the frequency.
    QTest::newRow("TAV6A 2.4 GHz RX sends the number") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV6A";
        t.test_mode = "RX packet";
        t.channel = "13/2472";
        t.bandwidth = "40M";
    }) << QStringList() << QStringList{"~200", "tav_rx_config 1", "tav_rx 13 " + idx("mcs7")};
}

void TestTestSequences::wifi_start()
{
    QFETCH(WifiEdit, edit);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, expected);
    Rig r;
    // The answers must be queued before the sequence starts, because get_5g_en takes its reply
    // from this script. Rows without a band query leave it empty.
    for (const QString &a : answers) r.ch.script << std::optional<QString>(a);
    wifi_test t;
    edit(t);
    CoutCapture quiet;
    // A default he_settings supplies the "16 1 61" seen in the phy_11ax_tx_set lines of the rows.
    run_wifi_start(r.w, t, he_settings{}, r.pause);
    QCOMPARE(r.ch.lines(), expected);
}

// An empty message means that the kind of exception is checked but not its text. 256 and -1 lie
// just outside the attenuation range of 0 to 255, and the other two attenuation rows are no
// numbers at all.
void TestTestSequences::wifi_start_refused_data()
{
    QTest::addColumn<WifiEdit>("edit");
    QTest::addColumn<QString>("message");
    // The text comes from the code under test, so rewording the message does not break these rows.
    const QString att = attenuation_message();
    QTest::newRow("256") << WifiEdit([](wifi_test &t) { t.attenuation = "256"; }) << att;
    QTest::newRow("-1") << WifiEdit([](wifi_test &t) { t.attenuation = "-1"; }) << att;
    QTest::newRow("text") << WifiEdit([](wifi_test &t) { t.attenuation = "ten"; }) << att;
    QTest::newRow("empty") << WifiEdit([](wifi_test &t) { t.attenuation = ""; }) << att;
    QTest::newRow("TAV7A") << WifiEdit([](wifi_test &t) { t.chip_type = "TAV7A"; })
                           << "do not support the chip TAV7A, please check!";
    QTest::newRow("channel text") << WifiEdit([](wifi_test &t) { t.channel = "x/2412"; }) << QString();
    // The row picks a HE-MU rate in receive mode because that is a case where the station id is
    // sent and so has to be a number.
    QTest::newRow("station id text") << WifiEdit([](wifi_test &t) {
        t.chip_type = "TAV4A";
        t.test_mode = "RX packet";
        t.rate_name = "11ax Mcs5_Hemu";
        t.station_id = "?";
    }) << QString();
}

void TestTestSequences::wifi_start_refused()
{
    QFETCH(WifiEdit, edit);
    QFETCH(QString, message);
    Rig r;
    wifi_test t;
    edit(t);
    try {
        run_wifi_start(r.w, t, he_settings{}, r.pause);
        // QFAIL returns from the test without throwing, so the handler below sees nothing but the
        // sequence's own error.
        QFAIL("the start ran");
    } catch (const sequence_error &e) {
        if (!message.isEmpty()) QCOMPARE(e.text(), message);
    }
    // Nothing may be recorded, not even a pause: the input is checked before the first command, so
    // a refused start leaves the device as it was.
    QCOMPARE(r.ch.lines(), QStringList());

    // A rate name the maps lack fails with the catalogue's error, before anything is sent.
    t = wifi_test{};
    t.rate_name = QStringLiteral("11n Mcs99");
    // This is a lookup_error and not a sequence_error, so a caller that wants to handle both must
    // catch both.
    QVERIFY_EXCEPTION_THROWN(run_wifi_start(r.w, t, he_settings{}, r.pause), lookup_error);
    QCOMPARE(r.ch.lines(), QStringList());
}

void TestTestSequences::wifi_start_band_unreadable()
{
    // The DUT does not answer the band query: the sequence ends there.
    Rig r;
    // The reply is a text without a band value, so reading the band from it fails with an
    // index_error.
    r.ch.script << std::optional<QString>(QStringLiteral("Timeout"));
    wifi_test t;
    t.chip_type = QStringLiteral("TAV5A");
    t.flag_band = 1;
    t.channel = QStringLiteral("36/5180");
    QVERIFY_EXCEPTION_THROWN(run_wifi_start(r.w, t, he_settings{}, r.pause), rfglobal::index_error);
    // The query itself is on record and nothing follows it; the sequence does not go on with a
    // guessed band.
    QCOMPARE(r.ch.lines(), QStringList{"get_5g_en"});
}

// Here wifi_tab is an input of the stop, sent is its return value, and warnings holds the log
// texts. A stop can warn and still send, so the last two are checked apart.
void TestTestSequences::wifi_stop_data()
{
    QTest::addColumn<WifiEdit>("edit");
    QTest::addColumn<bool>("wifi_tab");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("warnings");

    // The shared tone setup. Other rows capture it by value, since their edits run in wifi_stop(),
    // long after this function and its locals are gone.
    const WifiEdit tone40 = [](wifi_test &t) {
        t.test_mode = "TX Tone";
        t.bandwidth = "40M";
        t.channel = "4/2427";
        t.channel_position = 1;
        t.attenuation = "8";
    };
    // The tone is switched off by list position plus one: channel_position 1 gives 2, and the 4 of
    // "4/2427" does not appear.
    QTest::newRow("tone: list position + 1")
        << tone40 << true << true << QStringList{"wifiscwout 0 2 8", "~200"} << QStringList();
    // Text that is no number stops everything: one warning, no command and a result of false.
    QTest::newRow("tone, attenuation text") << WifiEdit([tone40](wifi_test &t) {
        tone40(t);
        t.attenuation = "x";
    }) << true << false << QStringList() << QStringList{"attenuation is error(type)"};
    // A number out of range is warned about but still sent, so 300 appears in the command.
    QTest::newRow("tone, attenuation out of range") << WifiEdit([tone40](wifi_test &t) {
        tone40(t);
        t.attenuation = "300";
    }) << true << true << QStringList{"wifiscwout 0 2 300", "~200"}
                                                    << QStringList{"attenuation is error(value)"};
    // The same tone settings without the wifi tab end in a plain cmdstop; the tone command is not
    // used.
    QTest::newRow("tone from another tab")
        << tone40 << false << true << QStringList{"cmdstop", "~200"} << QStringList();
    QTest::newRow("continuous") << WifiEdit([](wifi_test &) {}) << true << true
                                << QStringList{"cmdstop", "~200", "tx_contin_en 0", "~200"} << QStringList();
    // After an 11ax transmission phy_11ax_tx_set is sent with 0 in front, followed by the 8, 3 and
    // 68 that wifi_stop() passes in its he_settings. The receive row below has no such line.
    QTest::newRow("11ax packet TX") << WifiEdit([](wifi_test &t) {
        t.test_mode = "TX packet";
        t.rate_name = "11ax Mcs3_Hetb";
    }) << true << true << QStringList{"cmdstop", "~200", "phy_11ax_tx_set 0 8 3 68"}
                                    << QStringList();
    QTest::newRow("11ax RX") << WifiEdit([](wifi_test &t) {
        t.test_mode = "RX packet";
        t.rate_name = "11ax Mcs3_Hesu";
    }) << true << true << QStringList{"cmdstop", "~200"}
                             << QStringList();
}

void TestTestSequences::wifi_stop()
{
    QFETCH(WifiEdit, edit);
    QFETCH(bool, wifi_tab);
    QFETCH(bool, sent);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, warnings);
    Rig r;
    // The capture listens on the same log that is handed to run_wifi_stop(), so the warnings can
    // be compared by level.
    LogCapture logs(r.log);
    wifi_test t;
    edit(t);
    CoutCapture quiet;
    // These settings differ from the defaults on purpose, so the expected line shows that they are
    // passed through, and in which order.
    QCOMPARE(run_wifi_stop(r.w, t, wifi_tab, he_settings{8, 3, 68}, r.pause, &r.log), sent);
    QCOMPARE(r.ch.lines(), expected);
    QCOMPARE(logs.messages(QStringLiteral("WARNING")), warnings);
}

// All rows use the text "3/2422". The frequency is expected for generations 5 and 6 when the band
// is not 0; the remaining rows expect the number 3.
void TestTestSequences::channel_argument_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("expected");
    QTest::newRow("gen 4 sends the number") << 4 << 0 << 3;
    QTest::newRow("gen 5 on 2.4 GHz") << 5 << 0 << 3;
    QTest::newRow("gen 5 on 5 GHz") << 5 << 1 << 2422;
    QTest::newRow("gen 6 on 6 GHz") << 6 << 2 << 2422;
    QTest::newRow("gen 6 on 2.4 GHz") << 6 << 0 << 3;
}

void TestTestSequences::channel_argument()
{
    QFETCH(int, generation);
    QFETCH(int, band);
    QFETCH(int, expected);
    // The namespace has to be written out: inside the class the plain name finds the test slot,
    // which hides the free function in spite of the using directive.
    QCOMPARE(test_seq::channel_argument(generation, band, QStringLiteral("3/2422")), expected);
}

// start and stop are separate columns because they are compared separately, with the record
// cleared in between. Rows that set no chip_type run on the default chip.
void TestTestSequences::bt_data()
{
    QTest::addColumn<BtEdit>("edit");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("stop");

    // The values follow the fields in this order: power 5, hopping 0, channel 10, then 2M as 2,
    // DH3 as 3 and prbs9 as 2. In the next row hopping "Yes" gives 1 and the pattern 1010 gives 0.
    QTest::newRow("TAV2A BT TX") << BtEdit([](bt_test &t) {
        t.test_mode = "BT TX";
        t.power_level = "5";
        t.channel = "10/2412";
        t.data_rate = "2M_DH3_prbs9";
    }) << QStringList() << QStringList{"fcc_bt_tx 5 0 10 2 3 2"}
                                 << QStringList{"cmdstop"};
    QTest::newRow("TAV2A BT TX hopping") << BtEdit([](bt_test &t) {
        t.test_mode = "BT TX";
        t.hopping = "Yes";
        t.channel = "0/2402";
        t.data_rate = "1M_DH1_1010";
    }) << QStringList() << QStringList{"fcc_bt_tx 0 1 0 1 1 0"}
                                         << QStringList{"cmdstop"};
    // The receive command does not take the index as it stands: 11 becomes 45 here, while the even
    // 10 in the next row becomes 5. The first argument also follows the data rate, 0 for 1M and 1
    // for 3M.
    QTest::newRow("TAV2A BT RX odd index") << BtEdit([](bt_test &t) {
        t.test_mode = "BT RX";
        t.channel = "11/2413";
        t.data_rate = "1M_DH1_prbs9";
    }) << QStringList() << QStringList{"rw_rx_per 0 45 0x6BC6967e 0x0"}
                                           << QStringList{"cmdstop"};
    QTest::newRow("TAV2A BT RX even index, 3M") << BtEdit([](bt_test &t) {
        t.test_mode = "BT RX";
        t.channel = "10/2412";
        t.data_rate = "3M_DH5_prbs9";
    }) << QStringList() << QStringList{"rw_rx_per 1 5 0x6BC6967e 0x0"}
                                                << QStringList{"cmdstop"};
    // The transmit commands want a position by frequency and not the list number: entry 37 lies at
    // 2402, so (2402 - 2402) / 2 = 0 is sent.
    QTest::newRow("TAV2A BLE TX advertising channel") << BtEdit([](bt_test &t) {
        t.test_mode = "BLE TX";
        t.channel = "37/2402";
        t.power_level = "3";
        t.data_rate = "LE_prbs9";
    }) << QStringList() << QStringList{"fcc_le_tx 3 0 250 2 0x0"}
                                                      << QStringList{"cmdstop"};
    // A sync word other than the default selects fcc_le_tx_syncw and takes the last place. Channel
    // 11 at 2428 is sent as (2428 - 2402) / 2 = 13.
    QTest::newRow("TAV2A BLE TX access word") << BtEdit([](bt_test &t) {
        t.test_mode = "BLE TX";
        t.channel = "11/2428";
        t.sync_word = "0x71764129";
        t.data_rate = "LE_1010";
    }) << QStringList() << QStringList{"fcc_le_tx_syncw 0 13 250 0 0x71764129"}
                                              << QStringList{"cmdstop"};
    // Receiving sends the list number unchanged, 38, where a transmit at 2426 would send 12.
    QTest::newRow("TAV2A BLE RX") << BtEdit([](bt_test &t) {
        t.test_mode = "BLE RX";
        t.channel = "38/2426";
        t.sync_word = "0x71764129";
        t.data_rate = "LE_prbs9";
    }) << QStringList() << QStringList{"rw_le_rx_per 38 0x71764129"}
                                  << QStringList{"cmdstop"};
    // The tone takes the number 40 as it stands. Start and stop differ just in the first argument,
    // 1 against 0.
    QTest::newRow("TAV2A tone on the Classic index") << BtEdit([](bt_test &t) {
        t.test_mode = "TX tone";
        t.channel = "40/2442";
        t.power_level = "12";
    }) << QStringList() << QStringList{"bt_tx_tone 1 40 12"}
                                                     << QStringList{"bt_tx_tone 0 40 12"};
    // The newer form has seven values. The fifth is 1 for the 2M rate and 0 for 1M, and the last
    // is 0 here but 1 in the TAV6A continue row. Entry 0 at 2404 is sent as 1.
    QTest::newRow("TAV4A BLE50 TX newer form") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV4A";
        t.test_mode = "BLE50 TX";
        t.channel = "0/2404";
        t.power_level = "10";
        t.data_rate = "LE_2M_prbs9";
    }) << QStringList() << QStringList{"fcc_le_tx 10 1 250 2 1 0 0"}
                                               << QStringList{"cmdstop"};
    // Entry 36 at 2478 becomes (2478 - 2402) / 2 = 38. The older form has no closing continue
    // value, and the sync word sits in front of the last two.
    QTest::newRow("TAV3B BLE50 TX older form, access word") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV3B";
        t.test_mode = "BLE50 TX";
        t.channel = "36/2478";
        t.sync_word = "0x71764129";
        t.data_rate = "LE_1M_1010";
    }) << QStringList() << QStringList{"fcc_le_tx_syncw 0 38 250 0 0x71764129 0 0"}
                                                            << QStringList{"cmdstop"};
    // The older form cannot ask for continuous sending itself, so tx_contin_en 1 goes out first,
    // and the stop has to take it back after cmdstop.
    QTest::newRow("TAV3A BLE50 TX continue older form") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV3A";
        t.test_mode = "BLE50 TX continue";
        t.channel = "38/2426";
        t.data_rate = "LE_1M_prbs9";
    }) << QStringList() << QStringList{"tx_contin_en 1", "fcc_le_tx 0 12 250 2 0 0"}
                                                        << QStringList{"cmdstop", "tx_contin_en 0"};
    // Here the closing 1 asks for continuous sending, so no tx_contin_en line is needed at the
    // start or at the stop.
    QTest::newRow("TAV6A BLE50 TX continue newer form") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV6A";
        t.test_mode = "BLE50 TX continue";
        t.channel = "38/2426";
        t.data_rate = "LE_1M_prbs9";
    }) << QStringList() << QStringList{"fcc_le_tx 0 12 250 2 0 0 1"}
                                                        << QStringList{"cmdstop"};
    // Entry 39 is the one where the list number and (2480 - 2402) / 2 are equal, so both ways give
    // 39.
    QTest::newRow("TAV4B tone") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV4B";
        t.test_mode = "TX tone";
        t.channel = "39/2480";
        t.power_level = "20";
    }) << QStringList() << QStringList{"bt_tx_tone 1 39 20"}
                                << QStringList{"bt_tx_tone 0 39 20"};
    // Bluetooth needs the 2.4 GHz side, so an answer of 5g_en:1 leads to test_5g 0 first. The
    // receive line then carries the list number 5, the default sync word and 1 for the 2M rate.
    QTest::newRow("TAV5A RX leaves 5 GHz first") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV5A";
        t.test_mode = "BLE50 RX";
        t.channel = "5/2414";
        t.data_rate = "LE_2M_prbs9";
    }) << QStringList{"5g_en:1"} << QStringList{"get_5g_en", "test_5g 0", "rw_le_rx_per 5 0x0 1"}
                                                 << QStringList{"cmdstop"};
    // With 5g_en:0 no switch is sent. The tone on this chip uses the position by frequency: entry
    // 12 at 2430 gives 14, and the stop repeats that 14 without a second query.
    QTest::newRow("TAV5A already on 2.4 GHz") << BtEdit([](bt_test &t) {
        t.chip_type = "TAV5A";
        t.test_mode = "TX tone";
        t.channel = "12/2430";
        t.power_level = "0";
    }) << QStringList{"5g_en:0"} << QStringList{"get_5g_en", "bt_tx_tone 1 14 0"}
                                              << QStringList{"bt_tx_tone 0 14 0"};
}

void TestTestSequences::bt()
{
    QFETCH(BtEdit, edit);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, start);
    QFETCH(QStringList, stop);
    Rig r;
    for (const QString &a : answers) r.ch.script << std::optional<QString>(a);
    bt_test t;
    edit(t);
    // The start writes into this state what the stop needs later, so the same object has to be
    // passed to both.
    bt_run_state st;
    QVERIFY(run_bt_start(r.w, t, st, &r.log));
    QCOMPARE(r.ch.lines(), start);
    // The record is emptied so that the next compare sees the lines of the stop alone.
    r.ch.clear();
    // The stop uses the channel of the start, not what the selector shows by now.
    t.channel = QStringLiteral("1/2403");
    QVERIFY(run_bt_stop(r.w, t, st, &r.log));
    QCOMPARE(r.ch.lines(), stop);
}

void TestTestSequences::bt_refused()
{
    Rig r;
    LogCapture logs(r.log);
    bt_run_state st;

    // A tone attenuation that is no number: nothing sent on start or on stop, and the user is
    // told why (the start refuses it, the stop warns).
    bt_test tone;
    tone.chip_type = QStringLiteral("TAV4A");
    tone.test_mode = QStringLiteral("TX tone");
    tone.power_level = QStringLiteral("abc");
    tone.channel = QStringLiteral("0/2404");
    const QString why = QStringLiteral("Attenuation value is invalid: must be an integer between 0 and 255");
    try {
        run_bt_start(r.w, tone, st, &r.log);
        QFAIL("a tone attenuation that is no number was started");
    } catch (const sequence_error &e) {
        QCOMPARE(e.text(), why);
    }
    // The stop reports the bad attenuation by returning false, where the start throws.
    QVERIFY(!run_bt_stop(r.w, tone, st, &r.log));
    QCOMPARE(r.ch.lines(), QStringList());
    // Exactly one warning is expected, the one from the stop; the refused start puts its reason in
    // the exception and does not log it as well.
    QCOMPARE(logs.messages(QStringLiteral("WARNING")), QStringList{why});
    logs.clear();

    // Out of range: warned, sent all the same.
    tone.power_level = QStringLiteral("300");
    QVERIFY(run_bt_start(r.w, tone, st, &r.log));
    // Entry 0 at 2404 is sent as (2404 - 2402) / 2 = 1, and the 300 is passed on unchanged.
    QCOMPARE(r.ch.lines(), QStringList{"bt_tx_tone 1 1 300"});
    QCOMPARE(logs.messages(QStringLiteral("WARNING")), QStringList{"Attenuation is error"});

    // A tone stop with no start behind it; a sync word the TX commands do not know.
    r.ch.clear();
    // A fresh state is passed because st by now holds the channel of the start above. The tone
    // stop has to name a channel, so without one it throws.
    QVERIFY_EXCEPTION_THROWN(run_bt_stop(r.w, tone, bt_run_state{}, &r.log), sequence_error);
    bt_test ble;
    ble.test_mode = QStringLiteral("BLE TX");
    ble.data_rate = QStringLiteral("LE_prbs9");
    ble.sync_word = QStringLiteral("0x12345678");
    // The same unknown sync word is refused in both transmit modes, first here for BLE TX and then
    // for BLE50 TX.
    QVERIFY_EXCEPTION_THROWN(run_bt_start(r.w, ble, st, &r.log), sequence_error);
    ble.chip_type = QStringLiteral("TAV4A");
    ble.test_mode = QStringLiteral("BLE50 TX");
    ble.data_rate = QStringLiteral("LE_1M_prbs9");
    QVERIFY_EXCEPTION_THROWN(run_bt_start(r.w, ble, st, &r.log), sequence_error);
    // No Bluetooth test commands on the chips without them.
    ble.chip_type = QStringLiteral("TAV1A");
    QVERIFY_EXCEPTION_THROWN(run_bt_start(r.w, ble, st, &r.log), sequence_error);
    // This covers all the refused calls since the last clear: none of them sent a line.
    QCOMPARE(r.ch.lines(), QStringList());
}

// The list does not run by frequency. Entries 0 to 10 map to 1 to 11 and entries 11 to 36 to 13 to
// 38, for example 10 at 2424 to 11 and 11 at 2428 to 13. Entries 37, 38 and 39 fill the gaps at 0,
// 12 and 39.
void TestTestSequences::ble_channel_mapping()
{
    // The argument is (frequency - 2402) / 2 for every entry of the BLE list.
    for (int k = 0; k <= 39; ++k) {
        int freq;
        if (k == 37)
            freq = 2402;
        else if (k == 38)
            freq = 2426;
        else if (k == 39)
            freq = 2480;
        else if (k <= 10)
            freq = 2404 + 2 * k;
        else
            freq = 2428 + 2 * (k - 11);
        QCOMPARE(ble_channel_of_index(k), (freq - 2402) / 2);
    }
    // 40 is the first index past the list and must be refused, not computed.
    QVERIFY_EXCEPTION_THROWN(ble_channel_of_index(40), sequence_error);
}

// The command orders its values differently from the columns: payload, channel and power, then 0
// and a last value of 1 for continuous or 0 for packet. So 9, 15, 50 in the first row become "50
// 15 9 0 1".
void TestTestSequences::zigbee_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("start");  // empty: refused
    QTest::addColumn<QString>("stop");
    QTest::newRow("continuous") << "ZB TX continue"
                                << "9"
                                << "15/2425"
                                << "50"
                                << "zb_tx 50 15 9 0 1"
                                << "cmdstop";
    QTest::newRow("packet") << "ZB TX packet"
                            << "15"
                            << "11/2405"
                            << "128"
                            << "zb_tx 128 11 15 0 0"
                            << "cmdstop";
    // The tone start sends channel and power but no payload, and its stop needs neither of them.
    QTest::newRow("tone") << "TX tone"
                          << "0"
                          << "26/2480"
                          << "3"
                          << "zb_tx_tone 1 26 0"
                          << "zb_tx_tone 0";
    QTest::newRow("rx") << "ZB RX"
                        << "0"
                        << "11/2405"
                        << "3"
                        << "zb_rx 11"
                        << "cmdstop";
    // A channel typed without a slash is taken whole, so "20" is sent as 20.
    QTest::newRow("typed channel") << "ZB RX"
                                   << "0"
                                   << "20"
                                   << "3"
                                   << "zb_rx 20"
                                   << "cmdstop";
    // The payload has to be a number in receive mode too, although zb_rx does not send it.
    QTest::newRow("payload text fails RX too") << "ZB RX"
                                               << "0"
                                               << "11/2405"
                                               << "abc"
                                               << ""
                                               << "cmdstop";
    QTest::newRow("power text") << "ZB TX packet"
                                << "high"
                                << "11/2405"
                                << "3"
                                << ""
                                << "cmdstop";
    QTest::newRow("channel text") << "ZB TX packet"
                                  << "1"
                                  << "custom"
                                  << "3"
                                  << ""
                                  << "cmdstop";
}

void TestTestSequences::zigbee()
{
    QFETCH(QString, mode);
    QFETCH(QString, power);
    QFETCH(QString, channel);
    QFETCH(QString, payload);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    // The fields are set by position, so this order must match the declaration of zigbee_test; all
    // four are given as texts and a swap would compile.
    const zigbee_test t{mode, power, channel, payload};
    if (start.isEmpty())
        QVERIFY_EXCEPTION_THROWN(build_zigbee_start(t), sequence_error);
    else
        QCOMPARE(build_zigbee_start(t), start);
    // The stop depends on the mode alone, so it is checked for the refused rows as well.
    QCOMPARE(build_zigbee_stop(mode), stop);
}

// The steps share one Rig, so the record is cleared before each new group. The zigbee builders
// return text, while these sequences send their lines and are read back from the channel.
void TestTestSequences::adaptivity()
{
    Rig r;
    CoutCapture quiet;
    // The fields are set by position too. In the soc -S line the port appears after -p, 54 after
    // -s, 2000 after -n, 1000 after -l and 10 after -j.
    const udp_traffic u{"192.168.1.100", "8080", "54", "2000", "1000", "10"};

    run_sta_connect(r.w, QStringLiteral("CMW-AP"), QStringLiteral("pa55word"));
    run_sta_disconnect(r.w);
    QCOMPARE(r.ch.lines(), (QStringList{"op -S -o 1", "sta -C -s CMW-AP -p pa55word", "sta -D"}));

    r.ch.clear();
    // On this chip a gpiotmp line comes first. The pauses of 300 separate closing the old socket,
    // opening the new one and sending.
    run_sta_send_data(r.w, QStringLiteral("TAV2A"), u, r.pause);
    QCOMPARE(r.ch.lines(),
             (QStringList{"gpiotmp -C -e 1 -c 50", "soc -T", "~300", "soc -B -t UDP -p 8080", "~300",
                          "soc -S -s 54 -i 192.168.1.100 -p 8080 -l 1000 -n 2000 -j 10"}));
    r.ch.clear();
    udp_traffic u0 = u;
    // The socket id is a field of its own and goes straight into -s. The TAV1A form sends no
    // gpiotmp line and adds -a noack.
    u0.socket_id = QStringLiteral("0");
    run_sta_send_data(r.w, QStringLiteral("TAV1A"), u0, r.pause);
    QCOMPARE(r.ch.lines(),
             (QStringList{"soc -T", "~300", "soc -B -t UDP -p 8080", "~300",
                          "soc -S -a noack -s 0 -i 192.168.1.100 -p 8080 -l 1000 -n 2000 -j 10"}));

    r.ch.clear();
    run_ap_create(r.w, soft_ap{"tav", "pa55word", "6", "n"});
    QCOMPARE(r.ch.lines(), (QStringList{"op -S -o 2", "ap -S -s tav -p pa55word -n 6", "phy -S -o 1 -m n"}));
    r.ch.clear();
    // This sequence takes no pause function, so its three lines follow each other directly, and no
    // -a noack is expected.
    run_ap_send_data(r.w, QStringLiteral("TAV1B"), u0);
    QCOMPARE(r.ch.lines(), (QStringList{"soc -T", "soc -B -t UDP -p 8080",
                                        "soc -S -s 0 -i 192.168.1.100 -p 8080 -l 1000 -n 2000 -j 10"}));

    // Defaults come from the setting file; what it lacks stays empty.
    QTemporaryDir dir;
    const QString cfg = dir.filePath(QStringLiteral("a.txt"));
    QFile f(cfg);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The key ap_password stands in both sections with different values, so the compare shows that
    // the reader keeps the sections apart. The [AP] section has no server_ip, which gives the
    // empty last value.
    f.write("[STA]\nap_password = s3cret-1\nserver_ip = 10.1.2.3\n[AP]\nap_password = s3cret-2\n");
    // Closing flushes the text to disk; the reader opens the file on its own by path.
    f.close();
    const adaptivity_defaults d = read_adaptivity_defaults(cfg);
    QCOMPARE(QStringList({d.sta_password, d.sta_server_ip, d.ap_password, d.ap_server_ip}),
             QStringList({"s3cret-1", "10.1.2.3", "s3cret-2", ""}));
    // A setting file that does not exist gives empty defaults, not an error.
    QCOMPARE(read_adaptivity_defaults(dir.filePath(QStringLiteral("none.txt"))).sta_password, QString());

    // A line break in a field would split the command: refused before anything goes out.
    r.ch.clear();
    udp_traffic bad = u;
    // A carriage return alone already counts as a line break; no line feed is needed for the
    // refusal.
    bad.server_ip = QStringLiteral("1.2.3.4\rreboot");
    QVERIFY_EXCEPTION_THROWN(run_sta_send_data(r.w, QStringLiteral("TAV1A"), bad, r.pause), sequence_error);
    // Not even the leading soc -T is recorded, so the fields are checked before the first line
    // goes out.
    QCOMPARE(r.ch.lines(), QStringList());
}

// The sequences run against the recording channel in a program without a user interface, so
// neither a device nor a display is needed.
QTEST_GUILESS_MAIN(TestTestSequences)
#include "tst_test_sequences.moc"

// Bluetooth rate tables.
#include "catalogue/bt_parameters.h"

#include <QtTest>

// Pins the Bluetooth rate tables, channel lists and code lookups of BTParameters to expected text.
// A slot ending in _data fills rows that Qt Test hands one at a time to the slot of the same base
// name, where QFETCH picks up the columns. The remaining slots compare whole lists, including
// their order, and check that a wrong key throws lookup_error. The slots share no state, so they
// can run alone or in any order.
class TestBTParameters : public QObject {
    Q_OBJECT
private slots:
    void classic_values_data();
    void classic_values();
    void classic_lists();
    void ble_tables();
    void channel_lists();
    void ble50_codes_data();
    void ble50_codes();
    void unknown_names_fail();
};

// Eight samples of the 27 names. A value holds the M rate, the DH number and a pattern code, with
// 0 for 1010, 1 for 00001111 and 2 for prbs9, so 2M_DH3_prbs9 is "2 3 2".
void TestBTParameters::classic_values_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("1M_DH1_1010") << "1M_DH1_1010"
                                 << "1 1 0";
    QTest::newRow("1M_DH3_00001111") << "1M_DH3_00001111"
                                     << "1 3 1";
    QTest::newRow("1M_DH5_prbs9") << "1M_DH5_prbs9"
                                  << "1 5 2";
    QTest::newRow("2M_DH1_00001111") << "2M_DH1_00001111"
                                     << "2 1 1";
    QTest::newRow("2M_DH3_prbs9") << "2M_DH3_prbs9"
                                  << "2 3 2";
    QTest::newRow("3M_DH3_1010") << "3M_DH3_1010"
                                 << "3 3 0";
    QTest::newRow("3M_DH5_1010") << "3M_DH5_1010"
                                 << "3 5 0";
    QTest::newRow("3M_DH5_prbs9") << "3M_DH5_prbs9"
                                  << "3 5 2";
}

void TestBTParameters::classic_values()
{
    // Name and type must match a column added in the data slot, or the fetch fails at run time.
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(BTParameters::BTDataRateType.at(name), value);
}

void TestBTParameters::classic_lists()
{
    // Three rates times three DH lengths times three patterns.
    QCOMPARE(BTParameters::BTDataRateType.size(), 27);
    const QStringList tx = BTParameters::bt_tx_rate_names();
    QCOMPARE(tx.size(), 27);
    QCOMPARE(tx.first(), QString("1M_DH1_1010"));
    QCOMPARE(tx.last(), QString("3M_DH5_prbs9"));
    // Sorted by value text, which is also the table order.
    QCOMPARE(tx, BTParameters::BTDataRateType.keys());
    // The strict comparison also rules out two names with the same value. Comparing as text gives
    // number order here because the fields are single digits.
    for (int i = 1; i < tx.size(); ++i)
        QVERIFY(BTParameters::BTDataRateType.at(tx[i - 1]) < BTParameters::BTDataRateType.at(tx[i]));

    const QStringList rx = BTParameters::bt_rx_rate_names();
    // The receive list keeps just the prbs9 names: one for each of the nine rate and DH pairs.
    QCOMPARE(rx, QStringList({"1M_DH1_prbs9", "1M_DH3_prbs9", "1M_DH5_prbs9", "2M_DH1_prbs9", "2M_DH3_prbs9",
                              "2M_DH5_prbs9", "3M_DH1_prbs9", "3M_DH3_prbs9", "3M_DH5_prbs9"}));
}

void TestBTParameters::ble_tables()
{
    // Table order, not alphabetical order: sorted text would put LE_00001111 before LE_1010.
    QCOMPARE(BTParameters::BLEDataRateType.keys(), QStringList({"LE_1010", "LE_00001111", "LE_prbs9"}));
    QCOMPARE(BTParameters::BLEDataRateType.values(), QVector<QString>({"0", "1", "2"}));
    QCOMPARE(BTParameters::BTChanJmp.at("No"), QString("0"));
    QCOMPARE(BTParameters::BTChanJmp.at("Yes"), QString("1"));

    // 1M and 2M have three patterns each, S8 and S2 five each with 1111 and 0000 added, which
    // makes 16 names.
    QCOMPARE(
        BTParameters::ble50_tx_rate_names(),
        QStringList({"LE_1M_1010", "LE_1M_00001111", "LE_1M_prbs9", "LE_2M_1010", "LE_2M_00001111",
                     "LE_2M_prbs9", "LE_S8_1010", "LE_S8_00001111", "LE_S8_prbs9", "LE_S8_1111", "LE_S8_0000",
                     "LE_S2_1010", "LE_S2_00001111", "LE_S2_prbs9", "LE_S2_1111", "LE_S2_0000"}));
    QCOMPARE(BTParameters::ble50_rx_rate_names(),
             QStringList({"LE_1M_prbs9", "LE_2M_prbs9", "LE_S8_prbs9", "LE_S2_prbs9"}));
}

// The BLE list runs up the band in 2 MHz steps with the advertising channels at their places;
// every index appears once.
void TestBTParameters::channel_lists()
{
    const QStringList classic = BTParameters::classic_channel_names();
    // 79 entries in 1 MHz steps fit the two ends: 2402 + 78 = 2480.
    QCOMPARE(classic.size(), 79);
    QCOMPARE(classic.first(), QString("0/2402"));
    QCOMPARE(classic.last(), QString("78/2480"));
    const QStringList ble = BTParameters::ble_channel_names();
    QCOMPARE(ble.size(), 40);
    QCOMPARE(ble.at(0), QString("37/2402"));
    // Channel 37 takes the first place, so data channel 0 moves to place 1. After 38 at place 12
    // the shift is two, which puts channel 11 at place 13.
    QCOMPARE(ble.at(1), QString("0/2404"));
    QCOMPARE(ble.at(12), QString("38/2426"));
    QCOMPARE(ble.at(13), QString("11/2428"));
    QCOMPARE(ble.at(39), QString("39/2480"));
    QSet<int> indices;
    for (int i = 0; i < ble.size(); ++i) {
        // The part after the slash follows from the place alone: place 12 gives 2402 + 24 = 2426.
        QCOMPARE(ble.at(i).section('/', 1).toInt(), 2402 + 2 * i);
        indices.insert(ble.at(i).section('/', 0, 0).toInt());
    }
    // A set drops repeats, so 40 entries giving 40 indices means no index occurs twice.
    QCOMPARE(indices.size(), 40);
    QCOMPARE(BTParameters::ble_tx_rate_names(), QStringList({"LE_1010", "LE_00001111", "LE_prbs9"}));
    QCOMPARE(BTParameters::ble_rx_rate_names(), QStringList({"LE_prbs9"}));
}

// The value joins the phy code and the pattern code with a blank. The rows show phy 0 to 3 for 1M,
// 2M, S8 and S2, and patterns 4 and 5 for 1111 and 0000.
void TestBTParameters::ble50_codes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("phy");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("LE_1M_1010") << "LE_1M_1010"
                                << "0 0"
                                << "0"
                                << "0";
    QTest::newRow("LE_2M_00001111") << "LE_2M_00001111"
                                    << "1 1"
                                    << "1"
                                    << "1";
    QTest::newRow("LE_S8_1111") << "LE_S8_1111"
                                << "2 4"
                                << "2"
                                << "4";
    QTest::newRow("LE_S8_0000") << "LE_S8_0000"
                                << "2 5"
                                << "2"
                                << "5";
    QTest::newRow("LE_S2_prbs9") << "LE_S2_prbs9"
                                 << "3 2"
                                 << "3"
                                 << "2";
    QTest::newRow("LE_S2_0000") << "LE_S2_0000"
                                << "3 5"
                                << "3"
                                << "5";
}

void TestBTParameters::ble50_codes()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, phy);
    QFETCH(QString, pattern);
    QCOMPARE(BTParameters::BLE50DataRateType.at(name), value);
    // The two halves are looked up separately and must agree with the joined value above, so the
    // three lookups cannot drift apart unnoticed.
    QCOMPARE(BTParameters::ble50_phy_code(name), phy);
    QCOMPARE(BTParameters::ble50_pattern_code(name), pattern);
}

void TestBTParameters::unknown_names_fail()
{
    QVERIFY_EXCEPTION_THROWN(BTParameters::BTDataRateType.at("4M_DH1_1010"), lookup_error);
    // This name belongs to the BLE 5.0 table; the older table must not accept it.
    QVERIFY_EXCEPTION_THROWN(BTParameters::BLEDataRateType.at("LE_1M_1010"), lookup_error);
    QVERIFY_EXCEPTION_THROWN(BTParameters::ble50_phy_code("LE_S4_1010"), lookup_error);
    // Keys are case-sensitive: "Yes" exists, "yes" does not.
    QVERIFY_EXCEPTION_THROWN(BTParameters::BTChanJmp.at("yes"), lookup_error);
    try {
        // LE_1010 is a valid key of BLEDataRateType, so the table name in the exception shows
        // which table was searched.
        BTParameters::BLE50DataRateType.at("LE_1010");
        // Reached just when at() returns instead of throwing.
        QFAIL("lookup must fail");
    } catch (const lookup_error &e) {
        QCOMPARE(e.table(), QString("BLE50DataRateType"));
        QCOMPARE(e.key(), QString("LE_1010"));
    }
}

// Runs the slots under a QCoreApplication, so no display is needed. The Q_OBJECT class is defined
// in a source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestBTParameters)
#include "tst_bt_parameters.moc"

/*
 * Holds the constant tables that turn Bluetooth rate names into command argument text, and derives
 * the name lists from them. The transmit lists come straight from a table, the Classic one after
 * sorting by value. The receive lists are those same lists passed through with_prbs9, so a name
 * added to a table reaches both without further edits. The channel lists are computed from index
 * and frequency and use no table.
 */
#include "catalogue/bt_parameters.h"

#include <QVector>

#include <algorithm>

namespace {

// Rate digit, packet digit and pattern code of every Classic combination, in value order.
QVector<text_table::entry> classic_entries()
{
    const QStringList rates = {"1M", "2M", "3M"};
    const QStringList packets = {"DH1", "DH3", "DH5"};
    const QStringList patterns = {"1010", "00001111", "prbs9"};
    QVector<text_table::entry> out;
    // The innermost loop is the pattern, so the values come out in ascending order. The packet
    // digit is 2 * p + 1, giving 1, 3, 5: r = 1, p = 2, t = 2 yields "2M_DH5_prbs9" with "2 5 2".
    for (int r = 0; r < rates.size(); ++r)
        for (int p = 0; p < packets.size(); ++p)
            for (int t = 0; t < patterns.size(); ++t)
                out.append({rates[r] + '_' + packets[p] + '_' + patterns[t],
                            QStringLiteral("%1 %2 %3").arg(r + 1).arg(2 * p + 1).arg(t)});
    return out;
}

// Keeps the order of its input and matches by substring, so the names must spell the pattern in
// lower case. It cuts the 27 Classic names to 9 and the 16 BLE 5.0 names to 4.
QStringList with_prbs9(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        if (n.contains(QLatin1String("prbs9"))) out << n;
    return out;
}

}  // namespace

const text_table BTParameters::BTDataRateType(QStringLiteral("BTDataRateType"), classic_entries());

const text_table BTParameters::BLEDataRateType(QStringLiteral("BLEDataRateType"),
                                               {{"LE_1010", "0"}, {"LE_00001111", "1"}, {"LE_prbs9", "2"}});

// Both codes must stay one character wide, because ble50_phy_code and ble50_pattern_code cut the
// first and last character of the value. The 1111 and 0000 patterns exist only for S8 and S2, and
// code 3 is not used.
const text_table BTParameters::BLE50DataRateType(QStringLiteral("BLE50DataRateType"),
                                                 {
                                                     {"LE_1M_1010", "0 0"},
                                                     {"LE_1M_00001111", "0 1"},
                                                     {"LE_1M_prbs9", "0 2"},
                                                     {"LE_2M_1010", "1 0"},
                                                     {"LE_2M_00001111", "1 1"},
                                                     {"LE_2M_prbs9", "1 2"},
                                                     {"LE_S8_1010", "2 0"},
                                                     {"LE_S8_00001111", "2 1"},
                                                     {"LE_S8_prbs9", "2 2"},
                                                     {"LE_S8_1111", "2 4"},
                                                     {"LE_S8_0000", "2 5"},
                                                     {"LE_S2_1010", "3 0"},
                                                     {"LE_S2_00001111", "3 1"},
                                                     {"LE_S2_prbs9", "3 2"},
                                                     {"LE_S2_1111", "3 4"},
                                                     {"LE_S2_0000", "3 5"},
                                                 });

const text_table BTParameters::BTChanJmp(QStringLiteral("BTChanJmp"), {{"No", "0"}, {"Yes", "1"}});

// Sorts a copy, leaving the table as it is. Comparing the values as text equals comparing them as
// numbers only because every field is a single digit.
QStringList BTParameters::bt_tx_rate_names()
{
    QVector<text_table::entry> entries;
    for (const auto &e : BTDataRateType) entries << e;
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const text_table::entry &a, const text_table::entry &b) { return a.second < b.second; });
    QStringList out;
    for (const auto &e : entries) out << e.first;
    return out;
}

QStringList BTParameters::bt_rx_rate_names() { return with_prbs9(bt_tx_rate_names()); }

QStringList BTParameters::ble50_tx_rate_names() { return BLE50DataRateType.keys(); }

QStringList BTParameters::ble50_rx_rate_names() { return with_prbs9(BLE50DataRateType.keys()); }

// at() does the name check. "LE_S8_0000" has the value "2 5", so this returns "2" and
// ble50_pattern_code returns "5".
QString BTParameters::ble50_phy_code(const QString &name) { return BLE50DataRateType.at(name).left(1); }

QString BTParameters::ble50_pattern_code(const QString &name) { return BLE50DataRateType.at(name).right(1); }

QStringList BTParameters::ble_tx_rate_names() { return BLEDataRateType.keys(); }

QStringList BTParameters::ble_rx_rate_names() { return with_prbs9(BLEDataRateType.keys()); }

QStringList BTParameters::classic_channel_names()
{
    QStringList out;
    for (int k = 0; k <= 78; ++k) out << QStringLiteral("%1/%2").arg(k).arg(2402 + k);
    return out;
}

// Built in order of frequency, so the indexes are not ascending: 37 comes first and 38 sits
// between 10 and 11.
QStringList BTParameters::ble_channel_names()
{
    QStringList out{QStringLiteral("37/2402")};
    // Ends at 10/2424, one 2 MHz step below channel 38.
    for (int k = 0; k <= 10; ++k) out << QStringLiteral("%1/%2").arg(k).arg(2404 + 2 * k);
    out << QStringLiteral("38/2426");
    // k + 11 continues the index after the gap left by channel 38: k = 0 gives 11/2428 and k = 25
    // gives 36/2478. The total is 1 + 11 + 1 + 26 + 1 = 40.
    for (int k = 0; k <= 25; ++k) out << QStringLiteral("%1/%2").arg(k + 11).arg(2428 + 2 * k);
    out << QStringLiteral("39/2480");
    return out;
}

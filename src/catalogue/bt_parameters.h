// BTParameters: the Bluetooth rate names the Bluetooth pane offers and the argument text each
// one puts into the DUT's Bluetooth test commands. Every table is constant.
#pragma once

#include "catalogue/text_table.h"

#include <QString>
#include <QStringList>

class BTParameters {
public:
    // Classic (BR/EDR) name "<rate>_<packet>_<pattern>" -> "rate packet pattern" (27 names).
    static const text_table BTDataRateType;
    // First-generation BLE pattern name -> pattern code ("LE_1010" "0" ... "LE_prbs9" "2").
    static const text_table BLEDataRateType;
    // BLE 5.0 name -> "PHY pattern" (16 names); first character PHY, last character pattern.
    static const text_table BLE50DataRateType;
    // Frequency hopping choice -> argument ("No" "0", "Yes" "1").
    static const text_table BTChanJmp;

    // Classic names ordered by their value text (the transmit list).
    static QStringList bt_tx_rate_names();
    // The Classic names with the PRBS9 pattern, same order (the receive list, 9 names).
    static QStringList bt_rx_rate_names();
    // The BLE 5.0 names in table order (the transmit list) and those with PRBS9 (receive, 4).
    static QStringList ble50_tx_rate_names();
    static QStringList ble50_rx_rate_names();
    // The first-generation BLE names of TAV2A: transmit (all three) and receive (PRBS9 only).
    static QStringList ble_tx_rate_names();
    static QStringList ble_rx_rate_names();
    // Channel lists as the channel selector shows them, "index/MHz": Classic (79, index k on
    // 2402 + k MHz) and BLE (40, advertising channels 37, 38, 39 at their places in frequency).
    static QStringList classic_channel_names();
    static QStringList ble_channel_names();
    // PHY code and pattern code of a BLE 5.0 name; lookup_error for an unknown name.
    static QString ble50_phy_code(const QString &name);
    static QString ble50_pattern_code(const QString &name);
};

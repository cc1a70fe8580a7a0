// 802.15.4 test commands: packet or continuous TX, RX and single tone, and the stop that
// matches the mode shown last.
#pragma once

#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>

namespace test_seq {

struct zigbee_test {
    QString test_mode = QStringLiteral("ZB TX continue");  // "ZB TX continue", "ZB TX packet", "ZB RX", "TX tone"
    QString power_level = QStringLiteral("0");
    QString channel = QStringLiteral("11/2405");           // "channel/MHz", or a typed channel number
    QString payload_length = QStringLiteral("3");
};

// Integers of the last start.
struct zigbee_values {
    int power = 0;
    int channel = 0;
    int payload = 0;
};

// Power, channel and payload are converted in every mode (a bad payload fails an RX start too);
// sequence_error for a text that is no integer or an unknown mode.
zigbee_values zigbee_values_of(const zigbee_test &t);
QString build_zigbee_start(const zigbee_test &t);
// Stop line of the mode shown last.
QString build_zigbee_stop(const QString &last_mode);

} // namespace test_seq

// 802.15.4 test commands: packet or continuous TX, RX and single tone, and the stop that
// matches the mode shown last.
#pragma once

#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>

namespace test_seq {

struct zigbee_test {
    QString test_mode =
        QStringLiteral("ZB TX continue");  // "ZB TX continue", "ZB TX packet", "ZB RX", "TX tone"
    QString power_level = QStringLiteral("0");
    QString channel = QStringLiteral("11/2405");  // "channel/MHz", or a typed channel number
    QString payload_length = QStringLiteral("3");
};

// Integers of the last start.
struct zigbee_values {
    int power = 0;
    int channel = 0;
    int payload = 0;
};

// Power, channel and payload are converted in every mode (a bad payload fails an RX start too)
// and checked against the ranges of the fields the mode uses (power level 0..15 or tone
// attenuation 0..255, channel 11..26, payload 3..128); sequence_error naming the field and its
// range, or for an unknown mode.
zigbee_values zigbee_values_of(const zigbee_test &t);
QString build_zigbee_start(const zigbee_test &t);
// Stop line of the mode shown last.
QString build_zigbee_stop(const QString &last_mode);

}  // namespace test_seq

#include "wifi_auto_test/sequences/zigbee_sequences.h"

namespace test_seq {

zigbee_values zigbee_values_of(const zigbee_test &t)
{
    zigbee_values v;
    v.power = require_int(t.power_level, QStringLiteral("power level"));
    const int slash = t.channel.indexOf(QLatin1Char('/'));
    v.channel = require_int(slash < 0 ? t.channel : t.channel.left(slash), QStringLiteral("channel"));
    v.payload = require_int(t.payload_length, QStringLiteral("packet length"));
    return v;
}

QString build_zigbee_start(const zigbee_test &t)
{
    const zigbee_values v = zigbee_values_of(t);
    if (t.test_mode == QLatin1String("ZB TX continue"))
        return QStringLiteral("zb_tx %1 %2 %3 0 1").arg(v.payload).arg(v.channel).arg(v.power);
    if (t.test_mode == QLatin1String("ZB TX packet"))
        return QStringLiteral("zb_tx %1 %2 %3 0 0").arg(v.payload).arg(v.channel).arg(v.power);
    if (t.test_mode == QLatin1String("ZB RX"))
        return QStringLiteral("zb_rx %1").arg(v.channel);
    if (t.test_mode == QLatin1String("TX tone"))
        return QStringLiteral("zb_tx_tone 1 %1 %2").arg(v.channel).arg(v.power);
    throw sequence_error(QStringLiteral("unknown 802.15.4 test mode \"%1\"").arg(t.test_mode));
}

QString build_zigbee_stop(const QString &last_mode)
{
    return last_mode == QLatin1String("TX tone") ? QStringLiteral("zb_tx_tone 0") : QStringLiteral("cmdstop");
}

} // namespace test_seq

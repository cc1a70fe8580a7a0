/*
 * Turns the texts of an 802.15.4 test into the one command line that starts or stops it.
 * build_zigbee_start gets its numbers from zigbee_values_of, which throws on a bad field, so no
 * line is built from unchecked input. The mode text then selects the command. Nothing is sent or
 * remembered here; the stop line depends only on the mode handed in.
 */
#include "wifi_auto_test/sequences/zigbee_sequences.h"

#include "wifi_auto_test/sequences/chip_rules.h"

namespace test_seq {

namespace {

// A field's integer: every field must be one in every mode (the tab converts all three); the
// range holds where the mode uses the field.
int field_value(const QString &text, const QString &field, int min, int max, bool used)
{
    const auto v = to_int(text);
    if (!v || (used && (*v < min || *v > max))) throw sequence_error(range_message(field, min, max));
    return *v;
}

}  // namespace

zigbee_values zigbee_values_of(const zigbee_test &t)
{
    const zigbee_offer offer = zigbee_offer_of(t.test_mode);
    zigbee_values v;
    v.power =
        field_value(t.power_level, offer.tone ? QStringLiteral("Attenuation") : QStringLiteral("Power level"),
                    0, offer.power_max, offer.power);
    // "11/2405" gives channel 11; a typed "11" has no slash and is taken whole.
    const int slash = t.channel.indexOf(QLatin1Char('/'));
    v.channel = field_value(slash < 0 ? t.channel : t.channel.left(slash), QStringLiteral("Channel"),
                            zigbee_channel_min, zigbee_channel_max, true);
    v.payload = field_value(t.payload_length, QStringLiteral("Payload length"), zigbee_payload_min,
                            zigbee_payload_max, offer.payload);
    return v;
}

QString build_zigbee_start(const zigbee_test &t)
{
    const zigbee_values v = zigbee_values_of(t);
    // Both TX modes use zb_tx with payload, channel, power; only the last argument differs, 1 for
    // continuous and 0 for packets. The default fields give "zb_tx 3 11 0 0 1".
    if (t.test_mode == QLatin1String("ZB TX continue"))
        return QStringLiteral("zb_tx %1 %2 %3 0 1").arg(v.payload).arg(v.channel).arg(v.power);
    if (t.test_mode == QLatin1String("ZB TX packet"))
        return QStringLiteral("zb_tx %1 %2 %3 0 0").arg(v.payload).arg(v.channel).arg(v.power);
    if (t.test_mode == QLatin1String("ZB RX")) return QStringLiteral("zb_rx %1").arg(v.channel);
    if (t.test_mode == QLatin1String("TX tone"))
        return QStringLiteral("zb_tx_tone 1 %1 %2").arg(v.channel).arg(v.power);
    throw sequence_error(QStringLiteral("unknown 802.15.4 test mode \"%1\"").arg(t.test_mode));
}

QString build_zigbee_stop(const QString &last_mode)
{
    return last_mode == QLatin1String("TX tone") ? QStringLiteral("zb_tx_tone 0") : QStringLiteral("cmdstop");
}

}  // namespace test_seq

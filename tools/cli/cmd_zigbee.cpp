// tavrf zigbee: the 802.15.4 test start and stop of the console's 802.15.4 tab, built by the
// same command builder, on a DUT from the command line.
#include "cli_common.h"
#include "subcommands.h"

#include "connection/connection.h"
#include "link/chn.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"

namespace tavrf {

namespace {

const char kHelp[] =
    "usage: tavrf zigbee tx|rx|tone --port P --chip C --chan N [--power N] [--payload N]\n"
    "                    [--continuous] [--baud B]\n"
    "       tavrf zigbee stop --port P --chip C [--tone|--rx|--continuous]\n\n"
    "Starts an 802.15.4 test on the DUT as the console's 802.15.4 tab does: tx sends packets\n"
    "(\"ZB TX packet\"; --continuous for \"ZB TX continue\"), rx receives (\"ZB RX\"), tone sends a\n"
    "single tone (\"TX tone\"). N of --chan is a channel from 11 to 26; --power the power level\n"
    "0..15 (tx) or the tone attenuation in 0.25 dB steps 0..255 (tone), default 0; --payload the\n"
    "TX payload length in bytes, 3..128, default 3. Only TAV4A, TAV7A, TAV5A and TAV6A have the\n"
    "802.15.4 radio. stop ends the test that runs: \"zb_tx_tone 0\" after a tone (--tone),\n"
    "\"cmdstop\" otherwise. A setting the mode does not use is refused.\n";

// Returns `fallback` unchecked when the option is absent, so callers must pass one that lies in
// the range. A given value must be a whole decimal number within both limits, which are included:
// with 11 to 26, "26" passes, while "27", "0x10" and an empty text throw with the option, the
// limits and the text in the message.
int bounded(const Options &o, const QString &option, int fallback, int min, int max)
{
    if (!o.has(option)) return fallback;
    bool ok = false;
    const int n = o.value(option).toInt(&ok, 10);
    if (!ok || n < min || n > max)
        throw UsageError(QStringLiteral("%1 is a number from %2 to %3, not \"%4\"")
                             .arg(option)
                             .arg(min)
                             .arg(max)
                             .arg(o.value(option)));
    return n;
}

}  // namespace

int zigbee(const QStringList &args)
{
    const QString name = QStringLiteral("zigbee");
    Options o;
    // Built completely inside the try block and only sent later, so a bad setting is reported
    // before the port is opened.
    QString line;
    int baud = 115200;
    try {
        o = parse_options(args,
                          {QStringLiteral("--port"), QStringLiteral("--baud"), QStringLiteral("--chip"),
                           QStringLiteral("--chan"), QStringLiteral("--power"), QStringLiteral("--payload")},
                          test_kind_flags());
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        bool stop = false;
        // As in the Wi-Fi command, a stop keeps the kind of the test it ends, so t.test_mode below
        // names that test and selects the right stop line.
        const QString kind = test_kind(o, &stop);
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        const QString chip = o.required(QStringLiteral("--chip"));
        // Checked before the settings, so a chip without the radio is reported as such and not
        // through some channel or power message.
        if (!test_seq::has_zigbee(chip))
            throw UsageError(QStringLiteral("the chip %1 has no 802.15.4 radio").arg(chip));
        test_seq::zigbee_test t;
        t.test_mode = kind == QLatin1String("rx")             ? QStringLiteral("ZB RX")
                      : kind == QLatin1String("tone")         ? QStringLiteral("TX tone")
                      : o.has(QStringLiteral("--continuous")) ? QStringLiteral("ZB TX continue")
                                                              : QStringLiteral("ZB TX packet");
        // What the tab offers for the mode: the fields it leaves enabled and their ranges.
        const test_seq::zigbee_offer offer = test_seq::zigbee_offer_of(t.test_mode);
        if (!stop) {
            // bounded() below would accept a payload within its range for a mode that has no such
            // field, so a start has to refuse the option itself.
            if (!offer.payload && o.has(QStringLiteral("--payload")))
                throw UsageError(QStringLiteral("--payload is no setting of %1").arg(t.test_mode));
            if (!offer.power && o.has(QStringLiteral("--power")))
                throw UsageError(QStringLiteral("--power is no setting of %1").arg(t.test_mode));
            // Without this a start with no --chan would silently run on the lowest channel, the
            // fallback given to bounded() below. A stop may leave the channel out and takes that
            // fallback.
            o.required(QStringLiteral("--chan"));
        }
        // A stop takes the line of its start unchanged; what it gives is checked all the same.
        t.channel = QString::number(bounded(o, QStringLiteral("--chan"), test_seq::zigbee_channel_min,
                                            test_seq::zigbee_channel_min, test_seq::zigbee_channel_max));
        // The upper limit depends on the mode. By the help text it is 15 for tx and 255 for tone,
        // so "--power 20" is accepted for a tone and refused for packets. The fallback 0 is the
        // lower limit as well.
        t.power_level = QString::number(bounded(o, QStringLiteral("--power"), 0, 0, offer.power_max));
        t.payload_length =
            QString::number(bounded(o, QStringLiteral("--payload"), test_seq::zigbee_payload_min,
                                    test_seq::zigbee_payload_min, test_seq::zigbee_payload_max));
        // The stop line depends on the test mode alone; the channel, power and payload in `t` go
        // only into the start line. Exceptions from either builder are caught below like the
        // option errors.
        line = stop ? test_seq::build_zigbee_stop(t.test_mode) : test_seq::build_zigbee_start(t);
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }

    // One line is the whole conversation: the result is Ok as soon as send_line returns, and an
    // exception from it is left to run_on_dut. `line` is borrowed by reference, so the lambda has
    // to run before this function returns.
    return run_on_dut(name, o.value(QStringLiteral("--port")), baud, [&](DutConnection &connection) {
        test_seq::send_line(*connection.chn(), line);
        return int(Ok);
    });
}

}  // namespace tavrf

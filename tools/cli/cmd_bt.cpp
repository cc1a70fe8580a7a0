// tavrf bt: the Bluetooth test start and stop of the console's Bluetooth tab, run by the same
// command builders on a DUT from the command line. Every setting is checked against what the
// tab would offer for the chip and mode (by the core's check_bt_offer, as the tab checks it)
// before the port is opened.
#include "cli_common.h"
#include "subcommands.h"

#include "connection/connection.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/chip_rules.h"

#include <map>

namespace tavrf {

namespace {

const char kHelp[] =
    "usage: tavrf bt tx|rx|tone --port P --chip C --chan K [--rate NAME] [--power N]\n"
    "                [--le] [--continuous] [--hop no|yes] [--ulap X] [--lt-addr X]\n"
    "                [--sync-word X] [--baud B]\n"
    "       tavrf bt stop ... [--rx|--tone|--continuous]\n\n"
    "Starts a Bluetooth test on the DUT as the console's Bluetooth tab does.\n"
    "  TAV2A: tx is \"BT TX\" (Classic), rx \"BT RX\"; with --le \"BLE TX\" and \"BLE RX\".\n"
    "  BLE 5.0 chips (TAV3A, TAV3B, TAV4A, TAV4B, TAV5A, TAV7A, TAV6A): tx is \"BLE50 TX\",\n"
    "  with --continuous \"BLE50 TX continue\"; rx is \"BLE50 RX\".\n"
    "  tone sends a single tone; --power is then the attenuation in 0.25 dB steps (0..255).\n"
    "K is the channel index as the tab lists it (Classic 0..78 for BT TX, BT RX and the TAV2A\n"
    "tone; BLE 0..39 for the others, with 37, 38, 39 the\n"
    "advertising channels). NAME is the packet type and pattern as the tab shows it\n"
    "(\"2M_DH3_prbs9\", \"LE_prbs9\", \"LE_2M_prbs9\"); required for tx and rx. --power is the\n"
    "power level (0..7 on TAV2A, 0..15 on the BLE 5.0 chips; default 0). --hop (BT TX, default\n"
    "no), --ulap and --lt-addr (BT RX, defaults 0x6BC6967e and 0x0) and --sync-word (the BLE\n"
    "TX and RX modes; 0x0 or 0x71764129 for TX, any hexadecimal word for RX; default 0x0 for\n"
    "TX, 0x71764129 for RX) are the tab's fields of the same names.\n"
    "stop ends the test that runs; give it the settings of that test and say which it is.\n"
    "A setting the mode does not use is refused, as is a value the tab would not offer.\n";

const QString kPower = QStringLiteral("--power"), kRate = QStringLiteral("--rate"),
              kHop = QStringLiteral("--hop"), kUlap = QStringLiteral("--ulap"),
              kLtAddr = QStringLiteral("--lt-addr"), kSync = QStringLiteral("--sync-word");

// The option of each setting of the tab (the channel is always given).
const std::map<test_seq::bt_setting, QString> &option_of_setting()
{
    using S = test_seq::bt_setting;
    static const std::map<S, QString> m = {{S::power, kPower},    {S::hopping, kHop},
                                           {S::ulap, kUlap},      {S::lt_addr, kLtAddr},
                                           {S::sync_word, kSync}, {S::data_rate, kRate}};
    return m;
}

// The tab's mode for the chip and the kind of test.
QString mode_of(const QString &chip, const QString &kind, bool le, bool continuous)
{
    if (kind == QLatin1String("tone")) return QStringLiteral("TX tone");
    if (chip == QLatin1String("TAV2A")) {
        if (continuous) throw UsageError(QStringLiteral("TAV2A has no continuous Bluetooth TX"));
        return QStringLiteral("%1 %2").arg(le ? QStringLiteral("BLE") : QStringLiteral("BT"), kind.toUpper());
    }
    if (kind == QLatin1String("rx")) return QStringLiteral("BLE50 RX");
    return continuous ? QStringLiteral("BLE50 TX continue") : QStringLiteral("BLE50 TX");
}

test_seq::bt_test read_settings(const Options &o, const QString &kind, bool stop)
{
    test_seq::bt_test t;
    t.chip_type = o.required(QStringLiteral("--chip"));
    if (test_seq::bt_modes(t.chip_type).isEmpty())
        throw UsageError(QStringLiteral("the chip %1 has no Bluetooth test commands").arg(t.chip_type));
    if (o.has(QStringLiteral("--le")) && kind == QLatin1String("tone"))
        throw UsageError(QStringLiteral("--le goes with tx and rx"));
    t.test_mode =
        mode_of(t.chip_type, kind, o.has(QStringLiteral("--le")), o.has(QStringLiteral("--continuous")));
    const test_seq::bt_offer offer = test_seq::bt_offer_of(t.chip_type, t.test_mode);
    // A stop takes the line of its start unchanged, so only a start refuses settings it does not use.
    if (!stop && offer.known)
        for (const auto &so : option_of_setting())
            if (o.has(so.second) && !test_seq::bt_takes(offer, so.first))
                throw UsageError(QStringLiteral("%1 is no setting of %2").arg(so.second, t.test_mode));

    // The values themselves are the tab's fields: the core checks them as it checks the tab's.
    t.channel = test_seq::bt_channel_item(t.chip_type, t.test_mode, o.required(QStringLiteral("--chan")));
    t.power_level = o.value(kPower, QStringLiteral("0"));
    if (!offer.tone) {
        const QStringList rates = offer.rates.value_or(QStringList());
        t.data_rate = stop ? o.value(kRate, rates.value(0)) : o.required(kRate);
    }
    const QString hop = o.value(kHop, QStringLiteral("no")).toLower();
    if (hop != QLatin1String("no") && hop != QLatin1String("yes"))
        throw UsageError(QStringLiteral("--hop is no or yes"));
    t.hopping = hop == QLatin1String("yes") ? QStringLiteral("Yes") : QStringLiteral("No");
    t.ulap = o.value(kUlap, t.ulap);
    t.lt_addr = o.value(kLtAddr, t.lt_addr);
    // The tab drops "0x0" from the sync words once a receive mode is chosen.
    t.sync_word =
        o.value(kSync, offer.drop_first_sync_word ? QStringLiteral("0x71764129") : QStringLiteral("0x0"));
    try {
        test_seq::check_bt_offer(t, test_seq::bt_tone_range::refuse);
    } catch (const test_seq::sequence_error &e) {
        throw UsageError(e.text());
    }
    return t;
}

}  // namespace

int bt(const QStringList &args)
{
    const QString name = QStringLiteral("bt");
    Options o;
    test_seq::bt_test t;
    test_seq::bt_run_state state;
    bool stop = false;
    int baud = 115200;
    try {
        o = parse_options(args,
                          {QStringLiteral("--port"), QStringLiteral("--baud"), QStringLiteral("--chip"),
                           QStringLiteral("--chan"), kPower, kRate, kHop, kUlap, kLtAddr, kSync},
                          test_kind_flags() << QStringLiteral("--le"));
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        const QString kind = test_kind(o, &stop);
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        t = read_settings(o, kind, stop);
        // The start is built here, before the port is opened; a tone stop names the channel
        // argument its start sent.
        const auto start = test_seq::build_bt_start(t, nullptr);
        if (!start) throw UsageError(QStringLiteral("no command for these settings"));
        (t.chip_type == QLatin1String("TAV2A") ? state.bt_channel : state.ble_channel) = start->channel_arg;
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }

    return run_on_dut(name, o.value(QStringLiteral("--port")), baud, [&](DutConnection &connection) {
        userlog log(QStringLiteral("tavrf_bt"));
        const bool done = stop ? test_seq::run_bt_stop(*connection.wifi(), t, state, &log)
                               : test_seq::run_bt_start(*connection.wifi(), t, state, &log);
        return done ? int(Ok) : int(Failed);
    });
}

}  // namespace tavrf

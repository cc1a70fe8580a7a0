// tavrf wifi: the Wi-Fi test start and stop of the console's Wi-Fi tab, run by the same
// sequences (per RF generation of the chip) on a DUT from the command line.
#include "cli_common.h"
#include "subcommands.h"
#include "wifi_checks.h"

#include "catalogue/chip_classification.h"
#include "catalogue/wf_parameters.h"
#include "connection/connection.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <functional>

namespace tavrf {

namespace {
const char kHelp[] =
    "usage: tavrf wifi tx|rx|tone|stop --port P --chip C --rate NAME --chan N\n"
    "                 [--bw 20M|40M|80M|160M] [--band 2G|5G] [--duty default|10%|50%|90%]\n"
    "                 [--att A] [--continuous] [--chain C0|C1|MIMO] [--baud B]\n"
    "       tavrf wifi stop ... [--continuous|--rx|--tone]\n\n"
    "Starts a Wi-Fi test on the DUT as the console's Wi-Fi tab does: tx sends packets (with the\n"
    "duty cycle --duty; --continuous for continuous TX), rx receives packets, tone sends a\n"
    "single tone. stop ends the test that runs; give it the settings of that test and say\n"
    "which it is (packet TX when none of --continuous, --rx, --tone). NAME is the rate as the\n"
    "tab shows it (\"11n Mcs7\", \"11b 1M\"); A the back-off in 0.25 dB steps (0..255).\n"
    "--chain is the RF chain of a TAV6A (default C0), set up before a start as the console\n"
    "does when it opens the port.\n"
    "A band, rate, bandwidth, channel or duty cycle the console would not offer for the chip\n"
    "and test is refused before anything is sent, naming what the chip offers.\n";

}  // namespace

// The extern declaration in wifi_checks.h gives this const external linkage; without that include
// it would be private to this file and other files could not link to it.
const QString kChain = QStringLiteral("--chain");

QString wifi_chain(const Options &o, const QString &chip)
{
    // A chip without a selector yields an empty chain, which later leaves t.mimo false and skips
    // the chain setup. An explicit --chain is refused here, not ignored.
    if (!test_seq::has_chain_selector(chip)) {
        if (o.has(kChain)) throw UsageError(QStringLiteral("--chain is no setting of %1").arg(chip));
        return QString();
    }
    const QString chain = o.value(kChain, Chip_classification::support_chain_sel.first());
    if (!Chip_classification::support_chain_sel.contains(chain))
        throw UsageError(QStringLiteral("--chain is one of %1, not \"%2\"")
                             .arg(Chip_classification::support_chain_sel.join(QStringLiteral(", ")), chain));
    return chain;
}

void check_wifi_offer(test_seq::wifi_test &t, const std::function<void()> &look_up_channel)
{
    const Chip_classification catalogue;
    const WFParameters plan(0);
    // An empty channel marks the first pass, which is about the other settings; a channel left in
    // `t` from an earlier call would be judged too early and could hide the setting that is really
    // wrong.
    t.channel.clear();
    test_seq::check_wifi_offer(catalogue, plan, t);
    // The callback has to write to the same object that `t` refers to. If it filled a copy, the
    // second check would still see the empty channel.
    look_up_channel();
    test_seq::check_wifi_offer(catalogue, plan, t);
}

int wifi(const QStringList &args)
{
    const QString name = QStringLiteral("wifi");
    Options o;
    test_seq::wifi_test t;
    QString action, chain;
    int baud = 115200;
    try {
        o = parse_options(args,
                          QStringList{QStringLiteral("--port"), QStringLiteral("--baud"),
                                      QStringLiteral("--chan"), kChain} +
                              wifi_setting_options(),
                          test_kind_flags());
        // Help is answered before any required option is read, so "wifi --help" works without a
        // port or chip.
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        bool stop = false;
        // For a stop, `kind` still tells which test is running, and only `action` becomes "stop".
        // So "stop --rx" gives test_mode "RX packet" with action "stop", and the stop sequence
        // knows what it has to end.
        const QString kind = test_kind(o, &stop);
        action = stop ? QStringLiteral("stop") : kind;
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        t = wifi_settings(o);
        // --continuous is looked at only when the kind is neither rx nor tone.
        t.test_mode = kind == QLatin1String("rx")             ? QStringLiteral("RX packet")
                      : kind == QLatin1String("tone")         ? QStringLiteral("TX Tone")
                      : o.has(QStringLiteral("--continuous")) ? QStringLiteral("TX continues")
                                                              : QStringLiteral("TX packet");
        chain = wifi_chain(o, t.chip_type);
        // Set before the offer check and the planning, because both take `t` as it stands at that
        // moment.
        t.mimo = chain == QLatin1String("MIMO");
        // Everything the start needs is checked here, before the port is opened.
        const QString number = o.required(QStringLiteral("--chan"));
        check_wifi_offer(t, [&] { t.channel = wifi_channel_text(number, t, &t.channel_position); });
        // Called for its exceptions: a test that cannot be planned ends here as a usage error,
        // while nothing has been sent. A stop passes through the same checks as a start.
        test_seq::plan_wifi_start(t);
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }

    // The lambda borrows the locals by reference, so it must run before wifi() returns. Its return
    // statements are cast to int because a lambda with a deduced return type needs the same type
    // in each of them.
    return run_on_dut(name, o.value(QStringLiteral("--port")), baud, [&](DutConnection &connection) {
        userlog log(QStringLiteral("tavrf_wifi"));
        const test_seq::Pause pause = [](int ms) { pause_ms(ms); };
        // Default settings, with no option to change them; start and stop get the same object.
        const test_seq::he_settings he;
        if (action == QLatin1String("stop"))
            return test_seq::run_wifi_stop(*connection.wifi(), t, true, he, pause, &log) ? int(Ok)
                                                                                         : int(Failed);
        // The chain is selected before the start sequence and only for a start; a stop has already
        // returned above.
        if (!chain.isEmpty()) test_seq::run_chain_setup(*connection.wifi(), chain, pause);
        test_seq::run_wifi_start(*connection.wifi(), t, he, pause);
        return int(Ok);
    });
}

}  // namespace tavrf

// tavrf wifi: the Wi-Fi test start and stop of the console's Wi-Fi tab, run by the same
// sequences (per RF generation of the chip) on a DUT from the command line.
#include "cli_common.h"
#include "subcommands.h"

#include "catalogue/wf_parameters.h"
#include "link/connection.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <iostream>

namespace tavrf {

namespace {
const char kHelp[] =
    "usage: tavrf wifi tx|rx|tone|stop --port P --chip C --rate NAME --chan N\n"
    "                 [--bw 20M|40M|80M|160M] [--band 2G|5G] [--duty default|10%|50%|90%]\n"
    "                 [--att A] [--continuous] [--baud B]\n"
    "       tavrf wifi stop ... [--continuous|--rx|--tone]\n\n"
    "Starts a Wi-Fi test on the DUT as the console's Wi-Fi tab does: tx sends packets (with the\n"
    "duty cycle --duty; --continuous for continuous TX), rx receives packets, tone sends a\n"
    "single tone. stop ends the test that runs; give it the settings of that test and say\n"
    "which it is (packet TX when none of --continuous, --rx, --tone). NAME is the rate as the\n"
    "tab shows it (\"11n Mcs7\", \"11b 1M\"); A the back-off in 0.25 dB steps (0..255).\n"
    "A channel the band and bandwidth do not have is refused before anything is sent.\n";

// "number/MHz" of channel `number` in the band and bandwidth, and its place in that list;
// UsageError when the list lacks it.
QString channel_text(const QString &number, const QString &band, const QString &bw, int *position)
{
    const QStringList list = WFParameters::gen_chan(band, bw);
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).section(QLatin1Char('/'), 0, 0) == number) {
            *position = i;
            return list.at(i);
        }
    throw UsageError(QStringLiteral("channel %1 is not a %2 channel of the %3 band").arg(number, bw,
                                                                                      band == QLatin1String("5g") ? QStringLiteral("5 GHz") : QStringLiteral("2.4 GHz")));
}
} // namespace

int wifi(const QStringList &args)
{
    const QString name = QStringLiteral("wifi");
    Options o;
    test_seq::wifi_test t;
    QString action;
    int baud = 115200;
    try {
        o = parse_options(args,
                          {QStringLiteral("--port"), QStringLiteral("--baud"), QStringLiteral("--chip"), QStringLiteral("--rate"),
                           QStringLiteral("--bw"), QStringLiteral("--chan"), QStringLiteral("--duty"), QStringLiteral("--att"),
                           QStringLiteral("--band")},
                          {QStringLiteral("--continuous"), QStringLiteral("--rx"), QStringLiteral("--tone")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        if (o.positional.size() != 1) throw UsageError(QStringLiteral("say tx, rx, tone or stop"));
        action = o.positional.first();
        const QStringList actions{QStringLiteral("tx"), QStringLiteral("rx"), QStringLiteral("tone"), QStringLiteral("stop")};
        if (!actions.contains(action)) throw UsageError(QStringLiteral("unknown action \"%1\" (tx, rx, tone or stop)").arg(action));
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        t.chip_type = o.required(QStringLiteral("--chip"));
        t.rate_name = o.required(QStringLiteral("--rate"));
        t.bandwidth = o.value(QStringLiteral("--bw"), QStringLiteral("20M"));
        t.duty_cycle = o.value(QStringLiteral("--duty"), QStringLiteral("default"));
        t.attenuation = o.value(QStringLiteral("--att"), QStringLiteral("0"));
        const QString band_word = o.value(QStringLiteral("--band"), QStringLiteral("2G")).toUpper();
        if (band_word != QLatin1String("2G") && band_word != QLatin1String("5G"))
            throw UsageError(QStringLiteral("--band is 2G or 5G"));
        t.flag_band = band_word == QLatin1String("5G") ? 1 : 0;
        t.channel = channel_text(o.required(QStringLiteral("--chan")), t.flag_band ? QStringLiteral("5g") : QStringLiteral("2.4g"),
                                 t.bandwidth, &t.channel_position);
        const bool stop = action == QLatin1String("stop");
        if (!stop && (o.has(QStringLiteral("--rx")) || o.has(QStringLiteral("--tone"))))
            throw UsageError(QStringLiteral("--rx and --tone tell stop which test runs"));
        if (int(o.has(QStringLiteral("--rx"))) + int(o.has(QStringLiteral("--tone"))) + int(o.has(QStringLiteral("--continuous"))) > 1)
            throw UsageError(QStringLiteral("give one of --continuous, --rx and --tone"));
        if (action == QLatin1String("rx") || (stop && o.has(QStringLiteral("--rx")))) t.test_mode = QStringLiteral("RX packet");
        else if (action == QLatin1String("tone") || (stop && o.has(QStringLiteral("--tone")))) t.test_mode = QStringLiteral("TX Tone");
        else if (o.has(QStringLiteral("--continuous"))) t.test_mode = QStringLiteral("TX continues");
        else t.test_mode = QStringLiteral("TX packet");
        // Everything the start needs is checked here, before the port is opened.
        test_seq::plan_wifi_start(t);
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        return usage_error(name, QString::fromUtf8(e.what()));
    }

    const QString port = o.value(QStringLiteral("--port"));
    if (!missing_port(port).isEmpty()) return failure(name, missing_port(port));
    DutConnection connection;
    if (!open_connection(connection, port, baud)) return failure(name, QStringLiteral("cannot open the port %1").arg(port));
    userlog log(QStringLiteral("tavrf_wifi"));
    const test_seq::Pause pause = [](int ms) { pause_ms(ms); };
    const test_seq::he_settings he;
    int code = Ok;
    try {
        if (action == QLatin1String("stop")) {
            if (!test_seq::run_wifi_stop(*connection.wifi(), t, true, he, pause, &log)) code = Failed;
        } else {
            test_seq::run_wifi_start(*connection.wifi(), t, he, pause);
        }
    } catch (const std::exception &e) {
        code = failure(name, QString::fromUtf8(e.what()));
    }
    pause_ms(50);
    connection.close();
    return code;
}

} // namespace tavrf

// tavrf sweep: a Wi-Fi RX or TX test stepped over a list of channels with a dwell on each, by
// the same start and stop sequences as the Wi-Fi tab. The RX sweep reads the DUT's receive
// statistics on every channel and gives them as a table, as JSON and as CSV.
#include "cli_common.h"
#include "subcommands.h"
#include "wifi_checks.h"

#include "catalogue/wf_parameters.h"
#include "connection/connection.h"
#include "link/chn.h"
#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>
#include <optional>
#include <vector>

namespace tavrf {

namespace {

// Checks the complete sweep first, then opens the port and runs start, dwell and stop for each
// channel, collecting one row per channel. The settings in t are shared by both phases: the check
// leaves the last channel in them, so the run sets the channel again before each start. For rx the
// counters are reset after the start and read before the stop, which ties them to one channel.
// Results are printed, and the CSV is put in place, after the whole sweep has succeeded; a failure
// on one channel drops the rows gathered before it.
const char kHelp[] =
    "usage: tavrf sweep rx --port P --chip C --rate NAME --chans LIST --dwell MS\n"
    "                      [--bw BW] [--band 2G|5G] [--chain C] [--csv FILE] [--json] [--baud B]\n"
    "       tavrf sweep tx --port P --chip C --rate NAME --chans LIST --dwell MS\n"
    "                      [--bw BW] [--band 2G|5G] [--chain C] [--duty D] [--att A] [--continuous]\n"
    "                      [--json] [--baud B]\n\n"
    "Runs a Wi-Fi test on each channel of LIST in turn, as the console's Wi-Fi tab starts and\n"
    "stops it, and stays MS milliseconds on each.\n"
    "rx: on every channel starts receiving, clears the DUT's RX statistics, waits, reads them\n"
    "(\"rx_stat\") and stops; prints a table of channel, frequency, packets received, errors,\n"
    "packet error rate and RSSI, and with --csv writes the same as CSV (a header line and one\n"
    "line per channel).\n"
    "tx: sends packets (--continuous: continuous TX) on every channel for the dwell.\n"
    "LIST is channel numbers and ranges, \"1,6,11\" or \"36-48\" (a range takes the band's\n"
    "channels between its ends). Every channel must be one the band and bandwidth have; a bad\n"
    "one is refused before anything is sent, as is any setting the console would not offer\n"
    "for the chip. The other options are those of tavrf wifi.\n"
    "The command lines of the test are not shown; --json prints the results as JSON.\n";

// One channel's result. A tx sweep fills in just channel and mhz and leaves the counters at zero.
// An empty rssi means that the answer gave no usable value, which the outputs keep apart from a
// reading of 0.
struct RxRow {
    QString channel;
    int mhz = 0;
    qint64 received = 0, good = 0, errors = 0;
    std::optional<int> rssi;
    // Packet error rate; nothing when no packet came.
    std::optional<double> per() const
    {
        // A fraction, not a percentage: 3 errors in 200 packets give 0.015. The test on received
        // also keeps the division from a zero divisor.
        return received > 0 ? std::optional<double>(double(errors) / double(received)) : std::nullopt;
    }
};

// Reads a counter that the row cannot do without. An empty token, trailing letters ("12a") or a
// negative number throws, with the full answer quoted so that the user sees what the DUT said.
qint64 count_of(const QString &token, const QString &answer, const char *what)
{
    bool ok = false;
    const qint64 v = token.toLongLong(&ok, 10);
    if (!ok || v < 0)
        throw std::runtime_error(QStringLiteral("no %1 in the RX statistics \"%2\"")
                                     .arg(QLatin1String(what), answer)
                                     .toStdString());
    return v;
}

// The counters of an RX statistics answer (its values at the odd positions).
RxRow parse_statistics(const QString &answer)
{
    // simplified() folds runs of blanks and line ends into single spaces, so the token positions
    // do not depend on how the firmware spaces its answer.
    const QStringList tokens = answer.simplified().split(QLatin1Char(' '));
    RxRow row;
    try {
        // The good and received counts are required. An index_error from the lookups means that
        // the answer is too short to be statistics, and it is turned into a message with the
        // answer in it.
        row.good = count_of(::wifi::GetGoodPackNum(tokens), answer, "good packet count");
        row.received = count_of(::wifi::GetDesirePackNum(tokens), answer, "packet count");
    } catch (const rfglobal::index_error &) {
        throw std::runtime_error(
            QStringLiteral("no RX statistics in the answer \"%1\"").arg(answer).toStdString());
    }
    // Firmware that leaves out the error count or the RSSI still gives a row.
    bool ok = false;
    // With nine tokens or fewer the conversion is not run and ok keeps its false, which selects
    // the fallback on the next line. ok therefore has to start as false.
    const qint64 errors = tokens.size() > 9 ? ::wifi::GetTotErr(tokens).toLongLong(&ok, 10) : 0;
    // Without a readable error count the errors are the packets that were not good: 100 received
    // and 97 good give 3. qMax keeps the result at 0 if good is above received.
    row.errors = ok ? errors : qMax<qint64>(0, row.received - row.good);
    if (tokens.size() > 5) {
        // toInt() sets ok anew, so the outcome of the error count does not leak into the RSSI.
        const int rssi = ::wifi::GetRssi(tokens).toInt(&ok, 10);
        if (ok) row.rssi = rssi;
    }
    return row;
}

// Percentage for the table: 0.015 becomes "1.50%", and a row without packets shows "-".
QString per_percent(const RxRow &r)
{
    return r.per() ? QString::number(*r.per() * 100, 'f', 2) + QLatin1Char('%') : QStringLiteral("-");
}

// Here per is the plain fraction with six decimals, unlike the table's percentage. Missing values
// become empty fields, so each line keeps its seven columns: 200 received with 3 errors and no
// RSSI ends in "200,197,3,0.015000,".
QByteArray csv_of(const std::vector<RxRow> &rows)
{
    QByteArray out("channel,mhz,received,good,errors,per,rssi\n");
    for (const RxRow &r : rows)
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(r.channel)
                   .arg(r.mhz)
                   .arg(r.received)
                   .arg(r.good)
                   .arg(r.errors)
                   .arg(r.per() ? QString::number(*r.per(), 'f', 6) : QString())
                   .arg(r.rssi ? QString::number(*r.rssi) : QString())
                   .toUtf8();
    return out;
}

// Headings and rows use the same field widths, right-aligned, so a width has to be changed in both
// places. The good count is left out here; the CSV and the JSON carry it.
void print_rx_table(const std::vector<RxRow> &rows)
{
    std::cout << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(QStringLiteral("CHAN"), 5)
                     .arg(QStringLiteral("MHZ"), 5)
                     .arg(QStringLiteral("RECEIVED"), 10)
                     .arg(QStringLiteral("ERRORS"), 10)
                     .arg(QStringLiteral("PER"), 8)
                     .arg(QStringLiteral("RSSI"), 5)
                     .toStdString();
    for (const RxRow &r : rows)
        std::cout << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                         .arg(r.channel, 5)
                         .arg(r.mhz, 5)
                         .arg(r.received, 10)
                         .arg(r.errors, 10)
                         .arg(per_percent(r), 8)
                         .arg(r.rssi ? QString::number(*r.rssi) : QStringLiteral("-"), 5)
                         .toStdString();
}

QJsonObject json_of(const RxRow &r)
{
    QJsonObject o{{QStringLiteral("channel"), r.channel.toInt()},
                  {QStringLiteral("mhz"), r.mhz},
                  {QStringLiteral("received"), r.received},
                  {QStringLiteral("good"), r.good},
                  {QStringLiteral("errors"), r.errors}};
    // A missing per or rssi is written as null rather than left out, so a reader finds the same
    // keys in every object.
    o.insert(QStringLiteral("per"), r.per() ? QJsonValue(*r.per()) : QJsonValue());
    o.insert(QStringLiteral("rssi"), r.rssi ? QJsonValue(*r.rssi) : QJsonValue());
    return o;
}

// Sends one statistics command and gives its answer; a DUT that does not answer fails the sweep.
QString ask(DutConnection &c, const QString &line)
{
    const auto answer = c.chn()->runcmd(line, QStringLiteral("com_thread"), 2000);
    // An empty result and the text "Timeout" both count as no answer. The exception leaves through
    // the sweep's handler, which stops the running test first.
    if (!answer || *answer == QLatin1String("Timeout"))
        throw std::runtime_error(QStringLiteral("no answer to \"%1\"").arg(line).toStdString());
    return *answer;
}

}  // namespace

int sweep(const QStringList &args)
{
    const QString name = QStringLiteral("sweep");
    Options o;
    test_seq::wifi_test t;
    QStringList channels;
    QString chain;
    bool rx = true;
    int baud = 115200, dwell = 0;
    std::unique_ptr<safe_file::Writer> csv;
    try {
        o = parse_options(args,
                          QStringList{QStringLiteral("--port"), QStringLiteral("--baud"),
                                      QStringLiteral("--chans"), QStringLiteral("--dwell"),
                                      QStringLiteral("--csv"), kChain} +
                              wifi_setting_options(),
                          {QStringLiteral("--continuous")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        // Exactly one word is accepted, so a stray argument, such as a channel list typed with
        // spaces, is refused instead of being ignored.
        if (o.positional.size() != 1 ||
            (o.positional.first() != QLatin1String("rx") && o.positional.first() != QLatin1String("tx")))
            throw UsageError(QStringLiteral("say rx or tx"));
        rx = o.positional.first() == QLatin1String("rx");
        // Options of the other mode are refused, not skipped, so that nobody believes a setting
        // had an effect.
        if (rx)
            for (const QString &option :
                 {QStringLiteral("--duty"), QStringLiteral("--att"), QStringLiteral("--continuous")})
                if (o.has(option)) throw UsageError(QStringLiteral("%1 goes with sweep tx").arg(option));
        if (!rx && o.has(QStringLiteral("--csv")))
            throw UsageError(QStringLiteral("--csv goes with sweep rx"));
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        // The dwell has no default. The 0 passed below is just a filler, as presence is settled
        // here, and the lowest value accepted is 1 ms.
        if (!o.has(QStringLiteral("--dwell"))) throw UsageError(QStringLiteral("missing --dwell"));
        dwell = o.integer(QStringLiteral("--dwell"), 0, 1);
        t = wifi_settings(o);
        t.test_mode = rx                                      ? QStringLiteral("RX packet")
                      : o.has(QStringLiteral("--continuous")) ? QStringLiteral("TX continues")
                                                              : QStringLiteral("TX packet");
        // Needs t.chip_type, so it has to follow wifi_settings(). The mimo flag is then derived
        // from the chain.
        chain = wifi_chain(o, t.chip_type);
        t.mimo = chain == QLatin1String("MIMO");
        // Checks the settings on their own, before band and bandwidth are used to pick the
        // catalogue's channel list.
        check_wifi_offer(t, [] {});
        const QString band = t.flag_band ? QStringLiteral("5g") : QStringLiteral("2.4g");
        channels = channel_list(
            o.required(QStringLiteral("--chans")), WFParameters::gen_chan_wo_freq(band, t.bandwidth),
            QStringLiteral("a %1 channel of the %2 band")
                .arg(t.bandwidth, t.flag_band ? QStringLiteral("5 GHz") : QStringLiteral("2.4 GHz")));
        // Every channel's start is resolved here, before the port is opened.
        for (const QString &c : channels) {
            // wifi_channel_text() returns the channel's text and also fills t.channel_position, so
            // both are set for the offer check and for the plan below.
            check_wifi_offer(t, [&] { t.channel = wifi_channel_text(c, t, &t.channel_position); });
            // The plan itself is not kept: the call is made so that a start which cannot be
            // planned comes up now and not halfway through the sweep.
            test_seq::plan_wifi_start(t);
        }
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        // Nothing has been sent at this point, so other exceptions from the checks are reported as
        // wrong usage too.
        return usage_error(name, QString::fromUtf8(e.what()));
    }
    if (o.has(QStringLiteral("--csv"))) {
        // Made before the port is opened: a folder that cannot take the file is known at once.
        try {
            csv = std::make_unique<safe_file::Writer>(o.value(QStringLiteral("--csv")));
        } catch (const safe_file::Error &e) {
            return failure(name, e.text());
        }
    }

    const bool json = o.has(QStringLiteral("--json"));
    std::vector<RxRow> rows;
    const int code = run_on_dut(
        name, o.value(QStringLiteral("--port")), baud,
        [&](DutConnection &connection) {
            userlog log(QStringLiteral("tavrf_sweep"));
            ::wifi &w = *connection.wifi();
            const test_seq::Pause pause = [](int ms) { pause_ms(ms); };
            const test_seq::he_settings he;
            // Done once, ahead of the first start; an empty chain leaves the DUT's chain setup
            // alone.
            if (!chain.isEmpty()) test_seq::run_chain_setup(w, chain, pause);
            for (const QString &c : channels) {
                // t still holds the last channel from the checks or the previous round, so text
                // and position are both set again.
                t.channel = wifi_channel_text(c, t, &t.channel_position);
                RxRow row;
                try {
                    test_seq::run_wifi_start(w, t, he, pause);
                    // Counts of an earlier run must not be taken for this channel's.
                    if (rx) ask(connection, QStringLiteral("rx_stat reset"));
                    pause_ms(dwell);
                    // Read while the test is still running; the stop comes after it.
                    if (rx) row = parse_statistics(ask(connection, QStringLiteral("rx_stat")));
                } catch (const std::exception &e) {
                    // Whatever runs is stopped before the sweep gives up (as far as the DUT still listens).
                    try {
                        // An error from this stop is swallowed on purpose: the first error is the
                        // one that explains the failure, and it is thrown below with the channel
                        // in front.
                        test_seq::run_wifi_stop(w, t, true, he, pause, &log);
                    } catch (const std::exception &) {
                    }
                    throw std::runtime_error(
                        QStringLiteral("channel %1: %2").arg(c, QString::fromUtf8(e.what())).toStdString());
                }
                // The regular stop stands outside the try block, so a stop that fails is not
                // attempted a second time. A false result ends the sweep, as the next channel must
                // not start on top of a running test.
                if (!test_seq::run_wifi_stop(w, t, true, he, pause, &log))
                    throw std::runtime_error(
                        QStringLiteral("channel %1: the test did not stop").arg(c).toStdString());
                // Filled in after the read, because the assignment from parse_statistics()
                // replaces the whole row.
                row.channel = c;
                // The frequency is the part of the channel text after the slash: "6/2437" gives
                // 2437.
                row.mhz = t.channel.section(QLatin1Char('/'), 1).toInt();
                rows.push_back(row);
            }
            return int(Ok);
        },
        // The table is the sweep's output: the DUT traffic is not shown.
        true);
    // The pending CSV is cancelled, and no partial table is printed.
    if (code != Ok) {
        if (csv) csv->cancel();
        return code;
    }

    if (csv) {
        // Every write and the replacement checked: a full disk is a failure with its reason,
        // and a CSV that was there before stays as it was.
        try {
            // Written before anything is printed, so a CSV that cannot be saved ends the command
            // without a table or JSON.
            csv->write(csv_of(rows));
            csv->commit();
        } catch (const safe_file::Error &e) {
            return failure(name, e.text());
        }
    }
    if (json) {
        QJsonArray out;
        // For tx the objects hold just channel and mhz, since the zero counters would look like
        // measurements.
        for (const RxRow &r : rows)
            out.append(rx ? json_of(r)
                          : QJsonObject{{QStringLiteral("channel"), r.channel.toInt()},
                                        {QStringLiteral("mhz"), r.mhz}});
        std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else if (rx) {
        print_rx_table(rows);
    } else {
        for (const RxRow &r : rows)
            std::cout << QStringLiteral("channel %1 (%2 MHz): %3 for %4 ms\n")
                             .arg(r.channel)
                             .arg(r.mhz)
                             .arg(t.test_mode)
                             .arg(dwell)
                             .toStdString();
    }
    std::cout << std::flush;
    return Ok;
}

}  // namespace tavrf

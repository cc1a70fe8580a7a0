// tavrf tester: an RF tester (or any SCPI instrument) from the lab bench's terminal.
//
//   tavrf tester idn --instrument RES|NAME
//   tavrf tester query --instrument RES|NAME "CMD?" ["CMD?" ...]
//   tavrf tester write --instrument RES|NAME "CMD" ["CMD" ...]
//   tavrf tester measure --instrument RES|NAME [--profile FILE] [--port N] [--freq MHZ]
//                        [--expected DBM] [--rate WORD] [--bt] [--cable-loss DB] [--json]
//
// Every action opens the instrument (clearing its status and reading its identity), does its
// commands as one group and reads the error queue after it: an error the instrument queued makes
// the run fail with the instrument's text. A profile that does not load, or a port or rate the
// profile refuses, is wrong usage: nothing is sent.
#include "cli_common.h"
#include "subcommands.h"

#include "instrument/scpi_session.h"
#include "instrument/tester.h"
#include "instrument/tester_profile.h"
#include "link/port_list.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <iostream>
#include <optional>

namespace tavrf {

namespace {
// Runs one of four actions against an SCPI instrument: the arguments are checked, the session is
// opened, the action's commands are sent and the outcome becomes the exit code. Measure alone
// loads a profile, and its port and rate are checked against it before the session is opened. All
// actions share one session object, which reports its traffic to a sink chosen by --verbose.
// Answers go to standard output and the traffic to standard error, so output piped into another
// program stays free of the trace.
const char kHelp[] =
    "usage: tavrf tester idn     --instrument RES|NAME [--timeout MS] [--verbose]\n"
    "       tavrf tester query   --instrument RES|NAME [--timeout MS] [--verbose] \"CMD?\" ...\n"
    "       tavrf tester write   --instrument RES|NAME [--timeout MS] [--verbose] \"CMD\" ...\n"
    "       tavrf tester measure --instrument RES|NAME [--profile FILE] [--port N] [--freq MHZ]\n"
    "                            [--expected DBM] [--rate WORD] [--bt] [--cable-loss DB] [--json]\n\n"
    "Talks SCPI to an instrument. RES is a VISA resource string: TCPIP::HOST::PORT::SOCKET,\n"
    "ASRL<device>::INSTR or /dev/usbtmc<N>; NAME is one of [instruments] in\n"
    "config/NetworkPortConfig/NetworkPorts.txt. The instrument's status is cleared and its\n"
    "identity read at open; after the commands its error queue is read, and any error it holds\n"
    "fails the run with its text.\n\n"
    "  idn       print the instrument's identity (*IDN?)\n"
    "  query     send each query and print its answer, one a line\n"
    "  write     send each command\n"
    "  measure   measure a transmitter on an RF port through the tester profile (default\n"
    "            testers/tav-tester-sim.yaml): power (dBm), EVM (dB), frequency error (ppm)\n\n"
    "  --timeout MS     time-out of each answer (default 5000)\n"
    "  --verbose        show every command and answer on standard error\n"
    "  --port N         RF port of the tester (default 1)\n"
    "  --freq MHZ       centre frequency (default 2437)\n"
    "  --expected DBM   expected power (default 15)\n"
    "  --rate WORD      the rate word the profile's commands take (default mcs7)\n"
    "  --bt             a Bluetooth measurement (default: Wi-Fi)\n"
    "  --cable-loss DB  set the port's cable loss first\n";

// Prints sent and received records and ignores records of other kinds.
class ErrSink : public report::Sink {
public:
    void record(const report::Record &r) override
    {
        if (r.kind == report::Kind::Sent)
            std::cerr << "SCPI -> " << r.text.toStdString() << "\n";
        else if (r.kind == report::Kind::Received)
            std::cerr << "SCPI <- " << r.text.toStdString() << "\n";
    }
};

double decimal(const Options &o, const QString &name, double fallback)
{
    if (!o.values.contains(name)) return fallback;
    bool ok = false;
    const double v = o.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw UsageError(QStringLiteral("%1 wants a number, not \"%2\"").arg(name, o.value(name)));
    return v;
}
}  // namespace

int tester(const QStringList &args)
{
    const QString name = QStringLiteral("tester");
    Options o;
    QString action;
    instrument::SessionOptions so;
    instrument::TxRequest request;
    // Set for measure and left empty for the other actions; the code below uses that to decide
    // whether there is a profile to check.
    std::optional<instrument::TesterProfile> profile;
    try {
        o = parse_options(args,
                          {QStringLiteral("--instrument"), QStringLiteral("--timeout"),
                           QStringLiteral("--profile"), QStringLiteral("--port"), QStringLiteral("--freq"),
                           QStringLiteral("--expected"), QStringLiteral("--rate"),
                           QStringLiteral("--cable-loss")},
                          {QStringLiteral("--bt"), QStringLiteral("--verbose")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        if (o.positional.isEmpty()) throw UsageError(QStringLiteral("say idn, query, write or measure"));
        // Takes the action off the list, so that what remains in o.positional is the commands and
        // can be passed on as it is.
        action = o.positional.takeFirst();
        if (!QStringList{QStringLiteral("idn"), QStringLiteral("query"), QStringLiteral("write"),
                         QStringLiteral("measure")}
                 .contains(action))
            throw UsageError(
                QStringLiteral("unknown action \"%1\" (idn, query, write or measure)").arg(action));
        o.required(QStringLiteral("--instrument"));
        // The session's own default doubles as the fallback, so it is kept in one place; the
        // lowest value accepted is 1 ms.
        so.timeout_ms = o.integer(QStringLiteral("--timeout"), so.timeout_ms, 1);
        if ((action == QLatin1String("query") || action == QLatin1String("write")) && o.positional.isEmpty())
            throw UsageError(QStringLiteral("%1 wants at least one command").arg(action));
        // idn and measure take no commands. Refusing extra words catches a forgotten option name,
        // such as "measure 2437" without --freq.
        if ((action == QLatin1String("idn") || action == QLatin1String("measure")) && !o.positional.isEmpty())
            throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.first()));
        // A newline ends a message in SCPI, so an argument with a break in it could reach the
        // instrument as more than one command.
        for (const QString &c : o.positional)
            if (c.contains(QLatin1Char('\n')) || c.contains(QLatin1Char('\r')))
                throw UsageError(QStringLiteral("a command may not hold a line break"));
        if (action == QLatin1String("measure")) {
            const instrument::Expected<instrument::TesterProfile> p = instrument::load_profile(
                o.value(QStringLiteral("--profile"), QString::fromLatin1(instrument::kSimulatorProfile)));
            // The reason is read when loading failed and the value when it succeeded, so this test
            // has to stay ahead of p.value().
            if (!p) throw UsageError(p.reason());
            profile = p.value();
            request.port = o.integer(QStringLiteral("--port"), 1, 1);
            request.freq_mhz = decimal(o, QStringLiteral("--freq"), 2437);
            request.expected_dbm = decimal(o, QStringLiteral("--expected"), 15);
            request.rate = o.value(QStringLiteral("--rate"), QStringLiteral("mcs7"));
            request.bluetooth = o.has(QStringLiteral("--bt"));
            // Filled in just when the option is given, so that leaving it out stays different from
            // asking for a loss of 0 dB.
            if (o.values.contains(QStringLiteral("--cable-loss")))
                request.cable_loss_db = decimal(o, QStringLiteral("--cable-loss"), 0);
            // decimal() lets zero and negative numbers through, which suits dBm values but not a
            // frequency: "--freq -5" is refused here.
            if (request.freq_mhz <= 0) throw UsageError(QStringLiteral("--freq wants a frequency in MHz"));
        }
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    }

    // Declared before the session that reports to it, so it is destroyed after the session.
    ErrSink verbose;
    instrument::ScpiSession session(
        o.has(QStringLiteral("--verbose")) ? static_cast<report::Sink &>(verbose) : report::null_sink(), so);
    // This Tester is built on a session that is not open yet, which is enough for the two checks.
    // Each gives an empty text when it has no objection; the port is looked at first, and the
    // first objection ends the run as wrong usage.
    if (profile) {
        // What the tester does not have is refused before anything is sent.
        instrument::Tester check(session, *profile);
        for (const QString &why :
             {check.check_port(request.port), instrument::Tester::check_rate(request.rate)})
            if (!why.isEmpty()) return usage_error(name, why);
    }
    // The option's text is passed on as typed, together with the file that lists the named
    // instruments.
    const report::Result opened = instrument::open_instrument(
        session, o.value(QStringLiteral("--instrument")), QString::fromLatin1(port_list::kNetworkPortsFile));
    if (!opened) return failure(name, opened.reason);

    if (action == QLatin1String("idn")) {
        // The identity was read at open, so this action sends no further command.
        std::cout << session.identity().toStdString() << "\n";
        return Ok;
    }
    if (action == QLatin1String("write")) {
        // All commands go out in one call, and its result decides the exit code.
        const report::Result r = session.send_group(o.positional);
        return r ? Ok : failure(name, r.reason);
    }
    if (action == QLatin1String("query")) {
        for (const QString &q : o.positional) {
            // Each answer is printed as it comes, so if the third query fails, the first two
            // answers are already on standard output.
            const instrument::Expected<QString> a = session.query(q);
            if (!a) return failure(name, a.reason());
            std::cout << a.value().toStdString() << "\n";
        }
        // The error queue is read once, after the last query. An error found there fails the run
        // although the answers have been printed, so a script has to look at the exit code too.
        const report::Result r = session.check_errors();
        return r ? Ok : failure(name, r.reason);
    }
    // The other three actions have returned by now, so this is measure and the profile is set.
    instrument::Tester t(session, *profile);
    const instrument::Expected<instrument::TxFigures> f = t.measure_tx(request);
    if (!f) return failure(name, f.reason());
    if (o.has(QStringLiteral("--json"))) {
        QJsonObject j;
        j.insert(QStringLiteral("instrument"), session.identity());
        // Puts in each figure the measurement returned, unrounded, beside the instrument's
        // identity.
        for (auto it = f.value().values.begin(); it != f.value().values.end(); ++it)
            j.insert(it.key(), it.value());
        std::cout << QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else {
        // The text output takes its fields and their order from the profile's operation for the
        // chosen radio, which has to match the kind of measurement requested. Values are rounded
        // to two decimals: 14.987 prints as 14.99.
        for (const QString &field : profile
                                        ->operation(request.bluetooth ? QStringLiteral("measure_tx_bt")
                                                                      : QStringLiteral("measure_tx_wifi"))
                                        .fields)
            std::cout << field.toStdString() << " "
                      << QString::number(f.value().values.value(field), 'f', 2).toStdString() << "\n";
    }
    return Ok;
}

}  // namespace tavrf

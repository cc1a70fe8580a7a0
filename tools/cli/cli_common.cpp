/*
 * Shared plumbing for the subcommands of a command-line tool: it turns arguments into checked
 * values, opens a port to the DUT and runs work on it, and shows the traffic on the terminal. Bad
 * input is thrown as UsageError from the parsing helpers, while usage_error and failure print to
 * stderr and hand back the exit code to return. Work on a DUT goes through run_on_dut, which opens
 * the port, runs the caller's body and closes the port inside one session job. Output written from
 * several threads there shares one lock. An InterruptCatcher turns termination signals into a flag
 * that long runs can poll through stop_requested.
 */
#include "cli_common.h"

#include "subcommands.h"

#include "catalogue/chip_classification.h"
#include "catalogue/wf_parameters.h"
#include "connection/connection.h"
#include "connection/dut_session.h"
#include "download/bin_combine.h"
#include "link/byte_transport.h"
#include "link/port_list.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <future>
#include <iostream>
#include <mutex>

namespace tavrf {

// Tests for the key itself rather than for an empty result, so an option given with an empty value
// still counts as present.
QString Options::required(const QString &name) const
{
    if (!values.contains(name)) throw UsageError(QStringLiteral("missing %1").arg(name));
    return value(name);
}

// The fallback is returned as it is, without being held against min, so a caller may pass a value
// below the range to mean "not given".
int Options::integer(const QString &name, int fallback, int min) const
{
    if (!values.contains(name)) return fallback;
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused and "010" reads as 10. Text too large for an int also
    // clears ok and ends in the same error.
    const int v = value(name).toInt(&ok, 10);
    if (!ok || v < min)
        throw UsageError(QStringLiteral("%1 wants a whole number of at least %2, not \"%3\"")
                             .arg(name)
                             .arg(min)
                             .arg(value(name)));
    return v;
}

// Walks the arguments once, sorting them into positional words, flags and options with values.
// with_value and flags hold the full spellings including the dashes; --help, -h and --json are
// accepted for every command without being listed.
Options parse_options(const QStringList &args, const QStringList &with_value, const QStringList &flags)
{
    Options o;
    bool options_done = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A lone "-" is a positional word, and so is everything after "--". Before "--", any other
        // word with a leading dash must be a known option, so a positional -5 has to be written as
        // "-- -5".
        if (options_done || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            o.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            options_done = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            // Both spellings are stored as --help, so callers need to look for one only.
            o.flags << QStringLiteral("--help");
        } else if (a == QLatin1String("--json") || flags.contains(a)) {
            o.flags << a;
        } else if (with_value.contains(a)) {
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("%1 wants a value").arg(a));
            // The next word is taken whatever it looks like, so "--att -3" yields the value -3.
            // Repeating an option appends to its list instead of replacing the earlier value.
            o.values[a] << args.at(++i);
        } else {
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(a));
        }
    }
    return o;
}

FileAt parse_file_at(const QString &word)
{
    const int at = word.lastIndexOf(QLatin1Char('@'));
    // Covers three cases at once: no @ at all (-1), an empty file name (0), and nothing after the
    // @.
    if (at <= 0 || at == word.size() - 1)
        throw UsageError(QStringLiteral("\"%1\" is not FILE@ADDR (the address is missing)").arg(word));
    quint32 address = 0;
    if (!download::parse_hex_address(word.mid(at + 1), &address))
        throw UsageError(
            QStringLiteral("\"%1\": the address \"%2\" is not hexadecimal").arg(word, word.mid(at + 1)));
    return {word.left(at), address};
}

int usage_error(const QString &name, const QString &message)
{
    std::cerr << "tavrf " << name.toStdString() << ": " << message.toStdString() << "\n"
              << "(tavrf " << name.toStdString() << " --help shows the usage)\n";
    return Usage;
}

int failure(const QString &name, const QString &message)
{
    std::cerr << "tavrf " << name.toStdString() << ": " << message.toStdString() << "\n";
    return Failed;
}

void print_help(const char *text) { std::cout << text; }

QMap<int, QString> certification_names()
{
    // The file lies beside the executable (runtime data), wherever tavrf was started from; the
    // working folder is left alone (relative paths on the command line keep their meaning).
    Chip_classification catalogue;
    // The path is built from the executable's folder and made absolute by it, so the result does
    // not depend on the current directory.
    catalogue._read_certification_codes(QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(Chip_classification::config_power_limit_file)));
    return catalogue.bin_code_dic;
}

QString config_folder()
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config")));
}

// Returns an empty string when there is nothing to object to, otherwise the message to show. An
// empty result does not promise that the port can be opened.
QString missing_port(const QString &port)
{
    // Windows port names are no paths; the opening itself tells whether they exist. Neither are
    // network ports (an address or a configured name): opening says why one cannot be reached.
    if (QFileInfo::exists(port) || port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
        serial_link::looks_like_network_address(port) || !network_port_address(port).isEmpty())
        return QString();
    return QStringLiteral("the port %1 does not exist").arg(port);
}

namespace {
// The terminal is written from the session thread (commands sent) and the link thread (what the
// DUT prints): one lock keeps each line whole.
std::mutex &terminal_lock()
{
    static std::mutex lock;
    return lock;
}
}  // namespace

// Outside a job the wait runs an event loop instead of sleeping, so queued signals and timers of
// this thread are still served during the pause.
void pause_ms(int ms)
{
    // In a DUT job: a plain wait on the session thread (the DUT's lines are shown by the link
    // thread meanwhile).
    if (DutJob *job = DutJob::current()) {
        job->pause(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One sink for the whole process, built on first use, so the returned reference stays valid.
// Progress records are dropped, and the text is prepared before the lock is taken to hold it
// briefly.
report::Sink &transcript_sink()
{
    static report::FunctionSink sink([](const report::Record &r) {
        if (r.kind == report::Kind::Progress) return;
        const std::string line = report::display_line(r).toStdString();
        std::lock_guard<std::mutex> g(terminal_lock());
        std::cout << line << "\n" << std::flush;
    });
    return sink;
}

QString cannot_open(const QString &port, const QString &why)
{
    return why.isEmpty() ? QStringLiteral("cannot open the port %1").arg(port)
                         : QStringLiteral("cannot open the port %1: %2").arg(port, why);
}

// Opens the port and blocks until the connection reports ready, an error line arrives or the time
// runs out. On a timeout *why is set to an empty string, which cannot_open turns into a message
// without a reason.
bool open_connection(DutConnection &connection, const QString &port, int baud, int timeout_ms,
                     bool show_received, QString *why)
{
    // Connected before open() so that lines arriving during the opening are shown too. These
    // connections are not undone at the end, so the display goes on as long as the connection
    // object lives.
    if (show_received) {
        const auto show = [](const QString &text) {
            std::cout << "Receive <- " << text.toStdString() << "\n" << std::flush;
        };
        QObject::connect(&connection, &DutConnection::lines_received, [](const QStringList &lines) {
            std::cout << DutConnection::received_text(lines).toStdString() << std::flush;
        });
        QObject::connect(&connection, &DutConnection::command_response, show);
    }
    QEventLoop loop;
    bool ready = false;
    const auto conn = QObject::connect(&connection, &DutConnection::connect_ready, &loop, [&] {
        ready = true;
        loop.quit();
    });
    // A port that cannot be opened says so as a line of its own ("Error: ..."), and the wait ends.
    QString error;
    const auto failed =
        QObject::connect(&connection, &DutConnection::lines_received, &loop, [&](const QStringList &lines) {
            for (const QString &l : lines)
                if (!ready && error.isEmpty() && l.startsWith(QLatin1String("Error: "))) {
                    // Seven is the length of "Error: ", so "Error: busy" leaves "busy". Only the
                    // first such line before readiness counts; later ones are ordinary output.
                    error = l.mid(7);
                    loop.quit();
                }
        });
    // A network port has its own bound on connecting; the wait must not end before it.
    if (serial_link::looks_like_network_address(port) || !network_port_address(port).isEmpty())
        timeout_ms = std::max(timeout_ms, serial_link::kConnectTimeoutMs + 2000);
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    connection.open(port, baud);
    // The signals may already have fired inside open(), and a quit() before exec() has no effect.
    // Without this check the loop would then sit until the timer ends it.
    if (!ready && error.isEmpty()) loop.exec();
    // Both handlers capture locals of this function by reference, so they are cut off before it
    // returns.
    QObject::disconnect(conn);
    QObject::disconnect(failed);
    if (why) *why = error;
    return ready && connection.make_objects(nullptr);
}

// Returns the body's own code when the port opened and the job ended well, otherwise the code from
// failure(). With quiet set, neither the commands nor the DUT's lines are printed.
int run_on_dut(const QString &name, const QString &port, int baud,
               const std::function<int(DutConnection &)> &body, bool quiet)
{
    if (!missing_port(port).isEmpty()) return failure(name, missing_port(port));
    DutSession session(quiet ? report::null_sink() : transcript_sink());
    if (!quiet) {
        // Shown as the link reads them, in order with the commands sent.
        QObject::connect(
            &session.connection(), &DutConnection::lines_received, &session.connection(),
            [](const QStringList &lines) {
                const std::string text = DutConnection::received_text(lines).toStdString();
                std::lock_guard<std::mutex> g(terminal_lock());
                // The direct connection runs this on the thread that emits the signal, not on the
                // waiting one, which runs no event loop here. That is why the lock is needed.
                std::cout << text << std::flush;
            },
            Qt::DirectConnection);
        QObject::connect(
            &session.connection(), &DutConnection::command_response, &session.connection(),
            [](const QString &text) {
                const std::string line = "Receive <- " + text.toStdString() + "\n";
                std::lock_guard<std::mutex> g(terminal_lock());
                std::cout << line << std::flush;
            },
            Qt::DirectConnection);
    }
    // The body and everything it sends run as one job on the session's thread; this thread has
    // nothing else to do meanwhile and waits for the outcome.
    int code = Ok;
    QString why;
    bool opened = false;
    // get() blocks until the job is over, so the lambda may safely refer to code, why and opened
    // on this stack.
    const JobOutcome outcome = session
                                   .submit_future([&](DutJob &job) {
                                       opened = job.open(port, baud, nullptr, &why);
                                       if (!opened) return;
                                       code = body(session.connection());
                                       // Lines the DUT prints right after its last answer still
                                       // belong to the run.
                                       job.pause(50);
                                       job.close();
                                   })
                                   .get();
    // Checked before the outcome, because code still holds Ok when the body never ran, and why
    // carries the port's own reason.
    if (!opened) return failure(name, cannot_open(port, why));
    if (!outcome.ok()) return failure(name, outcome.error);
    return code;
}

QStringList test_kind_flags()
{
    return {QStringLiteral("--continuous"), QStringLiteral("--rx"), QStringLiteral("--tone")};
}

// Returns the kind of test and sets *stop when it is to be ended. "stop --rx" gives rx with *stop
// true, plain "stop" gives tx, and "tx --rx" is refused because the action already names the test.
QString test_kind(const Options &o, bool *stop)
{
    if (o.positional.size() != 1) throw UsageError(QStringLiteral("say tx, rx, tone or stop"));
    const QString action = o.positional.first();
    const QStringList actions{QStringLiteral("tx"), QStringLiteral("rx"), QStringLiteral("tone"),
                              QStringLiteral("stop")};
    if (!actions.contains(action))
        throw UsageError(QStringLiteral("unknown action \"%1\" (tx, rx, tone or stop)").arg(action));
    *stop = action == QLatin1String("stop");
    const bool rx = o.has(QStringLiteral("--rx")), tone = o.has(QStringLiteral("--tone"));
    if (!*stop && (rx || tone)) throw UsageError(QStringLiteral("--rx and --tone tell stop which test runs"));
    // When starting, --rx and --tone are already ruled out above, so this can only trip for stop.
    if (int(rx) + int(tone) + int(o.has(QStringLiteral("--continuous"))) > 1)
        throw UsageError(QStringLiteral("give one of --continuous, --rx and --tone"));
    const QString kind = !*stop ? action
                         : rx   ? QStringLiteral("rx")
                         : tone ? QStringLiteral("tone")
                                : QStringLiteral("tx");
    if (kind != QLatin1String("tx") && o.has(QStringLiteral("--continuous")))
        throw UsageError(QStringLiteral("--continuous goes with tx"));
    return kind;
}

QStringList wifi_setting_options()
{
    return {QStringLiteral("--chip"), QStringLiteral("--rate"), QStringLiteral("--bw"),
            QStringLiteral("--band"), QStringLiteral("--duty"), QStringLiteral("--att")};
}

// Only the band is checked here, in either letter case; the other settings are passed on as the
// text that was typed. --chip and --rate have no default and must be given.
test_seq::wifi_test wifi_settings(const Options &o)
{
    test_seq::wifi_test t;
    t.chip_type = o.required(QStringLiteral("--chip"));
    t.rate_name = o.required(QStringLiteral("--rate"));
    t.bandwidth = o.value(QStringLiteral("--bw"), QStringLiteral("20M"));
    t.duty_cycle = o.value(QStringLiteral("--duty"), QStringLiteral("default"));
    t.attenuation = o.value(QStringLiteral("--att"), QStringLiteral("0"));
    const QString band_word = o.value(QStringLiteral("--band"), QStringLiteral("2G")).toUpper();
    if (band_word != QLatin1String("2G") && band_word != QLatin1String("5G"))
        throw UsageError(QStringLiteral("--band is 2G or 5G"));
    t.flag_band = band_word == QLatin1String("5G") ? 1 : 0;
    return t;
}

// Compares the part of each entry before the first slash as text, so "06" does not match an entry
// starting with "6/". Returns the whole entry and its index in the list; *position is left
// untouched when the channel is not found.
QString wifi_channel_text(const QString &number, const test_seq::wifi_test &t, int *position)
{
    const QStringList list =
        WFParameters::gen_chan(t.flag_band ? QStringLiteral("5g") : QStringLiteral("2.4g"), t.bandwidth);
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).section(QLatin1Char('/'), 0, 0) == number) {
            *position = i;
            return list.at(i);
        }
    throw UsageError(
        QStringLiteral("channel %1 is not a %2 channel of the %3 band")
            .arg(number, t.bandwidth, t.flag_band ? QStringLiteral("5 GHz") : QStringLiteral("2.4 GHz")));
}

// Expands a text such as "1,3-5" into channels, in the order typed and with repeats kept. Ranges
// run over positions in valid, not over numbers: with valid 36, 40, 44, 48, "36-44" covers indexes
// 0 to 2 and gives 36, 40, 44.
QStringList channel_list(const QString &text, const QStringList &valid, const QString &what)
{
    const auto check = [&](const QString &n) {
        if (!valid.contains(n))
            throw UsageError(
                QStringLiteral("channel %1 is not %2").arg(n.isEmpty() ? QStringLiteral("\"\"") : n, what));
        return valid.indexOf(n);
    };
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        // The search starts at index 1, so a leading minus is not taken for a range sign and "-5"
        // is looked up as one channel.
        const int dash = item.indexOf(QLatin1Char('-'), 1);
        if (dash < 0) {
            out << valid.at(check(item));
            continue;
        }
        // An open end such as "5-" leaves an empty word, which check() refuses unless valid
        // contains one.
        const int from = check(item.left(dash).trimmed()), to = check(item.mid(dash + 1).trimmed());
        if (from > to) throw UsageError(QStringLiteral("the range %1 runs backwards").arg(item));
        out << valid.mid(from, to - from + 1);
    }
    return out;
}

namespace {
std::atomic_bool g_stop{false};
// The handler does nothing but set the flag, since little else is allowed inside a signal handler;
// the running code has to poll it and wind down by itself.
extern "C" void on_interrupt(int) { g_stop = true; }
}  // namespace

InterruptCatcher::InterruptCatcher()
{
    // Cleared before the handlers go in, so a signal arriving right after installation is not
    // wiped out, and a stop from an earlier run does not end this one.
    g_stop = false;
    previous_int_ = std::signal(SIGINT, on_interrupt);
    previous_term_ = std::signal(SIGTERM, on_interrupt);
#ifdef SIGHUP
    // A closed terminal ends the run as Ctrl-C does: the DUTs' tests stopped, the records kept.
    previous_hup_ = std::signal(SIGHUP, on_interrupt);
#endif
}

// Puts back the handlers found at construction, so nested catchers must end in reverse order. The
// flag is left as it is and can still be read afterwards.
InterruptCatcher::~InterruptCatcher()
{
    std::signal(SIGINT, previous_int_);
    std::signal(SIGTERM, previous_term_);
#ifdef SIGHUP
    std::signal(SIGHUP, previous_hup_);
#endif
}

// Hands out a reference to the live flag, so a loop may keep it and see a later signal without
// calling again.
const std::atomic_bool &stop_requested() { return g_stop; }

}  // namespace tavrf

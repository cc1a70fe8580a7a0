// Shared pieces of the tavrf subcommands: the option parser, FILE@ADDR words, the usage and
// failure lines, and waiting for a DUT link to open. Every subcommand reports wrong usage
// before it opens any port, so a usage error never sends anything to a DUT.
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <streambuf>

class DutConnection;

namespace test_seq {
struct wifi_test;
}

namespace tavrf {

struct UsageError : std::runtime_error {
    explicit UsageError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

struct Options {
    QMap<QString, QStringList> values;  // option -> every value given, in order
    QStringList flags;
    QStringList positional;

    bool has(const QString &name) const { return values.contains(name) || flags.contains(name); }
    QString value(const QString &name, const QString &fallback = QString()) const
    {
        return values.contains(name) ? values.value(name).last() : fallback;
    }
    QStringList all(const QString &name) const { return values.value(name); }
    // The value of a required option; UsageError when it is missing.
    QString required(const QString &name) const;
    // A decimal integer option at least `min`; UsageError when it is not one.
    int integer(const QString &name, int fallback, int min) const;
};

// Splits `args` into options taking one value (`with_value`), flags and positional words.
// "--help"/"-h" and "--json" are always accepted as flags; "--" ends the options. Throws
// UsageError for an unknown option or one without its value.
Options parse_options(const QStringList &args, const QStringList &with_value, const QStringList &flags = {});

struct FileAt {
    QString path;
    qint64 address = 0;
};
// "FILE@ADDR" with a hexadecimal address of 32 bits (0x prefix optional). UsageError otherwise.
FileAt parse_file_at(const QString &word);

// Prints "tavrf NAME: message" and a pointer to the help on stderr; returns the usage code.
int usage_error(const QString &name, const QString &message);
// Prints "tavrf NAME: message" on stderr; returns the failure code.
int failure(const QString &name, const QString &message);
void print_help(const char *text);

// Country names by code, from the country code file laid beside the executables. Throws when
// the file cannot be read.
QMap<int, QString> certification_names();

// The configuration folder beside the executable ("config"), where the runtime data lies.
QString config_folder();

// The reason a port cannot be used, before anything is opened; empty when it may be tried.
QString missing_port(const QString &port);

// Opens `port` at `baud` on `connection` and makes its command objects; false when the port did
// not open within `timeout_ms` (for a network port at least its own connect bound), with the
// link's reason in `why` when it gave one. With `show_received`, everything the DUT prints is
// shown as the console shows it ("Receive <- ...").
bool open_connection(DutConnection &connection, const QString &port, int baud, int timeout_ms = 3000,
                     bool show_received = true, QString *why = nullptr);
// "cannot open the port PORT", with the reason when there is one.
QString cannot_open(const QString &port, const QString &why);

// Waits `ms`: inside a DUT job (run_on_dut) a plain wait on the session thread; elsewhere with
// the event loop running, so the DUT's lines keep being shown.
void pause_ms(int ms);

// The terminal transcript of a DUT session: each record the core reports (the commands sent,
// the command library's notes) as the console prints it, one line on standard output.
report::Sink &transcript_sink();

// Opens the port of --port at `baud`, runs `body` on the connection and closes it again, all as one
// job of a DUT session (dut_session.h): `body` runs on the session's thread. A port
// that does not exist or does not open, and an exception out of `body`, fail with the reason
// on stderr; otherwise the result is what `body` returns.
// With `quiet`, nothing of the session (commands sent, lines received) is printed: for output
// meant for machines or a table of its own.
int run_on_dut(const QString &name, const QString &port, int baud,
               const std::function<int(DutConnection &)> &body, bool quiet = false);

// The action word of the test subcommands (wifi, bt, zigbee): tx, rx, tone or stop. Gives the
// kind of test the settings describe ("tx", "rx" or "tone"): the action itself, or for stop the
// one --rx or --tone names (tx when neither). --continuous goes with a TX only. UsageError for
// anything else.
QString test_kind(const Options &o, bool *stop);
// The flags test_kind reads, for parse_options.
QStringList test_kind_flags();

// The Wi-Fi settings every Wi-Fi subcommand shares: --chip, --rate, --bw, --band, --duty,
// --att (the channel and the test mode are the caller's). UsageError for a bad band word.
test_seq::wifi_test wifi_settings(const Options &o);
// The options wifi_settings reads, for parse_options.
QStringList wifi_setting_options();

// The channel text ("number/MHz") of channel `number` in the band ("2.4g", "5g") and bandwidth
// of `t` as the Wi-Fi tab lists it, and its place in that list. UsageError when the list
// lacks it.
QString wifi_channel_text(const QString &number, const test_seq::wifi_test &t, int *position);

// "1,6,11", ranges "36-48" taking the listed channels between the two ends, or a mix; every
// number and every end must be one of `valid`. UsageError naming the first bad one otherwise.
QStringList channel_list(const QString &text, const QStringList &valid, const QString &what);

// While one lives, Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP, where there is one)
// do not end tavrf at once: they set
// stop_requested(), which a subcommand with a long exchange looks at between commands so that
// it can leave the DUT in order. Making one clears the flag; the previous handlers come back
// when it goes.
class InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher &) = delete;
    InterruptCatcher &operator=(const InterruptCatcher &) = delete;

private:
    void (*previous_int_)(int);
    void (*previous_term_)(int);
    void (*previous_hup_)(int) = nullptr;
};
const std::atomic_bool &stop_requested();

}  // namespace tavrf

namespace tavrf {
// The subcommands over the link and the download engine (one cmd_<name>.cpp each).
int ports(const QStringList &args);
int send(const QStringList &args);
int flash(const QStringList &args);
int ram(const QStringList &args);
int erase(const QStringList &args);
int read_mac(const QStringList &args);
int wifi(const QStringList &args);
int bt(const QStringList &args);
int zigbee(const QStringList &args);
int sweep(const QStringList &args);
int combine(const QStringList &args);
int image(const QStringList &args);
int push_limits(const QStringList &args);
int run(const QStringList &args);
// An RF tester or another SCPI instrument (cmd_tester.cpp).
int tester(const QStringList &args);
// The results database and the report (cmd_results.cpp).
int results_cmd(const QStringList &args);
int report_cmd(const QStringList &args);
}  // namespace tavrf

// Shared pieces of the tavrf subcommands: the option parser, FILE@ADDR words, the usage and
// failure lines, and waiting for a DUT link to open. Every subcommand reports wrong usage
// before it opens any port, so a usage error never sends anything to a DUT.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

class DutConnection;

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

// The reason a port cannot be used, before anything is opened; empty when it may be tried.
QString missing_port(const QString &port);

// Opens `port` at `baud` on `connection` and makes its command objects; false when the port did
// not open within `timeout_ms`. Everything the DUT prints is shown as the console shows it
// ("Receive <- ...").
bool open_connection(DutConnection &connection, const QString &port, int baud, int timeout_ms = 3000);

// Waits `ms` with the event loop running, so the DUT's lines keep being shown.
void pause_ms(int ms);

} // namespace tavrf

namespace tavrf {
// The subcommands over the link and the download engine (one cmd_<name>.cpp each).
int ports(const QStringList &args);
int send(const QStringList &args);
int flash(const QStringList &args);
int ram(const QStringList &args);
int erase(const QStringList &args);
int read_mac(const QStringList &args);
int wifi(const QStringList &args);
int combine(const QStringList &args);
int image(const QStringList &args);
int push_limits(const QStringList &args);
} // namespace tavrf

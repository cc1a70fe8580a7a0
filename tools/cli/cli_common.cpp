#include "cli_common.h"

#include "subcommands.h"

#include "download/bin_combine.h"
#include "link/connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <iostream>

namespace tavrf {

QString Options::required(const QString &name) const
{
    if (!values.contains(name)) throw UsageError(QStringLiteral("missing %1").arg(name));
    return value(name);
}

int Options::integer(const QString &name, int fallback, int min) const
{
    if (!values.contains(name)) return fallback;
    bool ok = false;
    const int v = value(name).toInt(&ok, 10);
    if (!ok || v < min)
        throw UsageError(QStringLiteral("%1 wants a whole number of at least %2, not \"%3\"").arg(name).arg(min).arg(value(name)));
    return v;
}

Options parse_options(const QStringList &args, const QStringList &with_value, const QStringList &flags)
{
    Options o;
    bool options_done = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (options_done || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            o.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            options_done = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.flags << QStringLiteral("--help");
        } else if (a == QLatin1String("--json") || flags.contains(a)) {
            o.flags << a;
        } else if (with_value.contains(a)) {
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("%1 wants a value").arg(a));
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
    if (at <= 0 || at == word.size() - 1)
        throw UsageError(QStringLiteral("\"%1\" is not FILE@ADDR (the address is missing)").arg(word));
    quint32 address = 0;
    if (!download::parse_hex_address(word.mid(at + 1), &address))
        throw UsageError(QStringLiteral("\"%1\": the address \"%2\" is not hexadecimal").arg(word, word.mid(at + 1)));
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

void print_help(const char *text)
{
    std::cout << text;
}

QString missing_port(const QString &port)
{
    // Windows port names are no paths; the opening itself tells whether they exist.
    if (QFileInfo::exists(port) || port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) return QString();
    return QStringLiteral("the port %1 does not exist").arg(port);
}

void pause_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool open_connection(DutConnection &connection, const QString &port, int baud, int timeout_ms)
{
    const auto show = [](const QString &text) { std::cout << "Receive <- " << text.toStdString() << "\n" << std::flush; };
    QObject::connect(&connection, &DutConnection::lines_received,
                     [](const QStringList &lines) { std::cout << DutConnection::received_text(lines).toStdString() << std::flush; });
    QObject::connect(&connection, &DutConnection::command_response, show);
    QEventLoop loop;
    bool ready = false;
    const auto conn = QObject::connect(&connection, &DutConnection::connect_ready, &loop, [&] {
        ready = true;
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    connection.open(port, baud);
    if (!ready) loop.exec();
    QObject::disconnect(conn);
    return ready && connection.make_objects(nullptr);
}

} // namespace tavrf

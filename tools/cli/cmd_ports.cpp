// tavrf ports: the serial ports, the announced simulator ports and the configured network ports,
// one a line.
#include "cli_common.h"
#include "subcommands.h"

#include "link/port_list.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <iostream>

namespace tavrf {

namespace {
// Prints the list from available_ports() in the order it comes, one name a line or as a single
// JSON array. Having no port is not a failure: the plain form then prints nothing, the JSON form
// prints [], and the exit code is 0 in both cases.
const char kHelp[] = "usage: tavrf ports [--json]\n\n"
                     "Lists the serial ports and the ports of running DUT simulators, then the\n"
                     "network ports named in config/NetworkPortConfig/NetworkPorts.txt, one a line.\n"
                     "Any --port also takes rfc2217://HOST:PORT or socket://HOST:PORT.\n";
}

int ports(const QStringList &args)
{
    Options o;
    try {
        o = parse_options(args, {});
        // Checked ahead of --help, so a stray word is a usage error even when help is asked for.
        if (!o.positional.isEmpty())
            throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.first()));
    } catch (const UsageError &e) {
        return usage_error(QStringLiteral("ports"), QString::fromStdString(e.what()));
    }
    if (o.has(QStringLiteral("--help"))) {
        print_help(kHelp);
        return Ok;
    }
    const QStringList list = available_ports();
    if (o.has(QStringLiteral("--json"))) {
        std::cout
            << QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact).toStdString()
            << "\n";
    } else {
        for (const QString &p : list) std::cout << p.toStdString() << "\n";
    }
    return Ok;
}

}  // namespace tavrf

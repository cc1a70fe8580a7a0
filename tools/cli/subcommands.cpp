#include "subcommands.h"

#include <iostream>

namespace tavrf {

const std::vector<Subcommand> &subcommands()
{
    static const std::vector<Subcommand> table = {
        {QStringLiteral("gen-init-bin"),
         QStringLiteral("generate PHY init data images from a power limit workbook"), gen_init_bin},
    };
    return table;
}

namespace {
void usage(std::ostream &out)
{
    out << "usage: tavrf SUBCOMMAND [OPTIONS]\n"
           "       tavrf SUBCOMMAND --help\n\n"
           "Command line of the TAV RF tools.\n\n"
           "Subcommands:\n";
    for (const Subcommand &s : subcommands())
        out << "  " << s.name.leftJustified(16).toStdString() << s.summary.toStdString() << "\n";
    out << "\nExit codes: 0 success, 1 failure (the reason on standard error), 2 wrong usage.\n";
}
} // namespace

int dispatch(const QStringList &args)
{
    if (args.isEmpty()) {
        usage(std::cerr);
        return Usage;
    }
    const QString first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        usage(std::cout);
        return Ok;
    }
    for (const Subcommand &s : subcommands())
        if (s.name == first)
            return s.run(args.mid(1));
    std::cerr << "tavrf: unknown subcommand \"" << first.toStdString() << "\"\n\n";
    usage(std::cerr);
    return Usage;
}

} // namespace tavrf

// tavrf: command line of the TAV RF tools; see subcommands.h.
#include "cli_common.h"
#include "subcommands.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrf"));
    return tavrf::dispatch(QCoreApplication::arguments().mid(1));
}

// tavrf: command line of the TAV RF tools; see subcommands.h.
#include "cli_common.h"
#include "subcommands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace tavrf {
bool draws_pictures(const QString &subcommand)
{
    // The report's plots are drawn with QPainter, whose text needs a QGuiApplication; a plan run
    // may write the report at its end.
    return subcommand == QLatin1String("report") || subcommand == QLatin1String("run");
}
}  // namespace tavrf

int main(int argc, char **argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && tavrf::draws_pictures(QString::fromLocal8Bit(argv[1]))) {
        // No window is ever shown: the offscreen platform needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tavrf"));
    return tavrf::dispatch(QCoreApplication::arguments().mid(1));
}

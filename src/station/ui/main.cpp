// Entry point of the production station: reads the station file named by --station, refuses it
// with every mistake and its line, else shows the station window and runs the event loop.
#include "station/station.h"
#include "station/station_file.h"
#include "station/ui/station_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        QCommandLineParser args;
        args.setApplicationDescription(QStringLiteral("TAV production station: one tile per DUT slot"));
        args.addHelpOption();
        args.addOption(
            {QStringLiteral("station"), QStringLiteral("The station file (YAML)."), QStringLiteral("FILE")});
        args.process(app);
        if (!args.isSet(QStringLiteral("station"))) {
            std::fprintf(stderr, "tav_station: name the station file with --station FILE\n");
            return 2;
        }
        const QString path = args.value(QStringLiteral("station"));
        const station::LoadResult loaded = station::load_station(path);
        if (!loaded.ok()) {
            for (const station::ConfigError &e : loaded.errors)
                std::fprintf(stderr, "%s\n", qPrintable(e.text(path)));
            std::fprintf(stderr, "tav_station: the station file %s is refused; nothing was started\n",
                         qPrintable(path));
            return 2;
        }
        station::Station st(loaded.config, loaded.plan);
        station_ui::StationWindow window(st);
        window.show();
        // TAV_QUIT_AFTER_SHOW set: once the window is up, say so on the terminal and leave.
        if (qEnvironmentVariableIsSet("TAV_QUIT_AFTER_SHOW")) {
            QTimer::singleShot(0, &app, [&app] {
                std::fprintf(stderr, "station window shown\n");
                app.quit();
            });
        }
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

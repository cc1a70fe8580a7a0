// Entry point of the RF test console: builds the console window, routes printed and logged text
// into its log pane, makes the download tool and power limit tool windows the console switches
// to, and runs the event loop. The process ends when the console window is closed.
#include "console/Total_pane.h"
#include "console/switch/window_switch.h"
#include "download/ui/TavDownloadTool.h"
#include "power_limit/ui/PowerLimitTool.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        // Building the window prints the version banner to the standard output the process
        // started with: nothing is redirected yet.
        Total_pane window;
        window.std_RFTool();
        // The companions live as long as the console; the switching shows and hides them.
        TavDownloadTool download;
        PowerLimitTool powerlimit;
        ToolWindows windows{&window, &download, &powerlimit};
        connect_window_switching(windows);
        window.show();
        // TAV_QUIT_AFTER_SHOW set: once the window is up, say so on the terminal and leave.
        // It times how long the first-run command takes to bring the window up; unset, nothing
        // changes.
        if (qEnvironmentVariableIsSet("TAV_QUIT_AFTER_SHOW")) {
            QTimer::singleShot(0, &app, [&app] {
                std::fprintf(stderr, "console window shown\n");
                app.quit();
            });
        }
        return app.exec();
    } catch (const std::exception &e) {
        // The window (if any) is gone and has put the original streams back.
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "unknown failure" << std::endl;
    }
    return 1;
}

// Entry point of the RF test console: builds the console window, routes printed and logged text
// into its log pane, sets up the switching to the download tool and power limit tool windows
// (each made the first time the console switches to it), and runs the event loop. The process
// ends when the console window is closed.
#include "console/Total_pane.h"
#include "console/switch/window_switch.h"
#include "download/ui/TavDownloadTool.h"
#include "power_limit/ui/PowerLimitTool.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        // Building the window prints the version banner to the standard output the process
        // started with: nothing is redirected yet.
        Total_pane window;
        window.std_RFTool();
        // The companions live as long as the console once made; the switching makes each on its
        // first use, then shows and hides it. Building them at start-up made the console come up
        // markedly later for windows most sessions never open.
        std::unique_ptr<TavDownloadTool> download;
        std::unique_ptr<PowerLimitTool> powerlimit;
        ToolWindows windows{&window};
        windows.make_download = [&download] {
            download = std::make_unique<TavDownloadTool>();
            return download.get();
        };
        windows.make_powerlimit = [&powerlimit] {
            powerlimit = std::make_unique<PowerLimitTool>();
            return powerlimit.get();
        };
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

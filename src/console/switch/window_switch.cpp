/*
 * Switches between the console window and two companion windows, handing the output redirection
 * over with each switch. Signals from the console lead to leave_console(), which gets the
 * companion, releases the console's streams, installs the companion's and swaps the windows. The
 * companion's own signal leads to back_to_console(), which does the reverse for the streams and
 * shows the console. The handlers share one ToolWindows by reference, so it must outlive the
 * connections.
 */
#include "console/switch/window_switch.h"

#include "console/Total_pane.h"
#include "download/ui/TavDownloadTool.h"
#include "power_limit/ui/PowerLimitTool.h"
#include "shell/window_output.h"

#include <QTextBrowser>

#include <exception>
#include <iostream>

namespace {

// Runs the steps of one switch; a failure is printed (to whichever pane is current by then).
template <typename Steps> void guarded(Steps &&steps)
{
    // The steps run inside signal handlers, and Qt does not support exceptions leaving a slot, so
    // they end here.
    try {
        steps();
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "window switch failed" << std::endl;
    }
}

void connect_download(ToolWindows &w)
{
    QObject::connect(w.download, &TavDownloadTool::show_main_win_signal, w.console,
                     [&w](const QString &) { show_RFTool_hide_download(w); });
}

void connect_powerlimit(ToolWindows &w)
{
    QObject::connect(w.powerlimit, &PowerLimitTool::show_main_win_signal, w.console,
                     [&w](const QString &) { show_RFTool_hide_powerlimit(w); });
}

// The companion, made and connected on its first use when the program left that for later.
template <typename Companion>
Companion *companion_of(ToolWindows &w, Companion *ToolWindows::*window,
                        std::function<Companion *()> ToolWindows::*make, void (*connect)(ToolWindows &))
{
    // Connecting only right after making keeps it to one connection per companion; a second would
    // run the switch back twice. If make returns null, the next switch tries again.
    if (!(w.*window) && w.*make) {
        w.*window = (w.*make)();
        if (w.*window) connect(w);
    }
    return w.*window;
}

template <typename Companion>
void leave_console(ToolWindows &w, Companion *ToolWindows::*window,
                   std::function<Companion *()> ToolWindows::*make, void (*connect)(ToolWindows &),
                   void (*install)(ToolWindows &))
{
    guarded([&] {
        Companion *companion = companion_of(w, window, make, connect);
        // Leaving before any stream is touched keeps the console's output working when there is no
        // companion.
        if (!companion) return;
        if (w.console->log) w.console->log->close_Handler();
        if (w.console->std) w.console->std->restoreStd_main();
        install(w);
        // Shown before the console closes, because by default Qt quits once the last visible
        // window is closed. A failure in an earlier step also leaves the console open.
        companion->show();
        w.console->close();
    });
}

template <typename Companion> void back_to_console(ToolWindows &w, Companion *companion)
{
    guarded([&] {
        // The companion lets go of the log handler and streams before the console installs its
        // own.
        if (companion->log) companion->log->close_Handler();
        if (companion->std) companion->std->restoreStd();
        w.console->std_RFTool();
        w.console->show();
    });
}

}  // namespace

void std_download(ToolWindows &w) { w.download->std_DownloadTool(); }

void std_powerlimit(ToolWindows &w)
{
    WindowOutput::install(w.powerlimit->std, w.powerlimit->log, w.powerlimit->tbSerialLog);
}

void show_download(ToolWindows &w)
{
    leave_console(w, &ToolWindows::download, &ToolWindows::make_download, &connect_download, &std_download);
}

void show_powerlimit(ToolWindows &w)
{
    leave_console(w, &ToolWindows::powerlimit, &ToolWindows::make_powerlimit, &connect_powerlimit,
                  &std_powerlimit);
}

void show_RFTool_hide_download(ToolWindows &w) { back_to_console(w, w.download); }

void show_RFTool_hide_powerlimit(ToolWindows &w) { back_to_console(w, w.powerlimit); }

void connect_window_switching(ToolWindows &w)
{
    QObject::connect(w.console, &Total_pane::show_download_win_signal, w.console, [&w] { show_download(w); });
    QObject::connect(w.console, &Total_pane::show_powerlimit_win_signal, w.console,
                     [&w] { show_powerlimit(w); });
    // Companions that already exist are connected here; the others get connected in
    // companion_of().
    if (w.download) connect_download(w);
    if (w.powerlimit) connect_powerlimit(w);
}

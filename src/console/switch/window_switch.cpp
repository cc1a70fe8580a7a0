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
    try {
        steps();
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "window switch failed" << std::endl;
    }
}

template <typename Companion>
void leave_console(ToolWindows &w, Companion *companion, void (*install)(ToolWindows &))
{
    guarded([&] {
        if (w.console->log) w.console->log->close_Handler();
        if (w.console->std) w.console->std->restoreStd_main();
        install(w);
        companion->show();
        w.console->close();
    });
}

template <typename Companion> void back_to_console(ToolWindows &w, Companion *companion)
{
    guarded([&] {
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

void show_download(ToolWindows &w) { leave_console(w, w.download, &std_download); }

void show_powerlimit(ToolWindows &w) { leave_console(w, w.powerlimit, &std_powerlimit); }

void show_RFTool_hide_download(ToolWindows &w) { back_to_console(w, w.download); }

void show_RFTool_hide_powerlimit(ToolWindows &w) { back_to_console(w, w.powerlimit); }

void connect_window_switching(ToolWindows &w)
{
    QObject::connect(w.console, &Total_pane::show_download_win_signal, w.console, [&w] { show_download(w); });
    QObject::connect(w.console, &Total_pane::show_powerlimit_win_signal, w.console,
                     [&w] { show_powerlimit(w); });
    QObject::connect(w.download, &TavDownloadTool::show_main_win_signal, w.console,
                     [&w](const QString &) { show_RFTool_hide_download(w); });
    QObject::connect(w.powerlimit, &PowerLimitTool::show_main_win_signal, w.console,
                     [&w](const QString &) { show_RFTool_hide_powerlimit(w); });
}

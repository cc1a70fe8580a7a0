// Switching between the program's three top-level windows: the RF test console, the download
// tool and the power limit tool. Exactly one is visible at a time, and the process's printed text
// and the logger's output go to the log pane of the visible one.
//
// Every switch runs in a fixed order: detach the old window's logger stream output, restore the
// old window's streams, install the new window's redirection and then its logger (the logger's
// stream output binds to the standard error current when it is made), show the new window, and
// only then (console to companion) close the console, so a top-level window stays visible
// throughout and the event loop never ends on a switch. A failing step is printed; the windows
// stay as far as the steps got and the program goes on.
#pragma once

#include <functional>

class PowerLimitTool;
class TavDownloadTool;
class Total_pane;

// The three windows, each made once and kept until the process ends. The console is made at
// start-up; a companion either is given at start-up or, when its `make_` function is set, is made
// the first time the console switches to it (start-up then does not pay for windows the user may
// never open). Making one happens before the switch's steps, while the console's pane still
// shows the output; a failure to make it is printed and the console stays.
struct ToolWindows {
    explicit ToolWindows(Total_pane *console_, TavDownloadTool *download_ = nullptr,
                         PowerLimitTool *powerlimit_ = nullptr)
        : console(console_), download(download_), powerlimit(powerlimit_)
    {}
    Total_pane *console = nullptr;
    TavDownloadTool *download = nullptr;
    PowerLimitTool *powerlimit = nullptr;
    std::function<TavDownloadTool *()> make_download;
    std::function<PowerLimitTool *()> make_powerlimit;
};

// A new redirection record into the companion's pane, then a new logger "test".
void std_download(ToolWindows &w);
void std_powerlimit(ToolWindows &w);

// Console to companion (the console's Tool menu entries).
void show_download(ToolWindows &w);
void show_powerlimit(ToolWindows &w);

// Companion back to the console (the companion's close event).
void show_RFTool_hide_download(ToolWindows &w);
void show_RFTool_hide_powerlimit(ToolWindows &w);

// Start-up additions, after the console's redirection is installed: connects the console's
// window signals and the close signals of the companions made so far to the switches above (a
// companion made later is connected when it is made). `w` must outlive the windows' signals (the
// program keeps it beside them).
void connect_window_switching(ToolWindows &w);

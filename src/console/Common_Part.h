// Common_Part: the log group under the log pane — clearing it, saving it to a text file, and
// the "Show Send" / "Show Time" boxes, which decide what the pane shows of the printed text:
// the command echo lines, and a local time stamp before each new line. A saved log holds what
// the pane shows.
//
// A console part: it is given the session and the form, and the save dialog as a hook (the
// window's, which a test replaces).
#pragma once

#include "console/console_part.h"
#include "shell/pane_line_filter.h"

#include <functional>

class Common_Part : public ConsolePart {
    Q_OBJECT
public:
    Common_Part(ConsoleSession &session, Ui_TavRFtestTool &ui, QObject *parent = nullptr);

    // Mirrors of the "Show Send" and "Show Time" boxes.
    bool _showSendFlag = true;
    bool _showTimeFlag = false;

    // The pane's view of the printed text; the window's output record applies it.
    PaneLineFilter pane_filter;

    // The file the user picks in the save dialog; empty when cancelled. Unset, a dialog
    // without a parent asks.
    std::function<QString()> ask_log_file;
    // The save dialog over `parent`.
    static QString log_file_dialog(QWidget *parent);

public slots:
    void slot_show_flag(bool checked);
    void slot_clear_uart_log();
    void slot_save_uart_log();
};

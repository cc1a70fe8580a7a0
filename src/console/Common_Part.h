// Common_Part: the log group under the log pane — clearing it, saving it to a text file, and
// the "Show Send" / "Show Time" boxes, which decide what the pane shows of the printed text:
// the command echo lines, and a local time stamp before each new line. A saved log holds what
// the pane shows.
#pragma once

#include "console/Manual_WiFi_Part.h"
#include "shell/pane_line_filter.h"

class Common_Part : public Manual_WiFi_Part {
    Q_OBJECT
public:
    explicit Common_Part(QWidget *parent = nullptr);

    // The pane's view of the printed text; the window's output record applies it.
    PaneLineFilter pane_filter;

public slots:
    void slot_show_flag(bool checked) override;
    void slot_clear_uart_log() override;
    void slot_save_uart_log() override;

protected:
    // The file the user picks in the save dialog; empty when cancelled.
    virtual QString ask_log_file();
};

// Total_pane: the RF test console's top-level window: the console with every feature part
// (Manual_Total_Part), plus the shell's output redirection record `std`. The logger handle
// `log`, the log pane `tbSerial` and the window-switching signals come from the console core.
#pragma once

#include "console/Manual_Total_Part.h"
#include "shell/shell.h"

#include <memory>

class Total_pane : public Manual_Total_Part {
    Q_OBJECT
public:
    // Builds the whole console; prints the version banner to whatever standard output is
    // current (no redirection yet).
    explicit Total_pane(QWidget *parent = nullptr);
    // Puts back the standard output and error the process started with.
    ~Total_pane() override;

    // Redirects std::cout and std::cerr into `tbSerial` (a new `std` record), then makes a new
    // logger handle "test" in `log`, which binds to the just-installed standard error.
    void std_RFTool();

    std::unique_ptr<StdRedirect> std;
};

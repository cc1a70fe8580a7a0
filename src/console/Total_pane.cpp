#include "console/Total_pane.h"

#include "shell/window_output.h"

#include <QTextBrowser>

Total_pane::Total_pane(QWidget *parent) : Manual_Total_Part(parent) {}

Total_pane::~Total_pane() { StdRedirect::restore_process_streams(); }

void Total_pane::std_RFTool()
{
    WindowOutput::install(std, log, tbSerial);
    // "Show Send" and "Show Time" decide what the pane shows of the printed text.
    std->filter = &pane_filter;
}

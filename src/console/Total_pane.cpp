#include "Total_pane.h"

#include <QTextBrowser>

Total_pane::Total_pane(QWidget *parent) : Manual_Total_Part(parent)
{
}

Total_pane::~Total_pane()
{
    StdRedirect::restore_process_streams();
}

void Total_pane::std_RFTool()
{
    // Stream first, logger second: the logger's console output binds to the current std::cerr.
    std = std::make_unique<StdRedirect>(tbSerial);
    log = userlog(QStringLiteral("test"));
}

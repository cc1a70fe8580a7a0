#include "Total_pane.h"

#include <QTextBrowser>

#include <iostream>

Total_pane::Total_pane(QWidget *parent) : QMainWindow(parent)
{
    tbSerial = new QTextBrowser(this);
    tbSerial->setObjectName(QStringLiteral("tbSerial"));
    QFont font = tbSerial->font();
    font.setPointSize(10);
    font.setUnderline(false);
    tbSerial->setFont(font);
    setCentralWidget(tbSerial);
    setObjectName(QStringLiteral("TavRFtestTool"));
    setWindowTitle(QStringLiteral("TavRFTestTool"));
    resize(714, 772);
    std::cout << "***************** RF Tool version for " << "release" << ": " << "v4.7"
              << " *****************" << std::endl;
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

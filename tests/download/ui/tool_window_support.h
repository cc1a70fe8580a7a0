// Shared by the download tool window tests: the enabled state of the controls its state table
// lists, and the expected states.
#pragma once

#include "download/ui/TavDownloadTool.h"
#include "resource/widgets/myQComboBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QList>
#include <QPushButton>

// pbOpenCom, pbCloseCom, chip, port and baud combos, gpBoxConfig, pbLoadBin, pbStopLoad, pbErase.
inline QList<bool> controls(const TavDownloadTool &w)
{
    return {w.pbOpenCom->isEnabled(), w.pbCloseCom->isEnabled(), w.cbChipType->isEnabled(),
            w.cbComPort->isEnabled(), w.cbBaudRate->isEnabled(), w.gpBoxConfig->isEnabled(),
            w.pbLoadBin->isEnabled(), w.pbStopLoad->isEnabled(), w.pbErase->isEnabled()};
}
inline const QList<bool> portClosed = {true, false, true, true, true, false, false, false, false};
inline const QList<bool> portOpen = {false, true, false, false, false, true, true, false, true};
// A run owns the port: the port row is off until it ends (only Stop is on).
inline const QList<bool> runStarted = {false, false, false, false, false, false, false, true, false};

// Manual_Total_Part: joins the console's feature parts into one window object. Each feature
// part (Wi-Fi test, certification settings, firmware download, Bluetooth, 802.15.4,
// adaptivity, manual commands and log tools) adds its slots here, in a source file of its own.
//
// A feature part that is not in the build yet keeps the do-nothing slots of Basic_pane.
#pragma once

#include "console/Manual_download_pane.h"

class Manual_Total_Part : public Manual_download_pane {
    Q_OBJECT
public:
    // Builds the whole console window (form, start-up state, menus, support files).
    explicit Manual_Total_Part(QWidget *parent = nullptr);
    ~Manual_Total_Part() override;
};

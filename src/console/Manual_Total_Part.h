// Manual_Total_Part: joins the console's feature parts into one window object. The feature
// parts are one chain of classes, each in source files of its own: Manual_basic_pane (chip
// selectors, connection) <- Manual_WiFi_Part <- Manual_BT_Part <- Manual_Zigbee_Part <-
// Manual_WiFi_Adaptivity_Part <- Manual_Manual_CMD_Part <- Common_Part <- Manual_Total_Part.
//
// A feature part that is not in the build yet keeps the do-nothing slots of Basic_pane.
#pragma once

#include "console/Common_Part.h"

class Manual_Total_Part : public Common_Part {
    Q_OBJECT
public:
    // Builds the whole console window (form, start-up state, menus, support files).
    explicit Manual_Total_Part(QWidget *parent = nullptr);
    ~Manual_Total_Part() override;
};

// Manual_Zigbee_Part: the 802.15.4 tab's start and stop. The stop command follows the mode
// shown last (a mode change during a tone makes the stop send "cmdstop").
#pragma once

#include "console/console_part.h"

#include <QString>

class Manual_Zigbee_Part : public ConsolePart {
    Q_OBJECT
public:
    using ConsolePart::ConsolePart;

    QString zb_TestMode;
    int zb_powerlevel = 0;
    int zb_channel = 0;
    int zb_payload = 0;

public slots:
    void slot_zigbee_widget_update(const QString &mode);
    void slot_start_zigbee_test();
    void slot_stop_zigbee_test();

public:
    void prepare_test_page(QWidget *page) override;
};

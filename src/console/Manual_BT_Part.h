// Manual_BT_Part: the Bluetooth tab. Keeps its selectors consistent with the chip and test
// mode, and starts and stops Classic, BLE 4.2 and BLE 5.0 tests through the GUI-free command
// builders; the stop of a tone uses the channel of the last start.
#pragma once

#include "console/console_part.h"
#include "wifi_auto_test/sequences/bt_sequences.h"

class Manual_BT_Part : public ConsolePart {
    Q_OBJECT
public:
    using ConsolePart::ConsolePart;

    // Channel arguments of the last start.
    test_seq::bt_run_state bt_state;

    test_seq::bt_test read_bt_test() const;

public slots:
    void slot_bt_widget_update(const QString &mode = QString());
    void slot_BTUlap_update(const QString &) {}
    void slot_BTItaddr_update(const QString &) {}
    void slot_BTSyncw_update(const QString &) {}
    void slot_start_bt_test();
    void slot_stop_bt_test();

public:
    // After the chip's test modes are in (the chip selector fills them first).
    void prepare_test_page(QWidget *page) override;

protected:
    void bt_widget_init();
};

/*
 * Records slot calls as plain text, so a test can check which signal of the form reached which
 * slot and with what value. Each slot hands its own name and its argument to rec(), which appends
 * one line to the public list, and tests compare that list as a whole, order included. The slots
 * do nothing else: no widget changes and no port opens. The form finds them through Qt's
 * meta-object data, so a slot added here must stand under "public slots" and pass its own name to
 * rec().
 */
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

// Stand-in for the console window: it declares every slot the form connects to
// and records each call as "slot_name(argument)".
class FormTestWindow : public QMainWindow {
    Q_OBJECT
public:
    // Lines in order of arrival; nothing here clears them, so they add up over the life of the
    // window.
    QStringList calls;

private:
    // The name is typed by hand in each slot, so a renamed slot needs its text changed too.
    void rec(const char *slot, const QString &arg = QString())
    {
        // The brackets stay when there is no argument, as in "slot_open_serial()". Both places are
        // filled in one pass, so a "%1" inside an argument would stay as it is.
        calls << QStringLiteral("%1(%2)").arg(QLatin1String(slot), arg);
    }

public slots:
    void slot_chip_type_select(const QString &s) { rec("slot_chip_type_select", s); }
    void slot_com_port_update(const QString &s) { rec("slot_com_port_update", s); }
    // Index slots record the number in decimal: choosing the second entry gives
    // "slot_com_baud_select(1)".
    void slot_com_baud_select(int i) { rec("slot_com_baud_select", QString::number(i)); }
    void slot_freq_band_select(const QString &s) { rec("slot_freq_band_select", s); }
    void slot_open_serial() { rec("slot_open_serial"); }
    void slot_close_serial() { rec("slot_close_serial"); }
    void slot_select_test_bin() { rec("slot_select_test_bin"); }
    void slot_load_test_bin() { rec("slot_load_test_bin"); }
    void slot_download_mode_select(const QString &s) { rec("slot_download_mode_select", s); }
    void slot_wifi_channel_update(const QString &s) { rec("slot_wifi_channel_update", s); }
    void slot_start_wifi_test() { rec("slot_start_wifi_test"); }
    void slot_stop_wifi_test() { rec("slot_stop_wifi_test"); }
    void slot_config_11ax_wave() { rec("slot_config_11ax_wave"); }
    void slot_enable_certification_setting_test(bool b)
    {
        // Flags are written as words, which is what the expected calls in the form test spell out.
        rec("slot_enable_certification_setting_test", b ? "true" : "false");
    }
    void slot_certification_code_update(const QString &s) { rec("slot_certification_code_update", s); }
    void slot_bt_widget_update(const QString &s) { rec("slot_bt_widget_update", s); }
    void slot_BTUlap_update(const QString &s) { rec("slot_BTUlap_update", s); }
    void slot_BTItaddr_update(const QString &s) { rec("slot_BTItaddr_update", s); }
    void slot_BTSyncw_update(const QString &s) { rec("slot_BTSyncw_update", s); }
    void slot_start_bt_test() { rec("slot_start_bt_test"); }
    void slot_stop_bt_test() { rec("slot_stop_bt_test"); }
    void slot_zigbee_widget_update(const QString &s) { rec("slot_zigbee_widget_update", s); }
    void slot_start_zigbee_test() { rec("slot_start_zigbee_test"); }
    void slot_stop_zigbee_test() { rec("slot_stop_zigbee_test"); }
    void slot_sta_connect_ap() { rec("slot_sta_connect_ap"); }
    void slot_sta_disconnect_ap() { rec("slot_sta_disconnect_ap"); }
    void slot_sta_send_data() { rec("slot_sta_send_data"); }
    void slot_ap_create_ap() { rec("slot_ap_create_ap"); }
    void slot_ap_send_data() { rec("slot_ap_send_data"); }
    void slot_manual_cmd_send() { rec("slot_manual_cmd_send"); }
    void slot_select_manual_cmd(const QString &s) { rec("slot_select_manual_cmd", s); }
    void slot_show_flag(bool b) { rec("slot_show_flag", b ? "true" : "false"); }
    void slot_clear_uart_log() { rec("slot_clear_uart_log"); }
    void slot_save_uart_log() { rec("slot_save_uart_log"); }
    void slot_current_tab_changed(int i) { rec("slot_current_tab_changed", QString::number(i)); }
};

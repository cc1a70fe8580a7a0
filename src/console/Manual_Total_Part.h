// Manual_Total_Part: joins the console's feature parts into one window object. The window is
// the core (Basic_pane) with the chip selectors and connection (Manual_basic_pane); the feature
// parts — download pane, Wi-Fi tab with its certification settings, Bluetooth, 802.15.4,
// adaptivity, manual commands and the log group — are member objects: each is given the session
// and the form (and what it needs of the window, as a widget or a hook), nothing of its
// neighbours, and the window passes the form's slots on to them. What the parts share (the DUT
// session their jobs go to, catalogue, band flag) is the console's `session`.
#pragma once

#include "console/Common_Part.h"
#include "console/Manual_BT_Part.h"
#include "console/Manual_Manual_CMD_Part.h"
#include "console/Manual_WiFi_Adaptivity_Part.h"
#include "console/Manual_WiFi_Part.h"
#include "console/Manual_Zigbee_Part.h"
#include "console/Manual_basic_pane.h"
#include "console/Manual_download_pane.h"

#include <QPointer>

class TavWaveSet;

class Manual_Total_Part : public Manual_basic_pane {
    Q_OBJECT
public:
    // Builds the whole console window (form, start-up state, menus, support files).
    explicit Manual_Total_Part(QWidget *parent = nullptr);
    ~Manual_Total_Part() override;

    // ---- the feature parts -------------------------------------------------------------------
    Manual_download_pane download_pane{session, *this, tav_params};
    Manual_WiFi_Part wifi_part{session, *this, this};
    Manual_BT_Part bt_part{session, *this};
    Manual_WiFi_Adaptivity_Part adaptivity_part{session, *this};
    Manual_Zigbee_Part zigbee_part{session, *this};
    Manual_Manual_CMD_Part manual_cmd_part{session, *this};
    Common_Part common_part{session, *this};

    // The window's names for state its parts keep.
    QPointer<TavWaveSet> &set11axWave_window = wifi_part.wave_dialog;  // made at its first use
    bool &_showSendFlag = common_part._showSendFlag;
    bool &_showTimeFlag = common_part._showTimeFlag;
    PaneLineFilter &pane_filter = common_part.pane_filter;

public slots:
    // Opening waits for a firmware load that still owns the port.
    void slot_open_serial() override;
    // Passed on to the parts.
    void slot_select_test_bin() override { download_pane.slot_select_test_bin(); }
    void slot_load_test_bin() override { download_pane.slot_load_test_bin(); }
    void slot_download_mode_select(const QString &mode) override
    {
        download_pane.slot_download_mode_select(mode);
    }
    void download_status_update(int status) override { download_pane.download_status_update(status); }
    void download_progressBar_update(int percent) override
    {
        download_pane.download_progressBar_update(percent);
    }
    void write_mac(const QString &mac) override { download_pane.write_mac(mac); }
    void slot_start_wifi_test() override { wifi_part.slot_start_wifi_test(); }
    void slot_stop_wifi_test() override { wifi_part.slot_stop_wifi_test(); }
    void slot_config_11ax_wave() override { wifi_part.slot_config_11ax_wave(); }
    void get11axWaveSet(const QList<int> &settings) override { wifi_part.get11axWaveSet(settings); }
    void slot_enable_certification_setting_test(bool checked) override
    {
        wifi_part.slot_enable_certification_setting_test(checked);
    }
    void slot_certification_code_update(const QString &code) override
    {
        wifi_part.slot_certification_code_update(code);
    }
    void fcc_set_finish() { wifi_part.fcc_set_finish(); }
    void slot_bt_widget_update(const QString &mode = QString()) override
    {
        bt_part.slot_bt_widget_update(mode);
    }
    void slot_BTUlap_update(const QString &text) override { bt_part.slot_BTUlap_update(text); }
    void slot_BTItaddr_update(const QString &text) override { bt_part.slot_BTItaddr_update(text); }
    void slot_BTSyncw_update(const QString &text) override { bt_part.slot_BTSyncw_update(text); }
    void slot_start_bt_test() override { bt_part.slot_start_bt_test(); }
    void slot_stop_bt_test() override { bt_part.slot_stop_bt_test(); }
    void slot_zigbee_widget_update(const QString &mode) override
    {
        zigbee_part.slot_zigbee_widget_update(mode);
    }
    void slot_start_zigbee_test() override { zigbee_part.slot_start_zigbee_test(); }
    void slot_stop_zigbee_test() override { zigbee_part.slot_stop_zigbee_test(); }
    void slot_sta_connect_ap() override { adaptivity_part.slot_sta_connect_ap(); }
    void slot_sta_disconnect_ap() override { adaptivity_part.slot_sta_disconnect_ap(); }
    void slot_sta_send_data() override { adaptivity_part.slot_sta_send_data(); }
    void slot_ap_create_ap() override { adaptivity_part.slot_ap_create_ap(); }
    void slot_ap_send_data() override { adaptivity_part.slot_ap_send_data(); }
    void slot_manual_cmd_send() override { manual_cmd_part.slot_manual_cmd_send(); }
    void slot_select_manual_cmd(const QString &cmd) override { manual_cmd_part.slot_select_manual_cmd(cmd); }
    void slot_show_flag(bool checked) override { common_part.slot_show_flag(checked); }
    void slot_clear_uart_log() override { common_part.slot_clear_uart_log(); }
    void slot_save_uart_log() override { common_part.slot_save_uart_log(); }

protected:
    void dut_changed(DutChange change) override;
    void _load_cmd_list() override { manual_cmd_part._load_cmd_list(); }
    void prepare_test_page(QWidget *page) override;
    // The open-file dialog of the download pane and the save dialog of the log group (a test
    // replaces them).
    virtual QString ask_bin_file(const QString &caption, const QString &folder, const QString &filter);
    virtual QString ask_log_file();
};

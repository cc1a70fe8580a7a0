// Manual_Total_Part: joins the console's feature parts into one window object. Each feature
// part (Wi-Fi test, certification settings, firmware download, Bluetooth, 802.15.4,
// adaptivity, manual commands and log tools) adds its slots here, in a source file of its own.
//
// The slots of the feature parts that are not in the build yet are listed in one place below:
// they do nothing and print nothing until their part lands.
#pragma once

#include "Manual_basic_pane.h"

#include <QByteArray>
#include <QMap>

#include <memory>
#include <optional>

namespace cert {
class fcc_limit_set;
struct FlashImage;
}

class Manual_Total_Part : public Manual_basic_pane {
    Q_OBJECT
public:
    // Builds the whole console window (form, start-up state, menus, support files).
    explicit Manual_Total_Part(QWidget *parent = nullptr);
    ~Manual_Total_Part() override;

    // ---- certification settings (Manual_WiFi_Part_cert.cpp) ------------------------------
    int Certification_code = 0;            // code of the country chosen when the push started
    qint64 phy_init_addr = 0x1fc000;       // flash address of the PHY init data image
    QMap<int, QByteArray> multi_bin_dic;   // the image's blocks by certification code
    QByteArray single_bin;                 // the block being pushed
    std::unique_ptr<cert::fcc_limit_set> fcc_set_thread;
    // Reads the image at `addr` from the DUT's flash and refills the country selector; empty
    // when no image is there.
    QMap<int, QByteArray> read_phy_init_bin(qint64 addr);

public slots:
    void slot_enable_certification_setting_test(bool checked) override;
    void slot_certification_code_update(const QString &code) override;
    void fcc_set_finish();

public slots:
    // ---- feature slots not built yet: no action ------------------------------------------
    // Test firmware download pane.
    void slot_select_test_bin() override {}
    void slot_load_test_bin() override {}
    void slot_download_mode_select(const QString &) override {}
    void download_status_update(int) override {}
    void download_progressBar_update(int) override {}
    void write_mac(const QString &) override {}
    // Wi-Fi test control and certification settings.
    void slot_start_wifi_test() override {}
    void slot_stop_wifi_test() override {}
    void slot_config_11ax_wave() override {}
    void get11axWaveSet(const QList<int> &) override {}
    // Bluetooth test control.
    void slot_bt_widget_update(const QString & = QString()) override {}
    void slot_BTUlap_update(const QString &) override {}
    void slot_BTItaddr_update(const QString &) override {}
    void slot_BTSyncw_update(const QString &) override {}
    void slot_start_bt_test() override {}
    void slot_stop_bt_test() override {}
    // 802.15.4 test control.
    void slot_zigbee_widget_update(const QString &) override {}
    void slot_start_zigbee_test() override {}
    void slot_stop_zigbee_test() override {}
    // Wi-Fi adaptivity control.
    void slot_sta_connect_ap() override {}
    void slot_sta_disconnect_ap() override {}
    void slot_sta_send_data() override {}
    void slot_ap_create_ap() override {}
    void slot_ap_send_data() override {}
    // Manual commands and log tools.
    void slot_manual_cmd_send() override {}
    void slot_select_manual_cmd(const QString &) override {}
    void slot_show_flag(bool) override {}
    void slot_clear_uart_log() override {}
    void slot_save_uart_log() override {}

protected:
    void _load_cmd_list() override {}

private:
    void refill_certification_codes(const QStringList &names);
    std::shared_ptr<cert::FlashImage> cert_image_;
};

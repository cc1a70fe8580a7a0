// Manual_Total_Part: joins the console's feature parts into one window object. The window is
// the core (Basic_pane) with the chip selectors and connection (Manual_basic_pane), the Wi-Fi
// tab with its certification settings (Manual_WiFi_Part, this class's cert file) and the log
// group (Common_Part). The download pane, Bluetooth, 802.15.4, adaptivity and manual command
// parts are member objects: each is given the session and the form and nothing of its
// neighbours, and the window passes the form's slots on to them. What the parts share (DUT,
// busy guard, pauses, push worker, catalogue) is the console's `session`.
#pragma once

#include "console/Common_Part.h"
#include "console/Manual_BT_Part.h"
#include "console/Manual_Manual_CMD_Part.h"
#include "console/Manual_WiFi_Adaptivity_Part.h"
#include "console/Manual_Zigbee_Part.h"
#include "console/Manual_download_pane.h"

#include <QByteArray>
#include <QMap>

#include <memory>

namespace cert {
class fcc_limit_set;
struct FlashImage;
}  // namespace cert

class Manual_Total_Part : public Common_Part {
    Q_OBJECT
public:
    // Builds the whole console window (form, start-up state, menus, support files).
    explicit Manual_Total_Part(QWidget *parent = nullptr);
    ~Manual_Total_Part() override;

    // ---- the feature parts -------------------------------------------------------------------
    Manual_download_pane download_pane{session, *this, tav_params};
    Manual_BT_Part bt_part{session, *this};
    Manual_Zigbee_Part zigbee_part{session, *this};
    Manual_WiFi_Adaptivity_Part adaptivity_part{session, *this};
    Manual_Manual_CMD_Part manual_cmd_part{session, *this};

    // ---- certification settings (Manual_WiFi_Part_cert.cpp) ------------------------------
    int Certification_code = 0;           // code of the country chosen when the push started
    qint64 phy_init_addr = 0x1fc000;      // flash address of the PHY init data image
    QMap<int, QByteArray> multi_bin_dic;  // the image's blocks by certification code
    QByteArray single_bin;                // the block being pushed
    // The push worker, owned by the session (which stops it before the port is closed or
    // replaced).
    std::unique_ptr<cert::fcc_limit_set> &fcc_set_thread = session.fcc_set_thread;
    // Reads the image at `addr` from the DUT's flash and refills the country selector; empty
    // when no image is there.
    QMap<int, QByteArray> read_phy_init_bin(qint64 addr);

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

    void slot_enable_certification_setting_test(bool checked) override;
    void slot_certification_code_update(const QString &code) override;
    void fcc_set_finish();

protected:
    void _load_cmd_list() override { manual_cmd_part._load_cmd_list(); }
    void prepare_test_page(QWidget *page) override;
    // The open-file dialog of the download pane (a test replaces it).
    virtual QString ask_bin_file(const QString &caption, const QString &folder, const QString &filter);

private:
    void refill_certification_codes(const QStringList &names);
    std::shared_ptr<cert::FlashImage> cert_image_;
};

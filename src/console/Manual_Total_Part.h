// Manual_Total_Part: joins the console's feature parts into one window object. The feature
// parts are one chain of classes, each in source files of its own: Manual_basic_pane (chip
// selectors, connection) <- Manual_WiFi_Part <- Manual_BT_Part <- Manual_Zigbee_Part <-
// Manual_WiFi_Adaptivity_Part <- Manual_Manual_CMD_Part <- Common_Part <- Manual_Total_Part.
// The chain only stacks the slot overrides the form connects to: no part uses a neighbour's
// state or helpers; what they share about the DUT (connection, busy guard, pauses, the push
// worker) is the console's `session`.
#pragma once

#include "console/Common_Part.h"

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
    void slot_enable_certification_setting_test(bool checked) override;
    void slot_certification_code_update(const QString &code) override;
    void fcc_set_finish();

private:
    void refill_certification_codes(const QStringList &names);
    std::shared_ptr<cert::FlashImage> cert_image_;
};

// Wi-Fi adaptivity control: join or open an access point and send UDP traffic.
#include "console/Manual_WiFi_Adaptivity_Part.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

Manual_WiFi_Adaptivity_Part::Manual_WiFi_Adaptivity_Part(QWidget *parent) : Manual_Zigbee_Part(parent) {}

void Manual_WiFi_Adaptivity_Part::prepare_test_page(QWidget *page)
{
    Manual_Zigbee_Part::prepare_test_page(page);
    if (page == tab_14) {
        STA_leAPpassword->setEchoMode(QLineEdit::Password);
        AP_leAPpassword->setEchoMode(QLineEdit::Password);
        load_adaptivity_defaults();
        STA_pbDisConnectAP->setEnabled(false);
        STA_pbSendData->setEnabled(false);
    }
}

void Manual_WiFi_Adaptivity_Part::load_adaptivity_defaults(const QString &path)
{
    fillTestPage(tab_14);
    try {
        const test_seq::adaptivity_defaults d = test_seq::read_adaptivity_defaults(path);
        STA_leAPpassword->setText(d.sta_password);
        STA_leServerIP->setText(d.sta_server_ip);
        AP_leAPpassword->setText(d.ap_password);
        AP_leServerIP->setText(d.ap_server_ip);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_WiFi_Adaptivity_Part::set_sta_connected(bool connected)
{
    STA_pbConnectAP->setEnabled(!connected);
    STA_leAPssid->setEnabled(!connected);
    STA_leAPpassword->setEnabled(!connected);
    STA_pbDisConnectAP->setEnabled(connected);
    STA_pbSendData->setEnabled(connected);
}

void Manual_WiFi_Adaptivity_Part::slot_sta_connect_ap()
{
    // The page follows the buttons whatever the DUT answers.
    if (session.run_guarded([this] {
            test_seq::run_sta_connect(session.require_wifi(), STA_leAPssid->text(), STA_leAPpassword->text());
        }))
        set_sta_connected(true);
}

void Manual_WiFi_Adaptivity_Part::slot_sta_disconnect_ap()
{
    if (session.run_guarded([this] { test_seq::run_sta_disconnect(session.require_wifi()); }))
        set_sta_connected(false);
}

void Manual_WiFi_Adaptivity_Part::slot_sta_send_data()
{
    const test_seq::udp_traffic u{STA_leServerIP->text(),  STA_leServerPORT->text(),
                                  STA_leSocketID->text(),  STA_lePacketNum->text(),
                                  STA_lePacketLen->text(), STA_lePacketDelay->text()};
    const QString chip = cbChipType->currentText();
    session.run_guarded(
        [&] { test_seq::run_sta_send_data(session.require_wifi(), chip, u, session.pane_pause()); });
}

void Manual_WiFi_Adaptivity_Part::slot_ap_create_ap()
{
    const test_seq::soft_ap ap{AP_leAPssid->text(), AP_leAPpassword->text(), AP_leAPchan->text(),
                               AP_leAPmode->text()};
    session.run_guarded([&] { test_seq::run_ap_create(session.require_wifi(), ap); });
}

void Manual_WiFi_Adaptivity_Part::slot_ap_send_data()
{
    const test_seq::udp_traffic u{AP_leServerIP->text(),  AP_leServerPORT->text(), AP_leSocketID->text(),
                                  AP_lePacketNum->text(), AP_lePacketLen->text(),  AP_lePacketDelay->text()};
    const QString chip = cbChipType->currentText();
    session.run_guarded([&] { test_seq::run_ap_send_data(session.require_wifi(), chip, u); });
}

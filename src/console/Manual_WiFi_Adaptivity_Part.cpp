// Wi-Fi adaptivity control: join or open an access point and send UDP traffic.
#include "console/Manual_WiFi_Adaptivity_Part.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

void Manual_WiFi_Adaptivity_Part::prepare_test_page(QWidget *page)
{
    if (page == ui.tab_14) {
        // Masking comes before the defaults are loaded, so a pass phrase from the file is never
        // shown in plain text.
        ui.STA_leAPpassword->setEchoMode(QLineEdit::Password);
        ui.AP_leAPpassword->setEchoMode(QLineEdit::Password);
        load_adaptivity_defaults();
        // No station link exists yet, so disconnecting and sending stay locked until a connect job
        // ends well.
        ui.STA_pbDisConnectAP->setEnabled(false);
        ui.STA_pbSendData->setEnabled(false);
    }
}

void Manual_WiFi_Adaptivity_Part::load_adaptivity_defaults(const QString &path)
{
    ui.fillTestPage(ui.tab_14);
    try {
        // The file is read completely into d before a field is written; if reading throws, none of
        // the four fields is changed and the error is only logged.
        const test_seq::adaptivity_defaults d = test_seq::read_adaptivity_defaults(path);
        ui.STA_leAPpassword->setText(d.sta_password);
        ui.STA_leServerIP->setText(d.sta_server_ip);
        ui.AP_leAPpassword->setText(d.ap_password);
        ui.AP_leServerIP->setText(d.ap_server_ip);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_WiFi_Adaptivity_Part::set_sta_connected(bool connected)
{
    // The two groups are opposites: the connect button and its inputs are usable only while
    // disconnected, the disconnect and send buttons only while connected.
    ui.STA_pbConnectAP->setEnabled(!connected);
    ui.STA_leAPssid->setEnabled(!connected);
    ui.STA_leAPpassword->setEnabled(!connected);
    ui.STA_pbDisConnectAP->setEnabled(connected);
    ui.STA_pbSendData->setEnabled(connected);
}

void Manual_WiFi_Adaptivity_Part::slot_sta_connect_ap()
{
    // The page follows the buttons whatever the DUT answers.
    const QString ssid = ui.STA_leAPssid->text(), password = ui.STA_leAPpassword->text();
    // The job works on copies of the texts, so later edits in the page don't reach it. If it
    // fails, the connect button stays usable for another try.
    session.run(
        this, [ssid, password](DutJob &job) { test_seq::run_sta_connect(job.wifi(), ssid, password); },
        [this](const JobOutcome &o) {
            if (o.ok()) set_sta_connected(true);
        });
}

void Manual_WiFi_Adaptivity_Part::slot_sta_disconnect_ap()
{
    // After a failed job the page stays in its connected state, so the disconnect can be tried
    // again.
    session.run(
        this, [](DutJob &job) { test_seq::run_sta_disconnect(job.wifi()); },
        [this](const JobOutcome &o) {
            if (o.ok()) set_sta_connected(false);
        });
}

void Manual_WiFi_Adaptivity_Part::slot_sta_send_data()
{
    // The values are matched to the struct by position, and all six are strings, so the compiler
    // would not notice two swapped fields.
    const test_seq::udp_traffic u{ui.STA_leServerIP->text(),  ui.STA_leServerPORT->text(),
                                  ui.STA_leSocketID->text(),  ui.STA_lePacketNum->text(),
                                  ui.STA_lePacketLen->text(), ui.STA_lePacketDelay->text()};
    const QString chip = ui.cbChipType->currentText();
    session.run(this, [chip, u](DutJob &job) {
        // The waits go through the job's own pause(). The callback holds a reference to job, so it
        // must not be kept beyond this call.
        test_seq::run_sta_send_data(job.wifi(), chip, u, [&job](int ms) { job.pause(ms); });
    });
}

void Manual_WiFi_Adaptivity_Part::slot_ap_create_ap()
{
    const test_seq::soft_ap ap{ui.AP_leAPssid->text(), ui.AP_leAPpassword->text(), ui.AP_leAPchan->text(),
                               ui.AP_leAPmode->text()};
    // No outcome handler is given, so the page's buttons stay as they are whether the job succeeds
    // or fails.
    session.run(this, [ap](DutJob &job) { test_seq::run_ap_create(job.wifi(), ap); });
}

void Manual_WiFi_Adaptivity_Part::slot_ap_send_data()
{
    // Same positional order as for the station, but taken from the AP_ fields; keep both lists in
    // step when the struct changes.
    const test_seq::udp_traffic u{ui.AP_leServerIP->text(),  ui.AP_leServerPORT->text(),
                                  ui.AP_leSocketID->text(),  ui.AP_lePacketNum->text(),
                                  ui.AP_lePacketLen->text(), ui.AP_lePacketDelay->text()};
    const QString chip = ui.cbChipType->currentText();
    session.run(this, [chip, u](DutJob &job) { test_seq::run_ap_send_data(job.wifi(), chip, u); });
}

// 802.15.4 test control.
#include "console/Manual_Zigbee_Part.h"

#include "link/chn.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>

Manual_Zigbee_Part::Manual_Zigbee_Part(QWidget *parent) : Manual_BT_Part(parent) {}

void Manual_Zigbee_Part::prepare_test_page(QWidget *page)
{
    Manual_BT_Part::prepare_test_page(page);
    if (page == tab_2) pbZBTestStop->setEnabled(false);
}

void Manual_Zigbee_Part::slot_zigbee_widget_update(const QString &)
{
    label_PowerLevel_Zigbee->setText(QStringLiteral("Power Level:"));
    zb_TestMode = cbZigbeeTestMode->currentText();
    if (zb_TestMode == QLatin1String("ZB TX continue") || zb_TestMode == QLatin1String("ZB TX packet")) {
        cbZigbeePowerLevel->setEnabled(true);
        cbZigbeePacketLength->setEnabled(true);
    } else if (zb_TestMode == QLatin1String("ZB RX")) {
        cbZigbeePowerLevel->setEnabled(false);
        cbZigbeePacketLength->setEnabled(false);
    } else if (zb_TestMode == QLatin1String("TX tone")) {
        cbZigbeePowerLevel->setEnabled(true);
        cbZigbeePacketLength->setEnabled(false);
        label_PowerLevel_Zigbee->setText(QStringLiteral("Attenuation(0.25dB):"));
        cbZigbeePowerLevel->setCurrentIndex(0);
    }
}

void Manual_Zigbee_Part::slot_start_zigbee_test()
{
    const test_seq::zigbee_test t{cbZigbeeTestMode->currentText(), cbZigbeePowerLevel->currentText(),
                                  cbZigbeeChannel->currentText(), cbZigbeePacketLength->currentText()};
    const bool sent = session.run_guarded([&] {
        const QString line = test_seq::build_zigbee_start(t);
        const test_seq::zigbee_values v = test_seq::zigbee_values_of(t);
        session.require_wifi();
        zb_TestMode = t.test_mode;
        test_seq::send_line(*session.chn, line);
        zb_powerlevel = v.power;
        zb_channel = v.channel;
        zb_payload = v.payload;
    });
    if (!sent) return;
    pbZBTestStart->setEnabled(false);
    pbZBTestStop->setEnabled(true);
}

void Manual_Zigbee_Part::slot_stop_zigbee_test()
{
    if (!session.run_guarded([&] {
            session.require_wifi();
            test_seq::send_line(*session.chn, test_seq::build_zigbee_stop(zb_TestMode));
        }))
        return;
    pbZBTestStart->setEnabled(true);
    pbZBTestStop->setEnabled(false);
}

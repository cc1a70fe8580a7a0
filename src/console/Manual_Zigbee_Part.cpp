// 802.15.4 test control.
#include "console/Manual_Zigbee_Part.h"

#include "link/chn.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>

// Runs the 802.15.4 tab, where the mode selector decides which fields can be used, Start turns the
// four selectors into one command line for the DUT session, and Stop sends the matching stop line.
// Both the mode slot and Start write zb_TestMode, and Stop reads it to build its command and to
// decide which fields to unlock. Start locks the selectors and swaps the two buttons, and Stop
// undoes both. Preparing the page greys Stop, so the tab begins with only Start on offer.
void Manual_Zigbee_Part::prepare_test_page(QWidget *page)
{
    if (page == ui.tab_2) ui.pbZBTestStop->setEnabled(false);
}

void Manual_Zigbee_Part::slot_zigbee_widget_update(const QString &)
{
    // Reset on every call, so leaving "TX tone" brings the normal label back.
    ui.label_PowerLevel_Zigbee->setText(QStringLiteral("Power Level:"));
    zb_TestMode = ui.cbZigbeeTestMode->currentText();
    if (zb_TestMode == QLatin1String("ZB TX continue") || zb_TestMode == QLatin1String("ZB TX packet")) {
        ui.cbZigbeePowerLevel->setEnabled(true);
        ui.cbZigbeePacketLength->setEnabled(true);
    } else if (zb_TestMode == QLatin1String("ZB RX")) {
        ui.cbZigbeePowerLevel->setEnabled(false);
        ui.cbZigbeePacketLength->setEnabled(false);
    } else if (zb_TestMode == QLatin1String("TX tone")) {
        ui.cbZigbeePowerLevel->setEnabled(true);
        ui.cbZigbeePacketLength->setEnabled(false);
        ui.label_PowerLevel_Zigbee->setText(QStringLiteral("Attenuation(0.25dB):"));
        // Back to the first entry, so that an index picked as a power level is not carried over as
        // an attenuation.
        ui.cbZigbeePowerLevel->setCurrentIndex(0);
    }
}

void Manual_Zigbee_Part::slot_start_zigbee_test()
{
    const test_seq::zigbee_test t{ui.cbZigbeeTestMode->currentText(), ui.cbZigbeePowerLevel->currentText(),
                                  ui.cbZigbeeChannel->currentText(), ui.cbZigbeePacketLength->currentText()};
    QString line;
    try {
        // Building the line, parsing the values and checking for a DUT all come before the first
        // assignment: if one throws, the members, buttons and fields stay as they were.
        line = test_seq::build_zigbee_start(t);
        const test_seq::zigbee_values v = test_seq::zigbee_values_of(t);
        session.require_dut();
        zb_TestMode = t.test_mode;
        zb_powerlevel = v.power;
        zb_channel = v.channel;
        zb_payload = v.payload;
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        return;
    }
    // The line is only sent (no answer is read), so the buttons change as it is handed over; the
    // stop a click queues meanwhile goes out after it.
    session.run(this, [line](DutJob &job) { test_seq::send_line(job.chn(), line); });
    ui.pbZBTestStart->setEnabled(false);
    ui.pbZBTestStop->setEnabled(true);
    // The DUT keeps what it was started with until stop: the fields show that and stay so.
    for (QWidget *w : QList<QWidget *>{ui.cbZigbeeTestMode, ui.cbZigbeePowerLevel, ui.cbZigbeeChannel,
                                       ui.cbZigbeePacketLength})
        w->setEnabled(false);
}

void Manual_Zigbee_Part::slot_stop_zigbee_test()
{
    QString line;
    try {
        session.require_dut();
        line = test_seq::build_zigbee_stop(zb_TestMode);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        return;
    }
    session.run(this, [line](DutJob &job) { test_seq::send_line(job.chn(), line); });
    ui.pbZBTestStart->setEnabled(true);
    ui.pbZBTestStop->setEnabled(false);
    ui.cbZigbeeTestMode->setEnabled(true);
    ui.cbZigbeeChannel->setEnabled(true);
    // Repeats the field rules of slot_zigbee_widget_update, so change both together: "ZB RX"
    // leaves both fields off, "TX tone" unlocks only the power level, and "ZB TX packet" unlocks
    // both.
    const bool tx = zb_TestMode != QLatin1String("ZB RX");
    ui.cbZigbeePowerLevel->setEnabled(tx);
    ui.cbZigbeePacketLength->setEnabled(tx && zb_TestMode != QLatin1String("TX tone"));
}

// Bluetooth test control: selector rules by chip and mode, start and stop.
#include "console/Manual_BT_Part.h"

#include "catalogue/bt_parameters.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QStringList range_texts(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::number(i);
    return out;
}

// Refills a selector only when the item count differs from the list's length.
void refill_by_count(QComboBox *box, const QStringList &items)
{
    if (box->count() != items.size()) {
        box->clear();
        box->addItems(items);
    }
}

} // namespace

Manual_BT_Part::Manual_BT_Part(QWidget *parent) : Manual_WiFi_Part(parent) {}

void Manual_BT_Part::prepare_test_page(QWidget *page)
{
    Manual_WiFi_Part::prepare_test_page(page);  // the chip's test modes first
    if (page == tab_4) {
        slot_bt_widget_update(cbBTTestMode->currentText());
        label_PowerLevel->setText(QStringLiteral("Power Level:"));
    }
}

void Manual_BT_Part::bt_widget_init()
{
    for (QWidget *w : QList<QWidget *>{cbBTPowerLevel, cbBTChannel, cbBTHoppe, cbBTUlap, cbBTItaddr, cbBTSyncw,
                                       cbBTDateRate})
        w->setEnabled(true);
    leBTPayloadLength->setEnabled(false);
    label_PowerLevel->setText(QStringLiteral("Power Level:"));
    label_PowerLevel->show();
    cbBTPowerLevel->show();
    if (cbBTChannel->count() != 79) {
        cbBTChannel->clear();
        cbBTChannel->addItems(BTParameters::classic_channel_names());
    }
    refill_by_count(cbBTPowerLevel, range_texts(0, 7));
}

void Manual_BT_Part::slot_bt_widget_update(const QString &)
{
    bt_widget_init();
    const QString chip = cbChipType->currentText();
    const QString mode = cbBTTestMode->currentText();
    const auto disable = [](const QList<QWidget *> &ws) {
        for (QWidget *w : ws)
            w->setEnabled(false);
    };
    const auto drop_first_sync_word = [this] {
        if (cbBTSyncw->count() > 2)
            cbBTSyncw->removeItem(0);
    };
    if (chip == QLatin1String("TAV2A")) {
        if (mode.contains(QLatin1String("BT TX"))) {
            disable({cbBTUlap, cbBTItaddr, cbBTSyncw});
            refill_by_count(cbBTDateRate, BTParameters::bt_tx_rate_names());
        } else if (mode.contains(QLatin1String("BT RX"))) {
            disable({cbBTPowerLevel, cbBTHoppe, cbBTSyncw});
            refill_by_count(cbBTDateRate, BTParameters::bt_rx_rate_names());
        } else if (mode.contains(QLatin1String("BLE TX"))) {
            disable({cbBTHoppe, cbBTUlap, cbBTItaddr});
            refill_by_count(cbBTChannel, BTParameters::ble_channel_names());
            refill_by_count(cbBTDateRate, BTParameters::ble_tx_rate_names());
        } else if (mode.contains(QLatin1String("BLE RX"))) {
            disable({cbBTPowerLevel, cbBTHoppe, cbBTUlap, cbBTItaddr});
            refill_by_count(cbBTChannel, BTParameters::ble_channel_names());
            refill_by_count(cbBTDateRate, BTParameters::ble_rx_rate_names());
            drop_first_sync_word();
        } else if (mode.contains(QLatin1String("TX tone"))) {
            disable({cbBTHoppe, cbBTUlap, cbBTItaddr, cbBTSyncw, cbBTDateRate});
            label_PowerLevel->setText(QStringLiteral("Attenuation(0.25dB):"));
        }
    } else if (in_group(chip_wi_ble50_manual, chip)) {
        refill_by_count(cbBTPowerLevel, range_texts(0, 15));
        if (mode.contains(QLatin1String("BLE50 TX"))) {
            disable({cbBTHoppe, cbBTUlap, cbBTItaddr});
            refill_by_count(cbBTChannel, BTParameters::ble_channel_names());
            refill_by_count(cbBTDateRate, BTParameters::ble50_tx_rate_names());
        } else if (mode.contains(QLatin1String("BLE50 RX"))) {
            disable({cbBTPowerLevel, cbBTHoppe, cbBTUlap, cbBTItaddr});
            refill_by_count(cbBTChannel, BTParameters::ble_channel_names());
            refill_by_count(cbBTDateRate, BTParameters::ble50_rx_rate_names());
            drop_first_sync_word();
        } else if (mode.contains(QLatin1String("TX tone"))) {
            disable({cbBTHoppe, cbBTUlap, cbBTItaddr, cbBTSyncw, cbBTDateRate});
            refill_by_count(cbBTChannel, BTParameters::ble_channel_names());
            label_PowerLevel->setText(QStringLiteral("Attenuation(0.25dB):"));
        }
    }
}

test_seq::bt_test Manual_BT_Part::read_bt_test() const
{
    test_seq::bt_test t;
    t.chip_type = cbChipType->currentText();
    t.test_mode = cbBTTestMode->currentText();
    t.power_level = cbBTPowerLevel->currentText();
    t.channel = cbBTChannel->currentText();
    t.hopping = cbBTHoppe->currentText();
    t.ulap = cbBTUlap->currentText();
    t.lt_addr = cbBTItaddr->currentText();
    t.sync_word = cbBTSyncw->currentText();
    t.payload_length = leBTPayloadLength->text();
    t.data_rate = cbBTDateRate->currentText();
    return t;
}

void Manual_BT_Part::slot_start_bt_test()
{
    const test_seq::bt_test t = read_bt_test();
    bool started = false;
    session.run_guarded([&] { started = test_seq::run_bt_start(session.require_wifi(), t, bt_state, log ? &*log : nullptr); },
                "warn");
    if (!started)
        return;
    pbBTTestStart->setEnabled(false);
    cbBTTestMode->setEnabled(false);
    if (!pbBTTestStop->isEnabled())
        pbBTTestStop->setEnabled(true);
}

void Manual_BT_Part::slot_stop_bt_test()
{
    const test_seq::bt_test t = read_bt_test();
    bool stopped = false;
    session.run_guarded([&] { stopped = test_seq::run_bt_stop(session.require_wifi(), t, bt_state, log ? &*log : nullptr); },
                "warn");
    if (!stopped)
        return;
    pbBTTestStart->setEnabled(true);
    cbBTTestMode->setEnabled(true);
    pbBTTestStop->setEnabled(false);
}

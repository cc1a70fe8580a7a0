// Bluetooth test control: selector rules by chip and mode, start and stop.
#include "console/Manual_BT_Part.h"

#include "catalogue/bt_parameters.h"
#include "wifi_auto_test/sequences/chip_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QStringList range_texts(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i) out << QString::number(i);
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

}  // namespace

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
    for (QWidget *w : QList<QWidget *>{cbBTPowerLevel, cbBTChannel, cbBTHoppe, cbBTUlap, cbBTItaddr,
                                       cbBTSyncw, cbBTDateRate})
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
    const test_seq::bt_offer offer =
        test_seq::bt_offer_of(cbChipType->currentText(), cbBTTestMode->currentText());
    if (offer.power_levels) refill_by_count(cbBTPowerLevel, *offer.power_levels);
    const auto widget_of = [this](test_seq::bt_setting s) -> QWidget * {
        switch (s) {
        case test_seq::bt_setting::power: return cbBTPowerLevel;
        case test_seq::bt_setting::channel: return cbBTChannel;
        case test_seq::bt_setting::hopping: return cbBTHoppe;
        case test_seq::bt_setting::ulap: return cbBTUlap;
        case test_seq::bt_setting::lt_addr: return cbBTItaddr;
        case test_seq::bt_setting::sync_word: return cbBTSyncw;
        case test_seq::bt_setting::data_rate: return cbBTDateRate;
        }
        return nullptr;
    };
    for (test_seq::bt_setting s : offer.disabled) widget_of(s)->setEnabled(false);
    if (offer.channels) refill_by_count(cbBTChannel, *offer.channels);
    if (offer.rates) refill_by_count(cbBTDateRate, *offer.rates);
    if (offer.drop_first_sync_word && cbBTSyncw->count() > 2) cbBTSyncw->removeItem(0);
    if (offer.tone) label_PowerLevel->setText(QStringLiteral("Attenuation(0.25dB):"));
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
    session.run_guarded(
        [&] { started = test_seq::run_bt_start(session.require_wifi(), t, bt_state, log ? &*log : nullptr); },
        "warn");
    if (!started) return;
    pbBTTestStart->setEnabled(false);
    cbBTTestMode->setEnabled(false);
    if (!pbBTTestStop->isEnabled()) pbBTTestStop->setEnabled(true);
}

void Manual_BT_Part::slot_stop_bt_test()
{
    const test_seq::bt_test t = read_bt_test();
    bool stopped = false;
    session.run_guarded(
        [&] { stopped = test_seq::run_bt_stop(session.require_wifi(), t, bt_state, log ? &*log : nullptr); },
        "warn");
    if (!stopped) return;
    pbBTTestStart->setEnabled(true);
    cbBTTestMode->setEnabled(true);
    pbBTTestStop->setEnabled(false);
}

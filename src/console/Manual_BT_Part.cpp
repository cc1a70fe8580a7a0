// Bluetooth test control: the selectors show what the core's rules (bt_offer_of, check_bt_offer in
// chip_rules.h) offer for the chip and mode; start and stop run as jobs of the DUT session.
#include "console/Manual_BT_Part.h"

#include "catalogue/bt_parameters.h"
#include "wifi_auto_test/sequences/chip_rules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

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

void Manual_BT_Part::prepare_test_page(QWidget *page)
{
    if (page == ui.tab_4) {
        slot_bt_widget_update(ui.cbBTTestMode->currentText());
        ui.label_PowerLevel->setText(QStringLiteral("Power Level:"));
    }
}

void Manual_BT_Part::bt_widget_init()
{
    for (QWidget *w : QList<QWidget *>{ui.cbBTPowerLevel, ui.cbBTChannel, ui.cbBTHoppe, ui.cbBTUlap,
                                       ui.cbBTItaddr, ui.cbBTSyncw, ui.cbBTDateRate})
        w->setEnabled(true);
    ui.leBTPayloadLength->setEnabled(false);
    ui.label_PowerLevel->setText(QStringLiteral("Power Level:"));
    ui.label_PowerLevel->show();
    ui.cbBTPowerLevel->show();
    if (ui.cbBTChannel->count() != 79) {
        ui.cbBTChannel->clear();
        ui.cbBTChannel->addItems(BTParameters::classic_channel_names());
    }
    refill_by_count(ui.cbBTPowerLevel, range_texts(0, 7));
}

void Manual_BT_Part::slot_bt_widget_update(const QString &)
{
    bt_widget_init();
    const test_seq::bt_offer offer =
        test_seq::bt_offer_of(ui.cbChipType->currentText(), ui.cbBTTestMode->currentText());
    if (offer.power_levels) refill_by_count(ui.cbBTPowerLevel, *offer.power_levels);
    const auto widget_of = [this](test_seq::bt_setting s) -> QWidget * {
        switch (s) {
        case test_seq::bt_setting::power: return ui.cbBTPowerLevel;
        case test_seq::bt_setting::channel: return ui.cbBTChannel;
        case test_seq::bt_setting::hopping: return ui.cbBTHoppe;
        case test_seq::bt_setting::ulap: return ui.cbBTUlap;
        case test_seq::bt_setting::lt_addr: return ui.cbBTItaddr;
        case test_seq::bt_setting::sync_word: return ui.cbBTSyncw;
        case test_seq::bt_setting::data_rate: return ui.cbBTDateRate;
        }
        return nullptr;
    };
    for (test_seq::bt_setting s : offer.disabled) widget_of(s)->setEnabled(false);
    if (offer.channels) refill_by_count(ui.cbBTChannel, *offer.channels);
    if (offer.rates) refill_by_count(ui.cbBTDateRate, *offer.rates);
    if (offer.drop_first_sync_word && ui.cbBTSyncw->count() > 2) ui.cbBTSyncw->removeItem(0);
    if (offer.tone) ui.label_PowerLevel->setText(QStringLiteral("Attenuation(0.25dB):"));
}

test_seq::bt_test Manual_BT_Part::read_bt_test() const
{
    test_seq::bt_test t;
    t.chip_type = ui.cbChipType->currentText();
    t.test_mode = ui.cbBTTestMode->currentText();
    t.power_level = ui.cbBTPowerLevel->currentText();
    t.channel = ui.cbBTChannel->currentText();
    t.hopping = ui.cbBTHoppe->currentText();
    t.ulap = ui.cbBTUlap->currentText();
    t.lt_addr = ui.cbBTItaddr->currentText();
    t.sync_word = ui.cbBTSyncw->currentText();
    t.payload_length = ui.leBTPayloadLength->text();
    t.data_rate = ui.cbBTDateRate->currentText();
    return t;
}

void Manual_BT_Part::slot_start_bt_test()
{
    const test_seq::bt_test t = read_bt_test();
    auto started = std::make_shared<bool>(false);
    auto *state = &bt_state;  // the part outlives the session's jobs
    userlog *lg = log();
    session.run(
        this,
        [t, state, lg, started](DutJob &job) {
            // A field the tab does not offer is refused with the reason, before anything is sent
            // (a tone attenuation out of range is only warned about, as the tab always did).
            test_seq::check_bt_offer(t, test_seq::bt_tone_range::warn);
            *started = test_seq::run_bt_start(job.wifi(), t, *state, lg);
        },
        [this, started](const JobOutcome &) {
            if (!*started) return;
            ui.pbBTTestStart->setEnabled(false);
            ui.cbBTTestMode->setEnabled(false);
            // The DUT keeps the settings it was started with: a change now would show values it
            // does not use (and stop reads them back).
            for (QWidget *w :
                 QList<QWidget *>{ui.cbBTPowerLevel, ui.cbBTChannel, ui.cbBTHoppe, ui.cbBTUlap, ui.cbBTItaddr,
                                  ui.cbBTSyncw, ui.cbBTDateRate, ui.leBTPayloadLength})
                w->setEnabled(false);
            if (!ui.pbBTTestStop->isEnabled()) ui.pbBTTestStop->setEnabled(true);
        },
        "warn");
}

void Manual_BT_Part::slot_stop_bt_test()
{
    const test_seq::bt_test t = read_bt_test();
    auto stopped = std::make_shared<bool>(false);
    auto *state = &bt_state;
    userlog *lg = log();
    session.run(
        this,
        [t, state, lg, stopped](DutJob &job) { *stopped = test_seq::run_bt_stop(job.wifi(), t, *state, lg); },
        [this, stopped](const JobOutcome &) {
            if (!*stopped) return;
            ui.pbBTTestStart->setEnabled(true);
            ui.cbBTTestMode->setEnabled(true);
            ui.pbBTTestStop->setEnabled(false);
            // The fields the mode offers are usable again, with the values the test ran with.
            const QString power = ui.cbBTPowerLevel->currentText(), channel = ui.cbBTChannel->currentText(),
                          rate = ui.cbBTDateRate->currentText();
            slot_bt_widget_update(ui.cbBTTestMode->currentText());
            ui.cbBTPowerLevel->setCurrentText(power);
            ui.cbBTChannel->setCurrentText(channel);
            ui.cbBTDateRate->setCurrentText(rate);
        },
        "warn");
}

// The console's chip, band and Wi-Fi selectors: they show what the core's rules
// (wifi_auto_test/sequences/chip_rules.h, over the chip table) say the chosen chip offers — tabs,
// bands, bandwidths, rates and channels. These slots only change widgets and flag_band; they send
// nothing to the DUT.
#include "console/Manual_basic_pane.h"

#include "console/console_part.h"

#include "link/byte_transport.h"
#include "link/port_list.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include "resource/widgets/myQComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <exception>

namespace {
// The entries in box order, for comparison with a rule's list; a different order counts as a
// difference.
QStringList items_of(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
}  // namespace

bool Manual_basic_pane::is_tx_mode(const QString &mode) { return test_seq::is_wifi_tx_mode(mode); }

bool Manual_basic_pane::refill_if_different(QComboBox *box, const QStringList &items)
{
    return ConsolePart::refill_if_different(box, items);
}

// Emptying the box loses the chosen rate, and the first new item becomes current. Callers that
// want to keep the choice must compare the lists first.
void Manual_basic_pane::refill_rate_selector(const QStringList &rates)
{
    cbWFDataRate->clear();
    cbWFDataRate->addItems(rates);
    _add_data_rate_tool_tip(rates);
}

void Manual_basic_pane::_add_data_rate_tool_tip(const QStringList &rates)
{
    // Bounded by both lists, so a box holding fewer items than rates is not indexed past its end.
    for (int i = 0; i < rates.size() && i < cbWFDataRate->count(); ++i)
        cbWFDataRate->setItemData(i, rates.at(i), Qt::ToolTipRole);
}

QString Manual_basic_pane::effective_band_text() const
{
    // The chip's band list decides, not the box's text: for a chip without bands the box is hidden
    // but not cleared, so it can still hold a band of the chip before.
    if (!test_seq::wifi_bands(cbChipType->currentText()).isEmpty()) return cbBand->currentText();
    return test_seq::band_text(0);
}

// ---- chip selector ------------------------------------------------------------------------

void Manual_basic_pane::slot_chip_type_select(const QString &chip)
{
    Q_UNUSED(chip)
    slot_chip_type_select(true);
}

// Sets up every selector that depends on the chip, in dependency order: band, flag_band, rates,
// then tabs and Wi-Fi fields. Pass false to keep the band already chosen. An exception is printed
// and logged, and the steps done up to then stay in effect.
void Manual_basic_pane::slot_chip_type_select(bool refill_band)
{
    try {
        const QString chip = cbChipType->currentText();
        tav_params.chip_type = chip;
        // The first set-up has no chip before it and a band change keeps the same chip, so neither
        // is reported as a chip change.
        const bool chip_changed = !selected_chip_.isEmpty() && selected_chip_ != chip;
        selected_chip_ = chip;
        if (chip_changed) dut_changed(DutChange::ChipChanged);

        // Hidden first and shown again only where the rules ask for it, so nothing stays visible
        // from the chip before.
        lbBand->hide();
        cbBand->hide();
        lbChanSel->hide();
        cbChanSel->hide();

        const QStringList bands = test_seq::wifi_bands(chip);
        if (!bands.isEmpty()) {
            lbBand->show();
            cbBand->show();
            if (refill_band) {
                cbBand->clear();
                cbBand->addItems(bands);
            }
        }
        if (test_seq::has_chain_selector(chip)) {
            lbChanSel->show();
            cbChanSel->show();
        }

        // A chip without bands gets flag 0. Otherwise the box's text is translated, and a text
        // that band_flag does not know leaves flag_band as it was.
        if (bands.isEmpty() && cbBand->isHidden()) {
            flag_band = 0;
        } else if (const auto flag = test_seq::band_flag(cbBand->currentText())) {
            flag_band = *flag;
        }

        // Needs the flag_band settled just above; the channel list filled further down reads it
        // too.
        refill_rate_selector(test_seq::chip_rates(session.catalogue, chip, flag_band));
        if (test_seq::has_11ax(chip)) {
            remove_placeholder_frames();
            pb11axSetWave->show();
            lb11axSetWave->show();
            lbStionID->show();
            cbStionID->show();
        } else {
            pb11axSetWave->hide();
            lb11axSetWave->hide();
            lbStionID->hide();
            cbStionID->hide();
            // Overrides the has_chain_selector step above: a chip without 11ax shows no chain
            // selector whatever that step decided.
            lbChanSel->hide();
            cbChanSel->hide();
            add_placeholder_frames();
        }

        const QStringList serial = test_seq::serial_modes(chip);
        if (cbSerialMode->count() != serial.size()) {
            cbSerialMode->clear();
            cbSerialMode->addItems(serial);
        }
        cbSerialMode->setEnabled(serial.size() > 1);

        _slot_chip_vs_bt_update();
        // Passing the mode selector picks the branch that checks the rates against the mode and
        // sets the fields the mode allows.
        slot_wifi_widget_update(cbWFTestMode);
        _slot_chip_vs_zigbee_update();
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::add_placeholder_frames()
{
    // The two frames are created and deleted together, so frame_1 stands for both, and a repeated
    // call adds nothing.
    if (frame_1 || !glWiFiTest) return;
    frame_1 = new QFrame(tab_3);
    frame_1->setObjectName(QStringLiteral("frame_1"));
    frame_2 = new QFrame(tab_3);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    glWiFiTest->addWidget(frame_1, 4, 0, 1, 1);
    glWiFiTest->addWidget(frame_2, 4, 1, 1, 1);
}

void Manual_basic_pane::remove_placeholder_frames()
{
    // Goes through the addresses of the members so that each can be set to null after its delete;
    // add_placeholder_frames relies on that to create them again.
    for (QFrame **f : {&frame_1, &frame_2}) {
        if (!*f) continue;
        if (glWiFiTest) glWiFiTest->removeWidget(*f);
        delete *f;
        *f = nullptr;
    }
}

void Manual_basic_pane::_slot_chip_vs_bt_update()
{
    const test_seq::chip_tabs tabs = test_seq::tabs_of(cbChipType->currentText());
    tabWidget->setTabEnabled(0, true);
    tabWidget->setTabEnabled(2, true);
    // Without a BT rule for the chip, tabs 0 and 2 are on, while tab 1 and the page in front stay
    // as they are.
    if (!tabs.bt) return;
    tabWidget->setTabEnabled(1, *tabs.bt);
    tabWidget->setTabEnabled(0, tabs.wifi);
    tabWidget->setTabEnabled(2, tabs.adaptivity);
    if (*tabs.bt) fill_bt_modes_for_chip();
    tabWidget->setCurrentIndex(tabs.current.value_or(0));  // the BT page is filled at its first show
}

void Manual_basic_pane::fill_bt_modes_for_chip()
{
    if (!testPageFilled(tab_4)) return;  // the page gets them when it is filled
    const QStringList modes = test_seq::bt_modes(cbChipType->currentText());
    // An empty mode list leaves the selector's items alone.
    if (!modes.isEmpty()) refill_if_different(cbBTTestMode, modes);
}

void Manual_basic_pane::set_socket_ids_for_chip()
{
    if (!testPageFilled(tab_14)) return;
    const QString id = test_seq::adaptivity_socket_id(cbChipType->currentText());
    STA_leSocketID->setText(id);
    AP_leSocketID->setText(id);
}

// Brings a page up to date with a chip chosen before the page was filled, since the two helpers do
// nothing on an unfilled page. The base class goes first, as the helpers write into the page's
// widgets.
void Manual_basic_pane::prepare_test_page(QWidget *page)
{
    Basic_pane::prepare_test_page(page);
    if (page == tab_4)
        fill_bt_modes_for_chip();
    else if (page == tab_14)
        set_socket_ids_for_chip();
}

void Manual_basic_pane::_slot_chip_vs_zigbee_update()
{
    tabWidget->setTabEnabled(3, test_seq::tabs_of(cbChipType->currentText()).zigbee);
}

// ---- Wi-Fi selectors ---------------------------------------------------------------------------

void Manual_basic_pane::slot_wifi_widget_update(QComboBox *changed)
{
    try {
        // The texts are read once here, so the steps below work with the rate and mode from before
        // any refill in this call.
        const QString chip = cbChipType->currentText();
        const QString rate_name = cbWFDataRate->currentText();
        const QString mode = cbWFTestMode->currentText();
        const QString band = effective_band_text();

        // An empty rate text, as in a box without items, leaves the duty cycle field alone. When
        // the mode selector changed, the mode's rule further down has the last word.
        if (!rate_name.isEmpty()) cbWFDutyCycle->setEnabled(test_seq::duty_cycle_for_rate(rate_name));

        ckbCertificationEn->setEnabled(test_seq::certification_enabled(chip));
        set_socket_ids_for_chip();

        // No value means that the bandwidths stay as they are. A refill selects the first one, and
        // it must come before the channel update, which reads the bandwidth box.
        if (const auto bandwidths = test_seq::wifi_bandwidths(chip, band, mode, rate_name)) {
            cbWFBandWidth->clear();
            cbWFBandWidth->addItems(*bandwidths);
        }

        slot_wifi_channel_update(cbWFBandWidth->currentText());

        if (changed == cbWFTestMode) {
            const auto rates = test_seq::mode_rates(session.catalogue, chip, flag_band, mode);
            // Refilled only when the lists differ, so a mode change that offers the same rates
            // keeps the chosen rate.
            if (rates && items_of(cbWFDataRate) != *rates) refill_rate_selector(*rates);

            const test_seq::wifi_mode_states states = test_seq::wifi_mode_states_of(mode);
            leWFAtten->setEnabled(states.attenuation);
            cbWFDutyCycle->setEnabled(states.duty_cycle);
            // A mode that takes no rate locks the rate box and falls back to the first bandwidth;
            // the rate keeps its text.
            if (!states.rate) {
                cbWFDataRate->setEnabled(false);
                cbWFBandWidth->setCurrentIndex(0);
            } else {
                cbWFDataRate->setEnabled(true);
                cbWFBandWidth->setEnabled(true);
            }
        } else {
            // Reached when something other than the mode selector changed: the wave settings
            // depend on mode and rate, the station ID on the rate alone.
            const bool wave = test_seq::wave_settings_enabled(mode, rate_name);
            lb11axSetWave->setEnabled(wave);
            pb11axSetWave->setEnabled(wave);
            const bool hemu = test_seq::station_id_enabled(rate_name);
            lbStionID->setEnabled(hemu);
            cbStionID->setEnabled(hemu);
        }
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

// Works from the selectors and flag_band, not from the argument, so callers may pass anything.
void Manual_basic_pane::slot_wifi_channel_update(const QString &bandwidth_arg)
{
    Q_UNUSED(bandwidth_arg)
    const auto target = test_seq::wifi_channels(wifi_parameters, cbChipType->currentText(), flag_band,
                                                cbWFBandWidth->currentText());
    // No value keeps the present channels, and an identical list is not refilled, so the chosen
    // channel survives.
    if (target) refill_if_different(cbWFChannel, *target);
}

// Stores the new flag, then redoes the chip set-up with false, because a refill of the band box
// would discard the band just picked.
void Manual_basic_pane::slot_freq_band_select(const QString &band_arg)
{
    Q_UNUSED(band_arg)
    if (const auto flag = test_seq::band_flag(cbBand->currentText())) flag_band = *flag;
    slot_chip_type_select(false);
}

// ---- port selector ----------------------------------------------------------------------------

QStringList Manual_basic_pane::sorted_port_names()
{
    // Local ports sorted, then the configured network ports in their file's order.
    return available_ports();
}

void Manual_basic_pane::slot_com_port_update(const QString &note)
{
    Q_UNUSED(note)
    try {
        const QStringList names = sorted_port_names();
        // Every click refills the box: the list goes to the debug log only when it changed.
        if (names != listed_ports_) {
            log_debug(logging::to_text(names));
            listed_ports_ = names;
        }
        // The chosen port stays chosen while it is still there (Close names the open port); an
        // address typed in (a network port) is in no list and stays chosen as well.
        const QString chosen = cbComPort->currentText();
        cbComPort->clear();
        cbComPort->addItems(names);
        if (names.indexOf(chosen) < 0 && serial_link::looks_like_network_address(chosen))
            cbComPort->insertItem(0, chosen);
        // With COM3 and COM5 listed and COM5 chosen, this finds index 1 and selects it again. If
        // COM5 is gone the result is -1, and the first entry stays current.
        const int keep = cbComPort->findText(chosen);
        if (keep >= 0) cbComPort->setCurrentIndex(keep);
        // Opened last, so the list drops down with the new names and the kept choice.
        cbComPort->showPopup();
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::slot_com_baud_select(int index)
{
    // The connection in use keeps the rate it was opened with; a new rate applies at the
    // next open.
    Q_UNUSED(index)
}

// Chip, band and Wi-Fi selector rules of the console: which tabs, bands, bandwidths, rates and
// channels the chosen chip offers. These slots only change widgets and flag_band; they send
// nothing to the DUT.
#include "console/Manual_basic_pane.h"

#include "link/port_list.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/baselib/userlog.h"

#include "resource/widgets/myQComboBox.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

#include <exception>

namespace {
const QString k24G = QStringLiteral("2.4G");
const QString k5G = QStringLiteral("5G");
const QString k6G = QStringLiteral("6G");
const QStringList kBw20{QStringLiteral("20M")};
const QStringList kBw20_40{QStringLiteral("20M"), QStringLiteral("40M")};
const QStringList kBwAll{QStringLiteral("20M"), QStringLiteral("40M"), QStringLiteral("80M"),
                         QStringLiteral("160M")};

QStringList items_of(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
}  // namespace

bool Manual_basic_pane::is_tx_mode(const QString &mode)
{
    return mode == QLatin1String("TX continues") || mode == QLatin1String("TX packet");
}

bool Manual_basic_pane::refill_if_different(QComboBox *box, const QStringList &items)
{
    if (items_of(box) == items)
        return false;
    box->clear();
    box->addItems(items);
    return true;
}

void Manual_basic_pane::refill_rate_selector(const QStringList &rates)
{
    cbWFDataRate->clear();
    cbWFDataRate->addItems(rates);
    _add_data_rate_tool_tip(rates);
}

void Manual_basic_pane::_add_data_rate_tool_tip(const QStringList &rates)
{
    for (int i = 0; i < rates.size() && i < cbWFDataRate->count(); ++i)
        cbWFDataRate->setItemData(i, rates.at(i), Qt::ToolTipRole);
}

QString Manual_basic_pane::effective_band_text() const
{
    const QString chip = cbChipType->currentText();
    if (in_group(chip_support_wifi6_2g4_5g_manual, chip) ||
        in_group(chip_support_wifi6_2g4_5g_mimo_manual, chip))
        return cbBand->currentText();
    return k24G;
}

// ---- chip selector ------------------------------------------------------------------------

void Manual_basic_pane::slot_chip_type_select(const QString &chip)
{
    Q_UNUSED(chip)
    slot_chip_type_select(true);
}

void Manual_basic_pane::slot_chip_type_select(bool refill_band)
{
    try {
        const QString chip = cbChipType->currentText();
        tav_params.chip_type = chip;

        lbBand->hide();
        cbBand->hide();
        lbChanSel->hide();
        cbChanSel->hide();

        const bool dual_band = in_group(chip_support_wifi6_2g4_5g_manual, chip);
        const bool tri_band = in_group(chip_support_wifi6_2g4_5g_mimo_manual, chip);
        if (dual_band) {
            lbBand->show();
            cbBand->show();
            if (refill_band) {
                cbBand->clear();
                cbBand->addItems({k24G, k5G});
            }
        } else if (tri_band) {
            lbBand->show();
            cbBand->show();
            if (refill_band) {
                cbBand->clear();
                cbBand->addItems({k24G, k5G, k6G});
            }
        }
        if (tri_band) {
            lbChanSel->show();
            cbChanSel->show();
        }

        if (!dual_band && !tri_band && cbBand->isHidden()) {
            flag_band = 0;
        } else {
            const QString band = cbBand->currentText();
            if (band == k24G) flag_band = 0;
            else if (band == k5G) flag_band = 1;
            else if (band == k6G) flag_band = 2;
        }

        if (in_group(chip_support_11ax_20_manual, chip)) {
            if (flag_band == 0)
                refill_rate_selector(support_tx_rate_wifi6);
            else if (flag_band == 1)
                refill_rate_selector(tri_band ? support_tx_rate_5g_wifi6_tav6a : support_tx_rate_5g_wifi6);
            else if (flag_band == 2)
                refill_rate_selector(support_tx_rate_6g_wifi6_tav6a);
            remove_placeholder_frames();
            pb11axSetWave->show();
            lb11axSetWave->show();
            lbStionID->show();
            cbStionID->show();
        } else {
            refill_rate_selector(support_rate_wifi4);
            pb11axSetWave->hide();
            lb11axSetWave->hide();
            lbStionID->hide();
            cbStionID->hide();
            lbChanSel->hide();
            cbChanSel->hide();
            add_placeholder_frames();
        }

        if (in_group(chip_support_uart_only_manual, chip)) {
            if (cbSerialMode->count() != 1) {
                cbSerialMode->clear();
                cbSerialMode->addItem(QStringLiteral("UART"));
            }
            cbSerialMode->setEnabled(false);
        } else {
            if (cbSerialMode->count() != 2) {
                cbSerialMode->clear();
                cbSerialMode->addItems({QStringLiteral("UART"), QStringLiteral("USB")});
            }
            cbSerialMode->setEnabled(true);
        }

        _slot_chip_vs_bt_update();
        slot_wifi_widget_update(cbWFTestMode);
        _slot_chip_vs_zigbee_update();
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::add_placeholder_frames()
{
    if (frame_1 || !glWiFiTest)
        return;
    frame_1 = new QFrame(tab_3);
    frame_1->setObjectName(QStringLiteral("frame_1"));
    frame_2 = new QFrame(tab_3);
    frame_2->setObjectName(QStringLiteral("frame_2"));
    glWiFiTest->addWidget(frame_1, 4, 0, 1, 1);
    glWiFiTest->addWidget(frame_2, 4, 1, 1, 1);
}

void Manual_basic_pane::remove_placeholder_frames()
{
    for (QFrame **f : {&frame_1, &frame_2}) {
        if (!*f) continue;
        if (glWiFiTest) glWiFiTest->removeWidget(*f);
        delete *f;
        *f = nullptr;
    }
}

void Manual_basic_pane::_slot_chip_vs_bt_update()
{
    const QString chip = cbChipType->currentText();
    tabWidget->setTabEnabled(0, true);
    tabWidget->setTabEnabled(2, true);
    if (in_group(chip_wo_bt_ble_manual, chip)) {
        tabWidget->setTabEnabled(1, false);
        tabWidget->setCurrentIndex(0);
    } else if (in_group(chip_wi_wifi_bt_ble42_manual, chip) || in_group(chip_wi_wifi_ble50_manual, chip)) {
        tabWidget->setTabEnabled(1, true);
        fill_bt_modes_for_chip();
        tabWidget->setCurrentIndex(0);
    } else if (in_group(chip_wo_wifi_wi_ble50_manual, chip)) {
        tabWidget->setTabEnabled(1, true);
        tabWidget->setTabEnabled(0, false);
        tabWidget->setTabEnabled(2, false);
        fill_bt_modes_for_chip();
        tabWidget->setCurrentIndex(1);  // fills the BT page at its first show
    }
}

void Manual_basic_pane::fill_bt_modes_for_chip()
{
    if (!testPageFilled(tab_4))
        return;  // the page gets them when it is filled
    const QString chip = cbChipType->currentText();
    if (in_group(chip_wi_wifi_bt_ble42_manual, chip))
        refill_if_different(cbBTTestMode, {QStringLiteral("BT TX"), QStringLiteral("BT RX"), QStringLiteral("BLE TX"),
                                           QStringLiteral("BLE RX"), QStringLiteral("TX tone")});
    else if (in_group(chip_wi_wifi_ble50_manual, chip) || in_group(chip_wo_wifi_wi_ble50_manual, chip))
        refill_if_different(cbBTTestMode, {QStringLiteral("BLE50 TX continue"), QStringLiteral("BLE50 TX"),
                                           QStringLiteral("BLE50 RX"), QStringLiteral("TX tone")});
}

void Manual_basic_pane::set_socket_ids_for_chip()
{
    if (!testPageFilled(tab_14))
        return;
    const QString id = in_group(chip_old_sdk_manual, cbChipType->currentText()) ? QStringLiteral("0")
                                                                                : QStringLiteral("54");
    STA_leSocketID->setText(id);
    AP_leSocketID->setText(id);
}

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
    tabWidget->setTabEnabled(3, in_group(chip_wi_zigbee_manual, cbChipType->currentText()));
}

// ---- Wi-Fi selectors ---------------------------------------------------------------------------

void Manual_basic_pane::slot_wifi_widget_update(QComboBox *changed)
{
    try {
        const QString chip = cbChipType->currentText();
        const QString rate_name = cbWFDataRate->currentText();
        const QString mode = cbWFTestMode->currentText();
        const QString band = effective_band_text();
        const bool tone = mode.contains(QLatin1String("Tone"));
        const bool old_chip = in_group(chip_11n_20_only_manual, chip);
        const bool tav6a = in_group(chip_support_wifi6_2g4_5g_mimo_manual, chip);

        QString rate_mode;
        if (!rate_name.isEmpty()) {
            const QString symbol = WFParameters::rate_symbol(rate_name);
            cbWFDutyCycle->setEnabled(!symbol.contains(QLatin1String("hetb")));
            rate_mode = rfglobal::rate_mode_dic.at(symbol);
        }

        ckbCertificationEn->setEnabled(!in_group(chip_old_sdk_manual, chip));
        set_socket_ids_for_chip();

        // Bandwidths: the first matching rule decides.
        const bool wide_band = (band == k5G || band == k6G);
        const QStringList *bandwidths = nullptr;
        if (tone) {
            if (old_chip) bandwidths = &kBw20;
            else if (tav6a && band == k24G) bandwidths = &kBw20_40;
            else if (tav6a && wide_band) bandwidths = &kBwAll;
            else bandwidths = &kBw20_40;
        } else if (old_chip) {
            bandwidths = &kBw20;
        } else if (tav6a) {
            if (rate_name.isEmpty()) {
                bandwidths = nullptr;
            } else if (band == k24G) {
                const bool two = rate_mode == QLatin1String("11n_20") ||
                                 rate_mode == QLatin1String("11n_40") || rate_mode == QLatin1String("11ax");
                bandwidths = two ? &kBw20_40 : &kBw20;
            } else if (wide_band) {
                if (rate_mode == QLatin1String("11n_20") || rate_mode == QLatin1String("11n_40"))
                    bandwidths = &kBw20_40;
                else if (rate_mode == QLatin1String("11ac") || rate_mode == QLatin1String("11ax"))
                    bandwidths = &kBwAll;
                else
                    bandwidths = &kBw20;
            }
        } else if (band == k24G || band == k5G) {
            bandwidths = rate_name.contains(QLatin1String("11n")) ? &kBw20_40 : &kBw20;
        }
        if (bandwidths) {
            cbWFBandWidth->clear();
            cbWFBandWidth->addItems(*bandwidths);
        }

        slot_wifi_channel_update(cbWFBandWidth->currentText());

        if (changed == cbWFTestMode) {
            const bool tx = is_tx_mode(mode);
            const QStringList *rates = nullptr;
            if (flag_band == 0) {
                if (in_group(chip_support_11ax_20_manual, chip))
                    rates = tx ? &support_tx_rate_wifi6 : &support_rx_rate_wifi6;
            } else if (flag_band == 1) {
                if (tav6a)
                    rates = tx ? &support_tx_rate_5g_wifi6_tav6a : &support_rx_rate_5g_wifi6_tav6a;
                else
                    rates = tx ? &support_tx_rate_5g_wifi6 : &support_rx_rate_5g_wifi6;
            } else if (flag_band == 2) {
                rates = tx ? &support_tx_rate_6g_wifi6_tav6a : &support_rx_rate_6g_wifi6_tav6a;
            }
            if (rates && items_of(cbWFDataRate) != *rates)
                refill_rate_selector(*rates);

            leWFAtten->setEnabled(!mode.contains(QLatin1String("RX")));
            cbWFDutyCycle->setEnabled(mode.contains(QLatin1String("TX packet")));
            if (tone) {
                cbWFDataRate->setEnabled(false);
                cbWFBandWidth->setCurrentIndex(0);
            } else {
                cbWFDataRate->setEnabled(true);
                cbWFBandWidth->setEnabled(true);
            }
        } else {
            const bool wave = is_tx_mode(mode) && rate_name.contains(QLatin1String("11ax"));
            lb11axSetWave->setEnabled(wave);
            pb11axSetWave->setEnabled(wave);
            const bool hemu = rate_name.contains(QLatin1String("Hemu"));
            lbStionID->setEnabled(hemu);
            cbStionID->setEnabled(hemu);
        }
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::slot_wifi_channel_update(const QString &bandwidth_arg)
{
    Q_UNUSED(bandwidth_arg)
    const QString bw = cbWFBandWidth->currentText();
    const QString chip = cbChipType->currentText();
    const QStringList *target = nullptr;
    if (in_group(chip_support_wifi6_2g4_5g_mimo_manual, chip)) {
        if (flag_band == 0) {
            target = bw.contains(QLatin1String("40M")) ? &wifi_parameters.WFChan2G_40M
                                                       : &wifi_parameters.WFChan2G;
        } else if (flag_band == 1) {
            if (bw.contains(QLatin1String("20M"))) target = &wifi_parameters.WFChan5G;
            else if (bw.contains(QLatin1String("40M"))) target = &wifi_parameters.WFChan5G_40M;
            else if (bw.contains(QLatin1String("80M"))) target = &wifi_parameters.WFChan5G_80M;
            else if (bw.contains(QLatin1String("160M"))) target = &wifi_parameters.WFChan5G_160M;
        } else if (flag_band == 2) {
            if (bw.contains(QLatin1String("20M"))) target = &wifi_parameters.WFChan6G_20M;
            else if (bw.contains(QLatin1String("40M"))) target = &wifi_parameters.WFChan6G_40M;
            else if (bw.contains(QLatin1String("80M"))) target = &wifi_parameters.WFChan6G_80M;
            else if (bw.contains(QLatin1String("160M"))) target = &wifi_parameters.WFChan6G_160M;
        }
    } else {
        if (flag_band == 0) {
            target = bw.contains(QLatin1String("40M")) ? &wifi_parameters.WFChan2G_40M
                                                       : &wifi_parameters.WFChan2G;
        } else if (flag_band == 1) {
            target = bw.contains(QLatin1String("40M")) ? &wifi_parameters.WFChan5G_40M
                                                       : &wifi_parameters.WFChan5G;
        }
    }
    if (target)
        refill_if_different(cbWFChannel, *target);
}

void Manual_basic_pane::slot_freq_band_select(const QString &band_arg)
{
    Q_UNUSED(band_arg)
    const QString band = cbBand->currentText();
    if (band == k24G) flag_band = 0;
    else if (band == k5G) flag_band = 1;
    else if (band == k6G) flag_band = 2;
    slot_chip_type_select(false);
}

// ---- port selector ----------------------------------------------------------------------------

QStringList Manual_basic_pane::sorted_port_names()
{
    QStringList names = available_ports();
    names.sort();
    return names;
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
        // The chosen port stays chosen while it is still there (Close names the open port).
        const QString chosen = cbComPort->currentText();
        cbComPort->clear();
        cbComPort->addItems(names);
        const int keep = names.indexOf(chosen);
        if (keep >= 0)
            cbComPort->setCurrentIndex(keep);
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

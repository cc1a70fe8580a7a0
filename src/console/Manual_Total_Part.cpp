// Manual_Total_Part: the console window with every feature part joined.
#include "console/Manual_Total_Part.h"

// Complete type for the push worker the session owns.
#include "power_limit/cert_push.h"
#include "wave_set/ui/TavWaveSet.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>

Manual_Total_Part::Manual_Total_Part(QWidget *parent) : Manual_basic_pane(parent)
{
    // What the download pane needs of the window, and its reports as the window's signals.
    download_pane.close_serial = [this] { slot_close_serial(); };
    download_pane.ask_bin_file = [this](const QString &caption, const QString &folder,
                                        const QString &filter) {
        return ask_bin_file(caption, folder, filter);
    };
    connect(&download_pane, &Manual_download_pane::download_done, this, &Basic_pane::download_done);
    connect(&download_pane, &Manual_download_pane::download_status, this, &Basic_pane::download_status);
    connect(&download_pane, &Manual_download_pane::download_progressBar, this,
            &Basic_pane::download_progressBar);
    connect(&download_pane, &Manual_download_pane::get_mac, this, &Basic_pane::get_mac);
    common_part.ask_log_file = [this] { return ask_log_file(); };
    // After the form's own connection (slot_close_serial): the user closed the port, and the DUT
    // on it may be swapped before the next open. (A load closes the port too, for itself.)
    connect(pbCloseCom, &QPushButton::clicked, this, [this] {
        if (!pbCloseCom->isEnabled()) dut_changed(DutChange::Closed);
    });

    // Every override is in place now: run the rest of the window's construction.
    build_window();
}

// The parts go before the session: no job of theirs may still run then.
Manual_Total_Part::~Manual_Total_Part() { session.dut.shut_down(); }

void Manual_Total_Part::slot_open_serial()
{
    if (download_pane.refuse_open()) return;
    Manual_basic_pane::slot_open_serial();
}

void Manual_Total_Part::dut_changed(DutChange change)
{
    switch (change) {
    case DutChange::Reopened: wifi_part.limits_not_pushed(QStringLiteral("the port was opened again")); break;
    case DutChange::Closed: download_pane.forget_dut(false); break;
    case DutChange::ChipChanged:
        download_pane.forget_dut(true);
        wifi_part.limits_not_pushed(QStringLiteral("the chip is now %1").arg(cbChipType->currentText()));
        break;
    }
}

void Manual_Total_Part::prepare_test_page(QWidget *page)
{
    // The chip selector's lists first (the BT modes, the socket ids), then each part's page.
    Manual_basic_pane::prepare_test_page(page);
    for (ConsolePart *part :
         std::initializer_list<ConsolePart *>{&bt_part, &zigbee_part, &adaptivity_part, &manual_cmd_part})
        part->prepare_test_page(page);
}

QString Manual_Total_Part::ask_bin_file(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(this, caption, folder, filter);
}

QString Manual_Total_Part::ask_log_file() { return Common_Part::log_file_dialog(this); }

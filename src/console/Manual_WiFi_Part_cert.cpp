// Certification settings of the Wi-Fi tab: with "Certification EN" ticked the console reads the
// PHY init data image from the DUT's flash, offers its countries and pushes the chosen
// country's block into the running firmware from a worker thread; unticking switches the limits
// off again. The steps themselves are GUI-free (power_limit/cert_push.h); this file maps them
// to the widgets. The read and the push hold the session's DUT busy guard; the session stops the
// push before the port is closed or replaced.
#include "console/Manual_WiFi_Part.h"

#include "power_limit/cert_push.h"
#include "resource/widgets/combo_text.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

void Manual_WiFi_Part::refill_certification_codes(const QStringList &names)
{
    // A refill must not start a push of its own: the form's connection is off meanwhile, and
    // comes back to this part's slot (which the window's slot of that name passes the change to).
    disconnect(ui.certification_code_connection);
    const QString chosen = ui.cbCertificationCode->currentText();
    // The selector keeps showing the country being pushed, not the first one of the image.
    if (refill_if_different(ui.cbCertificationCode, names) && ui.cbCertificationCode->findText(chosen) >= 0)
        ui.cbCertificationCode->setCurrentIndex(ui.cbCertificationCode->findText(chosen));
    ui.certification_code_connection =
        combo_text::connect_index_text(ui.cbCertificationCode, this, "slot_certification_code_update");
}

QMap<int, QByteArray> Manual_WiFi_Part::read_phy_init_bin(qint64 addr)
{
    if (!session.wifi)
        throw cert::cert_error(QStringLiteral("no DUT connection to read the PHY init data image from"));
    userlog fallback(QStringLiteral("console"));
    userlog &lg = log() ? *log() : fallback;
    const std::optional<cert::FlashImage> img =
        cert::read_phy_init_bin(*session.wifi, session.chip_type, addr, session.catalogue.bin_code_dic, lg);
    cert_image_.reset();
    if (!img) return {};
    cert_image_ = std::make_shared<cert::FlashImage>(*img);
    refill_certification_codes(img->countries);
    return img->blocks;
}

void Manual_WiFi_Part::slot_enable_certification_setting_test(bool checked)
{
    userlog fallback(QStringLiteral("console"));
    userlog &lg = log() ? *log() : fallback;
    if (!checked) {
        try {
            // A push still running would interleave its commands with the ones below.
            session.stop_push();
            const DutBusy::Token talking = session.take_dut();
            if (!talking) throw cert::cert_error(QStringLiteral("the DUT is busy"));
            if (!session.wifi)
                throw cert::cert_error(QStringLiteral("no DUT connection to switch the limits off"));
            cert::disable_limits(*session.wifi, ui.cbChipType->currentText(), phy_init_addr);
            ui.lePhyInitAddr->setEnabled(false);
            ui.cbCertificationCode->setEnabled(false);
            ui.pbWFTestStart->setEnabled(true);
            log_debug(QStringLiteral("***** Disable certification parameters. *****"));
        } catch (const std::exception &e) {
            log_error(QString::fromUtf8(e.what()));
            log_error(QStringLiteral("***** Set certification parameters failed! *****"));
        }
        return;
    }

    ui.pbWFTestStart->setEnabled(false);
    ui.lePhyInitAddr->setEnabled(true);
    ui.cbCertificationCode->setEnabled(true);
    log_debug(QStringLiteral("Start to set certification parameters,please wait for 5 seconds."));
    try {
        // The previous worker (a country change while ticked) ends before anything is read.
        session.stop_push();
        // Held from the flash read to the end of the push, which the worker takes it over for.
        DutBusy::Token talking = session.take_dut();
        if (!talking) throw cert::cert_error(QStringLiteral("the DUT is busy"));
        session.catalogue._read_certification_codes();
        const QString country = ui.cbCertificationCode->currentText().toLower();
        const auto code = session.catalogue.bin_type_dic.constFind(country);
        if (code == session.catalogue.bin_type_dic.constEnd())
            throw cert::cert_error(QStringLiteral("the country \"%1\" has no certification code")
                                       .arg(ui.cbCertificationCode->currentText()));
        Certification_code = code.value();
        phy_init_addr = cert::parse_flash_address(ui.lePhyInitAddr->text());
        multi_bin_dic = read_phy_init_bin(phy_init_addr);
        if (!cert_image_)
            throw cert::cert_error(
                QStringLiteral("no PHY init data image at flash address 0x%1").arg(phy_init_addr, 0, 16));
        single_bin = cert::block_for(*cert_image_, Certification_code, lg);
        auto worker = std::make_unique<cert::fcc_limit_set>(single_bin, log(), ui.cbChipType->currentText(),
                                                            session.wifi);
        connect(worker.get(), &cert::fcc_limit_set::set_finish, this, &Manual_WiFi_Part::fcc_set_finish,
                Qt::QueuedConnection);
        session.start_push(std::move(worker), std::move(talking));
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        log_error(QStringLiteral("***** Set certification parameters failed! *****"));
    }
}

void Manual_WiFi_Part::slot_certification_code_update(const QString &)
{
    if (ui.ckbCertificationEn->isChecked()) slot_enable_certification_setting_test(true);
}

void Manual_WiFi_Part::fcc_set_finish()
{
    ui.pbWFTestStart->setEnabled(true);
    log_debug(QStringLiteral("***** Set certification parameters successfully! *****"));
}

void Manual_WiFi_Part::limits_not_pushed(const QString &why)
{
    if (!ui.ckbCertificationEn->isChecked()) return;
    ui.ckbCertificationEn->setChecked(false);
    ui.lePhyInitAddr->setEnabled(false);
    ui.cbCertificationCode->setEnabled(false);
    ui.pbWFTestStart->setEnabled(true);
    log_warn(QStringLiteral("Certification EN is unticked: %1 and no power limits have been pushed since; "
                            "tick it to push the limits of %2.")
                 .arg(why, ui.cbCertificationCode->currentText()));
}

// Certification settings of the Wi-Fi tab: with "Certification EN" ticked the console reads the
// PHY init data image from the DUT's flash, offers its countries and pushes the chosen
// country's block into the running firmware from a worker thread; unticking switches the limits
// off again. The steps themselves are GUI-free (power_limit/cert_push.h) and run as jobs of the
// console's DUT session; this file maps them to the widgets. The session stops the push before
// the port is closed or replaced.
#include "console/Manual_WiFi_Part.h"

#include "power_limit/cert_push.h"
#include "resource/widgets/combo_text.h"
#include "shell/print_sink.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <memory>
#include <optional>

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

void Manual_WiFi_Part::slot_enable_certification_setting_test(bool checked)
{
    userlog *lg = log();
    if (!checked) {
        try {
            // A push still running would interleave its commands with the ones below.
            session.stop_push();
            if (!session.dut.has_objects())
                throw cert::cert_error(QStringLiteral("no DUT connection to switch the limits off"));
        } catch (const std::exception &e) {
            log_error(QString::fromUtf8(e.what()));
            log_error(QStringLiteral("***** Set certification parameters failed! *****"));
            return;
        }
        const QString chip = ui.cbChipType->currentText();
        const qint64 addr = phy_init_addr;
        session.dut.submit([chip, addr](DutJob &job) { cert::disable_limits(job.wifi(), chip, addr); }, this,
                           [this](const JobOutcome &o) {
                               if (!o.ok()) {
                                   log_error(o.error);
                                   log_error(
                                       QStringLiteral("***** Set certification parameters failed! *****"));
                                   return;
                               }
                               ui.lePhyInitAddr->setEnabled(false);
                               ui.cbCertificationCode->setEnabled(false);
                               ui.pbWFTestStart->setEnabled(true);
                               log_debug(QStringLiteral("***** Disable certification parameters. *****"));
                           });
        return;
    }

    ui.pbWFTestStart->setEnabled(false);
    ui.lePhyInitAddr->setEnabled(true);
    ui.cbCertificationCode->setEnabled(true);
    log_debug(QStringLiteral("Start to set certification parameters,please wait for 5 seconds."));
    try {
        // The previous push (a country change while ticked) ends before anything is read.
        session.stop_push();
        session.catalogue._read_certification_codes();
        const QString country = ui.cbCertificationCode->currentText().toLower();
        const auto code = session.catalogue.bin_type_dic.constFind(country);
        if (code == session.catalogue.bin_type_dic.constEnd())
            throw cert::cert_error(QStringLiteral("the country \"%1\" has no certification code")
                                       .arg(ui.cbCertificationCode->currentText()));
        Certification_code = code.value();
        phy_init_addr = cert::parse_flash_address(ui.lePhyInitAddr->text());
        if (!session.dut.has_objects())
            throw cert::cert_error(QStringLiteral("no DUT connection to read the PHY init data image from"));
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        log_error(QStringLiteral("***** Set certification parameters failed! *****"));
        return;
    }
    // The image is read by a job; what it holds comes back here, and the push follows as a job.
    const QString chip = session.chip_type;
    const qint64 addr = phy_init_addr;
    const QMap<int, QString> names = session.catalogue.bin_code_dic;
    auto img = std::make_shared<std::optional<cert::FlashImage>>();
    session.dut.submit(
        [chip, addr, names, lg, img](DutJob &job) {
            userlog fallback(QStringLiteral("console"));
            *img = cert::read_phy_init_bin(job.wifi(), chip, addr, names, lg ? *lg : fallback);
        },
        this,
        [this, img](const JobOutcome &o) {
            if (!o.ok()) {
                cert_image_.reset();
                log_error(o.error);
                log_error(QStringLiteral("***** Set certification parameters failed! *****"));
                return;
            }
            push_from_image(*img);
        });
}

void Manual_WiFi_Part::push_from_image(const std::optional<cert::FlashImage> &img)
{
    userlog fallback(QStringLiteral("console"));
    userlog *lg = log();
    try {
        cert_image_.reset();
        multi_bin_dic.clear();
        if (img) {
            cert_image_ = std::make_shared<cert::FlashImage>(*img);
            refill_certification_codes(img->countries);
            multi_bin_dic = img->blocks;
        }
        if (!cert_image_)
            throw cert::cert_error(
                QStringLiteral("no PHY init data image at flash address 0x%1").arg(phy_init_addr, 0, 16));
        single_bin = cert::block_for(*cert_image_, Certification_code, lg ? *lg : fallback);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        log_error(QStringLiteral("***** Set certification parameters failed! *****"));
        return;
    }
    const QByteArray block = single_bin;
    const QString chip = ui.cbChipType->currentText();
    session.start_push(
        this,
        [block, chip](DutJob &job) {
            // Between two commands the push looks at its stop token (a close, a reopen, a new push).
            cert::push_block(job.wifi(), chip, block, [&job] { return !job.stop_requested(); });
        },
        [this](const JobOutcome &o) {
            if (o.end == JobOutcome::End::Done) {
                fcc_set_finish();
            } else if (o.end == JobOutcome::End::Failed) {
                PrintSink::instance().note(o.error);
                log_error(QStringLiteral("Fail to set certification parameters!"));
            }
        });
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

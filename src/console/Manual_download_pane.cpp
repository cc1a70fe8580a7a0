// Test firmware download pane of the console.
#include "console/Manual_download_pane.h"

#include "catalogue/chip_table.h"
#include "download/chip_reset.h"
#include "download/download_engine.h"
#include "resource/widgets/myQComboBox.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include <iostream>
#include <stdexcept>

Manual_download_pane::Manual_download_pane(ConsoleSession &session, Ui_TavRFtestTool &ui,
                                           tav_param &tav_params, QObject *parent)
    : ConsolePart(session, ui, parent), tav_params(tav_params),
      port_released_(std::make_shared<std::atomic<bool>>(true))
{}

// The load is a job of the session, which the window ends (stopping the load) before its parts go.
Manual_download_pane::~Manual_download_pane() = default;

std::optional<qint64> Manual_download_pane::flash_address_of(const QString &chip)
{
    const qint64 address = chip_table::row(chip).test_firmware_address;
    if (address < 0) return std::nullopt;
    return address;
}

download_options Manual_download_pane::run_options()
{
    download_options o;
    o.log_sync_error = true;
    o.load_status_after_mac = true;
    o.announce_port = false;
    return o;
}

bool Manual_download_pane::load_running() const { return load_job_ != 0 && !port_released_->load(); }

userlog &Manual_download_pane::engine_log()
{
    if (userlog *l = log()) return *l;
    if (!fallback_log_) fallback_log_ = std::make_unique<userlog>(QStringLiteral("download"));
    return *fallback_log_;
}

void Manual_download_pane::slot_select_test_bin()
{
    log_debug(QStringLiteral("select test bin"));
    // "./Bin" is the folder beside the working folder, as every runtime folder is; handed over
    // as it stands, a dialog may open at the file system's root instead.
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(bin_path));
    const QString path = !ask_bin_file ? QString()
                                       : ask_bin_file(QStringLiteral("Open Bin File"), folder,
                                                      QStringLiteral("firmware(*.bin);;all(*.*)"));
    // A cancelled dialog keeps the image chosen before.
    if (path.isEmpty()) return;
    ui.leBinFile->setText(path);
    bin_path = QFileInfo(path).path();
}

void Manual_download_pane::slot_download_mode_select(const QString &mode) { download_mode = mode; }

void Manual_download_pane::slot_load_test_bin()
{
    if (load_running()) {
        log_warn(QStringLiteral("A firmware load is still running on %1; Load Bin is refused until it ends")
                     .arg(tav_params.port));
        return;
    }
    try {
        start_load();
    } catch (const std::exception &e) {
        log_error(QStringLiteral("Load Bin Fail, Error is :%1").arg(QString::fromUtf8(e.what())));
    }
    tav_params.addr_filename.clear();
}

void Manual_download_pane::start_load()
{
    bool ok = false;
    const QString baud_text = ui.cbComBaud->currentText();
    const int baud = baud_text.trimmed().toInt(&ok, 10);
    if (!ok || baud <= 0)
        throw std::runtime_error(
            QStringLiteral("baud rate '%1' is not a number").arg(baud_text).toStdString());
    tav_params.port_baud = baud;
    tav_params.port = ui.cbComPort->currentText();
    log_debug(download_mode);

    const QString path = ui.leBinFile->text();
    if (download_mode.contains(QLatin1String("RAM"))) {
        tav_params.tav_download_mode = kRamLoad;
        if (path.isEmpty() || !path.contains(QLatin1String(".bin"))) {
            log_warn(QStringLiteral("Please select correct bin!!"));
            return;
        }
        tav_params.filename_ram = path;
    } else {
        tav_params.tav_download_mode = kFlashLoad;
        if (!path.contains(QLatin1String(".bin"))) {
            log_warn(QStringLiteral("Please select correct bin!!"));
            return;
        }
        const auto address = flash_address_of(tav_params.chip_type);
        if (!address)
            throw std::runtime_error(QStringLiteral("%1 has no flash address for the test firmware")
                                         .arg(tav_params.chip_type)
                                         .toStdString());
        tav_params.addr_filename.clear();
        tav_params.add_file(*address, path);
        log_debug(QStringLiteral("['%1']").arg(path));
    }
    tav_params.before = ui.cbSerialMode->currentText() == QLatin1String("USB")
                            ? QStringLiteral("usb_reset")
                            : QStringLiteral("default_reset");

    // The session closes the connection, then runs the load as a job on the same port: nothing
    // else talks to the DUT until the engine has let go of it, and the reopen that download_done
    // starts is queued behind the load.
    if (close_serial) close_serial();

    download_owner owner;
    owner.options = run_options();
    owner.sink = &PrintSink::instance();
    auto released = std::make_shared<std::atomic<bool>>(false);
    // Emitted on the session thread; the window's slots get them queued.
    owner.download_status = [this](int s) { emit download_status(s); };
    owner.download_progressBar = [this](int p) { emit download_progressBar(p); };
    owner.get_mac = [this](const QString &m) { emit get_mac(m); };
    // A flash load leaves the chip in its boot ROM: restart it into the new firmware (or say how)
    // before the connection reopens.
    const bool flashed = tav_params.tav_download_mode != kRamLoad;
    owner.download_done = [this, released, flashed, port = tav_params.port, before = tav_params.before] {
        if (flashed) PrintSink::instance().note(chip_reset::restart_into_firmware(port, before).line);
        released->store(true);
        emit download_done();
    };
    port_released_ = released;
    run_succeeded_ = false;
    // While the engine owns the port, neither the connection nor a second load may take it.
    set_load_controls_enabled(false);
    const tav_param args = tav_params;
    userlog *lg = &engine_log();
    auto number = std::make_shared<quint64>(0);
    *number = load_job_ = session.dut.submit(
        [owner, args, lg](DutJob &job) {
            // A stop (the window closing) is passed on to the loader, which looks between blocks.
            const std::shared_ptr<tavtool::CancelFlag> cancel = owner.cancel;
            job.on_stop([cancel] { cancel->requested = true; });
            // Once the engine has let go of the port, the reopen that download_done starts (which
            // stops this job) must not cancel what is left of the run (its last status).
            download_owner mine = owner;
            mine.download_done = [&job, done = owner.download_done] {
                job.on_stop({});
                if (done) done();
            };
            try {
                download_bin(mine, args, *lg);
            } catch (const std::exception &e) {
                owner.sink->error(owner.options.escaped_exception_prefix + QString::fromUtf8(e.what()));
            }
        },
        this,
        [this, released, number](const JobOutcome &) {
            // A run that ends without download_done (a failure) has let go of the port as well.
            released->store(true);
            if (load_job_ == *number) load_job_ = 0;
            set_load_controls_enabled(true);
        });
}

void Manual_download_pane::set_load_controls_enabled(bool on)
{
    ui.pbLoadBin->setEnabled(on);
    // The connection that a finished load reopened keeps its open button off.
    ui.pbOpenCom->setEnabled(on && !ui.pbCloseCom->isEnabled());
}

void Manual_download_pane::forget_dut(bool image_too)
{
    // What the last load showed belongs to the DUT it ran on, not to the next one.
    ui.leStatus->setText(QStringLiteral("IDLE"));
    ui.leStatus->setStyleSheet(QString());
    run_succeeded_ = false;
    ui.progressBar->setValue(0);
    ui.textEdit->clear();
    if (image_too) ui.leBinFile->clear();
}

bool Manual_download_pane::refuse_open()
{
    if (!load_running()) return false;
    log_warn(QStringLiteral("A firmware load is still running on %1; the connection opens when it ends")
                 .arg(tav_params.port));
    return true;
}

void Manual_download_pane::download_status_update(int status)
{
    static const struct {
        int code;
        const char *text;
        const char *style;
    } kShown[] = {
        {1, "SYNC", "background-color: rgb(0, 0, 255);color: rgb(255,170,0)"},
        {2, "LOAD", "background-color: rgb(55, 235, 61);color: rgb(251, 255, 12)"},
        {3, "SUCC", "background-color: rgb(255, 255, 0);color: rgb(6, 18, 255)"},
        {4, "FAIL", "background-color: rgb(255, 0, 0);color: rgb(255, 255, 255)"},
    };
    // 100 % is shown once the load has succeeded, and only then (see download_progressBar_update).
    if (status == 1) run_succeeded_ = false;
    if (status == 3) {
        run_succeeded_ = true;
        ui.progressBar->setValue(100);
    }
    for (const auto &s : kShown) {
        if (s.code != status) continue;
        ui.leStatus->setText(QString::fromLatin1(s.text));
        ui.leStatus->setStyleSheet(QString::fromLatin1(s.style));
    }
}

void Manual_download_pane::download_progressBar_update(int percent)
{
    // The engine reports a block when it sends it: its 100 comes while the last block is still
    // being written and checked, so the bar stops at 99 until the load has succeeded.
    ui.progressBar->setValue(run_succeeded_ ? percent : qMin(percent, 99));
}

void Manual_download_pane::write_mac(const QString &mac) { ui.textEdit->setText(mac); }

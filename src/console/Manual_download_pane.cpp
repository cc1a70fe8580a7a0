// Test firmware download pane of the console.
#include "console/Manual_download_pane.h"

#include "catalogue/chip_table.h"
#include "download/chip_reset.h"
#include "download/download_engine.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "resource/widgets/myQComboBox.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>

#include <iostream>
#include <stdexcept>

Manual_download_pane::Manual_download_pane(ConsoleSession &session, Ui_TavRFtestTool &ui,
                                           tav_param &tav_params, QObject *parent)
    : ConsolePart(session, ui, parent), tav_params(tav_params),
      port_released_(std::make_shared<std::atomic<bool>>(true))
{}

Manual_download_pane::~Manual_download_pane()
{
    // The worker reports through this window: it must end before the window goes.
    if (thread_load_) {
        thread_load_->stop();
        thread_load_->wait();
    }
}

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

bool Manual_download_pane::load_running() const
{
    return thread_load_ && thread_load_->isRunning() && !port_released_->load();
}

userlog &Manual_download_pane::engine_log()
{
    if (userlog *l = log()) return *l;
    if (!fallback_log_) fallback_log_ = std::make_unique<userlog>(QStringLiteral("download"));
    return *fallback_log_;
}

void Manual_download_pane::slot_select_test_bin()
{
    log_debug(QStringLiteral("select test bin"));
    const QString path = !ask_bin_file ? QString()
                                       : ask_bin_file(QStringLiteral("Open Bin File"), bin_path,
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
        tav_params.tav_download_mode = 1;
        if (path.isEmpty() || !path.contains(QLatin1String(".bin"))) {
            log_warn(QStringLiteral("Please select correct bin!!"));
            return;
        }
        tav_params.filename_ram = path;
    } else {
        tav_params.tav_download_mode = 2;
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

    if (close_serial) close_serial();
    // The engine talks to the DUT's boot loader until it lets go of the port: nobody else may.
    auto talking = std::make_shared<DutBusy::Token>(session.take_dut(ConsoleSession::kFirmwareLoad));
    if (!*talking) return;

    download_owner owner;
    owner.options = run_options();
    owner.sink = &PrintSink::instance();
    auto released = std::make_shared<std::atomic<bool>>(false);
    owner.download_status = [this](int s) { emit download_status(s); };
    owner.download_progressBar = [this](int p) { emit download_progressBar(p); };
    owner.get_mac = [this](const QString &m) { emit get_mac(m); };
    // A flash load leaves the chip in its boot ROM: restart it into the new firmware (or say how)
    // before the connection reopens.
    const bool flashed = tav_params.tav_download_mode != 1;
    owner.download_done = [this, released, talking, flashed, port = tav_params.port,
                           before = tav_params.before] {
        if (flashed) PrintSink::instance().note(chip_reset::restart_into_firmware(port, before).line);
        released->store(true);
        talking->release();  // before the reopen that download_done starts
        emit download_done();
    };
    if (thread_load_) thread_load_->wait();  // a finished run's thread is still being joined
    port_released_ = released;
    run_succeeded_ = false;
    thread_load_ = std::make_unique<download_worker>(owner, tav_params, engine_log());
    // A run that ends without download_done (a failure) has let go of the port as well.
    connect(thread_load_.get(), &QThread::finished, this, [released, talking] {
        released->store(true);
        talking->release();
    });
    talking->hand_to(thread_load_.get());
    thread_load_->start();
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

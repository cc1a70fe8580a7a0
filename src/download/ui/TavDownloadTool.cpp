#include "download/ui/TavDownloadTool.h"

#include "catalogue/chip_table.h"
#include "download/chip_reset.h"
#include "link/port_list.h"
#include "resource/widgets/fit_to_contents.h"
#include "resource/widgets/myQComboBox.h"
#include "resource/widgets/myQPushButton.h"
#include "resource/widgets/port_holder.h"
#include "resource/widgets/window_icon.h"
#include "shell/print_sink.h"
#include "shell/shell.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTextEdit>

#include <iostream>

namespace {

QString rgb(int r, int g, int b) { return QStringLiteral("rgb(%1, %2, %3)").arg(r).arg(g).arg(b); }

void paint_field(QLineEdit *field, const QString &colour)
{
    field->setStyleSheet(QStringLiteral("background-color: ") + colour + QLatin1Char(';'));
}

void print_line(const QString &text) { std::cout << text.toStdString() << std::endl; }

// How the status field shows each run status (codes 1 to 6).
struct StatusLook {
    const char *text;
    QString background, colour;
};
const StatusLook kStatusLooks[] = {
    {"SYNC", rgb(0, 0, 255), rgb(255, 170, 0)},   {"LOAD", rgb(55, 235, 61), rgb(251, 255, 12)},
    {"SUCC", rgb(255, 255, 0), rgb(6, 18, 255)},  {"FAIL", rgb(255, 0, 0), rgb(255, 255, 255)},
    {"STOP", rgb(255, 0, 0), rgb(255, 255, 255)}, {"Erasing", rgb(55, 235, 61), rgb(251, 255, 12)},
};

// Port names, addresses and the status in the desktop's font are wider than the form allows
// for: the fields grow with their texts (the window with them) instead of cutting them.
void fit_fields(TavDownloadTool &w)
{
    // The port box has room for the usual port names before the ports are listed: filling the
    // list must not widen the window.
    widget_fit::fit_combo_to_contents(w.cbComPort, widget_fit::typical_port_names());
    for (QComboBox *c : {w.cbChipType, w.cbBaudRate, w.cbSerialMode, w.cbLoadMode})
        widget_fit::fit_combo_to_contents(c);
    widget_fit::fit_line_edits_to_text(QList<QLineEdit *>(std::begin(w.address), std::end(w.address)));
    // The status field keeps one width for every status, so the column does not jump.
    int status_width = w.leDownloadStatus->maximumWidth();
    for (const StatusLook &l : kStatusLooks)
        status_width =
            qMax(status_width, widget_fit::line_edit_width_for(w.leDownloadStatus, QLatin1String(l.text)));
    w.leDownloadStatus->setFixedWidth(status_width);
}

}  // namespace

TavDownloadTool::TavDownloadTool(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    fit_fields(*this);
    // A missing picture leaves the default icon.
    const QIcon icon = tav_window_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    paraInit();
    widget_fit::place_on_screen(this);
    widget_fit::keep_place(this);
}

TavDownloadTool::~TavDownloadTool()
{
    // The worker reports to this window and logs through its logger: it must be gone first.
    if (thread_load) {
        thread_load->stop();
        thread_load.reset();
    }
    if (_ser && _ser->is_open()) _ser->close();
}

thread_download_bin::thread_download_bin(TavDownloadTool *window, const tav_param &args, userlog &log)
    : download_worker(window->make_owner(), args, log)
{}

void TavDownloadTool::std_DownloadTool() { WindowOutput::install(std, log, tbSerialDownload); }

userlog &TavDownloadTool::logger()
{
    if (!log) log.emplace(QStringLiteral("test"));
    return *log;
}

QVector<download::ImageRow> TavDownloadTool::image_rows_entered() const
{
    QVector<download::ImageRow> rows;
    for (int i = 0; i < image_rows; ++i)
        rows.append({selectBin[i]->isChecked(), binFile[i]->text(), address[i]->text()});
    return rows;
}

void TavDownloadTool::paraInit()
{
    pbCloseCom->setEnabled(false);
    progressBar->setValue(0);
    connect(this, &TavDownloadTool::download_done, this, [this] {
        // A run that ends after the window was closed leaves the port free: nobody here would
        // see that the window holds it.
        if (window_closed_) {
            logger().info(
                QStringLiteral("%1 stays closed: the download tool window is closed.").arg(tav_params.port));
            enter_state(State::PortClosed);
            return;
        }
        slot_open_com();
    });
    connect(this, &TavDownloadTool::download_status, this, &TavDownloadTool::download_status_update);
    connect(this, &TavDownloadTool::download_progressBar, this,
            &TavDownloadTool::download_progressBar_update);
    connect(this, &TavDownloadTool::get_mac, this, &TavDownloadTool::write_mac);
    // After the form's own connection (slot_close_com): the user closed the port, and the DUT on
    // it may be swapped before the next Open.
    connect(pbCloseCom, &QPushButton::clicked, this, [this] {
        if (state_ == State::PortClosed) forget_dut(false);
    });
    connect(this, &TavDownloadTool::erase_done, this, [this] { slot_download_mode_select(); });

    _checkBox_enable(cbLoadMode->currentText());
    for (int i = 0; i < image_rows; ++i) {
        const int row = i + 1;
        connect(selectBin[i], &QCheckBox::stateChanged, this, [this, row] { slot_check_bin_file(row); });
        connect(binFile[i], &QLineEdit::textChanged, this, [this, row] { slot_check_bin_file_ex(row); });
        connect(address[i], &QLineEdit::textChanged, this, [this, row] { slot_check_bin_file_ex(row); });
    }

    slot_chip_type_select();
    slot_download_mode_select();
    enter_state(State::PortClosed);
}

void TavDownloadTool::enter_state(State s)
{
    state_ = s;
    const bool open = s == State::PortOpen;
    // While a run owns the port, the port row stays as the run was started: another port or
    // chip would not change the run, and "Open" could only say the port is occupied.
    const bool closed = s == State::PortClosed;
    pbOpenCom->setEnabled(closed);
    pbCloseCom->setEnabled(open);
    cbChipType->setEnabled(closed);
    cbComPort->setEnabled(closed);
    cbBaudRate->setEnabled(closed);
    gpBoxConfig->setEnabled(open);
    pbLoadBin->setEnabled(open);
    pbStopLoad->setEnabled(s == State::RunStarted);
    pbErase->setEnabled(open);
}

// ---------------------------------------------------------------------------------------------
// Status, progress, MAC

void TavDownloadTool::download_status_update(int status)
{
    if (status < 1 || status > 6) return;
    // 100 % is shown once the run has succeeded, and only then (see download_progressBar_update).
    if (status == 1) run_succeeded_ = false;
    if (status == 3) {
        run_succeeded_ = true;
        progressBar->setValue(100);
    }
    const StatusLook &l = kStatusLooks[status - 1];
    leDownloadStatus->setText(QLatin1String(l.text));
    leDownloadStatus->setStyleSheet(
        QStringLiteral("background-color: %1; color: %2;").arg(l.background, l.colour));
}

void TavDownloadTool::download_progressBar_update(int percent)
{
    // The engine reports a block when it sends it, so its 100 comes while the last block is
    // still being written and checked: until the run succeeds the bar stops at 99, and a run that
    // is stopped or fails never shows a full bar.
    progressBar->setValue(run_succeeded_ ? percent : qMin(percent, 99));
}

void TavDownloadTool::write_mac(const QString &mac) { teMac->setText(mac); }

// ---------------------------------------------------------------------------------------------
// Port row

void TavDownloadTool::forget_dut(bool images_too)
{
    // What the last run showed belongs to the DUT it ran on, not to the next one.
    leDownloadStatus->setText(QStringLiteral("IDLE"));
    leDownloadStatus->setStyleSheet(QString());
    run_succeeded_ = false;
    progressBar->setValue(0);
    teMac->clear();
    if (images_too)
        for (QLineEdit *field : binFile) field->clear();
}

void TavDownloadTool::slot_chip_type_select(const QString &chip)
{
    const QString previous = tav_params.chip_type;
    tav_params.chip_type = chip.isEmpty() ? cbChipType->currentText() : chip;
    // The images chosen were another chip's.
    if (!previous.isEmpty() && previous != tav_params.chip_type) forget_dut(true);
    const bool only_uart = chip_table::row(tav_params.chip_type).uart_only;
    const int wanted = only_uart ? 1 : 2;
    // Rebuilt only when the kind changes, so the choice survives a change between two chips of
    // the same kind.
    if (cbSerialMode->count() != wanted) {
        cbSerialMode->clear();
        cbSerialMode->addItems(only_uart ? QStringList{"UART"} : QStringList{"UART", "USB"});
    }
    cbSerialMode->setEnabled(!only_uart);
}

void TavDownloadTool::slot_com_port_select(const QString &)
{
    const QStringList ports = available_ports();  // sorted device names
    logger().debug(ports);
    const QString typed = cbComPort->currentText();
    cbComPort->clear();
    cbComPort->addItems(ports);
    // An address typed in (a network port) is not in any list: it stays chosen.
    if (serial_link::looks_like_network_address(typed)) {
        if (cbComPort->findText(typed) < 0) cbComPort->insertItem(0, typed);
        cbComPort->setCurrentIndex(cbComPort->findText(typed));
    }
    cbComPort->showPopup();
}

void TavDownloadTool::slot_baud_rate_select(const QString &baud)
{
    bool ok = false;
    const int v = baud.trimmed().toInt(&ok);
    if (ok) tav_params.port_baud = v;
}

void TavDownloadTool::slot_open_com()
{
    tav_params.port = cbComPort->currentText();
    _ser = serial_link::make_transport(tav_params.port, tav_params.port_baud);
    if (!_ser->open()) {
        // A network port says why it could not be reached (refused, no route, name not found,
        // timed out); a local one keeps the product's line.
        if (_ser->address().kind != serial_link::PortAddress::Local ||
            serial_link::looks_like_network_address(tav_params.port))
            logger().warn(QStringLiteral("Can not open %1: %2").arg(tav_params.port, _ser->error_string()));
        else
            logger().warn(QStringLiteral("Access %1 is occupied!").arg(tav_params.port));
        // The console, hidden while this window is shown, may still hold the port: say so
        // rather than leave the user looking for another program.
        const QString holder = port_holder::holder_of(tav_params.port, this);
        if (!holder.isEmpty())
            logger().warn(
                QStringLiteral("%1 is open in the %2 window: close it there (Close), then open it here.")
                    .arg(tav_params.port, holder));
        return;
    }
    if (_ser->is_open()) {
        logger().debug(QStringLiteral("Open %1 success!").arg(tav_params.port));
        port_holder::set_held_port(this, tav_params.port);
        enter_state(State::PortOpen);
    } else {
        logger().warn(QStringLiteral("Can not open %1").arg(tav_params.port));
    }
}

void TavDownloadTool::slot_close_com()
{
    if (_ser) _ser->close();
    if (!_ser || !_ser->is_open()) {
        port_holder::set_held_port(this, QString());
        logger().debug(QStringLiteral("Close com%1 success!").arg(tav_params.port));
        enter_state(State::PortClosed);
    }
}

// ---------------------------------------------------------------------------------------------
// Image rows

void TavDownloadTool::slot_select_bin(const QString &buttonName)
{
    // A relative folder (the start's "./Bin") is the one beside the working folder, as the other
    // runtime folders are; a dialog handed it as it stands may open at the file system's root.
    const QString chosen = ask_open_bin(QDir::cleanPath(QDir::current().absoluteFilePath(bin_path)));
    logger().debug(chosen);
    // A cancelled dialog changes nothing: the row keeps the image the user had chosen.
    if (chosen.isEmpty()) return;
    bin_path = QFileInfo(chosen).path();
    QLineEdit *field = nullptr;
    if (buttonName == QLatin1String("pbSelectBin"))
        field = leBinFile_1;
    else if (buttonName.contains(QLatin1String("pbSelectBin_2")))
        field = leBinFile_2;
    else if (buttonName.contains(QLatin1String("pbSelectBin_3")))
        field = leBinFile_3;
    else if (buttonName.contains(QLatin1String("pbSelectBin_4")))
        field = leBinFile_4;
    if (field) field->setText(chosen);
}

void TavDownloadTool::_check_bin_default(QLineEdit *field) { paint_field(field, rgb(255, 255, 255)); }

void TavDownloadTool::slot_check_bin_file(int row)
{
    if (row < 1 || row > image_rows) return;
    const int i = row - 1;
    if (!selectBin[i]->isChecked()) {
        _check_bin_default(binFile[i]);
        _check_bin_default(address[i]);
        return;
    }
    const auto colour_of = [](QLineEdit *f) { return f->text().isEmpty() ? rgb(255, 0, 0) : rgb(0, 255, 0); };
    paint_field(binFile[i], colour_of(binFile[i]));
    // A RAM download takes no address: row 1's address keeps its colour then.
    if (!(row == 1 && cbLoadMode->currentText() == QLatin1String("RAM")))
        paint_field(address[i], colour_of(address[i]));
}

void TavDownloadTool::slot_check_bin_file_ex(int row) { slot_check_bin_file(row); }

void TavDownloadTool::_checkBox_enable(const QString &mode)
{
    const bool ram = mode.contains(QLatin1String("RAM"));
    if (ram) {
        // Untick and tick again so row 1's check runs even when it was ticked already.
        cbSelectBin_1->setChecked(false);
        cbSelectBin_1->setChecked(true);
    }
    for (int i = 0; i < image_rows; ++i) {
        const bool on = !ram || i == 0;
        if (ram && i > 0) selectBin[i]->setChecked(false);
        selectBin[i]->setEnabled(on);
        binFile[i]->setEnabled(on);
        selectBinButton[i]->setEnabled(on);
        address[i]->setEnabled(!ram);
    }
}

void TavDownloadTool::slot_download_mode_select(const QString &mode)
{
    download_mode = mode.isEmpty() ? cbLoadMode->currentText() : mode;
    _checkBox_enable(download_mode);
}

// ---------------------------------------------------------------------------------------------
// Log pane

void TavDownloadTool::slot_log_clear() { tbSerialDownload->clear(); }

void TavDownloadTool::slot_log_save()
{
    const QString name = safe_file::with_suffix(ask_save_log(), QStringLiteral("txt"));
    if (name.isEmpty()) return;
    try {
        safe_file::write_file(name, StdRedirect::saved_text(tbSerialDownload).toUtf8());
    } catch (const safe_file::Error &e) {
        print_line(QStringLiteral("Error: the log was not saved: %1").arg(e.text()));
    }
}

// ---------------------------------------------------------------------------------------------
// Combine

void TavDownloadTool::slot_combine_bin()
{
    try {
        const QVector<download::RowImage> images = download::counted_rows(image_rows_entered());
        _combine_bin_addr = download::get_combine_bin_dic(images);
        download::combine_bin(images, cbChipType->currentText(), &logger());
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
        return;
    }
    logger().debug(QStringLiteral("******************* combine multi bin successfully! *******************"));
    show_combined(QStringLiteral("./combin_bin"));
}

// ---------------------------------------------------------------------------------------------
// Start, stop, erase

void TavDownloadTool::fill_flash_rows()
{
    const QVector<download::RowImage> images = download::flash_rows(image_rows_entered());
    QStringList paths;
    for (const download::RowImage &img : images) paths << img.path;
    print_line(logging::to_text(paths));
    tav_params.addr_filename.clear();
    for (const download::RowImage &img : images) tav_params.add_file(img.address, img.path);
}

void TavDownloadTool::slot_load_bin(const QString &mode)
{
    download_mode = mode == QLatin1String("Erase") ? mode : cbLoadMode->currentText();
    logger().debug(download_mode);
    try {
        if (download_mode.contains(QLatin1String("RAM"))) {
            tav_params.tav_download_mode = kRamLoad;
            const QString path = leBinFile_1->text();
            if (path.isEmpty() || !path.contains(QLatin1String(".bin"))) {
                logger().warn(download::wrong_bin_message());
                return;
            }
            download::check_readable({1, path, 0});
            tav_params.filename_ram = path;
        } else if (download_mode.contains(QLatin1String("Flash"))) {
            tav_params.tav_download_mode = kFlashLoad;
            // A ticked image without an address would be left out of the download without a
            // word: the user meant it to be written.
            const QVector<download::ImageRow> rows = image_rows_entered();
            for (int i = 0; i < rows.size(); ++i) {
                if (rows[i].ticked && !rows[i].path.trimmed().isEmpty() &&
                    rows[i].address.trimmed().isEmpty()) {
                    logger().warn(missing_address_message(i + 1, rows[i].path));
                    return;
                }
            }
            fill_flash_rows();
        } else if (download_mode == QLatin1String("Erase")) {
            tav_params.tav_download_mode = kFlashErase;
        }
    } catch (const std::exception &e) {
        // A bad row or an image that cannot be read: the port stays with the window.
        tav_params.addr_filename.clear();
        logger().warn(QString::fromUtf8(e.what()));
        return;
    }
    tav_params.before = cbSerialMode->currentText() == QLatin1String("USB") ? QStringLiteral("usb_reset")
                                                                            : QStringLiteral("default_reset");
    if (_ser && _ser->is_open()) slot_close_com();
    enter_state(State::RunStarted);
    run_succeeded_ = false;
    start_worker();
    // The worker runs on its own copy: the window keeps no file contents between runs.
    tav_params.addr_filename.clear();
}

QString TavDownloadTool::missing_address_message(int row, const QString &path)
{
    return QStringLiteral("Row %1 (%2) is ticked but has no flash address: enter its address or untick it!!")
        .arg(row)
        .arg(path);
}

download_options TavDownloadTool::run_options()
{
    download_options o;
    // The window does not log the loader's reason for a failed sync, shows "loading" when the
    // transfer starts, names the port first, and writes uncompressed the chips the table says
    // so of this window as well.
    o.log_sync_error = false;
    o.load_status_after_mac = false;
    o.announce_port = true;
    o.tool_window_uncompressed = true;
    o.escaped_exception_prefix = QStringLiteral("捕获的异常为: ");
    return o;
}

download_owner TavDownloadTool::make_owner()
{
    download_owner owner;
    owner.options = run_options();
    owner.sink = &PrintSink::instance();
    const quint64 run = run_id_;
    // Called on the worker thread: hop to the GUI thread and emit there, unless the run has been
    // stopped meanwhile (its reports may still be queued when the user presses Stop).
    const auto deliver = [this, run](std::function<void()> emitter) {
        QMetaObject::invokeMethod(
            this,
            [this, run, emitter] {
                if (run == run_id_) emitter();
            },
            Qt::QueuedConnection);
    };
    owner.download_status = [this, deliver](int code) {
        deliver([this, code] { emit download_status(code); });
    };
    owner.download_progressBar = [this, deliver](int p) {
        deliver([this, p] { emit download_progressBar(p); });
    };
    owner.get_mac = [this, deliver](const QString &mac) { deliver([this, mac] { emit get_mac(mac); }); };
    // A flash load leaves the chip in its boot ROM: restart it into the new firmware (or say how).
    const bool flashed = tav_params.tav_download_mode == kFlashLoad;
    owner.download_done = [this, deliver, flashed, port = tav_params.port, before = tav_params.before] {
        if (flashed) print_line(chip_reset::restart_into_firmware(port, before).line);
        deliver([this] { emit download_done(); });
    };
    owner.erase_done = [this, deliver] { deliver([this] { emit erase_done(); }); };
    return owner;
}

void TavDownloadTool::start_worker()
{
    // One worker at a time: a run that is still going is waited for before it is replaced.
    if (thread_load) thread_load->wait();
    ++run_id_;
    thread_load = std::make_unique<thread_download_bin>(this, tav_params, logger());
    // A run that ends without reopening the port (a failure) gives the port row back, so that
    // "Open" continues.
    connect(thread_load.get(), &QThread::finished, this, [this, run = run_id_] {
        if (run == run_id_ && state_ == State::RunStarted) enter_state(State::PortClosed);
    });
    thread_load->start();
}

void TavDownloadTool::slot_stop_load_bin()
{
    try {
        if (thread_load) {
            // The cancelled run closes its port within moments; wait for that so the window's
            // own port can be opened at once and no worker is left on the line.
            const bool was_running = thread_load->isRunning();
            ++run_id_;
            thread_load->stop();
            thread_load->wait();
            if (was_running) logger().warn(stopped_run_message(download_mode));
        }
        slot_close_com();
        slot_open_com();
        emit download_status(5);
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
    }
}

QString TavDownloadTool::stopped_run_message(const QString &mode)
{
    if (mode.contains(QLatin1String("RAM")))
        return QStringLiteral("The load was stopped: the image in the DUT's RAM is incomplete, reset the DUT "
                              "before using it.");
    if (mode == QLatin1String("Erase"))
        return QStringLiteral("The erase was stopped: the flash is partly erased.");
    return QStringLiteral("The load was stopped: the flash is partly written, load it again before "
                          "using the DUT.");
}

void TavDownloadTool::slot_erase_flash()
{
    // Erasing takes everything the chip holds (firmware, calibration, PHY init data): one stray
    // click must not do it.
    if (!ask_erase_flash()) {
        logger().info(QStringLiteral("Erase cancelled: the flash is unchanged."));
        return;
    }
    slot_load_bin(QStringLiteral("Erase"));
}

void TavDownloadTool::showEvent(QShowEvent *event)
{
    window_closed_ = false;
    QWidget::showEvent(event);
}

void TavDownloadTool::closeEvent(QCloseEvent *event)
{
    // The window is only hidden: a port it kept open would stay locked for the console and
    // every other program until the window came back to close it.
    window_closed_ = true;
    if (_ser && _ser->is_open()) slot_close_com();
    emit show_main_win_signal(QStringLiteral("close download ui."));
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

QString TavDownloadTool::ask_open_bin(const QString &folder)
{
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open Bin"), folder);
}

QString TavDownloadTool::ask_save_log()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save Uart Log"), QStringLiteral("./"),
                                        QStringLiteral("Txt File(*.txt)"));
}

bool TavDownloadTool::ask_erase_flash()
{
    return QMessageBox::question(this, QStringLiteral("Erase"),
                                 QStringLiteral("Erase the whole flash of the DUT on %1?\nEverything it "
                                                "holds is lost.")
                                     .arg(cbComPort->currentText()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TavDownloadTool::show_combined(const QString &folder)
{
    // Only so the user sees the new file: what is picked here is not used.
    QFileDialog::getOpenFileName(this, QStringLiteral("Generate combim Bin"), folder);
}

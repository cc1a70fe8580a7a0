// Opening and closing the console's serial connection to the DUT. Opening starts a new link
// thread; when the link reports the port open, the channel and the command objects are made
// over it. Everything the DUT prints is shown behind "Receive <- ".
#include "Manual_basic_pane.h"

#include "chn.h"
#include "mem.h"
#include "serial_thread.h"
#include "userlog.h"
#include "wifi.h"

#include "myQComboBox.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>

#include <exception>
#include <stdexcept>

Manual_basic_pane::Manual_basic_pane(QWidget *parent)
    : Basic_pane(parent)
{
}

Manual_basic_pane::~Manual_basic_pane()
{
    // A running QThread must not be destroyed: end the links before the window goes.
    wifi.reset();
    mem.reset();
    chn.reset();
    drop_link(serial_thread);
    serial_thread = nullptr;
    drop_link(previous_link_);
    previous_link_ = nullptr;
}

void Manual_basic_pane::drop_link(SerialThread *link)
{
    if (!link)
        return;
    QObject::disconnect(link, nullptr, this, nullptr);
    if (link->isRunning())
        link->stop();
    delete link;
}

void Manual_basic_pane::slot_open_serial()
{
    try {
        const QString com_port = cbComPort->currentText();
        const QString baud_text = cbComBaud->currentText();
        bool ok = false;
        const int com_baud = baud_text.trimmed().toInt(&ok, 10);
        chip_type = cbChipType->currentText();
        if (!ok || com_baud <= 0)
            throw std::invalid_argument(
                QStringLiteral("The baud rate \"%1\" is not a whole number, please type the baud rate.")
                    .arg(baud_text)
                    .toStdString());

        // The previous link is replaced. It is ended first if it still runs (it holds the
        // port); the channel may still refer to it, so it is kept until the channel is replaced.
        if (serial_thread) {
            SerialThread *old = serial_thread;
            serial_thread = nullptr;
            QObject::disconnect(old, nullptr, this, nullptr);
            if (old->isRunning())
                old->stop();
            if (chn && chn->com == old) {
                drop_link(previous_link_);
                previous_link_ = old;
            } else {
                drop_link(old);
            }
        }

        serial_thread = new SerialThread(com_port, com_baud);
        connect(serial_thread, &SerialThread::data_received, this, &Manual_basic_pane::print_received_data);
        connect(serial_thread, &SerialThread::command_response, this,
                &Manual_basic_pane::print_received_data);
        connect(serial_thread, &SerialThread::connect_ready, this, &Manual_basic_pane::on_serial_ready);
        serial_thread->start();

        tbSerial->append(QStringLiteral("Serial port %1 opened with baudrate %2.\n").arg(com_port).arg(com_baud));
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::print_received_data(const QString &text)
{
    print_line(QStringLiteral("Receive <- ") + text);
}

void Manual_basic_pane::on_serial_ready()
{
    // A report still queued from a link that has since been replaced is not about this one.
    if (sender() && sender() != serial_thread)
        return;
    const QString chip = cbChipType->currentText();
    const QString com_port = cbComPort->currentText();
    try {
        if (serial_thread && serial_thread->is_port_open()) {
            log_debug(QStringLiteral("open %1 sucess!").arg(com_port));
            tabWidget->setEnabled(true);
            pbOpenCom->setEnabled(false);
            pbCloseCom->setEnabled(true);

            userlog *handle = log ? &*log : nullptr;
            wifi.reset();
            mem.reset();
            chn = std::make_unique<::chn>(serial_thread, handle);
            mem = std::make_unique<::mem>(chn.get(), handle);
            wifi = std::make_unique<::wifi>(chn.get(), mem.get(), handle);
            drop_link(previous_link_);
            previous_link_ = nullptr;
        } else {
            log_warn(QStringLiteral("open %1 failed!").arg(com_port));
        }
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
    }

    if (!in_group(chip_support_wifi6_2g4_5g_mimo_manual, chip))
        return;
    // A TAV6A runs on the chain mode chosen in the chain selector. The pauses block the GUI
    // thread on purpose: nothing else may talk to the DUT in between.
    try {
        if (!wifi)
            throw std::runtime_error("the serial connection is not open");
        const QString chain = cbChanSel->currentText();
        QThread::msleep(static_cast<unsigned long>(chain_select_pause_ms));
        wifi->chip_mode_sel(chain == QLatin1String("MIMO") ? 2 : 1);
        QThread::msleep(static_cast<unsigned long>(chain_select_pause_ms));
        if (chain == QLatin1String("C0"))
            wifi->chan_sel(0);
        else if (chain == QLatin1String("C1"))
            wifi->chan_sel(1);
    } catch (const std::exception &e) {
        log_warn(QString::fromUtf8(e.what()));
        log_warn(QStringLiteral(
            "The command \"chip_mode_sel\" is not executed correctly.Please check whether the board "
            "is powered on or whether the uart line is connected correctly."));
    }
}

void Manual_basic_pane::slot_close_serial()
{
    const QString com_port = cbComPort->currentText();
    try {
        if (!serial_thread)
            throw std::runtime_error("no serial link has been opened");
        if (serial_thread->isRunning()) {
            serial_thread->stop();
            log_debug(QStringLiteral("close %1 sucess!").arg(com_port));
        }
        pbOpenCom->setEnabled(true);
        tabWidget->setEnabled(false);
        pbCloseCom->setEnabled(false);
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
        log_warn(QStringLiteral("close %1 fail").arg(com_port));
    }
}

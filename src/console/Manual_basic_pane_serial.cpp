// Opening and closing the console's serial connection to the DUT, as calls on the window's
// DutConnection. When the link reports the port open, the channel and the command objects are
// made over it. Everything the DUT prints is shown behind "Receive <- ".
#include "console/Manual_basic_pane.h"

#include "console/gui_pause.h"

#include "link/chn.h"
#include "link/serial_thread.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "resource/widgets/myQComboBox.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>

#include <exception>
#include <iostream>
#include <stdexcept>

Manual_basic_pane::Manual_basic_pane(QWidget *parent) : Basic_pane(parent)
{
    connect(&connection, &DutConnection::lines_received, this, &Manual_basic_pane::print_received_lines);
    connect(&connection, &DutConnection::command_response, this, &Manual_basic_pane::print_received_data);
    connect(&connection, &DutConnection::connect_ready, this, &Manual_basic_pane::on_serial_ready);
    fit_layout();
    connect(&connection, &DutConnection::port_lost, this, &Manual_basic_pane::on_port_lost);
}

void Manual_basic_pane::on_port_lost(const QString &)
{
    // The link has said which port is gone (shown as DUT output); the window goes to the closed
    // state so that the port can be opened again at once.
    log_warn(QStringLiteral("%1 is closed: the port went away.")
                 .arg(open_port_.isEmpty() ? cbComPort->currentText() : open_port_));
    pbOpenCom->setEnabled(true);
    tabWidget->setEnabled(false);
    pbCloseCom->setEnabled(false);
}

Manual_basic_pane::~Manual_basic_pane() = default;

void Manual_basic_pane::slot_open_serial()
{
    try {
        const QString com_port = cbComPort->currentText();
        const QString baud_text = cbComBaud->currentText();
        chip_type = cbChipType->currentText();
        const int com_baud = DutConnection::parse_baud(baud_text);

        // A push still talking through the current link ends before that link is replaced.
        session.stop_push();
        connection.open(com_port, com_baud);
        open_port_ = com_port;
        opening_baud_ = com_baud;
        session.take_connection_handles();
        // The opening line waits for the link's word: a port that cannot be opened must not read
        // as opened first (on_serial_ready prints it, on_open_failed says why not).
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
    }
}

void Manual_basic_pane::print_received_data(const QString &text)
{
    print_line(QStringLiteral("Receive <- ") + text);
}

void Manual_basic_pane::print_received_lines(const QStringList &lines_in)
{
    QStringList lines = lines_in;
    // Until the link has said the port is open, the one thing it can report is why the port
    // did not open (the DUT cannot have sent anything): that is the port's failure, not a line
    // from the DUT.
    if (opening_baud_ > 0 && !lines.isEmpty() && lines.first().startsWith(QLatin1String("Error: "))) {
        on_open_failed(lines.takeFirst().mid(7));
        if (lines.isEmpty()) return;
    }
    // A whole batch in one write: under a flood the pane gets one append per batch, not two per
    // line (the pane still sees it line by line: filters, time stamps).
    std::cout << DutConnection::received_text(lines).toStdString() << std::flush;
}

void Manual_basic_pane::on_open_failed(const QString &reason)
{
    const QString com_port = open_port_.isEmpty() ? cbComPort->currentText() : open_port_;
    opening_baud_ = 0;
    log_warn(QStringLiteral("open %1 failed!").arg(com_port));
    log_warn(QStringLiteral("Serial port %1 could not be opened: %2").arg(com_port, reason));
}

void Manual_basic_pane::on_serial_ready()
{
    const QString chip = cbChipType->currentText();
    const QString com_port = open_port_;
    bool ready = false;
    if (opening_baud_ > 0) {
        tbSerial->append(
            QStringLiteral("Serial port %1 opened with baudrate %2.\n").arg(com_port).arg(opening_baud_));
        opening_baud_ = 0;
    }
    try {
        // The objects a stopped push may still be using are replaced below: it must have ended.
        session.wait_push_ended();
        if (connection.make_objects(log ? &*log : nullptr)) {
            session.take_connection_handles();
            log_debug(QStringLiteral("open %1 sucess!").arg(com_port));
            pbOpenCom->setEnabled(false);
            pbCloseCom->setEnabled(true);
            ready = true;
            dut_changed(DutChange::Reopened);
        } else {
            log_warn(QStringLiteral("open %1 failed!").arg(com_port));
        }
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
    }

    // A TAV6A runs on the chain mode chosen in the chain selector. The window stays alive during
    // the pauses; the test tabs open only afterwards, so nothing else talks to the DUT in between.
    if (test_seq::needs_chain_setup(chip)) {
        const DutBusy::Token talking = session.take_dut();
        try {
            if (!talking) throw std::runtime_error("the DUT is busy");
            if (!wifi) throw std::runtime_error("the serial connection is not open");
            test_seq::run_chain_setup(
                *wifi, cbChanSel->currentText(), [](int ms) { gui_pause(ms); }, chain_select_pause_ms);
        } catch (const std::exception &e) {
            log_warn(QString::fromUtf8(e.what()));
            log_warn(test_seq::chain_setup_failure_message());
        }
    }
    // Closed meanwhile: the tabs stay off.
    if (ready && pbCloseCom->isEnabled()) tabWidget->setEnabled(true);
}

void Manual_basic_pane::slot_close_serial()
{
    // The port actually open, whatever the port box shows now.
    const QString com_port = open_port_.isEmpty() ? cbComPort->currentText() : open_port_;
    try {
        // A push still talking to the DUT is stopped before its link goes.
        session.stop_push();
        opening_baud_ = 0;
        if (connection.close()) log_debug(QStringLiteral("close %1 sucess!").arg(com_port));
        pbOpenCom->setEnabled(true);
        tabWidget->setEnabled(false);
        pbCloseCom->setEnabled(false);
    } catch (const std::exception &e) {
        print_line(QString::fromUtf8(e.what()));
        log_warn(QStringLiteral("close %1 fail").arg(com_port));
    }
}

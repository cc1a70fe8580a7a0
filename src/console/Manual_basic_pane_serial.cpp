// Opening and closing the console's serial connection to the DUT, as requests to the console's
// DUT session; it opens the port and makes the channel and the command objects on its own
// thread and reports back here. Everything the DUT prints is shown behind "Receive <- ".
#include "console/Manual_basic_pane.h"

#include "connection/connection.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/sequences/chip_rules.h"

#include "resource/widgets/myQComboBox.h"
#include "resource/widgets/port_holder.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>

#include <exception>
#include <iostream>
#include <stdexcept>

Manual_basic_pane::Manual_basic_pane(QWidget *parent) : Basic_pane(parent)
{
    DutConnection &connection = session.dut.connection();
    // Printed in the link thread, straight into the window's ordered output.
    connect(
        &connection, &DutConnection::lines_received, &connection,
        [this](const QStringList &lines) { print_received_lines(lines); }, Qt::DirectConnection);
    connect(&connection, &DutConnection::command_response, &connection,
            &Manual_basic_pane::print_received_data, Qt::DirectConnection);
    fit_layout();
    connect(&connection, &DutConnection::port_lost, this, &Manual_basic_pane::on_port_lost);
}

void Manual_basic_pane::on_port_lost(const QString &)
{
    // The link has said which port is gone (shown as DUT output); the window goes to the closed
    // state so that the port can be opened again at once.
    log_warn(QStringLiteral("%1 is closed: the port went away.")
                 .arg(open_port_.isEmpty() ? cbComPort->currentText() : open_port_));
    port_holder::set_held_port(this, QString());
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

        // The session stops the job talking through the current link (a push) and drops the ones
        // waiting before it replaces the link; the push's outcome says it was stopped.
        opening_ = true;
        session.dut.open(com_port, com_baud, log ? &*log : nullptr, this,
                         [this](bool ok, const QString &why) { on_serial_ready(ok, why); });
        session.stop_push();
        open_port_ = com_port;
        ever_opened_ = true;
        // The opening line waits for the link's word: a port that cannot be opened must not read
        // as opened first (on_serial_ready prints it, on_open_failed says why not).
        opening_baud_ = com_baud;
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
    // (The session hands the reason to on_serial_ready.)
    if (opening_ && !lines.isEmpty() && lines.first().startsWith(QLatin1String("Error: "))) {
        lines.removeFirst();
        if (lines.isEmpty()) return;
    }
    // A whole batch in one write: under a flood the pane gets one append per batch, not two per
    // line (the pane still sees it line by line: filters, time stamps).
    std::cout << DutConnection::received_text(lines).toStdString() << std::flush;
}

void Manual_basic_pane::on_open_failed(const QString &reason)
{
    const QString com_port = open_port_.isEmpty() ? cbComPort->currentText() : open_port_;
    log_warn(QStringLiteral("open %1 failed!").arg(com_port));
    log_warn(QStringLiteral("Serial port %1 could not be opened: %2")
                 .arg(com_port, reason.isEmpty() ? QStringLiteral("the port did not open") : reason));
}

void Manual_basic_pane::on_serial_ready(bool ok, const QString &why)
{
    // Which port the console holds, so that a companion window that cannot open it can say where
    // it is held.
    port_holder::set_held_port(this, ok ? open_port_ : QString());
    const QString chip = cbChipType->currentText();
    const int baud = opening_baud_;
    opening_baud_ = 0;
    opening_ = false;
    if (!ok) {
        on_open_failed(why);
        return;
    }
    if (baud > 0)
        tbSerial->append(
            QStringLiteral("Serial port %1 opened with baudrate %2.\n").arg(open_port_).arg(baud));
    log_debug(QStringLiteral("open %1 sucess!").arg(open_port_));
    pbOpenCom->setEnabled(false);
    pbCloseCom->setEnabled(true);
    dut_changed(DutChange::Reopened);

    // A TAV6A runs on the chain mode chosen in the chain selector. The test tabs open only once
    // it is set, so nothing else is sent in between.
    if (!test_seq::needs_chain_setup(chip)) {
        tabWidget->setEnabled(true);
        return;
    }
    const QString chain = cbChanSel->currentText();
    const int pause_ms = chain_select_pause_ms;
    session.dut.submit(
        [chain, pause_ms](DutJob &job) {
            test_seq::run_chain_setup(
                job.wifi(), chain, [&job](int ms) { job.pause(ms); }, pause_ms);
        },
        this,
        [this](const JobOutcome &o) {
            if (o.end == JobOutcome::End::Failed) {
                log_warn(o.error);
                log_warn(test_seq::chain_setup_failure_message());
            }
            // Closed meanwhile: the tabs stay off.
            if (pbCloseCom->isEnabled()) tabWidget->setEnabled(true);
        });
}

void Manual_basic_pane::slot_close_serial()
{
    // The port actually open, whatever the port box shows now.
    const QString com_port = open_port_.isEmpty() ? cbComPort->currentText() : open_port_;
    if (!ever_opened_) {
        print_line(QStringLiteral("no serial link has been opened"));
        log_warn(QStringLiteral("close %1 fail").arg(com_port));
        return;
    }
    // The session stops the job still talking to the DUT (a push) and drops the ones waiting
    // before the link goes.
    session.dut.close(this, [this, com_port](bool was_running) {
        if (was_running) log_debug(QStringLiteral("close %1 sucess!").arg(com_port));
    });
    session.stop_push();
    opening_baud_ = 0;
    opening_ = false;
    pbOpenCom->setEnabled(true);
    tabWidget->setEnabled(false);
    pbCloseCom->setEnabled(false);
    port_holder::set_held_port(this, QString());
}

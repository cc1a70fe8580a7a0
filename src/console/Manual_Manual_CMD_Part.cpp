// Manual commands and their history.
#include "console/Manual_Manual_CMD_Part.h"

#include "link/chn.h"
#include "wifi_auto_test/sequences/cmd_history.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextEdit>

#include <exception>

void Manual_Manual_CMD_Part::prepare_test_page(QWidget *page)
{
    if (page == ui.tab_5) _load_cmd_list();
}

QString Manual_Manual_CMD_Part::cmd_list_file() const
{
    // A relative config_path is resolved against the working directory at each call, so loading
    // and saving meet in the same file only while that directory stays the same.
    return QDir(QFileInfo(Chip_classification::config_path).absoluteFilePath())
        .filePath(QStringLiteral("manual_cmd.txt"));
}

void Manual_Manual_CMD_Part::slot_select_manual_cmd(const QString &cmd)
{
    ui.teManualSend->setPlainText(cmd);
}

void Manual_Manual_CMD_Part::slot_manual_cmd_send()
{
    const QString cmd = ui.teManualSend->toPlainText();
    if (cmd.isEmpty()) log_warn(QStringLiteral("Cmd is empty"));
    QStringList history;
    // The combo box is the only store of the history while the program runs, so the list is
    // rebuilt from its items.
    for (int i = 0; i < ui.cbAddCmd->count(); ++i) history << ui.cbAddCmd->itemText(i);
    history = cmd_history::touch(history, cmd);
    {
        // clear() and addItems() both move the current index; with signals blocked, nothing
        // connected to the box reacts to a half-filled list.
        const QSignalBlocker quiet(ui.cbAddCmd);
        ui.cbAddCmd->clear();
        ui.cbAddCmd->addItems(history);
    }
    ui.cbAddCmd->setCurrentIndex(0);
    try {
        session.require_dut();
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
        return;
    }
    // cmd is captured by value because the job must not read the widget. The file is written only
    // after a successful send, but with the whole box, so commands that failed earlier are saved
    // along with it.
    session.run(
        this, [cmd](DutJob &job) { job.chn().runcmd(cmd, QStringLiteral("com_thread")); },
        [this](const JobOutcome &o) {
            if (o.ok()) _save_cmd_list();
        });
}

void Manual_Manual_CMD_Part::_load_cmd_list()
{
    try {
        // addItems() appends, so a second call without clearing the box would list the file's
        // entries twice.
        ui.cbAddCmd->addItems(cmd_history::load(cmd_list_file()));
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_Manual_CMD_Part::_save_cmd_list()
{
    try {
        QStringList history;
        for (int i = 0; i < ui.cbAddCmd->count(); ++i) history << ui.cbAddCmd->itemText(i);
        cmd_history::save(cmd_list_file(), history);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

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

Manual_Manual_CMD_Part::Manual_Manual_CMD_Part(QWidget *parent) : Manual_WiFi_Adaptivity_Part(parent) {}

void Manual_Manual_CMD_Part::prepare_test_page(QWidget *page)
{
    Manual_WiFi_Adaptivity_Part::prepare_test_page(page);
    if (page == tab_5) _load_cmd_list();
}

QString Manual_Manual_CMD_Part::cmd_list_file() const
{
    return QDir(QFileInfo(config_path).absoluteFilePath()).filePath(QStringLiteral("manual_cmd.txt"));
}

void Manual_Manual_CMD_Part::slot_select_manual_cmd(const QString &cmd) { teManualSend->setPlainText(cmd); }

void Manual_Manual_CMD_Part::slot_manual_cmd_send()
{
    session.run_guarded([this] {
        const QString cmd = teManualSend->toPlainText();
        if (cmd.isEmpty()) log_warn(QStringLiteral("Cmd is empty"));
        QStringList history;
        for (int i = 0; i < cbAddCmd->count(); ++i) history << cbAddCmd->itemText(i);
        history = cmd_history::touch(history, cmd);
        {
            const QSignalBlocker quiet(cbAddCmd);
            cbAddCmd->clear();
            cbAddCmd->addItems(history);
        }
        cbAddCmd->setCurrentIndex(0);
        session.require_wifi();
        session.chn->runcmd(cmd, QStringLiteral("com_thread"));
        _save_cmd_list();
    });
}

void Manual_Manual_CMD_Part::_load_cmd_list()
{
    try {
        cbAddCmd->addItems(cmd_history::load(cmd_list_file()));
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

void Manual_Manual_CMD_Part::_save_cmd_list()
{
    try {
        QStringList history;
        for (int i = 0; i < cbAddCmd->count(); ++i) history << cbAddCmd->itemText(i);
        cmd_history::save(cmd_list_file(), history);
    } catch (const std::exception &e) {
        log_error(QString::fromUtf8(e.what()));
    }
}

// Log group: clear, save, and what the pane shows.
#include "console/Common_Part.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QSaveFile>
#include <QTextBrowser>

Common_Part::Common_Part(QWidget *parent) : Manual_Manual_CMD_Part(parent)
{
    pane_filter.show_send = _showSendFlag;
    pane_filter.show_time = _showTimeFlag;
}

void Common_Part::slot_show_flag(bool)
{
    _showSendFlag = ckbShowSend->isChecked();
    log_debug(_showSendFlag ? QStringLiteral("True") : QStringLiteral("False"));
    _showTimeFlag = ckbTimeFlag->isChecked();
    pane_filter.show_send = _showSendFlag;
    pane_filter.show_time = _showTimeFlag;
}

void Common_Part::slot_clear_uart_log()
{
    tbSerial->clear();
}

QString Common_Part::ask_log_file()
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save Uart Log"), QStringLiteral("./"),
                                        QStringLiteral("Txt File(*.txt)"));
}

void Common_Part::slot_save_uart_log()
{
    const QString path = ask_log_file();
    log_debug(QStringLiteral("%1, %2").arg(path.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("accepted"), path));
    if (path.isEmpty())
        return;
    // A failed save is silent: the pane still holds the text.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(tbSerial->toPlainText().toLocal8Bit());
    f.commit();
}

// Log group: clear, save, and what the pane shows.
#include "console/Common_Part.h"

#include "shell/shell.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QTextBrowser>

Common_Part::Common_Part(ConsoleSession &session, Ui_TavRFtestTool &ui, QObject *parent)
    : ConsolePart(session, ui, parent)
{
    pane_filter.show_send = _showSendFlag;
    pane_filter.show_time = _showTimeFlag;
}

void Common_Part::slot_show_flag(bool)
{
    _showSendFlag = ui.ckbShowSend->isChecked();
    log_debug(_showSendFlag ? QStringLiteral("True") : QStringLiteral("False"));
    _showTimeFlag = ui.ckbTimeFlag->isChecked();
    pane_filter.show_send = _showSendFlag;
    pane_filter.show_time = _showTimeFlag;
}

QString Common_Part::log_file_dialog(QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Uart Log"), QStringLiteral("./"),
                                        QStringLiteral("Txt File(*.txt)"));
}

void Common_Part::slot_clear_uart_log() { ui.tbSerial->clear(); }

void Common_Part::slot_save_uart_log()
{
    const QString chosen = ask_log_file ? ask_log_file() : log_file_dialog(nullptr);
    const QString path = safe_file::with_suffix(chosen, QStringLiteral("txt"));
    log_debug(QStringLiteral("%1, %2").arg(
        path.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("accepted"), path));
    if (path.isEmpty()) return;
    // A failed save says why in the pane, which still holds the text; a log saved before under
    // that name stays as it was.
    try {
        // The pane shows long lines cut; the file gets them whole.
        safe_file::write_file(path, StdRedirect::saved_text(ui.tbSerial).toLocal8Bit());
    } catch (const safe_file::Error &e) {
        print_line(QStringLiteral("Error: the log was not saved: %1").arg(e.text()));
    }
}

// Manual_Manual_CMD_Part: the Manual tab sends any typed text to the DUT as one command and
// keeps a most-recently-used history in "manual_cmd.txt" of the configuration folder.
#pragma once

#include "console/console_part.h"

#include <QString>

class Manual_Manual_CMD_Part : public ConsolePart {
    Q_OBJECT
public:
    using ConsolePart::ConsolePart;

    // Absolute path of the history file.
    QString cmd_list_file() const;

public slots:
    void slot_manual_cmd_send();
    void slot_select_manual_cmd(const QString &cmd);

public:
    void _load_cmd_list();
    void prepare_test_page(QWidget *page) override;

protected:
    void _save_cmd_list();
};

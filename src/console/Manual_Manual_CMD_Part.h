// Manual_Manual_CMD_Part: the Manual tab sends any typed text to the DUT as one command and
// keeps a most-recently-used history in "manual_cmd.txt" of the configuration folder.
#pragma once

#include "console/Manual_WiFi_Adaptivity_Part.h"

class Manual_Manual_CMD_Part : public Manual_WiFi_Adaptivity_Part {
    Q_OBJECT
public:
    explicit Manual_Manual_CMD_Part(QWidget *parent = nullptr);

    // Absolute path of the history file.
    QString cmd_list_file() const;

public slots:
    void slot_manual_cmd_send() override;
    void slot_select_manual_cmd(const QString &cmd) override;

protected:
    void _load_cmd_list() override;
    void prepare_test_page(QWidget *page) override;
    void _save_cmd_list();
};

// Manual_WiFi_Adaptivity_Part: the adaptivity tab's station and soft-AP traffic. The default
// pass phrases and server addresses come from the setting file; the pass phrase fields are
// masked and the command echo masks them too.
#pragma once

#include "console/console_part.h"
#include "wifi_auto_test/sequences/adaptivity_sequences.h"

class Manual_WiFi_Adaptivity_Part : public ConsolePart {
    Q_OBJECT
public:
    using ConsolePart::ConsolePart;

    // Puts the setting file's defaults into the pages' fields (filling the page first).
    void load_adaptivity_defaults(const QString &path = test_seq::adaptivity_config_file());

public slots:
    void slot_sta_connect_ap();
    void slot_sta_disconnect_ap();
    void slot_sta_send_data();
    void slot_ap_create_ap();
    void slot_ap_send_data();

public:
    void prepare_test_page(QWidget *page) override;

protected:
    void set_sta_connected(bool connected);
};

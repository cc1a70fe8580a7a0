// Adaptivity traffic: the DUT joins an access point (or opens one) and sends UDP packets to a
// server, through the firmware's network shell. Field texts go into the lines unchanged; a
// field holding a line break is refused, since it would end the command early.
#pragma once

#include "wifi_auto_test/sequences/sequence_common.h"

#include <QString>

class wifi;

namespace test_seq {

struct udp_traffic {
    QString server_ip;
    QString server_port;
    QString socket_id;
    QString packet_num;
    QString packet_len;
    QString packet_delay;
};

struct soft_ap {
    QString ssid;
    QString password;
    QString channel;
    QString phy_mode;  // PHY mode letter, "n"
};

// Defaults of the adaptivity pages, from the setting file (never built in).
struct adaptivity_defaults {
    QString sta_password;
    QString sta_server_ip;
    QString ap_password;
    QString ap_server_ip;
};
// The setting file beside the program, relative to the working directory.
QString adaptivity_config_file();
// Reads [STA] and [AP] (keys ap_password, server_ip); a missing file, section or key leaves
// the field empty. Throws the configuration reader's errors for a malformed file.
adaptivity_defaults read_adaptivity_defaults(const QString &path = adaptivity_config_file());

// The chips whose firmware wants "-a noack" and has no CCA command before traffic.
bool adaptivity_old_chip(const QString &chip);

void run_sta_connect(wifi &w, const QString &ssid, const QString &password);
void run_sta_disconnect(wifi &w);
// Station traffic: CCA set-up (newer chips), socket reset, UDP socket, send; 0.3 s pauses after
// the reset and the socket.
void run_sta_send_data(wifi &w, const QString &chip, const udp_traffic &u, const Pause &pause);
void run_ap_create(wifi &w, const soft_ap &ap);
// Soft-AP traffic: as the station's without the pauses and always acknowledged.
void run_ap_send_data(wifi &w, const QString &chip, const udp_traffic &u);

}  // namespace test_seq

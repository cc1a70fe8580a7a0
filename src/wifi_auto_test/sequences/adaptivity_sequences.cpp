/*
 * Runs the adaptivity traffic for both roles, station and soft AP. The connect and create calls
 * set the operation mode first, and both send calls end in one helper that checks the fields,
 * prepares the DUT and starts the UDP packets. The chip name decides whether the CCA line is sent
 * and, for the station, which form the send command takes. No state is kept between calls, so
 * connecting or opening the AP before sending is left to the caller.
 */
#include "wifi_auto_test/sequences/adaptivity_sequences.h"

#include "catalogue/chip_classification.h"
#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

namespace test_seq {

namespace {

// The field check covers all six texts before the first command goes out, so a refused field
// leaves the DUT untouched. `noack` comes from the caller and is independent of the chip test
// inside.
void traffic(wifi &w, const QString &chip, const udp_traffic &u, const Pause &pause, bool noack)
{
    for (const QString &f :
         {u.server_ip, u.server_port, u.socket_id, u.packet_num, u.packet_len, u.packet_delay})
        if (f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('\n')))
            throw sequence_error(QStringLiteral("a traffic field holds a line break"));
    if (!adaptivity_old_chip(chip)) w.setcca_value(QStringLiteral("1"), QStringLiteral("50"));
    send_line(*w.chn_, QStringLiteral("soc -T"));
    pause_for(pause, socket_pause_ms);
    w.createUDP_socket(u.server_port);
    pause_for(pause, socket_pause_ms);
    if (noack)
        send_line(*w.chn_, QStringLiteral("soc -S -a noack -s %1 -i %2 -p %3 -l %4 -n %5 -j %6")
                               .arg(u.socket_id, u.server_ip, u.server_port, u.packet_len, u.packet_num,
                                    u.packet_delay));
    else
        w.senUDPdata(u.socket_id, u.server_ip, u.server_port, u.packet_len, u.packet_num, u.packet_delay);
}

}  // namespace

QString adaptivity_config_file() { return QStringLiteral("./config/AdaptivityConfig/AdaptivityConfig.txt"); }

adaptivity_defaults read_adaptivity_defaults(const QString &path)
{
    config_txt cfg(path);
    adaptivity_defaults d;
    const auto sections = cfg.get_sections();
    // A missing section is caught before its items are requested; a missing key falls back to the
    // empty default of value().
    const auto value = [&](const QString &section, const QString &key) {
        return sections.contains(section) ? cfg.get_items(section).value(key) : QString();
    };
    d.sta_password = value(QStringLiteral("STA"), QStringLiteral("ap_password"));
    d.sta_server_ip = value(QStringLiteral("STA"), QStringLiteral("server_ip"));
    d.ap_password = value(QStringLiteral("AP"), QStringLiteral("ap_password"));
    d.ap_server_ip = value(QStringLiteral("AP"), QStringLiteral("server_ip"));
    return d;
}

bool adaptivity_old_chip(const QString &chip)
{
    return Chip_classification::in_group(Chip_classification::chip_old_sdk_manual, chip);
}

void run_sta_connect(wifi &w, const QString &ssid, const QString &password)
{
    w.set_operation_mode(QStringLiteral("sta"));
    w.connect_ap(ssid, password);
}

void run_sta_disconnect(wifi &w) { w.disconnect_ap(); }

void run_sta_send_data(wifi &w, const QString &chip, const udp_traffic &u, const Pause &pause)
{
    traffic(w, chip, u, pause, adaptivity_old_chip(chip));
}

void run_ap_create(wifi &w, const soft_ap &ap)
{
    w.set_operation_mode(QStringLiteral("ap"));
    w.createSoftAP(ap.ssid, ap.password, ap.channel);
    w.setPhyMode(ap.phy_mode);
}

void run_ap_send_data(wifi &w, const QString &chip, const udp_traffic &u)
{
    // `noack` is false even for an old chip, which still skips the CCA line inside the helper.
    traffic(w, chip, u, Pause(), false);
}

}  // namespace test_seq

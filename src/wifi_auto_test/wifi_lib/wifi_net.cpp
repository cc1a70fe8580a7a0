// Network shell commands of the `wifi` command object (station, soft AP, UDP traffic). Every
// operation sends one line and leaves the answer to the log pane.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

namespace {

// Arguments go into the line as the caller wrote them; a line break inside one would end the
// command early and make the DUT run the rest as a second command.
QString net_line(const QString &cmd, const QStringList &flags, const QStringList &args)
{
    QString line = cmd;
    for (int i = 0; i < flags.size(); ++i) {
        const QString &a = args.value(i);
        if (a.contains(QLatin1Char('\r')) || a.contains(QLatin1Char('\n')))
            throw rfglobal::command_error(
                QStringLiteral("%1 %2: the argument holds a line break").arg(cmd, flags[i]));
        line += QLatin1Char(' ') + flags[i] + QLatin1Char(' ') + a;
    }
    return line;
}

}  // namespace

const QMap<QString, int> wifi::operation_mode = {
    {QStringLiteral("sta"), 1}, {QStringLiteral("ap"), 2}, {QStringLiteral("sta+ap"), 3}};

void wifi::set_operation_mode(const QString &mode)
{
    const auto it = operation_mode.constFind(mode);
    if (it == operation_mode.constEnd()) {
        out().note(
            QStringLiteral("Does not support the mode:%1,only supoort: \"sta\",\"ap\",\"sta+ap\"").arg(mode));
        return;
    }
    dut_send(net_line(QStringLiteral("op -S"), {QStringLiteral("-o")}, {QString::number(it.value())}));
}

void wifi::connect_ap(const QString &ssid, const QString &password)
{
    dut_send(
        net_line(QStringLiteral("sta -C"), {QStringLiteral("-s"), QStringLiteral("-p")}, {ssid, password}));
}

void wifi::disconnect_ap() { dut_send(QStringLiteral("sta -D")); }

void wifi::createSoftAP(const QString &ssid, const QString &password, const QString &channel)
{
    dut_send(net_line(QStringLiteral("ap -S"),
                      {QStringLiteral("-s"), QStringLiteral("-p"), QStringLiteral("-n")},
                      {ssid, password, channel}));
}

void wifi::setPhyMode(const QString &mode)
{
    dut_send(net_line(QStringLiteral("phy -S -o 1"), {QStringLiteral("-m")}, {mode}));
}

void wifi::setcca_value(const QString &value1, const QString &value2)
{
    dut_send(net_line(QStringLiteral("gpiotmp -C"), {QStringLiteral("-e"), QStringLiteral("-c")},
                      {value1, value2}));
}

void wifi::createUDP_socket(const QString &port)
{
    dut_send(net_line(QStringLiteral("soc -B -t UDP"), {QStringLiteral("-p")}, {port}));
}

void wifi::senUDPdata(const QString &socket_id, const QString &server_ip, const QString &server_port,
                      const QString &packet_len, const QString &packet_num, const QString &packet_interval)
{
    dut_send(net_line(QStringLiteral("soc -S"),
                      {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("-p"), QStringLiteral("-l"),
                       QStringLiteral("-n"), QStringLiteral("-j")},
                      {socket_id, server_ip, server_port, packet_len, packet_num, packet_interval}));
}

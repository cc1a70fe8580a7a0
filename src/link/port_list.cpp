/*
 * Collects port names from three sources: the system's serial ports, links in the simulator
 * folder, and one section of a configuration file. available_ports() merges them into one list,
 * and network_port_address() goes the other way, from a configured name to its address. No list is
 * kept here between calls; each call gathers its entries anew.
 */
#include "link/port_list.h"

#include "link/byte_transport.h"
#include "wifi_auto_test/baselib/config_txt.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QStringList simulator_ports(const QString &dir)
{
    QStringList out;
    QDir d(dir);
    if (!d.exists()) return out;
    // QDir::System is needed because the links lead to pseudo-terminals, which are device files;
    // QDir::Files alone would leave them out.
    const QStringList names =
        d.entryList({QString::fromLatin1(port_list::kDutSimLinkPrefix) + QLatin1Char('*')},
                    QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QFileInfo fi(d.filePath(name));
        // exists() follows the link: a dead link (target gone) reports false.
        if (fi.isSymLink() && fi.exists()) out << fi.absoluteFilePath();
    }
    out.sort();
    return out;
}

namespace port_list {

QVector<NetworkPort> network_ports(const QString &file, QStringList *problems)
{
    QVector<NetworkPort> out;
    if (!QFileInfo::exists(file)) return out;
    try {
        config_txt config(file);
        const QString section = QString::fromLatin1(kNetworkPortsSection);
        if (!config.get_sections().contains(section)) return out;
        const ini::Items items = config.get_items(section);
        for (const QString &name : items.keys()) {
            const QString address = items.value(name).trimmed();
            serial_link::PortAddress a;
            QString why;
            // `why` stays empty when the first test already fails, since the parser is then not
            // run; the message below supplies its own reason for that case.
            if (!serial_link::looks_like_network_address(address) ||
                !serial_link::parse_port_address(address, &a, &why)) {
                if (problems)
                    problems->append(QStringLiteral("%1: network port %2 left out: %3")
                                         .arg(file, name,
                                              why.isEmpty()
                                                  ? QStringLiteral("%1 is not rfc2217://HOST:PORT or "
                                                                   "socket://HOST:PORT")
                                                        .arg(address)
                                                  : why));
                continue;
            }
            out.append(NetworkPort{name, address});
        }
    } catch (const std::exception &e) {
        // Entries appended before the exception stay in the result, so a list that is not empty
        // does not prove that the whole file was read.
        if (problems) problems->append(QString::fromUtf8(e.what()));
    }
    return out;
}

}  // namespace port_list

QString network_port_address(const QString &name, const QString &file)
{
    // An address passed in directly is not a configured name and gives the same empty result as an
    // unknown one.
    if (name.isEmpty() || serial_link::looks_like_network_address(name)) return QString();
    for (const port_list::NetworkPort &p : port_list::network_ports(file))
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return p.address;
    return QString();
}

QStringList available_ports()
{
    QStringList out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) out << info.systemLocation();
    out << simulator_ports();
    // Sorting ends before the network names are added, so these stay last and in file order; a
    // name already in the list is not added twice.
    out.sort();
    out.removeDuplicates();
    for (const port_list::NetworkPort &p : port_list::network_ports())
        if (!out.contains(p.name)) out << p.name;
    return out;
}

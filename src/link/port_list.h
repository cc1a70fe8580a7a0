// Serial-port listing for the port selectors and `tavrf ports`: the machine's serial ports, the
// pseudo-terminals that running DUT simulators announce, then the network ports the product's
// configuration names.
//
// A running simulator (tools/dut_sim) publishes itself as a symbolic link
// <kDutSimRuntimeDir>/ttyTAVSIM<N> pointing to its pty slave (e.g. /dev/pts/7), and removes it
// when it exits. Links whose target no longer exists are skipped.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace port_list {
// The one folder where running simulators announce their pseudo-terminals.
inline constexpr const char kDutSimRuntimeDir[] = "/tmp/tav-dut-sim";
// Name prefix of the announcement links ("ttyTAVSIM0", "ttyTAVSIM1", ...).
inline constexpr const char kDutSimLinkPrefix[] = "ttyTAVSIM";

// The network ports of DUTs in racks behind network serial servers, relative to the working
// directory like the other runtime configuration: section [ports], one "name = address" a line,
// the address rfc2217://HOST:PORT or socket://HOST:PORT. Names are read lower-cased.
inline constexpr const char kNetworkPortsFile[] = "./config/NetworkPortConfig/NetworkPorts.txt";
inline constexpr const char kNetworkPortsSection[] = "ports";

struct NetworkPort {
    QString name;
    QString address;
};

// The network ports of `file` in file order. Entries whose address is not a network address, and
// a file that cannot be read, are left out and said in `problems` (one line each); a missing
// file is an empty list.
QVector<NetworkPort> network_ports(const QString &file = QString::fromLatin1(kNetworkPortsFile),
                                   QStringList *problems = nullptr);
}  // namespace port_list

// Full device paths of the machine's serial ports and of the live simulator links, sorted and
// without duplicates, then the names of the configured network ports in their file's order.
// Every entry can be given to SerialThread and the flash loader as the port name.
QStringList available_ports();

// The address a configured network port name stands for; empty for any other name.
QString network_port_address(const QString &name,
                             const QString &file = QString::fromLatin1(port_list::kNetworkPortsFile));

// The live simulator links in `dir` (full paths of the links themselves), sorted.
QStringList simulator_ports(const QString &dir = QString::fromLatin1(port_list::kDutSimRuntimeDir));

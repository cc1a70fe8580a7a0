// Serial-port listing for the console's port selector: the machine's serial ports plus the
// pseudo-terminals that running DUT simulators announce.
//
// A running simulator (tools/dut_sim) publishes itself as a symbolic link
// <kDutSimRuntimeDir>/ttyTAVSIM<N> pointing to its pty slave (e.g. /dev/pts/7), and removes it
// when it exits. Links whose target no longer exists are skipped.
#pragma once

#include <QString>
#include <QStringList>

namespace port_list {
// The one folder where running simulators announce their pseudo-terminals.
inline constexpr const char kDutSimRuntimeDir[] = "/tmp/tav-dut-sim";
// Name prefix of the announcement links ("ttyTAVSIM0", "ttyTAVSIM1", ...).
inline constexpr const char kDutSimLinkPrefix[] = "ttyTAVSIM";
}  // namespace port_list

// Full device paths of the machine's serial ports and of the live simulator links, sorted and
// without duplicates. Every entry can be given to QSerialPort / SerialThread as the port name.
QStringList available_ports();

// The live simulator links in `dir` (full paths of the links themselves), sorted.
QStringList simulator_ports(const QString &dir = QString::fromLatin1(port_list::kDutSimRuntimeDir));

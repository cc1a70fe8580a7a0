#include "link/port_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QStringList simulator_ports(const QString &dir)
{
    QStringList out;
    QDir d(dir);
    if (!d.exists()) return out;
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

QStringList available_ports()
{
    QStringList out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) out << info.systemLocation();
    out << simulator_ports();
    out.sort();
    out.removeDuplicates();
    return out;
}

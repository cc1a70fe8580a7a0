// Download parameter record.
#include "download/tav_param.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

void tav_param::add_file(qint64 address, const QString &path)
{
    // A device or FIFO is refused before it is opened, an image larger than any flash too.
    const QString why = safe_file::why_unreadable(path, safe_file::kMaxFirmwareBytes);
    if (!why.isEmpty() && QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("could not open %1: %2").arg(path, why).toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("could not open %1: %2").arg(path, f.errorString()).toStdString());
    addr_filename.push_back(addr_file{address, path, f.read(safe_file::kMaxFirmwareBytes)});
}

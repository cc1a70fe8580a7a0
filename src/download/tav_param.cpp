// Download parameter record.
#include "download/tav_param.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

void tav_param::add_file(qint64 address, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("could not open %1: %2").arg(path, f.errorString()).toStdString());
    addr_filename.push_back(addr_file{address, path, f.readAll()});
}

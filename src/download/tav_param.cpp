// Download parameter record.
#include "download/tav_param.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

void tav_param::add_file(qint64 address, const QString &path)
{
    addr_filename.push_back(
        addr_file{address, path, safe_file::read_bounded(path, safe_file::kMaxFirmwareBytes, QStringLiteral("the firmware image"))});
}

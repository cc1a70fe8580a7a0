#include "resource/widgets/window_icon.h"

#include <QFileInfo>
#include <QString>

QIcon tav_window_icon()
{
    // Made at the first window and kept (implicitly shared) until the process ends; the file is
    // looked up again while it is missing.
    static QIcon icon;
    if (icon.isNull()) {
        const QString path = QStringLiteral("./resource/image/tavlogo.png");
        if (QFileInfo::exists(path)) icon = QIcon(path);
    }
    return icon;
}

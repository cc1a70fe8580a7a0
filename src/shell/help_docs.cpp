#include "shell/help_docs.h"

#include <QDesktopServices>
#include <QDir>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace help_docs {

QString help_folder() { return QDir(QStringLiteral("./help")).absolutePath(); }

QString help_file_path(const QString &file_name)
{
    const QString folder = help_folder();
    // Only a name listed in the folder is opened: a topic entry cannot reach outside it.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (file_name.isEmpty() || !entries.contains(file_name))
        throw std::runtime_error("help file is not existed!");
    return folder + QStringLiteral("/") + file_name;
}

bool open_document(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace help_docs

// Opening the help documents of the folder "./help" (shared by every window's Help menu).
#pragma once

#include <QString>

namespace help_docs {

// Absolute path of the help folder "./help".
QString help_folder();

// Path of `file_name` in the help folder. Throws std::runtime_error("help file is not existed!")
// when the name is empty or no entry of the folder has it.
QString help_file_path(const QString &file_name);

// Opens `path` with the desktop's default application for its type (no shell is involved).
bool open_document(const QString &path);

}  // namespace help_docs

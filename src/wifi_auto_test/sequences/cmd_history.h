// The manual command history: most recent first, kept in "manual_cmd.txt" of the configuration
// folder so that it survives restarts.
//
// The file has one line. The form written is a JSON array of strings, which keeps every
// command exactly (quotes, backslashes, ", ", line breaks). The older form, still read, is
// the bracketed list ['cmdstop', 'tx_contin_en 1'] that cannot carry such commands.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace cmd_history {

class history_error : public std::runtime_error {
public:
    explicit history_error(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Entries of the file's text (either form).
QStringList parse(const QString &text);
// The file text of a history (the JSON form).
QString format(const QStringList &history);

// The history after sending `cmd`: it moves (or is added) to the front.
QStringList touch(QStringList history, const QString &cmd);

// Entries of the file; empty when the file does not exist; history_error when it cannot be read.
QStringList load(const QString &path);
// Replaces the file's content in one step (a crash leaves either the old or the new history),
// creating its folder when missing; history_error when it cannot be written.
void save(const QString &path, const QStringList &history);

}  // namespace cmd_history

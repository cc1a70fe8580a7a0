#include "wifi_auto_test/sequences/cmd_history.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace cmd_history {

namespace {

// The bracketed list of the older program: outer brackets dropped, every single quote
// deleted, split at ", ". "[]" gives one empty entry, as it always did.
QStringList parse_legacy(const QString &line)
{
    QString inner = line.mid(1, qMax(0, line.size() - 2));
    inner.remove(QLatin1Char('\''));
    return inner.split(QStringLiteral(", "));
}

}  // namespace

QStringList parse(const QString &text)
{
    const int nl = text.indexOf(QLatin1Char('\n'));
    const QString line = nl < 0 ? text : text.left(nl);
    // "[]" reads the old way (one empty entry); the writer never leaves an empty history.
    if (line.trimmed() != QLatin1String("[]")) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &err);
        if (err.error == QJsonParseError::NoError && doc.isArray()) {
            const QJsonArray arr = doc.array();
            QStringList out;
            bool all_text = true;
            for (const QJsonValue &v : arr) {
                if (!v.isString()) {
                    all_text = false;
                    break;
                }
                out << v.toString();
            }
            if (all_text) return out;
        }
    }
    return parse_legacy(line);
}

QString format(const QStringList &history)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(history)).toJson(QJsonDocument::Compact));
}

QStringList touch(QStringList history, const QString &cmd)
{
    history.removeAll(cmd);
    history.prepend(cmd);
    return history;
}

QStringList load(const QString &path)
{
    if (!QFileInfo::exists(path)) return {};
    QByteArray bytes;
    try {
        bytes =
            safe_file::read_bounded(path, safe_file::kMaxTextBytes, QStringLiteral("the command history"));
    } catch (const safe_file::Error &e) {
        throw history_error(e.text());
    }
    bytes = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n') + 1);
    // The older program wrote the platform's text encoding; the JSON form is UTF-8 (ASCII
    // for the brackets and quotes), which is what that encoding is here.
    return parse(QString::fromUtf8(bytes).remove(QLatin1Char('\r')));
}

void save(const QString &path, const QStringList &history)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw history_error(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
    try {
        safe_file::write_file(path, format(history).toUtf8());
    } catch (const safe_file::Error &e) {
        throw history_error(e.text());
    }
}

}  // namespace cmd_history

#include "wifi_auto_test/baselib/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace safe_file {

namespace {

QString kind_of(const QFileInfo &info)
{
    if (info.isDir()) return QStringLiteral("a folder");
    return QStringLiteral("not a regular file (a device, FIFO or socket)");
}

QString cannot_read(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("cannot read %1 %2: %3").arg(what, path, reason);
}

}  // namespace

QString why_unreadable(const QString &path, qint64 max_bytes)
{
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("no such file");
    if (!info.isFile()) return QStringLiteral("it is %1").arg(kind_of(info));
    if (info.size() > max_bytes)
        return QStringLiteral("it has %1 bytes, more than the %2 bytes such a file may have")
            .arg(info.size())
            .arg(max_bytes);
    return QString();
}

void check_readable(const QString &path, qint64 max_bytes, const QString &what)
{
    const QString why = why_unreadable(path, max_bytes);
    if (!why.isEmpty()) throw Error(cannot_read(what, path, why));
}

QByteArray read_bounded(const QString &path, qint64 max_bytes, const QString &what)
{
    check_readable(path, max_bytes, what);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Error(cannot_read(what, path, f.errorString()));
    QByteArray bytes = f.read(max_bytes + 1);
    if (bytes.size() > max_bytes)
        throw Error(
            cannot_read(what, path, QStringLiteral("it grew past %1 bytes while being read").arg(max_bytes)));
    if (f.error() != QFileDevice::NoError) throw Error(cannot_read(what, path, f.errorString()));
    return bytes;
}

Writer::Writer(const QString &path) : path_(path), file_(std::make_unique<QSaveFile>(path))
{
    // A device or FIFO under the target's name is not replaced by a regular file (a temporary
    // file renamed over /dev/full would take the device's place).
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        throw Error(QStringLiteral("cannot write %1: it is %2").arg(path_, kind_of(target)));
    // Never write the target in place, even where a temporary file cannot be made beside it.
    file_->setDirectWriteFallback(false);
    // Unbuffered: each write reaches the file system at once and its failure is seen here; a
    // buffered tail written at commit could fail without QSaveFile noticing.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
}

Writer::~Writer()
{
    if (file_ && file_->isOpen()) file_->cancelWriting();
}

void Writer::fail(const QString &reason)
{
    file_->cancelWriting();
    file_->commit();  // removes the temporary file; the target is untouched
    throw Error(QStringLiteral("cannot write %1: %2").arg(path_, reason));
}

void Writer::write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

void Writer::write(const char *data, qint64 size)
{
    if (!file_->isOpen()) throw Error(QStringLiteral("cannot write %1: the file is closed").arg(path_));
    qint64 done = 0;
    while (done < size) {
        // A short write (the last blocks of a nearly full disk) is followed by one that fails
        // with the reason.
        const qint64 n = file_->write(data + done, size - done);
        if (n <= 0) {
            const QString why = file_->error() != QFileDevice::NoError
                                    ? file_->errorString()
                                    : QStringLiteral("the write did not go through");
            fail(why);
        }
        done += n;
    }
    written_ += size;
}

void Writer::commit()
{
    if (!file_->isOpen()) throw Error(QStringLiteral("cannot write %1: the file is closed").arg(path_));
    if (!file_->flush()) fail(file_->errorString());
    if (!file_->commit()) throw Error(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
}

void Writer::cancel()
{
    if (!file_->isOpen()) return;
    file_->cancelWriting();
    file_->commit();
}

QString with_suffix(const QString &path, const QString &suffix)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + suffix;
}

void write_file(const QString &path, const QByteArray &bytes)
{
    Writer w(path);
    w.write(bytes);
    w.commit();
}

}  // namespace safe_file

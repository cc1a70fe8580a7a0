#include "wifi_auto_test/baselib/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

// The flushes of a file set to the disk are the one place that needs the platform's calls: Qt
// syncs a file only inside QSaveFile::commit, one file at a time.
#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace safe_file {

namespace {

// Starts writing the file's data to the disk without waiting for it, so that the syncs which
// follow find the data of every file of a set already on its way and the file system commits
// them together.
void start_writeback(int fd)
{
#if defined(Q_OS_LINUX)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
#endif
}

bool sync_data(int fd);

// Waits until the file's data has been written to the disk, without asking the disk to flush
// its cache (Linux); elsewhere the file is flushed on its own.
bool wait_written(int fd)
{
#if defined(Q_OS_LINUX)
    return ::sync_file_range(fd, 0, 0,
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                 SYNC_FILE_RANGE_WAIT_AFTER) == 0;
#else
    return sync_data(fd);
#endif
}

// Waits until the file's data (and what is needed to read it back) is on the disk.
bool sync_data(int fd)
{
#if defined(Q_OS_LINUX)
    return ::fdatasync(fd) == 0;
#elif defined(Q_OS_UNIX)
    return ::fsync(fd) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(fd) == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

// Waits until the folder's entries (a rename into it, a folder made in it) are on the disk.
// Windows has no such flush for a folder; its renames are journalled by NTFS.
bool sync_folder_entries(const QString &folder)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder);
    return true;
#endif
}

std::filesystem::path fs_path(const QString &path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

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

FileSet::~FileSet() { remove_temporaries(); }

void FileSet::add(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    entries_.append(Entry{path, bytes, permissions, QString()});
}

void FileSet::sync_folder(const QString &folder)
{
    const QString abs = QFileInfo(folder).absoluteFilePath();
    if (!folders_.contains(abs)) folders_ << abs;
}

void FileSet::remove_temporaries()
{
    for (Entry &e : entries_) {
        if (!e.temporary.isEmpty()) QFile::remove(e.temporary);
        e.temporary.clear();
    }
}

void FileSet::commit()
{
    const auto fail = [this](const QString &path, const QString &reason) {
        remove_temporaries();
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, reason));
    };
    QStringList folders = folders_;
    std::vector<std::unique_ptr<QFile>> files;
    for (Entry &e : entries_) {
        const QFileInfo target(e.path);
        // A device or FIFO under the target's name is not replaced by a regular file.
        if (target.exists() && !target.isFile())
            fail(e.path, QStringLiteral("it is %1").arg(kind_of(target)));
        const QString folder = target.absolutePath();
        if (!folders.contains(folder)) folders << folder;
        auto f = std::make_unique<QFile>();
        for (int attempt = 0; attempt < 16 && !f->isOpen(); ++attempt) {
            f->setFileName(QDir(folder).filePath(
                QStringLiteral(".%1.%2.tmp")
                    .arg(target.fileName(), QString::number(QRandomGenerator::global()->generate(), 36))));
            // NewOnly: never write into a file someone else made under the same name.
            if (!f->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && !f->exists())
                break;
        }
        if (!f->isOpen()) fail(e.path, f->errorString());
        e.temporary = f->fileName();
        qint64 done = 0;
        while (done < e.bytes.size()) {
            const qint64 n = f->write(e.bytes.constData() + done, e.bytes.size() - done);
            if (n <= 0)
                fail(e.path, f->error() != QFileDevice::NoError
                                 ? f->errorString()
                                 : QStringLiteral("the write did not go through"));
            done += n;
        }
        files.push_back(std::move(f));
    }
    // One flush for the whole set: every file's data is sent off, then waited for, then the disk
    // is flushed once through the last file (its cache and the file system's journal hold the
    // others' data and sizes by then), rather than one flush per file. The folder flushes after
    // the renames commit the set's names.
    for (const auto &f : files) start_writeback(f->handle());
    for (size_t i = 0; i < files.size(); ++i)
        if (!wait_written(files[i]->handle()))
            fail(entries_[int(i)].path, QStringLiteral("it could not be written to the disk"));
    if (!files.empty() && !sync_data(files.back()->handle()))
        fail(entries_.last().path, QStringLiteral("it could not be flushed to the disk"));
    for (size_t i = 0; i < files.size(); ++i) {
        files[i]->close();
        if (files[i]->error() != QFileDevice::NoError) fail(entries_[int(i)].path, files[i]->errorString());
        if (entries_[int(i)].permissions && !files[i]->setPermissions(entries_[int(i)].permissions))
            fail(entries_[int(i)].path, files[i]->errorString());
    }
    files.clear();
    QStringList renamed_new;
    for (Entry &e : entries_) {
        const bool existed = QFileInfo::exists(e.path);
        std::error_code ec;
        std::filesystem::rename(fs_path(e.temporary), fs_path(e.path), ec);
        if (ec) {
            // The set is not whole: take back the files it brought that were not there before.
            for (const QString &p : renamed_new) QFile::remove(p);
            fail(e.path, QString::fromLocal8Bit(ec.message().c_str()));
        }
        e.temporary.clear();
        if (!existed) renamed_new << e.path;
    }
    for (const QString &folder : folders)
        if (!sync_folder_entries(folder))
            throw Error(QStringLiteral("cannot write %1: its folder could not be flushed to the disk")
                            .arg(entries_.isEmpty() ? folder : entries_.first().path));
    entries_.clear();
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

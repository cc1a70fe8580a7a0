// safe_file: the one way the product writes and reads its files.
//
// Writing: the bytes go to a temporary file in the target's folder, every write is checked (the
// file is unbuffered, so no write is left for a final flush that could fail unseen), and only
// when all of them succeeded does the temporary file replace the target. On any failure the
// target is left byte-identical and an Error says which file and why.
//
// A set of files written together (FileSet): all of them go to temporary files first, are
// flushed to the disk in one go and only then renamed into place, so a failure before the
// renames leaves none of them and a power cut after the commit finds all of them.
//
// Reading: a file is read only when it is a regular file within the bound its kind allows; a
// FIFO, a device or a folder is refused before it is opened (opening a FIFO with no writer
// would block for ever, reading a device would never end), and so is a file past its bound.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <stdexcept>

class QSaveFile;

namespace safe_file {

class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// Bounds of the kinds of files the product reads.
constexpr qint64 kMiB = 1024 * 1024;
// A firmware image is no larger than the largest flash of the family (16 MB).
constexpr qint64 kMaxFirmwareBytes = 16 * kMiB;
// Scripts, configuration files, command histories, plans.
constexpr qint64 kMaxTextBytes = 4 * kMiB;
// A workbook (power limit tables are a few hundred KiB at most).
constexpr qint64 kMaxWorkbookBytes = 64 * kMiB;

// Why `path` may not be read (no such file, not a regular file, past `max_bytes`), or empty when
// it may. Nothing is opened.
QString why_unreadable(const QString &path, qint64 max_bytes);

// Throws Error("cannot read <what> <path>: <reason>") unless `path` is a regular file (after
// links) of at most `max_bytes`. Nothing is opened.
void check_readable(const QString &path, qint64 max_bytes, const QString &what);

// check_readable, then the whole file (refused if it grew past the bound meanwhile).
QByteArray read_bounded(const QString &path, qint64 max_bytes, const QString &what);

// A file written in pieces (for outputs too large to build in memory first). Nothing appears
// under `path` until commit() succeeds; destroying an uncommitted Writer removes its temporary
// file.
class Writer {
public:
    // Throws Error when the temporary file cannot be created.
    explicit Writer(const QString &path);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Throws Error at the first write that does not go through whole (disk full, I/O error).
    void write(const QByteArray &bytes);
    void write(const char *data, qint64 size);
    // Replaces the target with what was written; throws Error when that fails.
    void commit();
    // Drops what was written; the target stays as it was.
    void cancel();
    qint64 written() const { return written_; }

private:
    [[noreturn]] void fail(const QString &reason);
    QString path_;
    std::unique_ptr<QSaveFile> file_;
    qint64 written_ = 0;
};

// Files that appear together or not at all, with one flush to the disk for all of them rather
// than one per file. Nothing is written before commit().
//
//     safe_file::FileSet set;
//     set.add(dir + "/a.bin", a);
//     set.add(dir + "/b.bin", b);
//     set.commit();  // both in place and on the disk, or Error and neither
class FileSet {
public:
    FileSet() = default;
    ~FileSet();
    FileSet(const FileSet &) = delete;
    FileSet &operator=(const FileSet &) = delete;

    // `bytes` are to replace the file at `path` (whose folder must exist at commit), with
    // `permissions` when given.
    void add(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {});
    // A folder whose entries must be on the disk too (one the caller made for the files).
    void sync_folder(const QString &folder);

    // Writes every file to a temporary file beside its target, checking each write and close;
    // flushes them all to the disk; renames each over its target; flushes the folders. Throws
    // Error naming the file and the reason. A failure before the renames leaves every target as
    // it was and no temporary file behind; a failing rename removes the new files already
    // renamed that had no file before them.
    void commit();

private:
    struct Entry {
        QString path;
        QByteArray bytes;
        QFileDevice::Permissions permissions;
        QString temporary;
    };
    void remove_temporaries();
    QVector<Entry> entries_;
    QStringList folders_;
};

// `path` with ".<suffix>" added when its file name has no suffix (a save dialog's filter does
// not add it); empty stays empty.
QString with_suffix(const QString &path, const QString &suffix);

// Writer in one step: `bytes` replace the file at `path`, or Error and the file is untouched.
void write_file(const QString &path, const QByteArray &bytes);

}  // namespace safe_file

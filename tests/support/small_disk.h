// Test helper: a small tmpfs mounted in a temporary folder, to see what a writer does when the
// disk fills up under it. Mounting needs root (as in CI); where it is impossible, reason() says
// why and the test skips with it. fill_leaving(n) takes all space but about n bytes.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(int kib = 256)
    {
        if (!dir_.isValid()) {
            reason_ = QStringLiteral("no temporary folder");
            return;
        }
        QProcess p;
        p.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kib), QStringLiteral("tmpfs"), dir_.path()});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            reason_ = QStringLiteral("cannot mount a small tmpfs here (needs root): %1")
                          .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (!mounted_) return;
        QProcess p;
        p.start(QStringLiteral("umount"), {dir_.path()});
        p.waitForFinished(10000);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return mounted_; }
    QString reason() const { return reason_; }
    QString path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    // Fills the disk with a file of its own until about `leave` bytes are left.
    void fill_leaving(qint64 leave)
    {
        QFile f(path(QStringLiteral(".filler")));
        f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        const QByteArray block(1024, 'f');
        while (free_bytes() > leave + 1024 && f.write(block) == block.size()) {
        }
    }
    qint64 free_bytes() const { return QStorageInfo(dir_.path()).bytesAvailable(); }
    // Entries of the folder besides the filler (a temporary file left behind shows here).
    QStringList entries() const
    {
        QStringList e = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        e.removeAll(QStringLiteral(".filler"));
        return e;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString reason_;
};

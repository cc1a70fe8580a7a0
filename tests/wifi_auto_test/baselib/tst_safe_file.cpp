// The one writer and the one bounded reader: a full disk leaves the original untouched, devices,
// FIFOs, folders and files past their bound are refused before anything blocks.
#include "wifi_auto_test/baselib/safe_file.h"

#include "support/small_disk.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Checks that writing through safe_file either replaces a file completely or leaves it as it was,
// and that bounded reading turns down what it must not read. The write tests put known bytes in
// place, then replace, cancel or run out of space, and look at both the content and the directory
// listing for leftovers. The read tests try each refused kind of path and then a file exactly at
// the bound. Failures are expected as safe_file::Error with a text naming the path.
class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void writes_and_replaces();
    void full_disk_keeps_original_data();
    void full_disk_keeps_original();
    void device_target_is_refused();
    void reader_refuses_data();
    void reader_refuses();
    void reader_reads_within_bound();
};

static QByteArray pattern(int n, char seed)
{
    QByteArray b(n, '\0');
    // Byte i is seed + 7 * i cut to eight bits, so 'a' gives 97, 104, 111 and so on. Different
    // seeds differ at every position, which exposes a mix of old and new data.
    for (int i = 0; i < n; ++i) b[i] = char(seed + i * 7);
    return b;
}

static QByteArray contents(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened from passing as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void TestSafeFile::writes_and_replaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    safe_file::write_file(path, pattern(100, 'a'));
    QCOMPARE(contents(path), pattern(100, 'a'));
    // The second content is shorter on purpose: bytes left over from the first 100 would show in
    // the comparison.
    safe_file::write_file(path, pattern(30, 'b'));
    QCOMPARE(contents(path), pattern(30, 'b'));
    safe_file::Writer w(path);
    w.write(pattern(10, 'c'));
    w.cancel();
    QCOMPARE(contents(path), pattern(30, 'b'));
    // Hidden files are counted too, so a temporary file left by the cancelled writer would raise
    // the count to 2.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSafeFile::full_disk_keeps_original_data()
{
    QTest::addColumn<int>("new_size");
    // Smaller than Qt's file buffer: the bytes would only reach the disk at the final flush.
    QTest::newRow("small file") << 12 * 1024;
    QTest::newRow("large file") << 200 * 1024;
}

void TestSafeFile::full_disk_keeps_original()
{
    QFETCH(int, new_size);
    SmallDisk disk(256);
    if (!disk.ok()) QSKIP(qPrintable(disk.reason()));
    const QString path = disk.path(QStringLiteral("book.xls"));
    const QByteArray original = pattern(6000, 'o');
    // The original is written while there is still room. Both new sizes, 12,288 and 204,800 bytes,
    // are larger than the 4096 left over afterwards.
    safe_file::write_file(path, original);
    disk.fill_leaving(4096);
    try {
        safe_file::write_file(path, pattern(new_size, 'n'));
        QFAIL("a write to a full disk was reported as success");
    } catch (const safe_file::Error &e) {
        QVERIFY2(e.text().contains(path), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("No space left")), qPrintable(e.text()));
    }
    QCOMPARE(contents(path), original);
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("book.xls")});
}

void TestSafeFile::device_target_is_refused()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
    QVERIFY_EXCEPTION_THROWN(safe_file::write_file(QStringLiteral("/dev/full"), "x"), safe_file::Error);
    // Replacing the target by renaming a finished file over it would have turned the device into a
    // regular file.
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
}

void TestSafeFile::reader_refuses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // Static because the rows hold only paths: reader_refuses runs after this function has
    // returned and the files must still exist.
    static QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the reader has to
    // refuse it before such an open.
    QProcess::execute(QStringLiteral("mkfifo"), {fifo});
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    QFile f(big);
    f.open(QIODevice::WriteOnly);
    // One byte more than the bound of 2000 that reader_refuses passes.
    f.write(QByteArray(2001, 'x'));
    f.close();
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("not a regular file");
    QTest::newRow("fifo with no writer") << fifo << QStringLiteral("not a regular file");
    QTest::newRow("folder") << dir.path() << QStringLiteral("a folder");
    QTest::newRow("past its bound") << big << QStringLiteral("2001 bytes");
    QTest::newRow("missing") << dir.filePath(QStringLiteral("none")) << QStringLiteral("no such file");
}

void TestSafeFile::reader_refuses()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    try {
        safe_file::read_bounded(path, 2000, QStringLiteral("the script"));
        QFAIL("read");
    } catch (const safe_file::Error &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("cannot read the script %1: ").arg(path)),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
}

void TestSafeFile::reader_reads_within_bound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.txt"));
    // Exactly at the bound, which is therefore inclusive; with the refused file of 2001 bytes this
    // fixes the limit from both sides.
    safe_file::write_file(path, QByteArray(2000, 'y'));
    QCOMPARE(safe_file::read_bounded(path, 2000, QStringLiteral("a file")), QByteArray(2000, 'y'));
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safe_file.moc"

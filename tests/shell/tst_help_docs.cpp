// The help documents of ./help: every topic of the help lists has its PDF after a build, a
// document is found by its name only inside the folder, and the window logo is in place.
#include "shell/help_docs.h"
#include "wifi_auto_test/baselib/config_txt.h"

#include <stdexcept>

#include <QtTest>

namespace {

QString bin_dir()
{
    const QByteArray dir = qgetenv("TAV_BIN_DIR");
    return dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir);
}

}  // namespace

class TestHelpDocs : public QObject {
    Q_OBJECT
private slots:
    void help_lists_data();
    void help_lists();
    void file_by_name_data();
    void file_by_name();
    void logo_is_a_small_png();
};

void TestHelpDocs::help_lists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("topics");
    QTest::newRow("help_list.txt") << "help_list.txt"
                                   << QStringList{"rf tool", "download tool", "powerlimit tool", "rf test",
                                                  "fcc cer", "ce cer",        "srrc cer"};
    QTest::newRow("power_limit_setting_help_list.txt")
        << "power_limit_setting_help_list.txt" << QStringList{"powerlimit tool"};
}

void TestHelpDocs::help_lists()
{
    QFETCH(QString, list);
    QFETCH(QStringList, topics);
    const QDir help(bin_dir() + "/help");
    QVERIFY2(help.exists(list), qPrintable(help.filePath(list)));

    config_txt cfg(nullptr, help.filePath(list));
    const ini::Items items = cfg.get_items("help");
    QCOMPARE(items.keys(), topics);
    for (const auto &item : items) {
        const QString file = item.second;
        QVERIFY2(file.endsWith(".pdf"), qPrintable(file));
        // The window looks the name up in the folder listing, so it must match exactly.
        QVERIFY2(help.entryList(QDir::Files).contains(file), qPrintable(item.first + " -> " + file));
        QFile pdf(help.filePath(file));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY2(pdf.size() > 2000, qPrintable(file));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        pdf.seek(pdf.size() - 16);
        QVERIFY2(pdf.readAll().contains("%%EOF"), qPrintable(file));
    }
}

// Names come from the help lists, which a user may edit: only an entry of the folder itself is
// opened.
void TestHelpDocs::file_by_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("listed document") << "tav2a_datasheet_cn_1.pdf" << true;
    QTest::newRow("help list itself") << "help_list.txt" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not there") << "missing.pdf" << false;
    QTest::newRow("other case") << "TAV2A_DATASHEET_CN_1.PDF" << false;
    QTest::newRow("out of the folder") << "../resource/image/tavlogo.png" << false;
    QTest::newRow("absolute path") << "/etc/passwd" << false;
    QTest::newRow("parent entry") << ".." << false;
}

void TestHelpDocs::file_by_name()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(bin_dir()));  // the folder is "./help" of the program's folder
    QString path, error;
    try {
        path = help_docs::help_file_path(name);
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    QDir::setCurrent(saved);
    if (found) {
        QCOMPARE(path, QDir(bin_dir() + "/help").absoluteFilePath(name));
        QVERIFY(QFileInfo(path).isFile());
    } else {
        QCOMPARE(error, QStringLiteral("help file is not existed!"));
    }
}

void TestHelpDocs::logo_is_a_small_png()
{
    QFile logo(bin_dir() + "/resource/image/tavlogo.png");
    QVERIFY(logo.open(QIODevice::ReadOnly));
    QVERIFY(logo.size() < 16 * 1024);
    const QByteArray head = logo.read(24);
    QCOMPARE(head.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // IHDR width and height, big-endian.
    auto be32 = [&head](int at) {
        return (quint8(head[at]) << 24) | (quint8(head[at + 1]) << 16) | (quint8(head[at + 2]) << 8) |
               quint8(head[at + 3]);
    };
    QCOMPARE(be32(16), 64u);
    QCOMPARE(be32(20), 64u);
}

QTEST_GUILESS_MAIN(TestHelpDocs)
#include "tst_help_docs.moc"

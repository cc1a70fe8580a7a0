// The manual command history: order, the file's two forms, round trips and failures.
#include "wifi_auto_test/sequences/cmd_history.h"

#include "support/small_disk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The tests go from the list in memory (touch) over its text form (parse) to the file on disk
// (save and load), and end with the cases where the disk refuses.
class TestCmdHistory : public QObject {
    Q_OBJECT
private slots:
    void touch_order();
    void legacy_read_data();
    void legacy_read();
    void round_trip();
    void missing_and_unreadable();
    void full_disk_keeps_history();
};

void TestCmdHistory::touch_order()
{
    QStringList h;
    h = cmd_history::touch(h, QStringLiteral("cmdstop"));
    // Touching the entry that is already in front changes nothing; the list does not grow.
    h = cmd_history::touch(h, QStringLiteral("cmdstop"));
    QCOMPARE(h, QStringList{"cmdstop"});
    h = QStringList();
    // The newest entry goes to the front and its older copy is removed: [a], then [b, a], then [a,
    // b].
    for (const char *c : {"a", "b", "a"}) h = cmd_history::touch(h, QString::fromLatin1(c));
    QCOMPARE(h, (QStringList{"a", "b"}));
    // An empty command is an entry like the others.
    h = cmd_history::touch(h, QString());
    QCOMPARE(h, (QStringList{"", "a", "b"}));
}

void TestCmdHistory::legacy_read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two") << "['x', 'y']" << QStringList{"x", "y"};
    QTest::newRow("empty brackets give one empty entry") << "[]" << QStringList{""};
    QTest::newRow("blanks inside") << "['cmdstop', 'tx_contin_en 1']"
                                   << QStringList{"cmdstop", "tx_contin_en 1"};
    QTest::newRow("only the first line") << "['a']\n['b']" << QStringList{"a"};
    // In the raw string the backslashes belong to the JSON text, so c\\d there is read as c\d and
    // \n as a line feed.
    QTest::newRow("JSON form") << R"(["it's", "a, b", "c\\d", "e\nf"])"
                               << QStringList{"it's", "a, b", "c\\d", "e\nf"};
    // This is a valid JSON array, but its items are not strings, so the quote-and-comma reading
    // takes over and gives the texts 1 and 2.
    QTest::newRow("JSON of non-texts reads the old way") << "[1, 2]" << QStringList{"1", "2"};
}

void TestCmdHistory::legacy_read()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(cmd_history::parse(text), expected);
}

void TestCmdHistory::round_trip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder is created when missing.
    const QString path = dir.filePath(QStringLiteral("config/manual_cmd.txt"));
    // These entries hold what a simple quoted list would trip over: an apostrophe, the ", "
    // separator, a backslash, a line feed, an empty text, brackets, double quotes and a non-ASCII
    // letter.
    const QStringList h{"sta -C -s O'Brien -p x",   "a, b", "back\\slash", "two\nlines", "", "['x']", "\"q\"",
                        QStringLiteral("caf\u00e9")};
    cmd_history::save(path, h);
    QCOMPARE(cmd_history::load(path), h);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The line feed within "two\nlines" has to be stored escaped, and no line feed ends the file.
    QCOMPARE(f.readAll().count('\n'), 0);

    // A later save replaces the whole content.
    cmd_history::save(path, QStringList{"cmdstop"});
    QCOMPARE(cmd_history::load(path), QStringList{"cmdstop"});
}

void TestCmdHistory::missing_and_unreadable()
{
    QTemporaryDir dir;
    // A file that does not exist is an empty history, not an error, unlike the unreadable path
    // below.
    QCOMPARE(cmd_history::load(dir.filePath(QStringLiteral("none.txt"))), QStringList());
    // A folder where the file should be cannot be read or replaced.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("manual_cmd.txt")));
    const QString path = dir.filePath(QStringLiteral("manual_cmd.txt"));
    QVERIFY_EXCEPTION_THROWN(cmd_history::load(path), cmd_history::history_error);
    QVERIFY_EXCEPTION_THROWN(cmd_history::save(path, QStringList{"a"}), cmd_history::history_error);
}

void TestCmdHistory::full_disk_keeps_history()
{
    SmallDisk disk(256);
    // Where the small disk cannot be set up, the test is skipped and not failed.
    if (!disk.ok()) QSKIP(qPrintable(disk.reason()));
    const QString path = disk.path(QStringLiteral("manual_cmd.txt"));
    cmd_history::save(path, QStringList{"wifi_init", "cmdstop"});
    disk.fill_leaving(0);
    QStringList many;
    for (int i = 0; i < 2000; ++i) many << QStringLiteral("tav_tx %1 11 1").arg(i);
    try {
        cmd_history::save(path, many);
        // QFAIL records the failure and returns; it does not throw, so the handler below cannot
        // swallow it.
        QFAIL("a save to a full disk was reported as success");
    } catch (const cmd_history::history_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("No space left")), e.what());
    }
    // The failed save must leave the old content whole, and the check after it finds no partly
    // written file beside it.
    QCOMPARE(cmd_history::load(path), (QStringList{"wifi_init", "cmdstop"}));
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("manual_cmd.txt")});
}

QTEST_GUILESS_MAIN(TestCmdHistory)
#include "tst_cmd_history.moc"

// Configuration text reader: file syntax, value expansion, merging of files, errors, write-back.
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <optional>

#include <iostream>
#include <sstream>

using ini::Items;

namespace {

// "k=v" per key, in map order; a value's line feeds shown as "|".
QStringList flat(const Items &items)
{
    QStringList out;
    // Each value is copied before the replacement, because replace() edits in place and items is
    // const.
    for (const auto &kv : items)
        out << kv.first + QLatin1Char('=') + QString(kv.second).replace(QLatin1Char('\n'), QLatin1Char('|'));
    return out;
}

}  // namespace

// Nearly every test writes its text to a new file in one temporary directory, reads it through
// config_txt and compares the result or the exception. The slots ending in _data supply the rows
// for the slot of the same name without that ending. The logger and the capture of std::cerr are
// set up once and shared by all tests.
class TestConfigTxt : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    // Raised before each use, so the first file is cfg1.txt and a test that needs two files at
    // once gets two different paths.
    int files_ = 0;
    // Owned here: made in initTestCase and deleted in cleanupTestCase, so readers that are handed
    // this pointer must not outlive the run.
    userlog *log_ = nullptr;
    // Optional so that the capture can start and end at chosen points instead of living as long as
    // the test object.
    std::optional<StreamCapture> quiet_;

    // The file is closed when f goes out of scope, so the content is on disk before the caller
    // hands the path to a reader. A failed open ends the run, since a helper that returns a value
    // cannot use QVERIFY.
    QString writeFile(const QByteArray &content)
    {
        const QString path = dir_.filePath(QStringLiteral("cfg%1.txt").arg(++files_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        f.write(content);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The capture is in place before the logger is made, so logger output sent to std::cerr
        // lands in it from the start.
        quiet_.emplace(std::cerr);
        log_ = new userlog(QStringLiteral("test"));
    }
    void cleanupTestCase()
    {
        quiet_.reset();
        userlog(QStringLiteral("test")).close_Handler();  // no handler left on the capture buffer
        delete log_;
    }

    // Each row is a file's text, the section to ask for and the items expected in the order of the
    // returned map, written as flat() shows them: keys lower-cased, values already expanded.
    void syntax_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("key trimmed and lower-cased")
            << QByteArray("[RemoveFCC]\nFlag = 1\n") << "RemoveFCC" << QStringList{"flag=1"};
        QTest::newRow("header with trailing comment")
            << QByteArray("[RemoveFCC] ; set to 1 to drop the FCC channels\nflag = 0\n") << "RemoveFCC"
            << QStringList{"flag=0"};
        QTest::newRow("list value kept whole")
            << QByteArray("[r]\nrates = 1m, 2m\n") << "r" << QStringList{"rates=1m, 2m"};
        QTest::newRow("colon delimiter")
            << QByteArray("[s]\nkey: value\n") << "s" << QStringList{"key=value"};
        // The line is split at whichever of = and : comes first. Here that is the =, so both
        // colons of the address stay in the value; the next row is the mirror case.
        QTest::newRow("first delimiter wins (=)")
            << QByteArray("[s]\nurl = http://x:80\n") << "s" << QStringList{"url=http://x:80"};
        QTest::newRow("first delimiter wins (:)")
            << QByteArray("[s]\nexpr: a=b\n") << "s" << QStringList{"expr=a=b"};
        QTest::newRow("values keep case")
            << QByteArray("[s]\nMode = HT40Plus\n") << "s" << QStringList{"mode=HT40Plus"};
        // A comment mark counts only as the first visible character of a line. After a value has
        // begun, # and ; are ordinary text.
        QTest::newRow("comments, no end-of-line comments")
            << QByteArray("# top\n; top too\n[s]\n  # indented comment\na = 1 # not a comment\nb = x;y\n")
            << "s" << QStringList{"a=1 # not a comment", "b=x;y"};
        QTest::newRow("empty value") << QByteArray("[s]\na =\nb:\n") << "s" << QStringList{"a=", "b="};
        QTest::newRow("tabs trimmed")
            << QByteArray("[s]\n\tkey\t=\tv v\t\n") << "s" << QStringList{"key=v v"};
        // A blank line between continuation lines is kept as an empty line, which gives the double
        // bar before three. The two blank lines ahead of b end the value and are dropped.
        QTest::newRow("continuation lines") << QByteArray("[s]\na = one\n  two\n\n  three\n\n\nb = 2\n")
                                            << "s" << QStringList{"a=one|two||three", "b=2"};
        // Depth is measured against the line holding the key, not against column zero: b sits at
        // the same two spaces as a and starts a new key, while more, at four, continues b.
        QTest::newRow("continuation only when deeper than the key line")
            << QByteArray("[s]\n  a = 1\n  b = 2\n    more\n") << "s" << QStringList{"a=1", "b=2|more"};
        // Unlike a blank line, a comment leaves no empty line behind, so the result is 1|2 and not
        // 1||2.
        QTest::newRow("comment inside a continued value is skipped")
            << QByteArray("[s]\na = 1\n  # note\n  2\n") << "s" << QStringList{"a=1|2"};
        QTest::newRow("empty section") << QByteArray("[s]\n[t]\nx = 1\n") << "s" << QStringList{};
        // An overridden key keeps its place from DEFAULT and takes the section's value: port stays
        // second but reads COM7, and the section's own chip follows.
        QTest::newRow("DEFAULT keys first, overridden by the section")
            << QByteArray("[DEFAULT]\nbaud = 115200\nport = COM1\n[dut]\nchip = TAV2A\nport = COM7\n")
            << "dut" << QStringList{"baud=115200", "port=COM7", "chip=TAV2A"};
        QTest::newRow("double percent") << QByteArray("[s]\nduty = 50%%\n") << "s" << QStringList{"duty=50%"};
        QTest::newRow("reference in section") << QByteArray("[s]\ndir = ./config\nfile = %(dir)s/a.txt\n")
                                              << "s" << QStringList{"dir=./config", "file=./config/a.txt"};
        // The name inside a reference is matched without regard to case, as Root, root and ROOT
        // all meet here. The escaped percent after it must still come out as a single one.
        QTest::newRow("reference to DEFAULT, any case")
            << QByteArray("[DEFAULT]\nRoot = /r\n[s]\np = %(ROOT)s/x %%\n") << "s"
            << QStringList{"root=/r", "p=/r/x %"};
        // References are looked up after DEFAULT and the section are combined, so a DEFAULT value
        // may use a key that only the section defines.
        QTest::newRow("DEFAULT value sees the section's keys")
            << QByteArray("[DEFAULT]\npath = %(base)s/bin\n[s]\nbase = /opt\n") << "s"
            << QStringList{"path=/opt/bin", "base=/opt"};
        // Expansion works from the inside out: c is z, so b becomes <z> and a becomes <z>!.
        QTest::newRow("nested references") << QByteArray("[s]\na = %(b)s!\nb = <%(c)s>\nc = z\n") << "s"
                                           << QStringList{"a=<z>!", "b=<z>", "c=z"};
        QTest::newRow("section names keep case")
            << QByteArray("[TAV2A_2G]\nr = 1m\n") << "TAV2A_2G" << QStringList{"r=1m"};
        // The name ends at the first closing bracket. A match that ran to the last one would give
        // a section called "a] junk [b".
        QTest::newRow("text after header ignored")
            << QByteArray("[a] junk [b]\nk = v\n") << "a" << QStringList{"k=v"};
        // The carriage return must not stay on the end of a value or spoil the header match.
        QTest::newRow("CRLF line ends")
            << QByteArray("[s]\r\nflag = 1\r\nb = 2\r\n") << "s" << QStringList{"flag=1", "b=2"};
    }
    void syntax()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QStringList, items);
        // The constructor reads the file; references are expanded only in get_items.
        config_txt cfg(log_, writeFile(content));
        QCOMPARE(flat(cfg.get_items(section)), items);
    }

    // The line column counts from 1 and includes blank and comment lines. The needle is a piece of
    // text that the message must contain.
    void read_errors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("needle");
        QTest::newRow("duplicate section")
            << QByteArray("[a]\nx = 1\n\n[a]\n") << 4 << "section 'a' already exists";
        // Keys are compared after lower-casing, so Key and key collide, and the message shows the
        // lower-cased form.
        QTest::newRow("duplicate key, any case")
            << QByteArray("[a]\nKey = 1\nkey = 2\n") << 3 << "option 'key' in section 'a' already exists";
        QTest::newRow("duplicate DEFAULT key")
            << QByteArray("[DEFAULT]\nk = 1\nk = 2\n[a]\n") << 3 << "already exists";
        QTest::newRow("key before any section")
            << QByteArray("# head\nflag = 1\n[a]\n") << 2 << "no section headers";
        QTest::newRow("line without delimiter")
            << QByteArray("[a]\nx = 1\njunk line\ny = 2\n") << 3 << "junk line";
        QTest::newRow("empty key") << QByteArray("[a]\n= 1\n") << 2 << "parsing errors";
        QTest::newRow("empty brackets are no header") << QByteArray("[a]\n[]\n") << 2 << "parsing errors";
        // A bad line does not stop the scan: the duplicate later in the file is found first.
        QTest::newRow("scan goes on after a bad line")
            << QByteArray("[a]\nbad\n[b]\n[a]\n") << 4 << "section 'a' already exists";
        QTest::newRow("all bad lines listed")
            << QByteArray("[a]\nbad1\nk = v\nbad2\n") << 2 << "[line  4]: 'bad2'";
    }
    void read_errors()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(QString, needle);
        const QString path = writeFile(content);
        // Only ini::ParseError is caught, so any other exception type also fails the test.
        try {
            config_txt cfg(log_, path);
            QFAIL("the read should have failed");
        } catch (const ini::ParseError &e) {
            QCOMPARE(e.file, path);
            QCOMPARE(e.line, line);
            const QString what = QString::fromStdString(e.what());
            QVERIFY2(what.contains(path), qPrintable(what));
            QVERIFY2(what.contains(needle), qPrintable(what));
        }
    }

    // Every row reads without a syntax error; the fault lies in a value and shows only when
    // section s is expanded. Each content must end with a line feed, because the test appends
    // another section header directly after it.
    void expansion_errors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("lone percent") << QByteArray("[s]\nok = 1\nduty = 50%\n");
        // The first two signs form an escaped percent, which leaves the third with nothing after
        // it.
        QTest::newRow("percent at end after escape") << QByteArray("[s]\nv = %%%\n");
        QTest::newRow("percent followed by other") << QByteArray("[s]\nv = %d\n");
        // The key b exists, so the missing s after the bracket is the only thing wrong.
        QTest::newRow("reference without s") << QByteArray("[s]\nb = 1\nv = %(b)\n");
        QTest::newRow("unterminated reference") << QByteArray("[s]\nv = %(b\n");
        QTest::newRow("empty reference") << QByteArray("[s]\nv = %()s\n");
        QTest::newRow("unknown reference") << QByteArray("[s]\nv = %(nothere)s\n");
        QTest::newRow("self reference") << QByteArray("[s]\nv = %(v)s\n");
        // Neither key refers to itself directly, so the loop shows only when the chain is
        // followed: a, b, then a again.
        QTest::newRow("reference loop") << QByteArray("[s]\na = %(b)s\nb = %(a)s\n");
    }
    // A bad value fails the read of its whole section, not the file and not other sections.
    void expansion_errors()
    {
        QFETCH(QByteArray, content);
        config_txt cfg(log_, writeFile(content + "[other]\nk = v\n"));
        QVERIFY_EXCEPTION_THROWN(cfg.get_items(QStringLiteral("s")), ini::InterpolationError);
        // Reading all sections at once expands s as well, so one bad value fails the whole call
        // even though other can still be read alone.
        QVERIFY_EXCEPTION_THROWN(cfg.get_file_content(), ini::InterpolationError);
        QCOMPARE(flat(cfg.get_items(QStringLiteral("other"))), QStringList{"k=v"});
    }

    // Links counts the references followed from k0 to the plain text. Ten is the deepest chain
    // that still expands.
    void interpolation_depth_data()
    {
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("ok");
        QTest::newRow("10 levels") << 10 << true;
        QTest::newRow("11 levels") << 11 << false;
    }
    // k0 refers to k1, ..., k(links-1) refers to k(links), which is plain text.
    void interpolation_depth()
    {
        QFETCH(int, links);
        QFETCH(bool, ok);
        QByteArray content("[chain]\n");
        // With links = 2 the file holds k0 = %(k1)s, k1 = %(k2)s and, from the line after the
        // loop, k2 = end. QString::arg replaces only %1 and %2 and leaves the percent sign before
        // the bracket alone.
        for (int i = 0; i < links; ++i)
            content += QStringLiteral("k%1 = %(k%2)s\n").arg(i).arg(i + 1).toUtf8();
        content += QStringLiteral("k%1 = end\n").arg(links).toUtf8();
        config_txt cfg(log_, writeFile(content));
        if (ok) {
            QCOMPARE(cfg.get_items(QStringLiteral("chain")).value(QStringLiteral("k0")),
                     QStringLiteral("end"));
        } else {
            // With 11 links k0 is the only key whose chain is too long, since k1 is just 10 links
            // from the end. The message must therefore name k0.
            try {
                cfg.get_items(QStringLiteral("chain"));
                QFAIL("expected a depth failure");
            } catch (const ini::InterpolationError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("k0")), e.what());
            }
        }
    }

    // The expanded k0 has 2 * fanout^levels characters, while the file grows only with fanout *
    // levels.
    void expansion_size_data()
    {
        QTest::addColumn<int>("fanout");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("ok");
        // Twelve references per level over nine levels: a few hundred bytes that would expand to
        // terabytes.
        QTest::newRow("reference bomb") << 12 << 9 << false;
        QTest::newRow("just past the cap") << 4 << 8 << false;  // 65,536 * "xy" would be 128 KiB
        QTest::newRow("large but allowed") << 4 << 7 << true;   // 16,384 * "xy" = 32 KiB
    }
    // k0 refers to k1 `fanout` times, ..., k(levels) is "xy". Too large a result fails its section
    // with the file, section and key named, and other sections still read.
    void expansion_size()
    {
        QFETCH(int, fanout);
        QFETCH(int, levels);
        QFETCH(bool, ok);
        QByteArray content("[bomb]\n");
        // With fanout 4, k0 is written as four copies of %(k1)s, k1 as four copies of %(k2)s, and
        // so on.
        for (int i = 0; i < levels; ++i) {
            QByteArray refs;
            for (int r = 0; r < fanout; ++r) refs += "%(k" + QByteArray::number(i + 1) + ")s";
            content += "k" + QByteArray::number(i) + " = " + refs + "\n";
        }
        content += "k" + QByteArray::number(levels) + " = xy\n[other]\nplain = v\n";
        const QString path = writeFile(content);
        config_txt cfg(log_, path);
        if (ok) {
            // Starts from the two characters of "xy" and multiplies once per level: 2 * 4^7 =
            // 32,768 for the allowed row.
            int expected = 2;
            for (int i = 0; i < levels; ++i) expected *= fanout;
            QCOMPARE(cfg.get_items(QStringLiteral("bomb")).value(QStringLiteral("k0")).size(), expected);
            QCOMPARE(flat(cfg.get_items(QStringLiteral("other"))), QStringList{"plain=v"});
            return;
        }
        try {
            cfg.get_items(QStringLiteral("bomb"));
            QFAIL("expected a size failure");
        } catch (const ini::InterpolationError &e) {
            const QString what = QString::fromUtf8(e.what());
            // In the row just past the cap k1 comes to 32,768 characters, the size the allowed row
            // reaches, so k0 is the key that goes over.
            for (const QString &needle : {path, QStringLiteral("'bomb'"), QStringLiteral("'k0'")})
                QVERIFY2(what.contains(needle), qPrintable(what));
        }
        // The same reader is used after the exception, so a failed expansion must leave it usable.
        QCOMPARE(flat(cfg.get_items(QStringLiteral("other"))), QStringList{"plain=v"});
    }

    // Each value within its own cap, but 20,000 keys that each expand to 57,600 characters (a
    // 309 KB file): the whole expansion is bounded, the read fails at once naming the file
    // instead of taking seconds and gigabytes.
    void expansion_total_bounded()
    {
        // b has 60 characters, l1 repeats it 30 times for 1,800, and l2 repeats l1 32 times for
        // 57,600. The 20,000 keys that each refer to l2 would together need 1,152,000,000
        // characters.
        QByteArray content("[wide]\nb = " + QByteArray(60, 'x') + "\nl1 = ");
        for (int i = 0; i < 30; ++i) content += "%(b)s";
        content += "\nl2 = ";
        for (int i = 0; i < 32; ++i) content += "%(l1)s";
        content += "\n";
        for (int i = 0; i < 20000; ++i) content += "k" + QByteArray::number(i) + " = %(l2)s\n";
        content += "[other]\nplain = v\n";
        const QString path = writeFile(content);
        config_txt cfg(log_, path);
        QCOMPARE(cfg.get_items(QStringLiteral("other")).value(QStringLiteral("plain")), QStringLiteral("v"));
        // The first pass reads the one section and the second reads everything, so both ways in
        // must stop at the limit on the total.
        for (int whole = 0; whole < 2; ++whole) {
            try {
                if (whole)
                    cfg.get_file_content();
                else
                    cfg.get_items(QStringLiteral("wide"));
                QFAIL("a file built to expand was read");
            } catch (const ini::InterpolationError &e) {
                const QString what = QString::fromUtf8(e.what());
                QVERIFY2(what.contains(path) && what.contains(QStringLiteral("in all")), qPrintable(what));
            }
        }
    }

    void missing_file_then_no_section()
    {
        // A path that does not exist is no error for the constructor: the reader just has no
        // sections, and the failure comes when one is asked for.
        config_txt cfg(log_, dir_.filePath(QStringLiteral("no_such_file.txt")));
        QVERIFY(cfg.get_sections().isEmpty());
        try {
            cfg.get_items(QStringLiteral("RemoveFCC"));
            QFAIL("expected a no-such-section failure");
        } catch (const ini::NoSectionError &e) {
            QCOMPARE(e.section, QStringLiteral("RemoveFCC"));
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("RemoveFCC")));
        }
        QVERIFY_EXCEPTION_THROWN(cfg.get_options(QStringLiteral("RemoveFCC")), ini::NoSectionError);
        // A folder is not a file: skipped as well.
        cfg.read_file(dir_.path());
        QVERIFY(cfg.get_sections().isEmpty());
    }

    void merge_second_file()
    {
        config_txt cfg(log_, writeFile("[A]\na = 1\nb = 2\n[DEFAULT]\nd = x\n"));
        // A section or key may appear again in a second file, although a repeat within one file is
        // an error. Existing keys take the new value in their old place, b becoming 3, and new
        // keys such as c go to the end.
        cfg.read_file(writeFile("[B]\nz = 9\n[A]\nB = 3\nc = 4\n[DEFAULT]\nd = y\n"));
        // A stays first although the second file lists B before it, because sections keep the
        // order in which they were first seen.
        QCOMPARE(cfg.get_sections(), (QStringList{"A", "B"}));
        QCOMPARE(flat(cfg.get_items(QStringLiteral("A"))), (QStringList{"d=y", "a=1", "b=3", "c=4"}));
        QCOMPARE(flat(cfg.get_items(QStringLiteral("B"))), (QStringList{"d=y", "z=9"}));
        cfg.read_file(dir_.filePath(QStringLiteral("absent.txt")));  // changes nothing
        QCOMPARE(flat(cfg.get_items(QStringLiteral("A"))), (QStringList{"d=y", "a=1", "b=3", "c=4"}));
    }

    // A second file with a syntax error fails and leaves the content as it was.
    void failed_merge_changes_nothing()
    {
        config_txt cfg(log_, writeFile("[A]\na = 1\n"));
        // The new values for a and c come before the repeated header that fails the read, so a
        // reader that stored lines as it went would already have changed section A.
        QVERIFY_EXCEPTION_THROWN(cfg.read_file(writeFile("[A]\na = 2\nc = 3\n[A]\n")), ini::ParseError);
        QCOMPARE(flat(cfg.get_items(QStringLiteral("A"))), QStringList{"a=1"});
        QCOMPARE(cfg.get_sections(), QStringList{"A"});
    }

    void sections_and_options()
    {
        config_txt cfg(log_, writeFile("[DEFAULT]\nshared = 1\nport = p\n[Z]\nPort = 2\nb = 3\n[A]\n"));
        // Sections come in file order, not sorted, and DEFAULT is not listed among them.
        QCOMPARE(cfg.get_sections(), (QStringList{"Z", "A"}));
        // The section's own keys come first here and the DEFAULT keys it lacks follow, whereas
        // get_items puts the DEFAULT keys first.
        QCOMPARE(cfg.get_options(QStringLiteral("Z")), (QStringList{"port", "b", "shared"}));
        QCOMPARE(cfg.get_options(QStringLiteral("A")), (QStringList{"shared", "port"}));
        const ini::Content all = cfg.get_file_content();
        QCOMPARE(all.keys(), (QStringList{"Z", "A"}));
        QCOMPARE(flat(all.at(QStringLiteral("Z"))), (QStringList{"shared=1", "port=2", "b=3"}));
        QVERIFY(cfg.read_config_setting() == all);
    }

    void set_option_value()
    {
        config_txt cfg(log_, writeFile("[s]\na = 1\n"));
        // The value is given in file syntax, with its escape and reference intact, and the key is
        // lower-cased as it is when read from a file.
        cfg.setOptionValue(QStringLiteral("s"), QStringLiteral("NewKey"), QStringLiteral("50%% of %(a)s"));
        cfg.setOptionValue(QStringLiteral("s"), QStringLiteral("A"), QStringLiteral("7"));
        // a was changed after newkey was set, and newkey still shows 7, so the reference is
        // resolved at reading time and not when the value is stored.
        QCOMPARE(flat(cfg.get_items(QStringLiteral("s"))), (QStringList{"a=7", "newkey=50% of 7"}));
        // Setting a value does not create a missing section.
        QVERIFY_EXCEPTION_THROWN(
            cfg.setOptionValue(QStringLiteral("nosuch"), QStringLiteral("k"), QStringLiteral("v")),
            ini::NoSectionError);
        // The percent syntax is checked when the value is set. The list of options below shows
        // that the refused key was not added.
        QVERIFY_EXCEPTION_THROWN(
            cfg.setOptionValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("50%")),
            ini::InterpolationError);
        QCOMPARE(cfg.get_options(QStringLiteral("s")), (QStringList{"a", "newkey"}));
    }

    void write_round_trip()
    {
        const QString src =
            writeFile("[DEFAULT]\nroot = /r\n[S1]\nKey = v1\nmulti = one\n   two\n\n   three\n"
                      "[S2]\npct = 5%%\nref = %(root)s/x\n[Empty]\n");
        config_txt cfg(log_, src);
        QBuffer buf;
        QVERIFY(buf.open(QIODevice::WriteOnly | QIODevice::Text));
        cfg.write(buf);
        buf.close();
        // Values are written unexpanded, so the escape and the reference survive. Continuation
        // lines are led by one tab whatever their indent was, which turns the blank line inside
        // multi into a lone tab, and each section, even an empty one, is followed by a blank line.
        const QString expected = QStringLiteral("[DEFAULT]\nroot = /r\n\n"
                                                "[S1]\nkey = v1\nmulti = one\n\ttwo\n\t\n\tthree\n\n"
                                                "[S2]\npct = 5%%\nref = %(root)s/x\n\n"
                                                "[Empty]\n\n");
        QCOMPARE(QString::fromUtf8(buf.data()), expected);

        const QString copy = writeFile(buf.data());
        config_txt again(log_, copy);
        QCOMPARE(again.get_sections(), cfg.get_sections());
        // The raw sections and the defaults are compared before expansion, since two files could
        // expand to the same values from different text.
        QVERIFY(again.raw_sections() == cfg.raw_sections());
        QVERIFY(again.defaults() == cfg.defaults());
        QVERIFY(again.get_file_content() == cfg.get_file_content());

        // Also through an open text stream; no DEFAULT section when it has no keys.
        config_txt plain(log_, writeFile("[x]\nk = v\n"));
        QString out;
        QTextStream ts(&out);
        plain.write(ts);
        QCOMPARE(out, QStringLiteral("[x]\nk = v\n\n"));
    }

    // Without a logger the reader makes its own default one.
    void default_logger()
    {
        config_txt cfg(writeFile("[s]\nk = v\n"));
        QVERIFY(cfg.log != nullptr);
        QCOMPARE(cfg.log->logname, QStringLiteral("test"));
        config_txt withLog(log_, QString());
        QCOMPARE(withLog.log, log_);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConfigTxt)
#include "tst_config_txt.moc"

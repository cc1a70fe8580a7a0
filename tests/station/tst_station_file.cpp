// Station files: a good file gives its slots, store and options; every bad one is refused with the
// line of the mistake (unknown key, missing plan, duplicate port, a store that cannot be opened, a
// password written in the file or in a file others may read, a pattern that is no expression); the
// executable refuses such a file and says so without showing a window, and shows one for a good
// file under TAV_QUIT_AFTER_SHOW.
#include "station/station_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Writes small station files into one temporary folder and checks what the loader, the password
// reader and the station program make of them. initTestCase lays down the plans, password files
// and folder that later station files name by relative path, so it has to run first, as Qt Test
// ensures. The refusal cases are table rows: each row's text goes to the same file name, is
// loaded, and its errors are searched for the expected line and message. The last test starts the
// real program as a child process and judges it by exit code and standard error.
class TestStationFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Truncation lets one name be used again, as bad.yaml is for each row. The file is closed
    // before its permissions change, so the text is on disk by then. Without `perms` the mode is
    // whatever the process creates files with. A fixture that cannot be written ends the whole
    // run.
    QString write(const QString &name, const QByteArray &text, QFile::Permissions perms = {})
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            qFatal("cannot write");
        f.close();
        if (perms) f.setPermissions(perms);
        return path;
    }

    static QByteArray plan()
    {
        return "name: check\nversion: \"1\"\nchip: TAV5A\nsteps:\n  - kind: read-mac\n";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        write("plan.yaml", plan());
        // Well-formed YAML whose steps are a number where plan() has a list, so the file parses
        // but is no plan.
        write("notplan.yaml", "name: x\nsteps: 3\n");
        write("pw-open", "secret\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        write("pw-owner", "secret\n", QFile::ReadOwner | QFile::WriteOwner);
        // A folder stands where a store file would be, so opening it as a database has to fail.
        QVERIFY(QDir(dir_.path()).mkpath("folder-not-db"));
    }

    void good_file_is_read()
    {
        const QString path = write(
            "good.yaml", "name: line 3 A\nplan: plan.yaml\nstore: r.sqlite\nslots:\n"
                         "  - /dev/ttyUSB0\n  - {port: \"socket://127.0.0.1:4001\", tester-rf-port: 2}\n"
                         "options: {auto-start: true, serial-pattern: \"SN[0-9]+\"}\n");
        const station::LoadResult r = station::load_station(path);
        // value(0) gives a default error on an empty list, so building the message is harmless
        // when the load succeeded.
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text(path)));
        QCOMPARE(r.config.name, QStringLiteral("line 3 A"));
        // The file says just plan.yaml; the expected path shows that relative names resolve
        // against the station file's folder, not the working directory.
        QCOMPARE(r.config.plan_path, dir_.filePath("plan.yaml"));
        QCOMPARE(r.config.store_url, "sqlite:" + dir_.filePath("r.sqlite"));
        QCOMPARE(r.config.slot_list.size(), 2);
        QCOMPARE(r.config.slot_list[1].port, QStringLiteral("socket://127.0.0.1:4001"));
        // value_or(0) turns a missing port into a failed comparison instead of a read of an empty
        // optional.
        QCOMPARE(r.config.slot_list[1].tester_rf_port.value_or(0), 2);
        QVERIFY(!r.config.slot_list[0].tester_rf_port);
        QVERIFY(r.config.auto_start);
        QCOMPARE(r.config.serial_pattern, QStringLiteral("SN[0-9]+"));
        QCOMPARE(r.plan.name, QStringLiteral("check"));
    }

    void bad_file_is_refused_with_its_line_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        const QByteArray head = "name: s\nplan: plan.yaml\n";
        const QByteArray slot_lines = "slots: [/dev/ttyUSB0]\n";
        QTest::newRow("unknown key") << head + slot_lines + "colour: blue\n" << 4 << "unknown key \"colour\"";
        QTest::newRow("unknown slot key") << head + "slots:\n  - {port: a, baud: 9}\n"
                                          << 4 << "unknown key \"baud\"";
        QTest::newRow("missing plan") << QByteArray("name: s\nplan: nowhere.yaml\n") + slot_lines << 2
                                      << "the plan " + dir_.filePath("nowhere.yaml") + " does not exist";
        QTest::newRow("plan with a mistake")
            << QByteArray("name: s\nplan: notplan.yaml\n") + slot_lines << 2 << "the plan has a mistake";
        QTest::newRow("duplicate port")
            << head + "slots:\n  - /dev/ttyUSB0\n  - /dev/ttyUSB1\n  - /dev/ttyUSB0\n"
            << 6 << "the port /dev/ttyUSB0 is already the slot of line 4";
        QTest::newRow("store cannot open")
            << head + "store: folder-not-db\n" + slot_lines << 3 << "the results store cannot be used";
        QTest::newRow("password in the file")
            << head + "store: {postgresql: \"postgresql://tav@127.0.0.1:1/r\", password: x}\n" + slot_lines
            << 3 << "a password is never written in the station file";
        QTest::newRow("password in the URL")
            << head + "store: {postgresql: \"postgresql://tav:x@127.0.0.1:1/r\"}\n" + slot_lines << 3
            << "password";
        QTest::newRow("password file others read")
            << head + "store: {postgresql: \"postgresql://tav@127.0.0.1:1/r\", password-file: pw-open}\n" +
                   slot_lines
            << 3 << "may be read by others than its owner";
        QTest::newRow("bad pattern") << head + slot_lines + "options: {serial-pattern: \"SN[0-9\"}\n"
                                     << 4 << "serial-pattern is no regular expression";
        QTest::newRow("bad auto-start") << head + slot_lines + "options: {auto-start: maybe}\n"
                                        << 4 << "true or false";
        QTest::newRow("no slots") << head + "slots: []\n" << 3 << "at least one slot";
        QTest::newRow("bad rf port") << head + "slots:\n  - {port: a, tester-rf-port: zero}\n"
                                     << 4 << "tester-rf-port";
        QTest::newRow("not yaml") << QByteArray("name: [s\n") << 2 << "";
    }
    void bad_file_is_refused_with_its_line()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, message);
        const QString path = write("bad.yaml", text);
        const station::LoadResult r = station::load_station(path);
        QVERIFY(!r.ok());
        QStringList all;
        bool found = false;
        for (const station::ConfigError &e : r.errors) {
            all << e.text(path);
            // A single error must carry both the line and the message; further errors beside it
            // are tolerated.
            found = found || (e.line == line && e.message.contains(message));
        }
        QVERIFY2(found, qPrintable(all.join('\n')));
    }

    void password_file_of_its_owner_only()
    {
        // The file holds "secret" and a newline, so the line end is not part of the password.
        QCOMPARE(station::read_password_file(dir_.filePath("pw-owner")), QStringLiteral("secret"));
        QVERIFY_EXCEPTION_THROWN(station::read_password_file(dir_.filePath("pw-open")), std::runtime_error);
        QVERIFY_EXCEPTION_THROWN(station::read_password_file(dir_.path()), std::runtime_error);
    }

    void executable_refuses_or_shows()
    {
        const QString good =
            write("exe-good.yaml", "name: s\nplan: plan.yaml\nstore: exe.sqlite\nslots: [/dev/null]\n");
        const QString bad = write("exe-bad.yaml", "name: s\nplan: plan.yaml\nslots: [a, a]\n");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Without this the good run would keep its window open until waitForFinished gave up after
        // 60 seconds.
        env.insert("TAV_QUIT_AFTER_SHOW", "1");
        p.setProcessEnvironment(env);
        p.start(TAV_STATION_EXE, {"--station", bad});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(bad + ":3: the port a is already the slot of line 3"), qPrintable(err));
        QVERIFY2(!err.contains("station window shown"), qPrintable(err));
        // The same QProcess serves again because the first run has finished; it keeps the
        // environment set above.
        p.start(TAV_STATION_EXE, {"--station", good});
        QVERIFY(p.waitForFinished(60000));
        err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(err.contains("station window shown"), qPrintable(err));
    }
};

// No GUI application is needed in this process, since the window opens only in the child, on the
// offscreen platform.
QTEST_GUILESS_MAIN(TestStationFile)
#include "tst_station_file.moc"

// Logger behaviour: line format, thresholds, re-binding of the console output, handler lifetime,
// file sinks, createdir, and whole lines under concurrent logging.
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// MyError adds nothing to std::runtime_error but a type of its own. printable_values() hands it to
// log.error() twice, once through a std::exception reference and once as the derived type, so both
// calls have to compile and print the same kind of line.
class MyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened gives the text "<unreadable>" and not an empty string, so a failed
// compare tells a missing file from an empty one.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

}  // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each data row,
// all on one object. In between, a test builds a userlog on channel_, logs through it and compares
// what sinkA_ or sinkB_ took in place of std::cerr. The slots ending in _data supply the rows for
// the slot of the same name.
class TestUserlog : public QObject {
    Q_OBJECT

private:
    // Every test gets its own sinks; they outlive the test because a console handler keeps the
    // raw buffer pointer, and cleanup() detaches the handlers before the sinks can be reused.
    StreamCapture sinkA_, sinkB_;
    // The buffer std::cerr had before init() replaced it. It is borrowed, not owned, and cleanup()
    // puts it back.
    std::streambuf *savedErr_ = nullptr;
    // Name of the logging channel of the running test or row. Channels are looked up by name, so a
    // fresh name keeps the handlers and threshold of one test away from the next.
    QString channel_;
    int counter_ = 0;

    // This redirects std::cerr itself. A console handler made earlier keeps the buffer it was
    // built with, so a test must call this before constructing the userlog that should write to b.
    void useSink(StreamCapture &b) { std::cerr.rdbuf(&b); }

private slots:
    // The order matters here: the real buffer is remembered before useSink() replaces it,
    // otherwise cleanup() would restore a capture buffer.
    void init()
    {
        savedErr_ = std::cerr.rdbuf();
        // The returned text is dropped on purpose; the calls are made to empty both sinks of what
        // an earlier test or row left behind.
        sinkA_.take();
        sinkB_.take();
        // The counter is raised first, so the names run tst1, tst2 and so on, with a new one for
        // each data row as well.
        channel_ = QStringLiteral("tst%1").arg(++counter_);
        useSink(sinkA_);
    }

    void cleanup()
    {
        // Leave no handler of this test pointing at the capture buffers.
        std::cerr.rdbuf(savedErr_);
        // The userlog is built just to reach the channel by name. Its constructor replaces the
        // handler the test left there, and because std::cerr is already restored, the new handler
        // holds the real buffer until close_Handler() detaches it.
        userlog last(channel_);
        last.close_Handler();
        userlog test(QStringLiteral("test"));
        test.close_Handler();
    }

    // The first column picks the method to call; the second is the complete captured text, final
    // line feed included.
    void level_methods_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("debug") << "debug"
                               << "DEBUG:Open help file success!\n";
        QTest::newRow("info") << "info"
                              << "INFO:Open help file success!\n";
        QTest::newRow("warn prints WARNING") << "warn"
                                             << "WARNING:Open help file success!\n";
        QTest::newRow("error") << "error"
                               << "ERROR:Open help file success!\n";
        QTest::newRow("critical") << "critical"
                                  << "CRITICAL:Open help file success!\n";
    }
    // With the default arguments every level is shown, as one line with no time stamp or name.
    void level_methods()
    {
        QFETCH(QString, level);
        QFETCH(QString, line);
        userlog log(channel_);
        const QString msg = QStringLiteral("Open help file success!");
        // The last branch takes whatever is not named above, so a misspelt level in a row would
        // log as critical and fail the compare.
        if (level == QLatin1String("debug"))
            log.debug(msg);
        else if (level == QLatin1String("info"))
            log.info(msg);
        else if (level == QLatin1String("warn"))
            log.warn(msg);
        else if (level == QLatin1String("error"))
            log.error(msg);
        else
            log.critical(msg);
        QCOMPARE(sinkA_.take(), line);
    }

    // The severities rise in steps of ten, which lets a threshold be a plain number compare.
    void severities_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("printed");
        QTest::newRow("debug") << "debug" << 10 << "DEBUG";
        QTest::newRow("info") << "info" << 20 << "INFO";
        QTest::newRow("warn") << "warn" << 30 << "WARNING";
        QTest::newRow("error") << "error" << 40 << "ERROR";
        QTest::newRow("critical") << "critical" << 50 << "CRITICAL";
    }
    // The two functions are not inverses of each other: "warn" becomes 30, and 30 is printed as
    // "WARNING", which is not the name that went in.
    void severities()
    {
        QFETCH(QString, name);
        QFETCH(int, severity);
        QFETCH(QString, printed);
        QCOMPARE(logging::severity_of(name), severity);
        QCOMPARE(logging::printed_name(severity), printed);
    }

    // A record has to pass two thresholds, the channel's and the handler's, so the higher one
    // decides. With stream level debug (10) and setLevel warn (30), records from 30 up are
    // printed; with info (20) and setLevel debug (10), the limit stays 20.
    void thresholds_data()
    {
        QTest::addColumn<QString>("streamLevel");
        QTest::addColumn<QString>("setLevel");  // empty: no setLevel call
        QTest::addColumn<QString>("expected");
        QTest::newRow("stream info drops debug") << "info"
                                                 << ""
                                                 << "INFO:i\nWARNING:w\nERROR:e\nCRITICAL:c\n";
        QTest::newRow("stream error") << "error"
                                      << ""
                                      << "ERROR:e\nCRITICAL:c\n";
        QTest::newRow("stream critical") << "critical"
                                         << ""
                                         << "CRITICAL:c\n";
        QTest::newRow("setLevel raises the channel threshold") << "debug"
                                                               << "warn"
                                                               << "WARNING:w\nERROR:e\nCRITICAL:c\n";
        // The channel threshold passes debug again, but the console handler keeps its own (info).
        QTest::newRow("setLevel cannot lower the handler") << "info"
                                                           << "debug"
                                                           << "INFO:i\nWARNING:w\nERROR:e\nCRITICAL:c\n";
    }
    void thresholds()
    {
        QFETCH(QString, streamLevel);
        QFETCH(QString, setLevel);
        QFETCH(QString, expected);
        userlog log(channel_, streamLevel);
        // An empty cell means that the channel keeps the threshold the constructor gave it.
        if (!setLevel.isEmpty()) log.setLevel(setLevel);
        // One record goes out per level, each with its own letter, so the captured text shows
        // exactly which levels got through and in what order.
        log.debug("d");
        log.info("i");
        log.warn("w");
        log.error("e");
        log.critical("c");
        QCOMPARE(sinkA_.take(), expected);
    }

    // Stream level info with file level debug: debug records reach neither sink.
    void file_level_never_lowers_channel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.log"));
        userlog log(channel_, QStringLiteral("info"), QStringLiteral("debug"), QStringLiteral("both"), path);
        // Debug (10) would satisfy the file handler's own level, yet the record is missing from
        // the file too. It is dropped at the channel, whose threshold comes from the stream level
        // info (20), before a handler sees it.
        log.debug("hidden");
        log.info("shown");
        QCOMPARE(sinkA_.take(), QStringLiteral("INFO:shown\n"));
        // The file is read while the logger is still alive, so this also needs the record to have
        // reached the file by the time info() returned.
        QCOMPARE(readFile(path), QStringLiteral("INFO:shown\n"));
    }

    // "stream" and "file" each select one sink; the third row stands for the fallback, where a
    // value that is neither gives both sinks.
    void handler_kinds_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("toStream");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("stream") << "stream" << true << false;
        QTest::newRow("file") << "file" << false << true;
        QTest::newRow("any other value gives both") << "both" << true << true;
    }
    void handler_kinds()
    {
        QFETCH(QString, handler);
        QFETCH(bool, toStream);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kinds.log"));
        {
            // The file gets old content first, and the inner scope closes it before the logger is
            // built. That way the test can tell a truncated file (just the new line) from an
            // untouched one (the stale line).
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("stale content\n");
        }
        userlog log(channel_, QStringLiteral("debug"), QStringLiteral("debug"), handler, path);
        log.warn("x");
        QCOMPARE(sinkA_.take(), toStream ? QStringLiteral("WARNING:x\n") : QString());
        if (toFile)  // the file is truncated when the handler is made
            QCOMPARE(readFile(path), QStringLiteral("WARNING:x\n"));
        else
            QCOMPARE(readFile(path), QStringLiteral("stale content\n"));
    }

    // badLevel names the expected exception type: true for std::invalid_argument (a level name is
    // not known), false for std::runtime_error (the log file is not given or cannot be opened).
    void construction_failures_data()
    {
        QTest::addColumn<QString>("streamLevel");
        QTest::addColumn<QString>("fileLevel");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("badLevel");
        QTest::newRow("unknown stream level") << "verbose"
                                              << "debug"
                                              << "stream"
                                              << "" << true;
        // The file level is checked even though handler "stream" opens no file.
        QTest::newRow("unknown file level") << "debug"
                                            << "trace"
                                            << "stream"
                                            << "" << true;
        QTest::newRow("level names are lower case") << "WARN"
                                                    << "debug"
                                                    << "stream"
                                                    << "" << true;
        QTest::newRow("file mode without file") << "debug"
                                                << "debug"
                                                << "file"
                                                << "" << false;
        QTest::newRow("both without file") << "debug"
                                           << "debug"
                                           << "both"
                                           << "" << false;
        // The file itself could be created, but its parent folders do not exist, so opening it
        // fails.
        QTest::newRow("file cannot be opened") << "debug"
                                               << "debug"
                                               << "file"
                                               << "/nonexistent-dir/x/y.log" << false;
    }
    void construction_failures()
    {
        QFETCH(QString, streamLevel);
        QFETCH(QString, fileLevel);
        QFETCH(QString, handler);
        QFETCH(QString, file);
        QFETCH(bool, badLevel);
        bool threw = false;
        try {
            // std::invalid_argument derives from std::logic_error, not from std::runtime_error, so
            // the two handlers below cannot catch each other's case and their order does not
            // matter.
            userlog log(channel_, streamLevel, fileLevel, handler, file);
        } catch (const std::invalid_argument &) {
            threw = true;
            QVERIFY(badLevel);
        } catch (const std::runtime_error &) {
            threw = true;
            QVERIFY(!badLevel);
        }
        // Without this check a constructor that accepted the bad arguments would pass unnoticed,
        // since neither catch block would run.
        QVERIFY(threw);
    }

    // Two constructions on one channel, then one record: exactly one line.
    void two_constructions_one_line()
    {
        // Both objects share the channel, and the second constructor replaces the handler of the
        // first instead of adding one. With two handlers the record would appear twice.
        userlog first(channel_);
        userlog second(channel_);
        first.debug("once");
        QCOMPARE(sinkA_.take(), QStringLiteral("DEBUG:once\n"));
        QCOMPARE(logging::Channel::get(channel_)->handlers().size(), size_t(1));
    }

    // The shell's switch: detach, redirect, construct. An object made before still logs, into
    // the new sink only.
    void logger_from_before_a_switch_follows_it()
    {
        // The logger object reaches its sinks through the channel, which is why `before` speaks
        // again as soon as `after` has given the channel a new handler.
        userlog before(channel_);
        before.close_Handler();
        // The redirect must come before the next construction, because the new handler takes the
        // buffer std::cerr has at that moment.
        useSink(sinkB_);
        userlog after(channel_);
        before.info("late");
        after.info("new");
        QCOMPARE(sinkA_.take(), QString());
        QCOMPARE(sinkB_.take(), QStringLiteral("INFO:late\nINFO:new\n"));
    }

    // Detaching works on the channel, not on the object, so `log` is heard again once `again`
    // attaches a handler. A record sent in between is dropped, not queued: the last compare finds
    // "back" without "lost".
    void close_handler_silences_until_next_construction()
    {
        userlog log(channel_);
        log.close_Handler();
        log.error("lost");
        QCOMPARE(sinkA_.take(), QString());
        log.close_Handler();  // nothing left to detach: no effect, no failure
        userlog again(channel_);
        log.error("back");
        QCOMPARE(sinkA_.take(), QStringLiteral("ERROR:back\n"));
    }

    // Handlers attached by someone else stay across constructions.
    void foreign_handler_survives_construction()
    {
        // This handler writes to sinkB_ while the userlog's own writes to sinkA_, so each sink
        // shows which handler survived. The second construction has to replace its own handler and
        // leave this one, giving one line in each sink.
        auto foreign = std::make_shared<logging::StreamHandler>(&sinkB_);
        userlog first(channel_);
        logging::Channel::get(channel_)->add_handler(foreign);
        userlog second(channel_);
        second.info("x");
        QCOMPARE(sinkA_.take(), QStringLiteral("INFO:x\n"));
        QCOMPARE(sinkB_.take(), QStringLiteral("INFO:x\n"));
        // Whoever attached a handler takes it off again; this one still points at sinkB_.
        logging::Channel::get(channel_)->remove_handler(foreign);
    }

    void printable_values()
    {
        userlog log(channel_);
        try {
            // Caught as std::exception, the object still yields its own text, because what() is
            // virtual.
            throw MyError("port COM3 busy");
        } catch (const std::exception &e) {
            log.error(e);
        }
        log.error(MyError("derived error"));
        log.warn(std::string("std text"));
        log.info(42);
        log.info(2.5);
        // A list is printed in brackets with its items in single quotes, separated by a comma and
        // a blank.
        log.debug(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(sinkA_.take(), QStringLiteral("ERROR:port COM3 busy\nERROR:derived error\nWARNING:std text\n"
                                               "INFO:42\nINFO:2.5\nDEBUG:['a', 'b']\n"));
    }

    // A record is one write to the sink: message, colon and line feed together.
    void one_write_per_record()
    {
        userlog log(channel_);
        // writes() is a running count, so the test compares the difference and ignores writes made
        // before this record.
        const int before = sinkA_.writes();
        // The line feed inside the message is passed on as it is and does not split the record
        // into two writes.
        log.info(QStringLiteral("multi\nline"));
        QCOMPARE(sinkA_.writes() - before, 1);
        QCOMPARE(sinkA_.take(), QStringLiteral("INFO:multi\nline\n"));
    }

    // In these rows a failure is logged and a success is silent. An existing folder counts as
    // success, while a regular file at the path, or as one of its parents, is a failure.
    void createdir_data()
    {
        QTest::addColumn<QString>("relPath");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("logged");
        QTest::newRow("existing") << "exists" << true << false;
        QTest::newRow("new") << "fresh" << true << false;
        QTest::newRow("nested parents") << "a/b/c/d" << true << false;
        QTest::newRow("under a regular file") << "plainfile/sub" << false << true;
        QTest::newRow("a regular file itself") << "plainfile" << false << true;
    }
    void createdir()
    {
        QFETCH(QString, relPath);
        QFETCH(bool, result);
        QFETCH(bool, logged);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("exists")));
        // This file shows that createdir() leaves the content of an existing folder alone; it is
        // looked for after each successful row.
        QFile marker(dir.filePath(QStringLiteral("exists/keep.txt")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QFile plain(dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        userlog log(channel_);
        const QString path = dir.filePath(relPath);
        QCOMPARE(log.createdir(path), result);
        if (result) {
            QVERIFY(QFileInfo(path).isDir());
            QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("exists/keep.txt"))));
        }
        const QString out = sinkA_.take();
        // The message carries the full path as it was passed in, and nothing else may have been
        // printed.
        QCOMPARE(out, logged ? QStringLiteral("ERROR:create directory %1 failed!\n").arg(path) : QString());
    }

    // Records from several threads: every line whole, every thread's lines in its own order.
    void threads_never_interleave_within_a_line()
    {
        userlog log(channel_);
        // Together that makes 4 * 2000 = 8000 records.
        const int threads = 4, perThread = 2000;
        std::vector<std::thread> pool;
        // The threads share one logger by reference, but t is captured by value because the loop
        // goes on changing it while they run.
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&log, t] {
                // perThread needs no capture: it is a const int with a constant initialiser and
                // just its value is read. The forty x characters lengthen the line, so a torn one
                // is more likely to show and cannot match the pattern below.
                for (int i = 0; i < perThread; ++i)
                    log.info(QStringLiteral("t%1-%2-%3").arg(t).arg(i).arg(QString(40, QLatin1Char('x'))));
            });
        // All threads must be joined before the sink is read, and a std::thread destroyed while
        // still joinable would end the program.
        for (auto &th : pool) th.join();
        // The text ends in a line feed, which would leave an empty last piece; skipping empty
        // parts keeps the count at 8000.
        const QStringList lines = sinkA_.take().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), threads * perThread);
        // The anchors reject a line with anything before or after the expected text. A single
        // digit for the thread is enough while there are at most ten threads.
        const QRegularExpression re(QStringLiteral("^INFO:t(\\d)-(\\d+)-x{40}$"));
        // next[t] is the record number due from thread t. Lines of different threads may mix
        // freely, but after t2-0 the next line of thread 2 must be t2-1, so a lost, doubled or
        // reordered line fails.
        std::vector<int> next(threads, 0);
        for (const QString &line : lines) {
            const auto m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }
};

QTEST_GUILESS_MAIN(TestUserlog)
#include "tst_userlog.moc"

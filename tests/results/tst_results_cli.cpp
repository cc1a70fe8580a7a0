// tavrf results (list, show, export) and tavrf report over a results database made in code, and
// over one the previous version of the schema wrote.
#include "support/sample_records.h"
#include "support/tavrf_process.h"
#include "v1_store.h"

#include "results/store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using tavrf_process::Run;
using tavrf_process::tavrf;

// Checks what the command line prints, writes and exits with, against records that the test itself
// put into a database. One shared database is filled once before the tests, and the records kept
// beside it, with the ids the store gave, are what list, show and export output is compared with.
// Tests that need other rows make their own database in a file or directory of their own, because
// the expected positions and the report's count of 5 hold only while nothing is added to the
// shared one. The data-driven tests take their rows from the function of the same name ending in
// _data.
class TestResultsCli : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Path of the shared database; set once in initTestCase and only read from after that.
    QString db_;
    QVector<results::DutRecord> written_;  // with their ids

    // Turns positions in written_ into store ids, keeping their order, so that expected lists can
    // be written down without knowing which ids the store hands out.
    QVector<qint64> ids_of(const QVector<int> &positions) const
    {
        QVector<qint64> out;
        for (int i : positions) out.append(written_[i].id);
        return out;
    }

private slots:
    // Qt Test runs this once before the first test. Each record is kept with the id its own write
    // returned, so position i in written_ stays tied to the row it became.
    void initTestCase()
    {
        db_ = dir_.filePath("line.sqlite");
        const auto store = results::open_store(db_);
        for (const auto &c : sample_records::edge_records()) {
            written_.append(c.second);
            written_.last().id = store->write(c.second);
        }
    }

    void list_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QVector<int>>("want");  // positions in written_
        // edge_records: passed, failed, aborted, odd texts (failed, no MAC), no steps (aborted)
        QTest::newRow("all") << QStringList{} << QVector<int>{0, 1, 2, 3, 4};
        // The filter takes everything that did not pass, so the aborted records at 2 and 4 belong
        // here along with the failed ones.
        QTest::newRow("failed") << QStringList{"--failed"} << QVector<int>{1, 2, 3, 4};
        QTest::newRow("mac") << QStringList{"--mac", "a4:cf:12:00:00:03"} << QVector<int>{1};
        QTest::newRow("plan") << QStringList{"--plan", "plan ±0.5 dB — µA 日本"} << QVector<int>{3};
        // Only the ASCII letters change case here; the Greek, Japanese and sign characters are the
        // same as in the row above, so the match must leave them intact.
        QTest::newRow("plan in other case")
            << QStringList{"--plan", "PLAN ±0.5 Db — µA 日本"} << QVector<int>{3};
        QTest::newRow("since a date") << QStringList{"--since", "2020-01-01"} << QVector<int>{0, 1, 2, 3, 4};
        // The date row above would also succeed if the value were ignored. This cutoff has to drop
        // 0, 3 and 4, which shows that the time is really compared.
        QTest::newRow("since a later time")
            << QStringList{"--since", "2025-12-06T05:49:00Z"} << QVector<int>{1, 2};
    }
    // Runs each filter twice, as JSON and as plain text, and expects the same ids in the same
    // order from both.
    void list()
    {
        QFETCH(QStringList, filters);
        QFETCH(QVector<int>, want);
        const Run r = tavrf(QStringList{"results", "list", "--db", db_, "--json"} + filters);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVector<qint64> got;
        // JSON numbers arrive as doubles, which hold integers exactly up to 2^53, so the cast back
        // loses nothing for ids of this size.
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            got.append(qint64(v["id"].toDouble()));
        QCOMPARE(got, ids_of(want));
        // The plain form has a heading, then a line per record, starting with its id.
        const Run plain = tavrf(QStringList{"results", "list", "--db", db_} + filters);
        QVERIFY2(plain.code == 0, qPrintable(plain.err));
        const QStringList lines = plain.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), want.size() + 1);
        QVERIFY2(lines[0].trimmed().startsWith("id  started"), qPrintable(lines[0]));
        for (int i = 1; i < lines.size(); ++i)
            QCOMPARE(lines[i].split(' ', Qt::SkipEmptyParts).first().toLongLong(), ids_of(want)[i - 1]);
    }

    // Every plain line as its columns are laid out: a heading, each column as wide as its widest
    // text (padded by characters, not bytes), the start in UTC, no white space at the end;
    // whatever the texts hold.
    void list_lines_are_exact()
    {
        // A separate database, because the three extra records below would upset the counts and
        // positions expected of the shared one.
        QTemporaryDir dir;
        const QString db = dir.filePath("lines.sqlite");
        QVector<results::DutRecord> records;
        for (const auto &c : sample_records::edge_records()) records.append(c.second);
        results::DutRecord r = sample_records::make(11, "st-3");
        r.reason = QStringLiteral("ends in a no-break space\u00a0");
        // One millisecond after the start of the day before the epoch. Cutting to whole seconds
        // has to round down: dividing -86399999 by 1000 towards zero gives -86399, which would
        // show 00:00:01 instead of 00:00:00.
        r.started = QDateTime::fromMSecsSinceEpoch(-86399999, Qt::UTC);  // 1969-12-31T00:00:00.001
        records.append(r);
        // Two characters but six bytes in UTF-8, so padding counted in bytes would shift the
        // column after it.
        r = sample_records::make(12, QStringLiteral("日本"));
        r.reason = QStringLiteral("tab at the end\t");
        r.port = QStringLiteral("/dev/ttyÜSB0");
        // The last millisecond of the day: rounding to the nearest second instead of cutting would
        // show 1 March.
        r.started = QDateTime(QDate(2400, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);  // a leap day
        records.append(r);
        r = sample_records::make(13, "st-3");
        // A record without a valid start; its column is expected to hold a single dash.
        r.started = QDateTime();
        records.append(r);
        const auto store = results::open_store(db);
        // Taken by reference so that the ids land in the records themselves; the expected lines
        // are built from them later, in this order of writing.
        for (auto &rec : records) rec.id = store->write(rec);
        const Run plain = tavrf({"results", "list", "--db", db});
        QVERIFY2(plain.code == 0, qPrintable(plain.err));
        // The starting widths are the lengths of the headings, so a column of short texts is still
        // as wide as its title.
        int id_w = 2, started_w = 7, plan_w = 4, mac_w = 3, port_w = 4, station_w = 7;
        for (const auto &rec : records) {
            // A UTC time such as 2400-02-29T23:59:59Z has 20 characters, the dash for a missing
            // one has 1.
            started_w = std::max(started_w, rec.started.isValid() ? 20 : 1);
            id_w = std::max(id_w, int(QString::number(rec.id).size()));
            plan_w = std::max(plan_w, int(rec.plan_name.size()));
            mac_w = std::max(mac_w, int(rec.mac.size()));
            port_w = std::max(port_w, int(rec.port.size()));
            station_w = std::max(station_w, int(rec.station.size()));
        }
        // Lays out one expected line. The id is set to the right and the other padded columns to
        // the left; 7 is the length of both "verdict" and "aborted". The reason comes last and is
        // not padded. Trailing white space is then removed, which also takes the no-break space
        // and the tab that two of the reasons end in.
        const auto columns = [&](const QString &id, const QString &started, const QString &verdict,
                                 const QString &plan, const QString &mac, const QString &port,
                                 const QString &station, const QString &reason) {
            // All texts go into one arg() call, which fills the places in a single pass. With
            // chained calls, the %1 inside the odd record's station would be taken for a place and
            // replaced.
            QString l =
                QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8")
                    .arg(id.rightJustified(id_w), started.leftJustified(started_w), verdict.leftJustified(7),
                         plan.leftJustified(plan_w), mac.leftJustified(mac_w), port.leftJustified(port_w),
                         station.leftJustified(station_w), reason);
            while (!l.isEmpty() && l.back().isSpace()) l.chop(1);
            return l;
        };
        QStringList want{columns("id", "started", "verdict", "plan", "mac", "port", "station", "reason")};
        for (const auto &rec : records) {
            const QString started =
                rec.started.isValid() ? rec.started.toUTC().toString(Qt::ISODate) : QStringLiteral("-");
            want << columns(QString::number(rec.id), started, results::verdict_name(rec.verdict),
                            rec.plan_name, rec.mac.isEmpty() ? QStringLiteral("-") : rec.mac, rec.port,
                            rec.station, rec.reason);
        }
        // A plan named in another case is found; a name that matches no plan is said so.
        const Run upper =
            tavrf({"results", "list", "--db", db, "--plan", records.first().plan_name.toUpper()});
        QVERIFY2(upper.code == 0 && upper.err.isEmpty(), qPrintable(upper.err));
        // More than the heading alone, so at least one record matched.
        QVERIFY(upper.out.split('\n', Qt::SkipEmptyParts).size() > 1);
        // An unknown plan is not an error: the exit code stays 0 and standard output keeps its
        // heading, while the hint goes to standard error.
        const Run none = tavrf({"results", "list", "--db", db, "--plan", "no such plan"});
        QCOMPARE(none.code, 0);
        QCOMPARE(none.out.split('\n', Qt::SkipEmptyParts).size(), 1);  // the heading only
        QVERIFY2(none.err.startsWith("tavrf results: no plan is named \"no such plan\" in sqlite:" + db +
                                     " (plans: "),
                 qPrintable(none.err));
        // Empty parts are kept in this split, so the one empty string at the end demands exactly
        // one newline after the last line and no blank lines between.
        QCOMPARE(plain.out.split('\n'), want + QStringList{QString()});
    }

    // The texts expected here are those of the sample record at position 1, so a change to its
    // values in the sample records has to be followed here.
    void show()
    {
        const results::DutRecord &failed = written_[1];
        const Run r = tavrf({"results", "show", QString::number(failed.id), "--db", db_});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.startsWith(
            QStringLiteral("record %1: failed (per 12.25 % above 8 on channel 6)\n").arg(failed.id)));
        QVERIFY(r.out.contains(
            "  2 RX sweep 2.4G (sweep-rx): failed, 13000 ms, per 12.25 % above 8 on channel 6\n"));
        QVERIFY(r.out.contains("      per @6 = 12.25 %  FAIL  (limit <= 8)\n"));
        QVERIFY(r.out.contains("      rssi @1 = "));
        // The transcript closes the output exactly as stored, with nothing printed after it.
        QVERIFY(r.out.endsWith(failed.transcript));
        const Run json = tavrf({"results", "show", QString::number(failed.id), "--db", db_, "--json"});
        QString diff;
        QVERIFY2(sample_records::equal(
                     results::dut_record_from_json(QJsonDocument::fromJson(json.out.toUtf8()).object()),
                     failed, &diff),
                 qPrintable(diff));
    }

    void export_json_is_exact()
    {
        const QString out = dir_.filePath("all.json");
        const Run r = tavrf({"results", "export", "--json", "--db", db_, "--out", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray a = QJsonDocument::fromJson(f.readAll()).array();
        QCOMPARE(a.size(), written_.size());
        // Entry i is compared with written_[i], so the export has to keep the order of writing as
        // well as the values.
        for (int i = 0; i < a.size(); ++i) {
            QString diff;
            QVERIFY2(
                sample_records::equal(results::dut_record_from_json(a[i].toObject()), written_[i], &diff),
                qPrintable(diff));
        }
    }

    void export_csv()
    {
        const Run r = tavrf({"results", "export", "--csv", "--failed", "--db", db_});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Rows end in CR LF, so a lone line feed inside a field would not split a row here.
        const QStringList lines = r.out.split("\r\n", Qt::SkipEmptyParts);
        QVERIFY(lines[0].startsWith("record_id,started,finished,station,plan,"));
        // 27 commas separate 28 columns.
        QCOMPARE(lines[0].count(','), 27);
        // A row per measurement, a row for a step without any and for a record without steps.
        int rows = 0;
        // The positions --failed selects, the same as in list_data.
        for (int i : {1, 2, 3, 4}) {
            if (written_[i].steps.isEmpty()) ++rows;
            // A step without measurements still counts as one row: steps with 3 and 0 measurements
            // give 3 + 1 = 4.
            for (const auto &s : written_[i].steps) rows += std::max(1, int(s.measurements.size()));
        }
        // The odd record's transcript-free rows hold quoted fields; none spans a line.
        QCOMPARE(lines.size() - 1, rows);
        QVERIFY(r.out.contains(QStringLiteral("%1,2025-").arg(written_[3].id)));
        // A field holding quotes is wrapped in quotes and each inner quote is doubled. The %1 and
        // the &amp; have to come through unchanged, neither filled in nor unescaped.
        QVERIFY(r.out.contains("\"st-\"\"O'Brien\"\" %1 <b>&amp;\""));
        QVERIFY(r.out.contains(",per,%,6,12.25,12.25,,8,,0\r\n"));
    }

    // The path is given without an extension, and the report is expected under that name with
    // .html added.
    void report()
    {
        const QString out = dir_.filePath("line-report");
        const Run r = tavrf({"report", "--db", db_, "--out", out, "--title", "Line 1 <night shift>"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("report of 5 records written to " + out + ".html"));
        QFile f(out + ".html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray html = f.readAll();
        QVERIFY(html.startsWith("<!DOCTYPE html>"));
        // The title comes from the command line and has to be escaped, or its angle brackets would
        // be read as a tag.
        QVERIFY(html.contains("<h1>Line 1 &lt;night shift&gt;</h1>"));
    }

    // The codes follow one rule: 2 for a command line that is wrong in itself, 1 for a well-formed
    // one that cannot be carried out, such as a missing record or database.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString db = dir_.filePath("line.sqlite");
        QTest::newRow("no action") << QStringList{"results"} << 2 << "list, show, export or flush?";
        QTest::newRow("unknown action") << QStringList{"results", "drop"} << 2 << "unknown action \"drop\"";
        QTest::newRow("export without a format")
            << QStringList{"results", "export", "--db", db} << 2 << "export wants --csv or --json";
        QTest::newRow("export with both") << QStringList{"results", "export", "--csv", "--json", "--db", db}
                                          << 2 << "export wants --csv or --json";
        QTest::newRow("show without id")
            << QStringList{"results", "show", "--db", db} << 2 << "show wants one record id";
        QTest::newRow("show a word") << QStringList{"results", "show", "last", "--db", db} << 2
                                     << "\"last\" is not a record id";
        QTest::newRow("show a missing id")
            << QStringList{"results", "show", "4242", "--db", db} << 1 << "no record 4242";
        QTest::newRow("bad date") << QStringList{"results", "list", "--since", "yesterday", "--db", db} << 2
                                  << "--since wants YYYY-MM-DD";
        QTest::newRow("password in the URL")
            << QStringList{"results", "list", "--db", "postgresql://u:hunter2@h/db"} << 1
            << "it carries a password";
        QTest::newRow("report without --out") << QStringList{"report", "--db", db} << 2 << "missing --out";
        QTest::newRow("report of no database")
            << QStringList{"report", "--db", dir_.filePath("none.sqlite"), "--out", dir_.filePath("x.html")}
            << 1 << "no such file";
    }
    // Messages are matched by a part of their text. The last three checks run after every row: the
    // password from the URL row must not be repeated in the error output, and a refused command
    // must leave neither a new database nor a report behind.
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Run r = tavrf(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!r.err.contains("hunter2"));
        QVERIFY(!QFile::exists(dir_.filePath("none.sqlite")));
        QVERIFY(!QFile::exists(dir_.filePath("x.html")));
    }

    // A database the previous version wrote is listed (by verdict too) and reported; once a DUT
    // the station could not test joins it, --verdict error finds that one and the report's
    // yield leaves it out.
    void database_of_the_previous_version()
    {
        const QString db = dir_.filePath("v1.sqlite");
        QString why;
        QVERIFY2(v1_store::make(db, &why), qPrintable(why));
        // Gives each listed record as "id verdict". When the command fails, the error text becomes
        // the only entry, so the comparison in the caller fails and shows it; QVERIFY2 cannot do
        // this here, as it returns without a value and the lambda has to return a list.
        const auto verdicts_listed = [&](const QStringList &filters) {
            const Run r = tavrf(QStringList{"results", "list", "--db", db, "--json"} + filters);
            QStringList out;
            if (r.code != 0) return QStringList{r.err};
            for (const QJsonValue &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
                out << QString::number(v["id"].toDouble()) + " " + v["verdict"].toString();
            return out;
        };
        QCOMPARE(verdicts_listed({}), QStringList({"1 passed", "2 failed", "3 aborted"}));
        QCOMPARE(verdicts_listed({"--verdict", "aborted"}), QStringList({"3 aborted"}));
        // An empty list also proves that the command succeeded, since a failure would have put its
        // error text in the list.
        QCOMPARE(verdicts_listed({"--verdict", "error"}), QStringList());
        const Run shown = tavrf({"results", "show", "2", "--db", db});
        QVERIFY2(shown.out.startsWith("record 2: failed (per 12.25 % above 8 on channel 6)\n"),
                 qPrintable(shown.out + shown.err));

        results::DutRecord error = sample_records::make(4, "new-station");
        error.verdict = results::Verdict::Error;
        error.reason = QStringLiteral("read MAC: cannot open the port /dev/ttyUSB4: Permission denied");
        // The braces copy the first step before the assignment replaces the list, so the record
        // keeps one step, which is then turned into the error without measurements.
        error.steps = {error.steps.first()};
        error.steps.first().outcome = results::Verdict::Error;
        error.steps.first().reason = QStringLiteral("cannot open the port /dev/ttyUSB4: Permission denied");
        error.steps.first().measurements.clear();
        // Written by the current store into the old database, where it has to follow on with id 4.
        results::open_store(db)->write(error);
        QCOMPARE(verdicts_listed({"--verdict", "error"}), QStringList({"4 error"}));
        QCOMPARE(verdicts_listed({"--failed"}), QStringList({"2 failed", "3 aborted", "4 error"}));
        const Run plain = tavrf({"results", "list", "--db", db, "--verdict", "error"});
        QVERIFY2(plain.out.contains(" error ") && plain.out.contains(error.reason), qPrintable(plain.out));

        const QString out = dir_.filePath("v1-report.html");
        const Run r = tavrf({"report", "--db", db, "--out", out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // The three old records and the one just added: every record counts as a run, though only
        // two count as boards tested.
        QVERIFY(html.contains("<tr><th>Runs</th><td>4</td></tr>"));
        QVERIFY(html.contains("<tr><th>Error</th><td>1</td></tr>"));
        // One passed of the two boards tested; the aborted one and the one the station could not
        // test say nothing about the line.
        QVERIFY2(html.contains("<tr><th>Boards</th><td>2</td></tr>"
                               "<tr><th>First-pass yield</th><td>50.0 % (1 of 2 boards)</td></tr>"
                               "<tr><th>Final yield</th><td>50.0 % (1 of 2 boards)</td></tr>"
                               "<tr><th>Boards not tested</th><td>2</td></tr>"),
                 qPrintable(html.left(3000)));

        // A verdict that does not exist is refused with code 2, unlike a known one that matches
        // nothing, which gives an empty list.
        const Run bad = tavrf({"results", "list", "--db", db, "--verdict", "broken"});
        QCOMPARE(bad.code, 2);
        QVERIFY2(bad.err.contains("--verdict is one of passed, failed, error, aborted, not \"broken\""),
                 qPrintable(bad.err));
    }

    // Without --db the database is looked for as results.sqlite in the directory passed to tavrf.
    // Listing has to fail with code 1 there and not leave an empty database, which a later run
    // would take for a real one.
    void default_database_is_not_created_by_reading()
    {
        QTemporaryDir empty;
        const Run r = tavrf({"results", "list"}, empty.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(empty.filePath("results.sqlite") + ": no such file"), qPrintable(r.err));
        QVERIFY(!QFile::exists(empty.filePath("results.sqlite")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(TestResultsCli)
#include "tst_results_cli.moc"

// The HTML report: well-formed XML, nothing fetched from outside, record texts escaped, one
// series per DUT in every sweep plot and a distribution per limited measurement; and a headless
// Chromium shows it with its plots drawn.
#include "support/sample_records.h"

#include "results/report.h"
#include "results/store.h"
#include "results/svg_picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

struct Figure {
    QString kind;  // "sweep" or "distribution"
    QString caption;
    int declared_series = -1;
    int paths = 0;        // every series of a sweep is one path
    int rects = 0;        // bars (and the frame)
    int circles = 0;      // points outside their limits
    QStringList strokes;  // stroke colour of every line (limits, grid) and path (series)
    QStringList texts;    // labels of the plot
};

struct Parsed {
    QString error;
    QVector<Figure> figures;
    QStringList texts;
    QStringList outside;  // attribute values or texts that point outside the file
};

Parsed parse(const QByteArray &html)
{
    Parsed p;
    QXmlStreamReader x(html);
    int depth_in_figure = 0;
    bool in_caption = false;
    bool in_label = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            for (const QXmlStreamAttribute &a : x.attributes()) {
                const QString v = a.value().toString();
                if (v.contains("://") || v.contains("url(") ||
                    ((a.name() == QLatin1String("href") || a.name() == QLatin1String("src")) &&
                     !v.startsWith('#')))
                    p.outside << a.name().toString() + "=" + v;
            }
            if (x.name() == QLatin1String("figure")) {
                Figure f;
                f.kind = x.attributes().value("class").toString();
                f.declared_series = x.attributes().value("data-series").toInt();
                p.figures.append(f);
                depth_in_figure = 1;
            } else if (depth_in_figure) {
                ++depth_in_figure;
                if (x.name() == QLatin1String("path")) p.figures.last().paths++;
                if (x.name() == QLatin1String("rect")) p.figures.last().rects++;
                if (x.name() == QLatin1String("circle")) p.figures.last().circles++;
                if (x.name() == QLatin1String("path") || x.name() == QLatin1String("line"))
                    p.figures.last().strokes
                        << x.name().toString() + QLatin1Char(' ') +
                               x.attributes().value("stroke").toString() +
                               (x.attributes().hasAttribute("stroke-dasharray") ? QStringLiteral(" dashed")
                                                                                : QString());
                if (x.name() == QLatin1String("text")) in_label = true;
                if (x.name() == QLatin1String("figcaption")) in_caption = true;
            }
        } else if (x.isEndElement()) {
            if (depth_in_figure) --depth_in_figure;
            if (x.name() == QLatin1String("figcaption")) in_caption = false;
            if (x.name() == QLatin1String("text")) in_label = false;
        } else if (x.isCharacters()) {
            const QString t = x.text().toString();
            p.texts << t;
            if (in_caption) p.figures.last().caption += t;
            if (in_label) p.figures.last().texts << t;
            if (t.contains("@import") || t.contains("url(")) p.outside << t;
        }
    }
    if (x.hasError()) p.error = QStringLiteral("line %1: %2").arg(x.lineNumber()).arg(x.errorString());
    return p;
}

const QString kHostile = QStringLiteral("<script>alert('x')</script> & \"%1\" \x01 end");

QVector<results::DutRecord> four_duts()
{
    QVector<results::DutRecord> v;
    for (int n : {0, 1, 3, 7}) {  // passed, passed, failed, aborted in the sweep
        results::DutRecord r = sample_records::make(n, "line-1");
        r.id = n + 1;
        v.append(r);
    }
    v[2].reason = kHostile;
    v[2].transcript = "Send -> rx_stat\r\nReceive <- " + kHostile + QChar(0xD800) + "\n";
    v[2].steps[5].measurements[0].text = kHostile;
    return v;
}

// A line's night as the trial ran it: boards tested twice, one passing both times, two failing
// their first run and passing their retest (one with its MAC read in another spelling), one
// vanishing in the sweep both times (the station could not test it), one aborted and run again,
// and one failing before its MAC was read. Every run that got that far also measures RSSI on one
// channel (with limits) and counts frames per channel of the sweep (without).
QVector<results::DutRecord> line_night()
{
    using results::Verdict;
    const QString a = "A4:CF:12:00:00:0A", b = "A4:CF:12:00:00:0B", c = "A4:CF:12:00:00:0C",
                  d = "A4:CF:12:00:00:0D", e = "A4:CF:12:00:00:0E";
    const QVector<QPair<QString, Verdict>> runs = {
        {a, Verdict::Passed}, {b, Verdict::Failed}, {c, Verdict::Failed},
        {d, Verdict::Error},  {a, Verdict::Passed}, {"a4-cf-12-00-00-0b", Verdict::Passed},
        {c, Verdict::Passed}, {d, Verdict::Error},  {e, Verdict::Aborted},
        {e, Verdict::Passed}, {"", Verdict::Failed}};
    QVector<results::DutRecord> out;
    for (int i = 0; i < runs.size(); ++i) {
        const Verdict v = runs[i].second;
        // Sample 0 passes, 3 fails on the PER of channel 6, 7 is aborted in the sweep.
        results::DutRecord r = sample_records::make(v == Verdict::Failed    ? 3
                                                    : v == Verdict::Aborted ? 7
                                                                            : 0,
                                                    "line-1");
        r.mac = runs[i].first;
        r.started = QDateTime::fromMSecsSinceEpoch(1765000000000LL + i * 60000, Qt::UTC);
        r.finished = r.started.addSecs(41);
        results::StepRecord &sweep = r.steps[2];
        for (int ch = 1; ch <= 13 && v != Verdict::Aborted; ++ch) {
            results::Measurement frames;
            frames.name = "rx_ok";
            frames.value = 1000 - ch;
            frames.text = QString::number(frames.value);
            frames.channel = ch;
            sweep.measurements.append(frames);
        }
        if (i == 2)  // the second failing board fails further out, so that its point is its own
            for (results::Measurement &m : sweep.measurements)
                if (m.name == "per" && !m.passed) m.value = 15.5;
        if (v == Verdict::Error) {
            sweep.measurements.resize(10);  // five channels of PER and RSSI
            sweep.outcome = Verdict::Error;
            sweep.reason = r.reason = "Serial port lost";
            r.steps.resize(3);
        }
        if (v != Verdict::Error && v != Verdict::Aborted) {
            results::StepRecord rx{int(r.steps.size()), "rx ch6", "rx", Verdict::Passed, {}, 1200, {}};
            results::Measurement rssi;
            rssi.name = "rssi";
            rssi.unit = "dBm";
            rssi.value = -55 - i;
            rssi.text = QString::number(rssi.value);
            rssi.low = -80;
            rssi.high = -40;
            rssi.channel = 7;
            rx.measurements.append(rssi);
            r.steps.append(rx);
        }
        r.verdict = v;
        out.append(r);
    }
    return out;
}

// The summary table: its row heads and cells.
QMap<QString, QString> summary_of(const QByteArray &html)
{
    QMap<QString, QString> rows;
    const QString text = QString::fromUtf8(html);
    const int from = text.indexOf("<table class=\"summary\">");
    const QString table = text.mid(from, text.indexOf("</table>", from) - from);
    const QRegularExpression row("<tr><th>([^<]*)</th><td>([^<]*)</td></tr>");
    for (auto it = row.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows.insert(m.captured(1), m.captured(2));
    }
    return rows;
}

}  // namespace

// A drawing on a plot, for the writer's table of cases.
using Draw = std::function<void(results::svg::Picture &)>;
Q_DECLARE_METATYPE(Draw)

class TestResultsReport : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void well_formed_and_self_contained_data()
    {
        QTest::addColumn<int>("duts");
        QTest::newRow("no records") << 0;
        QTest::newRow("four DUTs") << 4;
    }
    void well_formed_and_self_contained()
    {
        QFETCH(int, duts);
        const QByteArray html = results::report_html(four_duts().mid(0, duts));
        const Parsed p = parse(html);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVERIFY2(p.outside.isEmpty(), qPrintable(p.outside.join(" | ")));
        QVERIFY(!html.contains("<script"));
        QVERIFY(p.texts.contains(QString::number(duts)));  // the summary's DUT count
    }

    void plots_have_their_series()
    {
        const Parsed p = parse(results::report_html(four_duts()));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVector<Figure> sweeps, dists;
        for (const Figure &f : p.figures) (f.kind == "sweep" ? sweeps : dists).append(f);
        // PER and RSSI of the one sweep step, a line per DUT (the aborted one has 9 channels).
        QCOMPARE(sweeps.size(), 2);
        QCOMPARE(sweeps[0].caption, QString("RX sweep 2.4G: per (%) against channel"));
        QCOMPARE(sweeps[1].caption, QString("RX sweep 2.4G: rssi (dBm) against channel"));
        for (const Figure &f : sweeps) {
            QCOMPARE(f.declared_series, 4);
            QCOMPARE(f.paths, 4);
        }
        // The failing DUT's PER on channel 6 is the one point ringed.
        QCOMPARE(sweeps[0].circles, 1);
        QCOMPARE(sweeps[1].circles, 0);
        // The sweep's two measurements over all their channels, then one per limited TX power
        // measurement (the aborted DUT has none).
        QCOMPARE(dists.size(), 15);
        QCOMPARE(dists[0].caption, QString("RX sweep 2.4G: per (%) over 13 channels: 48 values"));
        QCOMPARE(dists[1].caption, QString("RX sweep 2.4G: rssi (dBm) over 13 channels: 48 values"));
        for (const Figure &f : dists.mid(2))
            QVERIFY2(f.caption.endsWith(": 3 values"), qPrintable(f.caption));
        for (const Figure &f : dists) {
            QCOMPARE(f.paths, 0);
            QVERIFY(f.rects >= 2);  // the frame and at least one bar
        }
    }

    // The plots' writer: every picture parses as XML whatever it was given, and the one element
    // drawn carries what a browser needs to show it as meant.
    void svg_elements_data()
    {
        using results::svg::Pen;
        using results::svg::Picture;
        QTest::addColumn<Draw>("draw");
        QTest::addColumn<QString>("element");         // "" when nothing is drawn
        QTest::addColumn<QStringList>("attributes");  // name=value pairs the element must have
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("label with markup and a control character") << Draw([](Picture &p) {
            p.text({10, 20}, "a<b & \"c\" 'd'\x01</text>", Picture::Anchor::End);
        }) << "text" << QStringList{"x=10", "y=24", "text-anchor=end", "fill=#000000"}
                                                                   << QString("a<b & \"c\" 'd'\uFFFD</text>");
        QTest::newRow("dashed limit line") << Draw([](Picture &p) {
            p.line({70, 40.5}, {860, 40.5}, Pen{"#c80000", 1.5, 1, true});
        }) << "line" << QStringList{"x1=70",          "y1=40.5",          "x2=860",
                                    "stroke=#c80000", "stroke-width=1.5", "stroke-dasharray=6,3"}
                                           << QString();
        QTest::newRow("faint series") << Draw([](Picture &p) {
            results::svg::Path path;
            path.line_to({1, 2});  // a path that starts with a line starts there
            path.line_to({3, 4.25});
            p.path(path, Pen{"#1f77b4", 1, 0.5});
        }) << "path" << QStringList{"d=M1,2 L1,2 L3,4.25", "stroke-opacity=0.5"}
                                      << QString();
        QTest::newRow("filled bar") << Draw([](Picture &p) {
            p.rect(QRectF(1, 2, 3, 4), Pen{}, {"#1f77b4", 0.25});
        }) << "rect" << QStringList{"x=1", "height=4", "fill=#1f77b4", "fill-opacity=0.25", "stroke=#000000"}
                                    << QString();
        QTest::newRow("limit at infinity") << Draw([inf](Picture &p) {
            p.line({0, -inf}, {10, inf}, Pen{});
        }) << "line" << QStringList{"y1=0", "y2=0"}
                                           << QString();
        QTest::newRow("empty path draws nothing")
            << Draw([](Picture &p) { p.path(results::svg::Path(), Pen{}); }) << QString() << QStringList()
            << QString();
    }
    void svg_elements()
    {
        QFETCH(Draw, draw);
        QFETCH(QString, element);
        QFETCH(QStringList, attributes);
        QFETCH(QString, text);
        results::svg::Picture pic(200, 100, "t<&>");
        draw(pic);
        QXmlStreamReader x(pic.svg());
        QStringList drawn;
        QString title, got_text;
        QXmlStreamAttributes got;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            const QString name = x.name().toString();
            if (name == "title") {
                title = x.readElementText();
            } else if (name != "svg" && name != "g") {
                drawn << name;
                got = x.attributes();
                if (name == "text") got_text = x.readElementText();
            }
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(title, QString("t<&>"));
        QCOMPARE(drawn, element.isEmpty() ? QStringList() : QStringList{element});
        for (const QString &a : attributes) {
            const QString name = a.section('=', 0, 0), value = a.section('=', 1);
            QCOMPARE(got.value(name).toString(), value);
        }
        QCOMPARE(got_text, text);
    }

    // Values a DUT may well answer but no plot expects: every one gives a whole report, without
    // the axis loops spinning (a tick step too small to move a huge value) or a bar landing at
    // an index no integer holds.
    void extreme_values_data()
    {
        QTest::addColumn<QVector<double>>("values");  // given in turn to the DUTs' measurements
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("far apart") << QVector<double>{1e308, -1e308};
        QTest::newRow("infinite") << QVector<double>{inf, -inf, 3};
        QTest::newRow("tiny") << QVector<double>{1e-300, 2e-300};
    }
    void extreme_values()
    {
        QFETCH(QVector<double>, values);
        QVector<results::DutRecord> records = four_duts();
        int k = 0;
        for (results::DutRecord &r : records)
            for (results::StepRecord &s : r.steps)
                for (results::Measurement &m : s.measurements)
                    if (!std::isnan(m.value)) m.value = values[k++ % values.size()];
        const QByteArray html = results::report_html(records);
        const Parsed p = parse(html);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVERIFY(!p.figures.isEmpty());
        // No coordinate a browser would refuse.
        const QRegularExpression bad_number(
            QStringLiteral(" (x|y|x1|x2|y1|y2|width|height|d)=\"[^\"]*(nan|inf)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = bad_number.match(QString::fromUtf8(html));
        QVERIFY2(!m.hasMatch(), qPrintable(m.captured(0)));
    }

    void record_texts_are_escaped()
    {
        const Parsed p = parse(results::report_html(four_duts()));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const QString all = p.texts.join(QString());
        // The text comes back as text (the control character and the lone surrogate replaced).
        QVERIFY(all.contains("<script>alert('x')</script> & \"%1\" \uFFFD end"));
        QVERIFY(all.contains(QStringLiteral("Receive <- <script>")));
    }

    void written_through_a_temporary_file()
    {
        const QString path = dir_.filePath("r.html");
        QVERIFY(results::write_report(four_duts(), path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("<!DOCTYPE html>"));
        const report::Result bad = results::write_report(four_duts(), dir_.filePath("no/such/folder/r.html"));
        QVERIFY(!bad);
        QVERIFY2(bad.reason.contains("no/such/folder/r.html"), qPrintable(bad.reason));
    }

    // The report of the records as the store streams them, a batch at a time and twice, is the
    // report of the same records held in memory: many DUTs (the plots coloured by verdict),
    // more than a batch, the edge records' odd texts among them.
    void streamed_from_the_store()
    {
        const auto store = results::open_store(QStringLiteral("sqlite:") + dir_.filePath("stream.sqlite"));
        for (const auto &c : sample_records::edge_records()) store->write(c.second);
        for (int n = 0; n < 300; ++n) store->write(sample_records::make(n, "line-2"));
        const results::RecordSource source =
            [&](const std::function<void(const results::DutRecord &)> &visit) {
                store->for_each_record({}, visit);
            };
        const QString path = dir_.filePath("streamed.html");
        const report::Result r = results::write_report(source, path, {QStringLiteral("Line 2")});
        QVERIFY2(r, qPrintable(r.reason));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray streamed = f.readAll();
        QCOMPARE(streamed, results::report_html(store->records(), {QStringLiteral("Line 2")}));
        const Parsed p = parse(streamed);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Past a few dozen DUTs a sweep is its median, its band and its extremes, not a line each.
        QVERIFY(p.figures.first().declared_series > 300);
        QCOMPARE(p.figures.first().paths, 4);
    }

    // A source that fails half-way (the database went away) fails the report and leaves the
    // file that was there before.
    void failing_source_leaves_the_old_file()
    {
        const QString path = dir_.filePath("kept.html");
        QVERIFY(results::write_report(four_duts(), path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        int calls = 0;
        const results::RecordSource failing =
            [&](const std::function<void(const results::DutRecord &)> &visit) {
                if (++calls == 2) throw results::StoreError("results database sqlite:/x: disk I/O error");
                for (const auto &r : four_duts()) visit(r);
            };
        const report::Result bad = results::write_report(failing, path);
        QVERIFY(!bad);
        QVERIFY2(bad.reason.contains("disk I/O error"), qPrintable(bad.reason));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(QDir(dir_.path()).entryList({"*kept*"}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.html"});
    }

    // A line's report counts boards beside runs: what the summary says is computed here from
    // the records written, in time order, a board told by its MAC whatever its spelling; a run
    // the station could not test and an aborted run count against no board.
    void boards_and_yields_of_a_line()
    {
        const auto store = results::open_store(QStringLiteral("sqlite:") + dir_.filePath("line.sqlite"));
        const QVector<results::DutRecord> written = line_night();
        for (const results::DutRecord &r : written) store->write(r);
        const results::RecordSource source =
            [&](const std::function<void(const results::DutRecord &)> &visit) {
                store->for_each_record({}, visit);
            };
        const QString path = dir_.filePath("line.html");
        const report::Result r = results::write_report(source, path);
        QVERIFY2(r, qPrintable(r.reason));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray html = f.readAll();
        const QMap<QString, QString> summary = summary_of(html);
        // The vanished board's runs are station errors, listed with their reason.
        QVERIFY(html.contains("<table class=\"errors\"><tr><th>runs</th><th>reason</th></tr>\n"
                              "<tr><td>2</td><td>Serial port lost</td></tr>\n</table>"));

        QMap<QString, QVector<results::Verdict>> tested;  // by board, the runs that tested it
        QSet<QString> boards;
        int unnamed = 0, unnamed_passed = 0;
        QMap<results::Verdict, int> runs;
        QVector<results::DutRecord> by_time = written;
        std::sort(
            by_time.begin(), by_time.end(),
            [](const results::DutRecord &x, const results::DutRecord &y) { return x.started < y.started; });
        for (const results::DutRecord &run : by_time) {
            runs[run.verdict]++;
            const QString board = run.mac.toUpper().remove(QRegularExpression("[^0-9A-F]"));
            const bool judged =
                run.verdict == results::Verdict::Passed || run.verdict == results::Verdict::Failed;
            if (board.isEmpty()) {
                unnamed += judged;
                unnamed_passed += run.verdict == results::Verdict::Passed;
                continue;
            }
            boards.insert(board);
            if (judged) tested[board].append(run.verdict);
        }
        int first = unnamed_passed, last = unnamed_passed;
        for (const auto &v : tested) {
            first += v.first() == results::Verdict::Passed;
            last += v.last() == results::Verdict::Passed;
        }
        const int n = tested.size() + unnamed;
        const auto yield = [n](int k) {
            return QStringLiteral("%1 % (%2 of %3 boards)").arg(100.0 * k / n, 0, 'f', 1).arg(k).arg(n);
        };
        // The night as planned: five boards tested, the vanished one not; two passed at once,
        // four in the end.
        QCOMPARE(n, 5);
        QCOMPARE(first, 2);
        QCOMPARE(last, 4);
        QCOMPARE(summary.value("Runs"), QString::number(written.size()));
        QCOMPARE(summary.value("Passed"), QString::number(runs.value(results::Verdict::Passed)));
        QCOMPARE(summary.value("Failed"), QString::number(runs.value(results::Verdict::Failed)));
        QCOMPARE(summary.value("Error"), QString::number(runs.value(results::Verdict::Error)));
        QCOMPARE(summary.value("Aborted"), QString::number(runs.value(results::Verdict::Aborted)));
        QCOMPARE(summary.value("Boards"), QString::number(n));
        QCOMPARE(summary.value("First-pass yield"), yield(first));
        QCOMPARE(summary.value("Final yield"), yield(last));
        QCOMPARE(summary.value("Boards not tested"), QString::number(boards.size() - tested.size()));
    }

    // What gets a plot: a sweep's limited measurements against channel, its counters only when
    // asked for; the distribution of every limited measurement, the one taken on a single
    // channel outside a sweep too.
    void what_is_plotted_data()
    {
        QTest::addColumn<bool>("all_measurements");
        QTest::addColumn<QStringList>("sweeps");
        QTest::newRow("limited only") << false
                                      << QStringList{"RX sweep 2.4G: per (%) against channel",
                                                     "RX sweep 2.4G: rssi (dBm) against channel"};
        QTest::newRow("all measurements") << true
                                          << QStringList{"RX sweep 2.4G: per (%) against channel",
                                                         "RX sweep 2.4G: rssi (dBm) against channel",
                                                         "RX sweep 2.4G: rx_ok against channel"};
    }
    void what_is_plotted()
    {
        QFETCH(bool, all_measurements);
        QFETCH(QStringList, sweeps);
        results::ReportOptions options;
        options.all_measurements = all_measurements;
        const Parsed p = parse(results::report_html(line_night(), options));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QStringList sweep_captions, dist_captions;
        for (const Figure &f : p.figures) (f.kind == "sweep" ? sweep_captions : dist_captions) << f.caption;
        QCOMPARE(sweep_captions, sweeps);
        // Eight runs got to the RX step on channel 7.
        QVERIFY2(dist_captions.contains("rx ch6: rssi (dBm) at channel 7: 8 values"),
                 qPrintable(dist_captions.join('\n')));
        for (const QString &c : dist_captions) QVERIFY2(!c.contains("rx_ok"), qPrintable(c));
    }

    // A plot tells limits from DUTs and marks what failed: the limits' dashed colour is no
    // line's, each point outside the limits is ringed, and an axis judged against a ceiling
    // starts at zero and reaches the limit.
    void limits_and_failures_are_told_apart()
    {
        const Parsed p = parse(results::report_html(line_night()));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const Figure &per = p.figures.first();
        QCOMPARE(per.caption, QString("RX sweep 2.4G: per (%) against channel"));
        QCOMPARE(per.declared_series, 11);
        QSet<QString> limit_colours, line_colours;
        for (const QString &s : per.strokes) {
            const QStringList w = s.split(' ');
            if (w.size() == 3)
                limit_colours.insert(w[1]);
            else if (w[0] == "path")
                line_colours.insert(w[1]);
        }
        QCOMPARE(limit_colours.size(), 1);
        QCOMPARE(line_colours.size(), 11);  // a colour per DUT
        QVERIFY(!line_colours.contains(*limit_colours.begin()));
        QCOMPARE(per.circles, 2);  // the two failing boards' PER on channel 6
        QCOMPARE(per.texts.first(), QString("0"));
        bool reaches_limit = false;
        for (const QString &t : per.texts) reaches_limit = reaches_limit || t.toDouble() >= 8;
        QVERIFY(reaches_limit);
    }

    // A long report stays a page: the runs that did not pass listed, the most recent hundred of
    // them in detail, the sweeps drawn as median and spread.
    void long_report_is_bounded()
    {
        QVector<results::DutRecord> records;
        QVector<qint64> not_passed;
        for (int n = 0; n < 3000; ++n) {
            records.append(sample_records::make(n, "line-3"));
            records.last().id = n + 1;
            if (records.last().verdict != results::Verdict::Passed) not_passed.append(n + 1);
        }
        const QByteArray html = results::report_html(records);
        QVERIFY2(html.size() < 1024 * 1024, qPrintable(QString::number(html.size())));
        QXmlStreamReader x(html);
        QVector<qint64> rows, detailed;
        bool in_runs = false;
        int column = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("table"))
                in_runs = x.attributes().value("class") == QLatin1String("runs");
            if (x.name() == QLatin1String("tr")) column = 0;
            if (x.attributes().value("id").startsWith(QLatin1String("dut-")))
                detailed.append(x.attributes().value("id").mid(4).toLongLong());
            if (x.name() == QLatin1String("td") && in_runs && column++ == 0)
                rows.append(x.readElementText(QXmlStreamReader::IncludeChildElements).toLongLong());
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(rows, not_passed);
        QCOMPARE(detailed, not_passed.mid(not_passed.size() - 100));
        const Parsed p = parse(html);
        QCOMPARE(p.figures.first().declared_series, 3000);
        QCOMPARE(p.figures.first().paths, 4);
    }

    void chromium_shows_the_plots()
    {
        const QString chromium = QStandardPaths::findExecutable("chromium");
        QVERIFY2(!chromium.isEmpty(), "chromium is not installed");
        const QString html = dir_.filePath("shown.html");
        QVERIFY(results::write_report(four_duts(), html));
        const QString png = dir_.filePath("shot.png");
        QTemporaryDir profile;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--user-data-dir=" + profile.path(), "--screenshot=" + png,
                           "--window-size=1280,2000", "file://" + html});
        QVERIFY(p.waitForStarted(10000));
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            QFAIL("chromium did not finish");
        }
        const QImage shot(png);
        QVERIFY2(!shot.isNull(), qPrintable(QString::fromLocal8Bit(p.readAll())));
        QCOMPARE(shot.size(), QSize(1280, 2000));
        if (qEnvironmentVariableIsSet("TAV_KEEP_SCREENSHOT"))
            shot.save(qEnvironmentVariable("TAV_KEEP_SCREENSHOT"));
        // Not blank: plenty of colours, and the series colours of the plots are on it.
        QSet<QRgb> colours;
        int first_series = 0, limit = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                colours.insert(c.rgb());
                if (qAbs(c.red() - 0x1f) < 24 && qAbs(c.green() - 0x77) < 24 && qAbs(c.blue() - 0xb4) < 24)
                    ++first_series;
                if (c.red() > 170 && c.green() < 60 && c.blue() < 60) ++limit;
            }
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
        QVERIFY2(first_series > 100, qPrintable(QString::number(first_series)));
        QVERIFY2(limit > 50, qPrintable(QString::number(limit)));
    }
};

QTEST_MAIN(TestResultsReport)
#include "tst_results_report.moc"

#include "results/report.h"

#include "results/svg_picture.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace results {

namespace {

// Text of a record in HTML/XML (the same escaping as the plots' labels).
QString esc(const QString &s) { return svg::escaped(s); }

QString number(double v) { return QString::number(v, 'g', 6); }

QString duration_text(qint64 ms)
{
    if (ms < 1000) return QStringLiteral("%1 ms").arg(ms);
    if (ms < 120000) return QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1);
    return QStringLiteral("%1 min").arg(ms / 60000.0, 0, 'f', 1);
}

qint64 run_ms(const DutRecord &r)
{
    return r.started.isValid() && r.finished.isValid() ? r.started.msecsTo(r.finished) : 0;
}

QString limits_text(const Measurement &m)
{
    if (m.expected) return QStringLiteral("= ") + *m.expected;
    if (m.low && m.high) return QStringLiteral("%1 … %2").arg(number(*m.low), number(*m.high));
    if (m.low) return QStringLiteral("≥ ") + number(*m.low);
    if (m.high) return QStringLiteral("≤ ") + number(*m.high);
    return QString();
}

bool limited(const Measurement &m) { return (m.low || m.high) && !std::isnan(m.value); }

// Colours of the series; with more DUTs than colours the lines are coloured by verdict.
const char *const kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939"};
const int kPaletteSize = int(sizeof kPalette / sizeof kPalette[0]);

const int kWidth = 880;
const int kHeight = 330;
const QRectF kPlotArea(70, 20, kWidth - 90, kHeight - 70);

// A step of 1, 2 or 5 times a power of ten giving about `target` intervals over `range`.
double nice_step(double range, int target)
{
    const double raw = range / target;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / mag;
    return (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * mag;
}

// Where an axis gets its numbers: the multiples of `step` from `lo` to `hi`. Counted rather
// than summed, and at most a few dozen: next to huge values a small step added to a tick leaves
// it where it was, and the loop would never end.
QVector<double> ticks(double lo, double hi, double step)
{
    QVector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step) || step <= 0) return out;
    const double first = std::ceil(lo / step) * step;
    for (int i = 0; i < 64; ++i) {
        const double v = first + i * step;
        if (v > hi + step * 1e-9 || (!out.isEmpty() && v <= out.last())) break;
        out.append(v);
    }
    return out;
}

QString tick_text(double v, double step)
{
    const int decimals = std::max(0, int(-std::floor(std::log10(step))));
    return QString::number(std::abs(v) < step * 1e-9 ? 0.0 : v, 'f', decimals);
}

struct Range {
    double lo = 0, hi = 0;
    void widen(double v, bool &first)
    {
        if (first) {
            lo = hi = v;
            first = false;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Padded a little so that no line sits on the frame; a flat range gets a height.
    void pad()
    {
        if (hi - lo < 1e-12) {
            lo -= 1;
            hi += 1;
        }
        const double p = (hi - lo) * 0.05;
        lo -= p;
        hi += p;
    }
};

svg::Picture new_picture() { return svg::Picture(kWidth, kHeight, QStringLiteral("plot")); }

double y_pos(const Range &y, double v)
{
    return kPlotArea.bottom() - (v - y.lo) / (y.hi - y.lo) * kPlotArea.height();
}

// Grid, the y axis's numbers and the frame.
void draw_y_axis(svg::Picture &p, const Range &y)
{
    const double step = nice_step(y.hi - y.lo, 6);
    const svg::Pen grid{QStringLiteral("#dcdcdc")};
    for (const double v : ticks(y.lo, y.hi, step)) {
        const double py = y_pos(y, v);
        p.line(QPointF(kPlotArea.left(), py), QPointF(kPlotArea.right(), py), grid);
        p.text(QPointF(kPlotArea.left() - 6, py), tick_text(v, step), svg::Picture::Anchor::End);
    }
    p.rect(kPlotArea, svg::Pen{});
}

const svg::Pen kLimitPen{QStringLiteral("#c80000"), 1.5, 1, true};

// A measurement of a sweep against channel: one series per DUT. The points are kept packed in
// the order they came (a report may cover a hundred thousand DUTs); a series' values are its
// points by channel, a later point on a channel replacing an earlier one.
struct Sweep {
    QString plan, step, name, unit;
    QVector<int> channels;  // sorted, distinct
    struct Point {
        int channel;
        double value;
    };
    QVector<Point> points;
    QVector<int> series_start;    // where each series' points begin
    QVector<Verdict> verdicts;    // each series' DUT verdict
    QStringList labels;           // of the first series only: a legend names at most kPaletteSize
    QMap<int, double> low, high;  // limits per channel

    int series_count() const { return series_start.size(); }
    void add_series(const QString &label, Verdict verdict)
    {
        series_start.append(points.size());
        verdicts.append(verdict);
        if (labels.size() <= kPaletteSize) labels.append(label);
    }
    // Series k's values, sorted by channel, one per channel.
    void values_of(int k, QVector<Point> &out) const
    {
        out.clear();
        const int end = k + 1 < series_start.size() ? series_start[k + 1] : points.size();
        for (int i = series_start[k]; i < end; ++i) out.append(points[i]);
        // Stable, so that of two points on a channel the later one is kept.
        std::stable_sort(out.begin(), out.end(),
                         [](const Point &a, const Point &b) { return a.channel < b.channel; });
        int kept = 0;
        for (int i = 0; i < out.size(); ++i) {
            if (kept > 0 && out[kept - 1].channel == out[i].channel)
                out[kept - 1] = out[i];
            else
                out[kept++] = out[i];
        }
        out.resize(kept);
    }
};

// Pieces of the document as they are made: passed on in chunks of UTF-8, so that the whole
// document is never held.
class Emitter {
public:
    explicit Emitter(const std::function<void(const QByteArray &)> &out) : out_(out) {}
    Emitter &operator+=(const QString &s)
    {
        h_ += s;
        if (h_.size() >= kChunk) flush();
        return *this;
    }
    void flush()
    {
        if (h_.isEmpty()) return;
        out_(h_.toUtf8());
        h_.clear();
    }

private:
    static constexpr int kChunk = 1 << 16;
    const std::function<void(const QByteArray &)> &out_;
    QString h_;
};

// Every series is the plot's one <path>; frame, grid and limits are other elements.
void draw_sweep(const Sweep &s, Emitter &h)
{
    QVector<Sweep::Point> values;
    Range y;
    bool first = true;
    for (int k = 0; k < s.series_count(); ++k) {
        s.values_of(k, values);
        for (const auto &v : values) y.widen(v.value, first);
    }
    for (double v : s.low) y.widen(v, first);
    for (double v : s.high) y.widen(v, first);
    y.pad();
    svg::Picture p = new_picture();
    draw_y_axis(p, y);
    const int n = s.channels.size();
    const auto x_pos = [&](int i) {
        return n == 1 ? kPlotArea.center().x()
                      : kPlotArea.left() + 20 + i * (kPlotArea.width() - 40) / (n - 1);
    };
    for (int i = 0; i < n; ++i)
        p.text(QPointF(x_pos(i), kPlotArea.bottom() + 12), QString::number(s.channels[i]),
               svg::Picture::Anchor::Middle);
    p.text(QPointF(kPlotArea.center().x(), kPlotArea.bottom() + 32), QStringLiteral("channel"),
           svg::Picture::Anchor::Middle);
    // Limits: a dashed segment per channel, joined where neighbouring channels share a limit.
    for (const QMap<int, double> *limits : {&s.low, &s.high}) {
        for (int i = 0; i < n; ++i) {
            const auto it = limits->constFind(s.channels[i]);
            if (it == limits->constEnd()) continue;
            const double half =
                n == 1 ? kPlotArea.width() / 2 - 20 : (kPlotArea.width() - 40) / (n - 1) / 2.0;
            const double from = std::max(kPlotArea.left(), x_pos(i) - half);
            const double to = std::min(kPlotArea.right(), x_pos(i) + half);
            p.line(QPointF(from, y_pos(y, *it)), QPointF(to, y_pos(y, *it)), kLimitPen);
        }
    }
    h += p.opening();
    const bool by_dut = s.series_count() <= kPaletteSize;
    for (int k = 0; k < s.series_count(); ++k) {
        // With many DUTs the lines are coloured by verdict, the passed ones faint.
        const svg::Pen pen = by_dut ? svg::Pen{QLatin1String(kPalette[k]), 2}
                             : s.verdicts[k] == Verdict::Passed
                                 ? svg::Pen{QStringLiteral("#1f77b4"), 1, 90 / 255.0}
                                 : svg::Pen{QStringLiteral("#d62728"), 1, 160 / 255.0};
        s.values_of(k, values);
        svg::Path path;
        bool started = false;
        int at = 0;  // values and channels are both sorted by channel
        for (int i = 0; i < n; ++i) {
            while (at < values.size() && values[at].channel < s.channels[i]) ++at;
            if (at == values.size() || values[at].channel != s.channels[i]) continue;
            const QPointF pt(x_pos(i), y_pos(y, values[at].value));
            if (!started) {
                path.move_to(pt);
                started = true;
            } else {
                path.line_to(pt);
            }
            // With few DUTs each point gets a small mark (a lone point still shows); with many,
            // the marks would only double the file.
            if (by_dut) {
                path.move_to(pt + QPointF(-2.5, 0));
                path.line_to(pt + QPointF(2.5, 0));
                path.move_to(pt);
            }
        }
        p.path(path, pen);
        if (k % 256 == 255) h += p.take_drawn();
    }
    h += p.take_drawn();
    h += svg::Picture::closing();
}

// A limited measurement across the DUTs: one bar series and its limits.
struct Distribution {
    QString plan, step, name, unit;
    QVector<double> values;
    QSet<double> low, high;
};

QString draw_distribution(const Distribution &d)
{
    Range x;
    bool first = true;
    for (double v : d.values) x.widen(v, first);
    for (double v : d.low) x.widen(v, first);
    for (double v : d.high) x.widen(v, first);
    x.pad();
    const int bins = std::max(5, std::min(40, int(std::sqrt(double(d.values.size()))) * 2));
    QVector<int> counts(bins, 0);
    for (double v : d.values) {
        // Values far apart overflow the range; such a value goes into the first bin rather
        // than to an index no integer holds.
        const double at = (v - x.lo) / (x.hi - x.lo) * bins;
        counts[std::isfinite(at) ? std::clamp(int(at), 0, bins - 1) : 0]++;
    }
    Range y;
    y.lo = 0;
    y.hi = *std::max_element(counts.begin(), counts.end()) * 1.1;
    if (y.hi < 1) y.hi = 1;
    svg::Picture p = new_picture();
    draw_y_axis(p, y);
    const auto x_at = [&](double v) {
        return kPlotArea.left() + (v - x.lo) / (x.hi - x.lo) * kPlotArea.width();
    };
    const double xstep = nice_step(x.hi - x.lo, 8);
    for (const double v : ticks(x.lo, x.hi, xstep))
        p.text(QPointF(x_at(v), kPlotArea.bottom() + 12), tick_text(v, xstep), svg::Picture::Anchor::Middle);
    const svg::Pen bar_pen{QStringLiteral("#1f77b4")};
    const svg::Fill bar_fill{QStringLiteral("#1f77b4"), 150 / 255.0};
    const double bw = kPlotArea.width() / bins;
    for (int i = 0; i < bins; ++i) {
        if (!counts[i]) continue;
        const double top = y_pos(y, counts[i]);
        p.rect(QRectF(kPlotArea.left() + i * bw, top, bw, kPlotArea.bottom() - top), bar_pen, bar_fill);
    }
    for (const QSet<double> *limits : {&d.low, &d.high})
        for (double v : *limits)
            p.line(QPointF(x_at(v), kPlotArea.top()), QPointF(x_at(v), kPlotArea.bottom()), kLimitPen);
    return p.svg();
}

QString dut_label(const DutRecord &r)
{
    return QStringLiteral("#%1 %2").arg(r.id).arg(r.mac.isEmpty() ? r.port : r.mac);
}

QString verdict_cell(Verdict v)
{
    const QString n = verdict_name(v);
    return QStringLiteral("<td class=\"%1\">%1</td>").arg(n);
}

const char kStyle[] = "body{font-family:sans-serif;margin:1.5em;color:#222}"
                      "table{border-collapse:collapse;margin:.4em 0 1em}"
                      "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}"
                      "th{background:#eee}.passed{color:#1a7f1a}.failed,.aborted,b.f{color:#c00}"
                      ".error{color:#b36b00}"
                      "figure{margin:1em 0}figure svg{max-width:100%;height:auto;border:1px solid #ddd}"
                      "figcaption{font-weight:bold}.legend span{margin-right:1em}"
                      "pre{background:#f6f6f6;padding:.5em;max-height:20em;overflow:auto}"
                      "h3{margin-bottom:.2em}.meta{color:#555}";

// What the head of the report needs from all the records (summary, steps, plots), gathered in
// one pass over them without keeping them.
struct Figures {
    QSet<QString> plans;
    // Sweeps and distributions, in the order their steps and measurements first appear.
    QVector<Sweep> sweeps;
    QHash<QString, int> sweep_at;
    QVector<Distribution> dists;
    QHash<QString, int> dist_at;

    int n = 0;
    QMap<Verdict, int> count;  // DUTs by verdict
    qint64 total_ms = 0, min_ms = -1, max_ms = 0;
    // Step outcomes by plan and step name; named with the plan only when there are several.
    struct StepCount {
        QString plan, name;
        QMap<Verdict, int> count;
        qint64 ms = 0;
    };
    QVector<StepCount> step_counts;
    QHash<QString, int> step_at;
    QDateTime first, last;

    void add(const DutRecord &r)
    {
        ++n;
        plans.insert(r.plan_name);
        QHash<int, bool> series_of;  // sweeps this DUT already has a series in
        for (const StepRecord &s : r.steps) {
            for (const Measurement &m : s.measurements) {
                // An infinite value or limit has no place on a plot (the tables show it).
                if (!std::isfinite(m.value)) continue;
                const QString key = r.plan_name + QChar(1) + s.name + QChar(1) + m.name;
                if (s.typed_kind() == StepKind::SweepRx && m.channel != 0) {
                    auto it = sweep_at.find(key);
                    if (it == sweep_at.end()) {
                        it = sweep_at.insert(key, sweeps.size());
                        sweeps.append(Sweep{r.plan_name, s.name, m.name, m.unit, {}, {}, {}, {}, {}, {}, {}});
                    }
                    Sweep &sw = sweeps[*it];
                    if (!series_of.contains(*it)) {
                        series_of.insert(*it, true);
                        sw.add_series(dut_label(r), r.verdict);
                    }
                    sw.points.append({m.channel, m.value});
                    if (!sw.channels.contains(m.channel)) sw.channels.append(m.channel);
                    if (m.low && std::isfinite(*m.low)) sw.low.insert(m.channel, *m.low);
                    if (m.high && std::isfinite(*m.high)) sw.high.insert(m.channel, *m.high);
                } else if (limited(m) && m.channel == 0) {
                    auto it = dist_at.find(key);
                    if (it == dist_at.end()) {
                        it = dist_at.insert(key, dists.size());
                        dists.append(Distribution{r.plan_name, s.name, m.name, m.unit, {}, {}, {}});
                    }
                    Distribution &d = dists[*it];
                    d.values.append(m.value);
                    if (m.low && std::isfinite(*m.low)) d.low.insert(*m.low);
                    if (m.high && std::isfinite(*m.high)) d.high.insert(*m.high);
                }
            }
        }

        count[r.verdict]++;
        const qint64 ms = run_ms(r);
        total_ms += ms;
        min_ms = min_ms < 0 ? ms : std::min(min_ms, ms);
        max_ms = std::max(max_ms, ms);
        for (const StepRecord &s : r.steps) {
            const QString key = r.plan_name + QChar(1) + s.name;
            auto it = step_at.find(key);
            if (it == step_at.end()) {
                it = step_at.insert(key, step_counts.size());
                step_counts.append({r.plan_name, s.name, {}, 0});
            }
            StepCount &c = step_counts[*it];
            c.count[s.outcome]++;
            c.ms += s.duration_ms;
        }
        if (r.started.isValid() && (!first.isValid() || r.started < first)) first = r.started;
        if (r.finished.isValid() && (!last.isValid() || r.finished > last)) last = r.finished;
    }
};

void write_dut(const DutRecord &r, Emitter &h)
{
    h += QStringLiteral("<h3 id=\"dut-%1\">%2 <span class=\"%3\">%3</span></h3>\n")
             .arg(r.id)
             .arg(esc(dut_label(r)), verdict_name(r.verdict));
    h += QStringLiteral(
             "<div class=\"meta\">plan %1 %2, station %3, port %4, chip %5, started %6, %7%8</div>\n")
             .arg(esc(r.plan_name), esc(r.plan_version), esc(r.station), esc(r.port), esc(r.chip),
                  r.started.isValid() ? r.started.toUTC().toString(Qt::ISODate) : QStringLiteral("–"),
                  duration_text(run_ms(r)),
                  r.reason.isEmpty() ? QString() : QStringLiteral(", ") + esc(r.reason));
    h += QStringLiteral("<table class=\"dut\"><tr><th>#</th><th>step</th><th>kind</th><th>outcome</th>"
                        "<th>duration</th><th>measurements</th><th>reason</th></tr>\n");
    for (const StepRecord &s : r.steps) {
        QStringList ms;
        for (const Measurement &m : s.measurements) {
            QString t = esc(m.name) + (m.channel ? QStringLiteral("@%1").arg(m.channel) : QString()) +
                        QLatin1Char('=') + esc(m.text) +
                        (m.unit.isEmpty() ? QString() : QLatin1Char(' ') + esc(m.unit));
            if (!m.passed)
                t = QStringLiteral("<b class=\"f\">") + t + QStringLiteral(" (") + esc(limits_text(m)) +
                    QStringLiteral(")</b>");
            ms << t;
        }
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>%4<td>%5</td><td>%6</td><td>%7</td></tr>\n")
                 .arg(s.index)
                 .arg(esc(s.name), esc(s.kind), verdict_cell(s.outcome), duration_text(s.duration_ms),
                      ms.join(QStringLiteral(", ")), esc(s.reason));
    }
    h += QStringLiteral("</table>\n");
    // The transcript tells why a DUT failed; a passed one needs no second look.
    if (r.verdict != Verdict::Passed && !r.transcript.isEmpty()) {
        const int keep = 4000;
        const QString tail =
            r.transcript.size() > keep ? QStringLiteral("…") + r.transcript.right(keep) : r.transcript;
        h += QStringLiteral("<details><summary>transcript</summary><pre>%1</pre></details>\n").arg(esc(tail));
    }
}

// The document, made from two passes over the records: the figures, then the table per DUT.
void write_html(const RecordSource &source, const ReportOptions &options,
                const std::function<void(const QByteArray &)> &out)
{
    Figures f;
    source([&f](const DutRecord &r) { f.add(r); });
    for (Sweep &s : f.sweeps) std::sort(s.channels.begin(), s.channels.end());
    const bool many_plans = f.plans.size() > 1;
    const int n = f.n;

    Emitter h(out);
    h += QStringLiteral(
             "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>"
             "<meta charset=\"utf-8\"/><title>%1</title><style>%2</style></head>\n<body>\n<h1>%1</h1>\n")
             .arg(esc(options.title), QLatin1String(kStyle));

    h += QStringLiteral("<h2>Summary</h2>\n<table class=\"summary\">");
    const auto row = [&](const QString &k, const QString &v) {
        h += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(k, v);
    };
    QStringList plan_names = f.plans.values();
    plan_names.sort();
    for (QString &p : plan_names) p = esc(p);
    row(QStringLiteral("Plans"), plan_names.join(QStringLiteral(", ")));
    row(QStringLiteral("DUTs"), QString::number(n));
    row(QStringLiteral("Passed"), QString::number(f.count.value(Verdict::Passed)));
    row(QStringLiteral("Failed"), QString::number(f.count.value(Verdict::Failed)));
    row(QStringLiteral("Error"), QString::number(f.count.value(Verdict::Error)));
    row(QStringLiteral("Aborted"), QString::number(f.count.value(Verdict::Aborted)));
    // A DUT the station could not test says nothing about the line's quality: the yield is over
    // the others, and the DUTs left out are named beside it.
    const int judged = n - f.count.value(Verdict::Error);
    QString yield =
        judged ? QStringLiteral("%1 %").arg(100.0 * f.count.value(Verdict::Passed) / judged, 0, 'f', 1)
               : QStringLiteral("–");
    if (f.count.value(Verdict::Error))
        yield += QStringLiteral(" (of %1 DUTs; %2 not tested: station error)")
                     .arg(judged)
                     .arg(f.count.value(Verdict::Error));
    row(QStringLiteral("Yield"), yield);
    if (n) {
        row(QStringLiteral("Run time per DUT"),
            QStringLiteral("mean %1, shortest %2, longest %3")
                .arg(duration_text(f.total_ms / n), duration_text(f.min_ms), duration_text(f.max_ms)));
        if (f.first.isValid() && f.last.isValid())
            row(QStringLiteral("Period (UTC)"),
                QStringLiteral("%1 – %2").arg(f.first.toUTC().toString(Qt::ISODate),
                                              f.last.toUTC().toString(Qt::ISODate)));
    }
    h += QStringLiteral("</table>\n");

    // Steps by the name they are shown with (two plans' steps may come out under one name).
    QVector<Figures::StepCount> steps;
    {
        QHash<QString, int> shown_at;
        for (const Figures::StepCount &c : f.step_counts) {
            const QString name = (many_plans ? c.plan + QStringLiteral(": ") : QString()) + c.name;
            const auto it = shown_at.constFind(name);
            if (it == shown_at.constEnd()) {
                shown_at.insert(name, steps.size());
                steps.append({c.plan, name, c.count, c.ms});
                continue;
            }
            Figures::StepCount &into = steps[*it];
            for (auto v = c.count.constBegin(); v != c.count.constEnd(); ++v)
                into.count[v.key()] += v.value();
            into.ms += c.ms;
        }
    }
    if (!steps.isEmpty()) {
        h += QStringLiteral(
            "<h2>Steps</h2>\n<table class=\"steps\"><tr><th>step</th><th>passed</th><th>failed</th>"
            "<th>error</th><th>aborted</th><th>mean duration</th></tr>\n");
        for (const Figures::StepCount &c : steps) {
            int runs = 0;
            QString cells;
            for (const Verdict v : verdicts()) {
                runs += c.count.value(v);
                cells += QStringLiteral("<td>%1</td>").arg(c.count.value(v));
            }
            h += QStringLiteral("<tr><td>%1</td>%2<td>%3</td></tr>\n")
                     .arg(esc(c.name), cells, duration_text(runs ? c.ms / runs : 0));
        }
        h += QStringLiteral("</table>\n");
    }

    const auto caption = [&](const QString &plan, const QString &step, const QString &name,
                             const QString &unit) {
        return (many_plans ? esc(plan) + QStringLiteral(" / ") : QString()) + esc(step) +
               QStringLiteral(": ") + esc(name) +
               (unit.isEmpty() ? QString() : QStringLiteral(" (") + esc(unit) + QLatin1Char(')'));
    };
    if (!f.sweeps.isEmpty()) {
        h += QStringLiteral("<h2>Sweeps against channel</h2>\n");
        for (const Sweep &s : f.sweeps) {
            h += QStringLiteral("<figure class=\"sweep\" data-series=\"%1\"><figcaption>%2 against channel"
                                "</figcaption>\n")
                     .arg(QString::number(s.series_count()), caption(s.plan, s.step, s.name, s.unit));
            draw_sweep(s, h);
            h += QStringLiteral("\n<div class=\"legend\">");
            if (s.series_count() <= kPaletteSize) {
                for (int k = 0; k < s.series_count(); ++k)
                    h += QStringLiteral("<span style=\"color:%1\">■ %2</span>")
                             .arg(QLatin1String(kPalette[k]), esc(s.labels[k]));
            } else {
                h += QStringLiteral("<span style=\"color:#1f77b4\">■ passed DUTs</span>"
                                    "<span style=\"color:#d62728\">■ failed or aborted DUTs</span>");
            }
            if (!s.low.isEmpty() || !s.high.isEmpty())
                h += QStringLiteral("<span style=\"color:#c80000\">- - limits</span>");
            h += QStringLiteral("</div></figure>\n");
        }
    }
    if (!f.dists.isEmpty()) {
        h += QStringLiteral("<h2>Distributions of the limited measurements</h2>\n");
        for (const Distribution &d : f.dists) {
            h += QStringLiteral("<figure class=\"distribution\" data-series=\"1\"><figcaption>%1: %2 DUTs"
                                "</figcaption>\n")
                     .arg(caption(d.plan, d.step, d.name, d.unit), QString::number(d.values.size()));
            h += draw_distribution(d);
            h += QStringLiteral("</figure>\n");
        }
    }
    // The plots' data is no longer needed while the tables are written.
    f = Figures();

    h += QStringLiteral("<h2>DUTs</h2>\n");
    source([&h](const DutRecord &r) { write_dut(r, h); });
    h += QStringLiteral("</body>\n</html>\n");
    h.flush();
}

RecordSource source_of(const QVector<DutRecord> &records)
{
    return [&records](const std::function<void(const DutRecord &)> &visit) {
        for (const DutRecord &r : records) visit(r);
    };
}

}  // namespace

QByteArray report_html(const QVector<DutRecord> &records, const ReportOptions &options)
{
    QByteArray html;
    write_html(source_of(records), options, [&html](const QByteArray &chunk) { html += chunk; });
    return html;
}

report::Result write_report(const RecordSource &source, const QString &path, const ReportOptions &options)
{
    try {
        safe_file::Writer file(path);
        write_html(source, options, [&file](const QByteArray &chunk) { file.write(chunk); });
        file.commit();
        return report::Result::success();
    } catch (const safe_file::Error &e) {
        return report::Result::failure(e.text());
    } catch (const std::exception &e) {
        return report::Result::failure(QStringLiteral("cannot write the report %1: %2").arg(path, e.what()));
    }
}

report::Result write_report(const QVector<DutRecord> &records, const QString &path,
                            const ReportOptions &options)
{
    return write_report(source_of(records), path, options);
}

}  // namespace results

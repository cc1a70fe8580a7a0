#include "results/report.h"

#include "results/svg_picture.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <array>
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

// Colours of the DUTs' lines. None of them is red: red is the limits' (dashed) alone, so a
// line is never taken for a limit.
const char *const kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2",
                                "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939", "#7b4173"};
const int kPaletteSize = int(sizeof kPalette / sizeof kPalette[0]);
const QString kPassedColour = QStringLiteral("#1f77b4");
const QString kNotPassedColour = QStringLiteral("#ff7f0e");
const QString kLimitColour = QStringLiteral("#c80000");
// Points outside their limits: black rings on the lines, black bars in the histograms.
const QString kFailColour = QStringLiteral("#000000");

// Past this many DUTs a plot of one line per DUT is a smear that costs the file and the
// browser more than it shows: the plot draws the median and the spread per channel instead.
const int kMaxLines = 40;
// The page stays a few megabytes, and quick for a browser, whatever the number of records: a
// report of at most kDetailAll runs shows each in detail and one of at most kAllRows lists each;
// a longer one lists only the runs that did not pass (the most recent kMaxRows) and details the
// most recent kDetailed of them, folded.
const int kDetailAll = 50;
const int kAllRows = 1000;
const int kMaxRows = 2000;
const int kDetailed = 100;
// A plot draws at most this many distinct limits of one kind (a plan changed that often is
// shown by its tables).
const int kMaxLimits = 16;
// The station errors table names the most frequent reasons, counted among this many distinct ones.
const int kMaxReasons = 200;
const int kShownReasons = 10;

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
    // Padded a little so that no line sits on the frame; a flat range gets a height. With
    // `from_zero` (values and limits all at or above zero, judged against a ceiling only, as a
    // PER is) the axis starts at zero: the distance to the best value is part of the picture.
    void pad(bool from_zero = false)
    {
        if (from_zero && lo >= 0) lo = 0;
        if (hi - lo < 1e-12) {
            if (!from_zero) lo -= 1;
            hi += 1;
        }
        const double p = (hi - lo) * 0.05;
        if (!from_zero) lo -= p;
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

const svg::Pen kLimitPen{kLimitColour, 1.5, 1, true};
const svg::Pen kFailPen{kFailColour, 1.5};

// A value a plot draws where its measurement was taken: a channel of a sweep, whether it was
// outside its limits.
struct Point {
    int channel;
    double value;
    bool failed;
};

// Limits of a measurement across the records: the distinct values, a few at most.
struct Limits {
    QVector<double> low, high;
    void add(const Measurement &m)
    {
        if (m.low && std::isfinite(*m.low) && !low.contains(*m.low) && low.size() < kMaxLimits)
            low.append(*m.low);
        if (m.high && std::isfinite(*m.high) && !high.contains(*m.high) && high.size() < kMaxLimits)
            high.append(*m.high);
    }
    bool empty() const { return low.isEmpty() && high.isEmpty(); }
    // Judged against a ceiling only: such an axis starts at zero when nothing is below it.
    bool ceiling_only() const { return low.isEmpty() && !high.isEmpty(); }
};

// A measurement of a sweep against channel. Every value is kept by channel (a few numbers per
// DUT: the spread and the distribution are drawn from them); each DUT's own points are kept only
// while a line per DUT is drawn, and dropped once there are more DUTs than that.
struct Sweep {
    QString plan, step, name, unit;
    QVector<int> channels;               // distinct; sorted once every record is in
    QHash<int, QVector<double>> values;  // by channel
    QVector<Point> failed;               // every point outside its limits
    QMap<int, double> low, high;         // limits per channel (the latest)
    Limits limits;                       // every distinct limit, for the distribution
    int series = 0;                      // DUTs
    QVector<Point> points;               // each DUT's points in the order they came
    QVector<int> series_start;           // where each DUT's points begin
    QVector<Verdict> verdicts;           // each DUT's verdict
    QStringList labels;                  // each DUT's label

    bool per_dut() const { return series <= kMaxLines; }
    void add_series(const QString &label, Verdict verdict)
    {
        ++series;
        if (!per_dut()) {
            points = {};
            series_start = {};
            verdicts = {};
            labels = QStringList();
            return;
        }
        series_start.append(points.size());
        verdicts.append(verdict);
        labels.append(label);
    }
    void add(const Measurement &m)
    {
        const Point pt{m.channel, m.value, !m.passed};
        auto it = values.find(m.channel);
        if (it == values.end()) {
            it = values.insert(m.channel, {});
            channels.append(m.channel);
        }
        it->append(m.value);
        if (pt.failed) failed.append(pt);
        if (per_dut()) points.append(pt);
        if (m.low && std::isfinite(*m.low)) low.insert(m.channel, *m.low);
        if (m.high && std::isfinite(*m.high)) high.insert(m.channel, *m.high);
        limits.add(m);
    }
    // DUT k's points, sorted by channel, one per channel (of two on a channel, the later).
    void values_of(int k, QVector<Point> &out) const
    {
        out.clear();
        const int end = k + 1 < series_start.size() ? series_start[k + 1] : points.size();
        for (int i = series_start[k]; i < end; ++i) out.append(points[i]);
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

// The value at fraction q (0 … 1) of sorted `v`, between neighbours.
double quantile(const QVector<double> &v, double q)
{
    const double at = q * (v.size() - 1);
    const int i = int(at);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (at - i) : v[i];
}

void legend_entry(Emitter &h, const QString &colour, const QString &mark, const QString &text)
{
    h += QStringLiteral("<span style=\"color:%1\">%2 %3</span>").arg(colour, mark, esc(text));
}

// A sweep measurement against channel: a line per DUT (in its own colour while the palette
// lasts, then by verdict), or past kMaxLines DUTs the median, the 10th to 90th percentile band
// and the extremes per channel. Limits are dashed, points outside them ringed.
void draw_sweep(const Sweep &s, Emitter &h)
{
    Range y;
    bool first = true;
    bool non_negative = true;
    for (const QVector<double> &vs : s.values)
        for (double v : vs) {
            y.widen(v, first);
            non_negative = non_negative && v >= 0;
        }
    for (double v : s.limits.low) y.widen(v, first);
    for (double v : s.limits.high) {
        y.widen(v, first);
        non_negative = non_negative && v >= 0;
    }
    y.pad(non_negative && s.limits.ceiling_only());
    svg::Picture p = new_picture();
    draw_y_axis(p, y);
    const int n = s.channels.size();
    const auto x_pos = [&](int i) {
        return n == 1 ? kPlotArea.center().x()
                      : kPlotArea.left() + 20 + i * (kPlotArea.width() - 40) / (n - 1);
    };
    const auto index_of = [&](int channel) {
        return int(std::lower_bound(s.channels.begin(), s.channels.end(), channel) - s.channels.begin());
    };
    for (int i = 0; i < n; ++i)
        p.text(QPointF(x_pos(i), kPlotArea.bottom() + 12), QString::number(s.channels[i]),
               svg::Picture::Anchor::Middle);
    p.text(QPointF(kPlotArea.center().x(), kPlotArea.bottom() + 32), QStringLiteral("channel"),
           svg::Picture::Anchor::Middle);
    h += p.opening();
    h += p.take_drawn();

    if (s.per_dut()) {
        QVector<Point> values;
        const bool by_dut = s.series <= kPaletteSize;
        for (int k = 0; k < s.series; ++k) {
            const svg::Pen pen = by_dut                             ? svg::Pen{QLatin1String(kPalette[k]), 2}
                                 : s.verdicts[k] == Verdict::Passed ? svg::Pen{kPassedColour, 1, 0.5}
                                                                    : svg::Pen{kNotPassedColour, 1.5, 0.8};
            s.values_of(k, values);
            svg::Path path;
            for (int i = 0; i < values.size(); ++i) {
                const QPointF pt(x_pos(index_of(values[i].channel)), y_pos(y, values[i].value));
                if (i == 0)
                    path.move_to(pt);
                else
                    path.line_to(pt);
                // A small mark on each point, so that a lone point still shows.
                path.move_to(pt + QPointF(-2.5, 0));
                path.line_to(pt + QPointF(2.5, 0));
                path.move_to(pt);
            }
            p.path(path, pen);
        }
    } else {
        // Per channel: lowest, 10th percentile, median, 90th percentile, highest.
        QVector<std::array<double, 5>> at(n);
        for (int i = 0; i < n; ++i) {
            QVector<double> v = s.values.value(s.channels[i]);
            std::sort(v.begin(), v.end());
            at[i] = {v.first(), quantile(v, 0.1), quantile(v, 0.5), quantile(v, 0.9), v.last()};
        }
        // A lone channel still gets a width.
        const auto xs = [&](int i) {
            return n == 1 ? QVector<double>{x_pos(0) - 12, x_pos(0) + 12} : QVector<double>{x_pos(i)};
        };
        const auto line = [&](int which) {
            svg::Path path;
            bool started = false;
            for (int i = 0; i < n; ++i)
                for (double x : xs(i)) {
                    const QPointF pt(x, y_pos(y, at[i][which]));
                    if (started) {
                        path.line_to(pt);
                    } else {
                        path.move_to(pt);
                        started = true;
                    }
                }
            return path;
        };
        svg::Path band;
        bool started = false;
        for (int i = 0; i < n; ++i)
            for (double x : xs(i)) {
                const QPointF pt(x, y_pos(y, at[i][3]));
                if (started) {
                    band.line_to(pt);
                } else {
                    band.move_to(pt);
                    started = true;
                }
            }
        for (int i = n - 1; i >= 0; --i) {
            const QVector<double> x = xs(i);
            for (int j = x.size() - 1; j >= 0; --j) band.line_to(QPointF(x[j], y_pos(y, at[i][1])));
        }
        p.area(band, svg::Fill{kPassedColour, 0.25});
        p.path(line(0), svg::Pen{QStringLiteral("#7f7f7f"), 1, 0.8});
        p.path(line(4), svg::Pen{QStringLiteral("#7f7f7f"), 1, 0.8});
        p.path(line(2), svg::Pen{kPassedColour, 2});
    }

    // Limits: a dashed segment per channel.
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
    // Points outside the limits, one ring where many fall on the same spot.
    QSet<qint64> ringed;
    for (const Point &f : s.failed) {
        const int i = index_of(f.channel);
        const double py = y_pos(y, f.value);
        if (!std::isfinite(py)) continue;
        const qint64 key = (qint64(i) << 32) | quint32(qint32(std::lround(std::clamp(py, -1e6, 1e6))));
        if (ringed.contains(key)) continue;
        ringed.insert(key);
        p.circle(QPointF(x_pos(i), py), 4, kFailPen);
        if (ringed.size() % 256 == 0) h += p.take_drawn();
    }
    h += p.take_drawn();
    h += svg::Picture::closing();

    h += QStringLiteral("\n<div class=\"legend\">");
    if (s.series <= kPaletteSize) {
        for (int k = 0; k < s.series; ++k)
            legend_entry(h, QLatin1String(kPalette[k]), QStringLiteral("■"), s.labels[k]);
    } else if (s.per_dut()) {
        legend_entry(h, kPassedColour, QStringLiteral("■"), QStringLiteral("passed DUTs"));
        legend_entry(h, kNotPassedColour, QStringLiteral("■"), QStringLiteral("DUTs that did not pass"));
    } else {
        legend_entry(h, kPassedColour, QStringLiteral("━"), QStringLiteral("median"));
        legend_entry(h, kPassedColour, QStringLiteral("▮"), QStringLiteral("10th to 90th percentile"));
        legend_entry(h, QStringLiteral("#7f7f7f"), QStringLiteral("—"), QStringLiteral("lowest and highest"));
    }
    if (!s.low.isEmpty() || !s.high.isEmpty())
        legend_entry(h, kLimitColour, QStringLiteral("- -"), QStringLiteral("limits"));
    if (!s.failed.isEmpty())
        legend_entry(h, kFailColour, QStringLiteral("○"),
                     s.failed.size() == 1
                         ? QStringLiteral("outside the limits (1 point)")
                         : QStringLiteral("outside the limits (%1 points)").arg(s.failed.size()));
    h += QStringLiteral("</div>");
}

// A limited measurement across the runs: taken outside a sweep (at one channel or none), or a
// sweep's measurement over all its channels.
struct Distribution {
    QString plan, step, name, unit;
    int channel = 0;                 // the one channel it was taken at, 0 for none
    int sweep = -1;                  // the sweep whose values it shows, or -1
    QVector<double> values, failed;  // every value, and those outside their limits
    Limits limits;
};

// A histogram of `values` with the part outside the limits in black and the limits dashed.
void draw_distribution(const QVector<const QVector<double> *> &values, const QVector<double> &failed,
                       const Limits &limits, Emitter &h)
{
    Range x;
    bool first = true;
    bool non_negative = true;
    int count = 0;
    for (const QVector<double> *vs : values)
        for (double v : *vs) {
            x.widen(v, first);
            non_negative = non_negative && v >= 0;
            ++count;
        }
    for (double v : limits.low) x.widen(v, first);
    for (double v : limits.high) {
        x.widen(v, first);
        non_negative = non_negative && v >= 0;
    }
    x.pad(non_negative && limits.ceiling_only());
    const int bins = std::max(5, std::min(40, int(std::sqrt(double(count))) * 2));
    // Values far apart overflow the range; such a value goes into the first bin rather than to
    // an index no integer holds.
    const auto bin_of = [&](double v) {
        const double at = (v - x.lo) / (x.hi - x.lo) * bins;
        return std::isfinite(at) ? std::clamp(int(at), 0, bins - 1) : 0;
    };
    QVector<int> counts(bins, 0), failing(bins, 0);
    for (const QVector<double> *vs : values)
        for (double v : *vs) counts[bin_of(v)]++;
    for (double v : failed) failing[bin_of(v)]++;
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
    const double bw = kPlotArea.width() / bins;
    for (int i = 0; i < bins; ++i) {
        if (!counts[i]) continue;
        const double top = y_pos(y, counts[i]);
        p.rect(QRectF(kPlotArea.left() + i * bw, top, bw, kPlotArea.bottom() - top), svg::Pen{kPassedColour},
               svg::Fill{kPassedColour, 150 / 255.0});
        if (!failing[i]) continue;
        const double ftop = y_pos(y, std::min(failing[i], counts[i]));
        p.rect(QRectF(kPlotArea.left() + i * bw, ftop, bw, kPlotArea.bottom() - ftop), svg::Pen{kFailColour},
               svg::Fill{kFailColour, 0.75});
    }
    for (const QVector<double> *lims : {&limits.low, &limits.high})
        for (double v : *lims)
            p.line(QPointF(x_at(v), kPlotArea.top()), QPointF(x_at(v), kPlotArea.bottom()), kLimitPen);
    h += p.svg();
    h += QStringLiteral("\n<div class=\"legend\">");
    legend_entry(h, kPassedColour, QStringLiteral("■"), QStringLiteral("values"));
    if (!failed.isEmpty())
        legend_entry(h, kFailColour, QStringLiteral("■"),
                     QStringLiteral("outside the limits (%1)").arg(failed.size()));
    if (!limits.empty()) legend_entry(h, kLimitColour, QStringLiteral("- -"), QStringLiteral("limits"));
    h += QStringLiteral("</div>");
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
                      "h3{margin-bottom:.2em}.meta,.note{color:#555}";

QString clipped(const QString &s, int keep)
{
    return s.size() > keep ? s.left(keep) + QStringLiteral("…") : s;
}

// A board is told by its MAC, whatever its case and separators (a record carries no serial
// number; the MAC is the one identity every board reports). Empty when the run read none.
QString board_key(const DutRecord &r)
{
    QString k;
    for (const QChar c : r.mac)
        if (c.isLetterOrNumber()) k += c.toUpper();
    return k;
}

// Boards and their first and last runs that tested them. A run with the verdict error (the
// station could not test) or aborted (the operator stopped it) says nothing about the board: it
// is counted apart and is neither its first nor its last run.
struct Boards {
    struct Run {
        qint64 ms, id;
        Verdict verdict;
        bool before(const Run &o) const { return ms != o.ms ? ms < o.ms : id < o.id; }
    };
    struct Board {
        bool tested = false;
        Run first{0, 0, Verdict::Passed}, last{0, 0, Verdict::Passed};
    };
    QHash<QString, Board> by_key;
    int unknown_tested = 0;  // tested runs without a MAC: each a board of its own
    int unknown_passed = 0;

    void add(const DutRecord &r)
    {
        const bool tested = r.verdict == Verdict::Passed || r.verdict == Verdict::Failed;
        const QString key = board_key(r);
        if (key.isEmpty()) {
            unknown_tested += tested;
            unknown_passed += r.verdict == Verdict::Passed;
            return;
        }
        Board &b = by_key[key];
        if (!tested) return;
        const Run run{r.started.isValid() ? r.started.toMSecsSinceEpoch() : 0, r.id, r.verdict};
        if (!b.tested) {
            b.tested = true;
            b.first = b.last = run;
            return;
        }
        if (run.before(b.first)) b.first = run;
        if (b.last.before(run)) b.last = run;
    }
    int tested() const
    {
        int n = unknown_tested;
        for (const Board &b : by_key) n += b.tested;
        return n;
    }
    int not_tested() const { return by_key.size() - (tested() - unknown_tested); }
    int passed_first() const
    {
        int n = unknown_passed;
        for (const Board &b : by_key) n += b.tested && b.first.verdict == Verdict::Passed;
        return n;
    }
    int passed_last() const
    {
        int n = unknown_passed;
        for (const Board &b : by_key) n += b.tested && b.last.verdict == Verdict::Passed;
        return n;
    }
};

// What the head of the report needs from all the records (summary, steps, plots), gathered in
// one pass over them without keeping them.
struct Figures {
    bool all_measurements = false;
    QSet<QString> plans;
    // Sweeps and distributions, in the order their steps and measurements first appear.
    QVector<Sweep> sweeps;
    QHash<QString, int> sweep_at;
    QVector<Distribution> dists;
    QHash<QString, int> dist_at;
    Boards boards;
    // Why the station could not test, by reason, a few hundred distinct reasons at most.
    QHash<QString, int> error_reasons;
    int other_error_reasons = 0;

    int n = 0;
    QMap<Verdict, int> count;  // runs by verdict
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

    Distribution &distribution(const QString &key, Distribution &&fresh)
    {
        auto it = dist_at.find(key);
        if (it == dist_at.end()) {
            it = dist_at.insert(key, dists.size());
            dists.append(std::move(fresh));
        }
        return dists[*it];
    }

    void add(const DutRecord &r)
    {
        ++n;
        plans.insert(r.plan_name);
        boards.add(r);
        QSet<int> series_of;  // sweeps this DUT already has a line in
        for (const StepRecord &s : r.steps) {
            const bool sweep_step = s.typed_kind() == StepKind::SweepRx;
            for (const Measurement &m : s.measurements) {
                // An infinite value or limit has no place on a plot (the tables show it).
                if (!std::isfinite(m.value)) continue;
                const QString key = r.plan_name + QChar(1) + s.name + QChar(1) + m.name;
                if (sweep_step && m.channel != 0) {
                    // Counters and other values without limits only when asked for.
                    if (!limited(m) && !all_measurements) continue;
                    auto it = sweep_at.find(key);
                    if (it == sweep_at.end()) {
                        it = sweep_at.insert(key, sweeps.size());
                        Sweep fresh;
                        fresh.plan = r.plan_name;
                        fresh.step = s.name;
                        fresh.name = m.name;
                        fresh.unit = m.unit;
                        sweeps.append(fresh);
                    }
                    const int at = *it;
                    Sweep &sw = sweeps[at];
                    if (!series_of.contains(at)) {
                        series_of.insert(at);
                        sw.add_series(dut_label(r), r.verdict);
                    }
                    sw.add(m);
                    if (limited(m)) {
                        Distribution fresh{r.plan_name, s.name, m.name, m.unit, 0, at, {}, {}, {}};
                        distribution(key, std::move(fresh));
                    }
                } else if (limited(m)) {
                    Distribution fresh{r.plan_name, s.name, m.name, m.unit, m.channel, -1, {}, {}, {}};
                    Distribution &d =
                        distribution(key + QChar(1) + QString::number(m.channel), std::move(fresh));
                    d.values.append(m.value);
                    if (!m.passed) d.failed.append(m.value);
                    d.limits.add(m);
                }
            }
        }

        count[r.verdict]++;
        if (r.verdict == Verdict::Error) {
            const QString why =
                clipped(r.reason.isEmpty() ? QStringLiteral("(no reason given)") : r.reason, 200);
            const auto it = error_reasons.find(why);
            if (it != error_reasons.end())
                ++*it;
            else if (error_reasons.size() < kMaxReasons)
                error_reasons.insert(why, 1);
            else
                ++other_error_reasons;
        }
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

// One line of the runs table.
void write_run_row(const DutRecord &r, bool detailed, Emitter &h)
{
    const QString id =
        detailed ? QStringLiteral("<a href=\"#dut-%1\">%1</a>").arg(r.id) : QString::number(r.id);
    h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>%6<td>%7</td></tr>\n")
             .arg(id, r.started.isValid() ? r.started.toUTC().toString(Qt::ISODate) : QStringLiteral("–"),
                  esc(r.mac), esc(r.port), esc(r.station), verdict_cell(r.verdict),
                  esc(clipped(r.reason, 200)));
}

// A run's steps and measurements (and transcript when it did not pass); `folded` puts them in
// a closed <details>, which a browser does not lay out until it is opened (a link to the run
// opens it).
void write_dut(const DutRecord &r, bool folded, QString &h)
{
    const QString head =
        QStringLiteral("%1 <span class=\"%2\">%2</span>").arg(esc(dut_label(r)), verdict_name(r.verdict));
    if (folded)
        h += QStringLiteral("<details id=\"dut-%1\"><summary>%2</summary>\n").arg(r.id).arg(head);
    else
        h += QStringLiteral("<h3 id=\"dut-%1\">%2</h3>\n").arg(r.id).arg(head);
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
    if (folded) h += QStringLiteral("</details>\n");
}

QString percent_of(int part, int whole)
{
    if (!whole) return QStringLiteral("–");
    return QStringLiteral("%1 % (%2 of %3 boards)").arg(100.0 * part / whole, 0, 'f', 1).arg(part).arg(whole);
}

// The document, made from two passes over the records: the figures, then the runs.
void write_html(const RecordSource &source, const ReportOptions &options,
                const std::function<void(const QByteArray &)> &out)
{
    Figures f;
    f.all_measurements = options.all_measurements;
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
    row(QStringLiteral("Runs"), QString::number(n));
    for (const Verdict v : verdicts()) {
        QString name = verdict_name(v);
        name[0] = name[0].toUpper();
        row(name, QString::number(f.count.value(v)));
    }
    const int boards = f.boards.tested();
    row(QStringLiteral("Boards"), QString::number(boards));
    row(QStringLiteral("First-pass yield"), percent_of(f.boards.passed_first(), boards));
    row(QStringLiteral("Final yield"), percent_of(f.boards.passed_last(), boards));
    row(QStringLiteral("Boards not tested"), QString::number(f.boards.not_tested()));
    if (n) {
        row(QStringLiteral("Run time"),
            QStringLiteral("mean %1, shortest %2, longest %3")
                .arg(duration_text(f.total_ms / n), duration_text(f.min_ms), duration_text(f.max_ms)));
        if (f.first.isValid() && f.last.isValid())
            row(QStringLiteral("Period (UTC)"),
                QStringLiteral("%1 – %2").arg(f.first.toUTC().toString(Qt::ISODate),
                                              f.last.toUTC().toString(Qt::ISODate)));
    }
    h += QStringLiteral("</table>\n");
    h += QStringLiteral(
        "<p class=\"note\">A board is told by its MAC; a run that read no MAC counts as a board of its own. "
        "The yields are over the boards tested: the first-pass yield counts the boards that passed their "
        "first run, the final yield those that passed their last. A run with the verdict error (the station "
        "could not test the board: a port, a loader or the DUT's link failed) and an aborted run (stopped by "
        "the operator) count against no board: they are counted apart above and are neither a board's first "
        "nor its last run; a board with no other run is not tested.</p>\n");
    if (!f.error_reasons.isEmpty()) {
        QVector<QPair<int, QString>> reasons;
        for (auto it = f.error_reasons.constBegin(); it != f.error_reasons.constEnd(); ++it)
            reasons.append({it.value(), it.key()});
        std::sort(reasons.begin(), reasons.end(),
                  [](const QPair<int, QString> &a, const QPair<int, QString> &b) {
                      return a.first != b.first ? a.first > b.first : a.second < b.second;
                  });
        int others = f.other_error_reasons;
        for (int i = kShownReasons; i < reasons.size(); ++i) others += reasons[i].first;
        reasons.resize(std::min(int(reasons.size()), kShownReasons));
        h +=
            QStringLiteral("<h2>Station errors</h2>\n<table class=\"errors\"><tr><th>runs</th><th>reason</th>"
                           "</tr>\n");
        for (const auto &r : reasons)
            h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n").arg(r.first).arg(esc(r.second));
        if (others) h += QStringLiteral("<tr><td>%1</td><td>other reasons</td></tr>\n").arg(others);
        h += QStringLiteral("</table>\n");
    }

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
        QString head;
        for (const Verdict v : verdicts()) head += QStringLiteral("<th>%1</th>").arg(verdict_name(v));
        h += QStringLiteral("<h2>Steps</h2>\n<table class=\"steps\"><tr><th>step</th>%1<th>mean duration</th>"
                            "</tr>\n")
                 .arg(head);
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
                     .arg(QString::number(s.series), caption(s.plan, s.step, s.name, s.unit));
            draw_sweep(s, h);
            h += QStringLiteral("</figure>\n");
        }
    }
    if (!f.dists.isEmpty()) {
        h += QStringLiteral("<h2>Distributions of the limited measurements</h2>\n");
        for (const Distribution &d : f.dists) {
            QVector<const QVector<double> *> values;
            const QVector<double> *failed = &d.failed;
            QVector<double> sweep_failed;
            const Limits *limits = &d.limits;
            QString where;
            if (d.sweep >= 0) {
                const Sweep &s = f.sweeps[d.sweep];
                for (const int ch : s.channels) values.append(&*s.values.constFind(ch));
                for (const Point &p : s.failed) sweep_failed.append(p.value);
                failed = &sweep_failed;
                limits = &s.limits;
                where = QStringLiteral(" over %1 channels").arg(s.channels.size());
            } else {
                values.append(&d.values);
                if (d.channel) where = QStringLiteral(" at channel %1").arg(d.channel);
            }
            int count = 0;
            for (const QVector<double> *v : values) count += v->size();
            h +=
                QStringLiteral("<figure class=\"distribution\" data-values=\"%3\"><figcaption>%1%2: %3 values"
                               "</figcaption>\n")
                    .arg(caption(d.plan, d.step, d.name, d.unit), where, QString::number(count));
            draw_distribution(values, *failed, *limits, h);
            h += QStringLiteral("</figure>\n");
        }
    }
    const int not_passed = n - f.count.value(Verdict::Passed);
    // The plots' data is no longer needed while the runs are written.
    f = Figures();

    // The details are gathered while the lines are written (they are few) and follow them.
    const bool detail_all = n <= kDetailAll;
    const bool all_rows = n <= kAllRows;
    h += QStringLiteral("<h2>Runs</h2>\n");
    if (!all_rows)
        h += QStringLiteral("<p class=\"note\">The %1 most recent of the %2 runs that did not pass; the %3 "
                            "passed runs are counted above and not listed.</p>\n")
                 .arg(std::min(kMaxRows, not_passed))
                 .arg(not_passed)
                 .arg(n - not_passed);
    h += QStringLiteral("<table class=\"runs\"><tr><th>#</th><th>started (UTC)</th><th>MAC</th><th>port</th>"
                        "<th>station</th><th>verdict</th><th>reason</th></tr>\n");
    QString details;
    int not_passed_at = 0;
    source([&](const DutRecord &r) {
        const int back = r.verdict == Verdict::Passed ? -1 : not_passed - not_passed_at++;  // 1: the last
        const bool detailed = detail_all || (back > 0 && back <= kDetailed);
        if (all_rows || (back > 0 && back <= kMaxRows)) write_run_row(r, detailed, h);
        if (detailed) write_dut(r, !detail_all, details);
    });
    h += QStringLiteral("</table>\n");
    if (!details.isEmpty()) {
        h += QStringLiteral("<h2>Runs in detail</h2>\n");
        if (!detail_all)
            h += QStringLiteral("<p class=\"note\">The %1 most recent runs that did not pass, of %2.</p>\n")
                     .arg(std::min(kDetailed, not_passed))
                     .arg(not_passed);
        h += details;
    }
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

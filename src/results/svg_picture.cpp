/*
 * Turns drawing calls into SVG markup by appending finished elements to one string, body_. A Path
 * gathers its segments on its own until path() or area() copies them in, so changing it afterwards
 * leaves the picture as it was. Coordinates and pen measures go through num(), while colours, the
 * title and labels go through escaped(), so that none of them can break the markup. The opening
 * tags start a group that sets the font and a fill of none, which the elements inherit, and
 * closing() ends that group.
 */
#include "results/svg_picture.h"

#include <cmath>

namespace results::svg {

namespace {

// Coordinates with a few decimals; a coordinate that is not finite (a limit of ±inf in a plan)
// would make the element unreadable, so it is pinned to the origin instead.
QString num(double v) { return std::isfinite(v) ? QString::number(v, 'g', 6) : QStringLiteral("0"); }

QString point(QPointF p) { return num(p.x()) + QLatin1Char(',') + num(p.y()); }

// Each attribute starts with a space, so the result can follow another attribute directly.
QString stroke(const Pen &pen)
{
    QString s = QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(escaped(pen.colour), num(pen.width));
    if (pen.opacity < 1) s += QStringLiteral(" stroke-opacity=\"%1\"").arg(num(pen.opacity));
    // The dashes scale with the pen: a width of 1.5 gives "6,3".
    if (pen.dashed)
        s += QStringLiteral(" stroke-dasharray=\"%1,%2\"").arg(num(4 * pen.width), num(2 * pen.width));
    return s;
}

}  // namespace

QString escaped(const QString &s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else if (c == QLatin1Char('&')) {
            out += QLatin1String("&amp;");
        } else if (c == QLatin1Char('"')) {
            out += QLatin1String("&quot;");
        } else if (c == QLatin1Char('\'')) {
            out += QLatin1String("&#39;");
        } else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            // Taking the low half here keeps the next pass from meeting it alone and replacing it:
            // D83D DE00 stays one character, while D83D without a partner becomes U+FFFD.
            out += s.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

// A later move starts another piece in the same string: move (0,0), line (5,0), move (8,0), line
// (9,0) gives "M0,0 L5,0 M8,0 L9,0".
void Path::move_to(QPointF p)
{
    if (!d_.isEmpty()) d_ += QLatin1Char(' ');
    d_ += QLatin1Char('M') + point(p);
}

void Path::line_to(QPointF p)
{
    // A path must start with a move; a line from nowhere starts where it ends.
    if (d_.isEmpty()) move_to(p);
    d_ += QStringLiteral(" L") + point(p);
}

Picture::Picture(int width, int height, const QString &title) : width_(width), height_(height), title_(title)
{}

void Picture::line(QPointF from, QPointF to, const Pen &pen)
{
    body_ += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"%5/>\n")
                 .arg(num(from.x()), num(from.y()), num(to.x()), num(to.y()), stroke(pen));
}

void Picture::rect(const QRectF &r, const Pen &pen, const Fill &fill)
{
    // Stays empty when there is no fill colour, and the rectangle then inherits the group's fill
    // of none.
    QString f;
    if (!fill.colour.isEmpty()) {
        f = QStringLiteral(" fill=\"%1\"").arg(escaped(fill.colour));
        if (fill.opacity < 1) f += QStringLiteral(" fill-opacity=\"%1\"").arg(num(fill.opacity));
    }
    body_ += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"%5%6/>\n")
                 .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()), f, stroke(pen));
}

void Picture::path(const Path &p, const Pen &pen)
{
    if (p.empty()) return;
    // The path data needs no escaping, because only move_to() and line_to() write it, from letters
    // and num() output.
    body_ +=
        QStringLiteral("<path d=\"") + p.data() + QLatin1Char('"') + stroke(pen) + QStringLiteral("/>\n");
}

void Picture::area(const Path &p, const Fill &fill)
{
    if (p.empty() || fill.colour.isEmpty()) return;
    QString f = QStringLiteral(" fill=\"%1\"").arg(escaped(fill.colour));
    if (fill.opacity < 1) f += QStringLiteral(" fill-opacity=\"%1\"").arg(num(fill.opacity));
    body_ += QStringLiteral("<path d=\"") + p.data() + QStringLiteral(" Z\"") + f + QStringLiteral("/>\n");
}

void Picture::circle(QPointF centre, double radius, const Pen &pen)
{
    body_ += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"%4/>\n")
                 .arg(num(centre.x()), num(centre.y()), num(radius), stroke(pen));
}

void Picture::text(QPointF at, const QString &t, Anchor anchor)
{
    // Indexed by the value of Anchor, so the order must match the enum. The label names its own
    // fill because the inherited none would leave it invisible.
    static const char *const anchors[] = {"start", "middle", "end"};
    // The baseline sits a third of the 11 px font below the middle.
    body_ += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" fill=\"#000000\">%4</text>\n")
                 .arg(num(at.x()), num(at.y() + 4), QLatin1String(anchors[int(anchor)]), escaped(t));
}

QString Picture::opening() const
{
    // A single arg() call with all the strings replaces the markers in one pass, so a title that
    // contains "%1" is kept as it is.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\">\n<title>%3</title>\n"
                          "<g fill=\"none\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\" "
                          "font-family=\"sans-serif\" font-size=\"11\">\n")
        .arg(QString::number(width_), QString::number(height_), escaped(title_));
}

QString Picture::take_drawn()
{
    // The swap leaves body_ empty, so a later svg() holds only what was drawn after this call.
    QString out;
    out.swap(body_);
    return out;
}

QString Picture::closing() { return QStringLiteral("</g>\n</svg>"); }

QString Picture::svg() const { return opening() + body_ + closing(); }

}  // namespace results::svg

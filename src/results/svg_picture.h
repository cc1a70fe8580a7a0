// results svg: a small SVG writer for the report's plots, text only (QtCore), so that drawing a
// report needs no GUI library, no fonts and no QGuiApplication.
//
// A picture is a fixed-size canvas of lines, rectangles, circles, paths of straight segments
// (stroked, or filled as areas) and text labels, written in the order they are drawn (later on top). Coordinates are in the picture's
// pixels, y pointing down. Colours are "#rrggbb" with a separate opacity. Every text is escaped
// for XML, so a label may hold anything.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

namespace results::svg {

// `s` as XML character data or attribute value: the markup characters escaped and the
// characters XML 1.0 does not allow (controls, lone surrogates, U+FFFE/U+FFFF) replaced by U+FFFD.
QString escaped(const QString &s);

struct Pen {
    QString colour = QStringLiteral("#000000");
    double width = 1;
    double opacity = 1;
    bool dashed = false;  // dashes of 4 and gaps of 2 pen widths
};

struct Fill {
    QString colour;  // empty: not filled
    double opacity = 1;
};

// Straight segments, possibly broken into several pieces: one SVG <path>.
class Path {
public:
    void move_to(QPointF p);
    void line_to(QPointF p);
    bool empty() const { return d_.isEmpty(); }
    const QString &data() const { return d_; }

private:
    QString d_;
};

class Picture {
public:
    enum class Anchor { Start, Middle, End };

    Picture(int width, int height, const QString &title);

    void line(QPointF from, QPointF to, const Pen &pen);
    void rect(const QRectF &r, const Pen &pen, const Fill &fill = {});
    void path(const Path &p, const Pen &pen);
    // The inside of `p` filled, no outline (a band between two lines).
    void area(const Path &p, const Fill &fill);
    void circle(QPointF centre, double radius, const Pen &pen);
    // A one-line label; `at` is the anchor point on the text's vertical middle.
    void text(QPointF at, const QString &t, Anchor anchor = Anchor::Start);

    // The whole <svg> element (no XML declaration: it goes inline into an HTML page).
    QString svg() const;

    // The same element in pieces, for pictures too large to hold whole (a plot of thousands of
    // DUTs): the opening tags, then what was drawn since the last take_drawn() (drawing may go
    // on after it), then the closing tags. Their concatenation is svg().
    QString opening() const;
    QString take_drawn();
    static QString closing();

private:
    QString body_;
    int width_, height_;
    QString title_;
};

}  // namespace results::svg

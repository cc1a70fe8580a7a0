/*
 * Sorts printed text into shown and hidden lines with a state that survives between calls to
 * feed(). While echoes are hidden, the first characters of a line wait in pending_ until they
 * complete the echo prefix or differ from it, and the rest of the line follows that decision.
 */
#include "shell/pane_line_filter.h"

#include <QTime>

const QString &PaneLineFilter::echo_prefix()
{
    static const QString p = QStringLiteral("Send -> ");
    return p;
}

QString PaneLineFilter::line_start()
{
    if (!show_time) return QString();
    return stamp ? stamp() : QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz "));
}

QString PaneLineFilter::feed(const QString &text)
{
    if (!active()) return text;
    QString out;
    out.reserve(text.size() + text.size() / 8 + 16);
    const QString &prefix = echo_prefix();
    const int n = text.size();
    int i = 0;
    while (i < n) {
        if (state_ == AtStart) {
            if (show_send) {
                out += line_start();
                state_ = Showing;
            } else {
                pending_.clear();
                state_ = Undecided;
            }
        }
        if (state_ == Showing || state_ == Hiding) {
            // The rest of the line in one piece.
            const int nl = text.indexOf(QLatin1Char('\n'), i);
            const int end = nl < 0 ? n : nl + 1;
            if (state_ == Showing) out += QStringView(text).mid(i, end - i);
            if (nl >= 0) state_ = AtStart;
            i = end;
            continue;
        }
        // Undecided: the line so far is a beginning of the echo prefix.
        const QChar c = text.at(i++);
        pending_ += c;
        if (pending_ == prefix) {
            state_ = Hiding;
            pending_.clear();
        } else if (c == QLatin1Char('\n') || !prefix.startsWith(pending_)) {
            // In "Sensor ok" the fourth character breaks the match, so the stamp and "Sens" go out
            // together and the rest is shown. A line end also settles it, so a line of just "Se"
            // is not lost.
            out += line_start() + pending_;
            state_ = c == QLatin1Char('\n') ? AtStart : Showing;
            pending_.clear();
        }
    }
    return out;
}

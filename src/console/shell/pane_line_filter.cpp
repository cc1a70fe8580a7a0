/*
 * Drops lines that begin with the echo prefix or puts a time before the lines it lets through,
 * character by character. The line state and the held-back characters are members, so a line may
 * arrive split over several feed() calls.
 */
#include "console/shell/pane_line_filter.h"

#include <QTime>

const QString &PaneLineFilter::echo_prefix()
{
    static const QString p = QStringLiteral("Send -> ");
    return p;
}

QString PaneLineFilter::line_start()
{
    if (!show_time)
        return QString();
    return stamp ? stamp() : QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) ;
}

QString PaneLineFilter::feed(const QString &text)
{
    if (!active())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const QString &prefix = echo_prefix();
    for (const QChar c : text) {
        switch (state_) {
        case AtStart:
            if (show_send) {
                out += line_start();
                state_ = Showing;
            } else {
                pending_.clear();
                state_ = Undecided;
            }
            break;
        default:
            break;
        }
        // The switch above only opens a line; this one handles the same character in the state
        // just set.
        switch (state_) {
        case Undecided:
            pending_ += c;
            // A start that still matches the prefix is held back: "Se" gives no output, then "t"
            // breaks the match and "Set" comes out whole.
            if (pending_ == prefix) {
                state_ = Hiding;
                pending_.clear();
            } else if (c == QLatin1Char('\n') || !prefix.startsWith(pending_)) {
                out += line_start() + pending_;
                state_ = c == QLatin1Char('\n') ? AtStart : Showing;
                pending_.clear();
            }
            break;
        case Showing:
            out += c;
            if (c == QLatin1Char('\n'))
                state_ = AtStart;
            break;
        case Hiding:
            if (c == QLatin1Char('\n'))
                state_ = AtStart;
            break;
        case AtStart:
            break;
        }
    }
    return out;
}

// PaneLineFilter: what the log pane shows of the printed text, line by line: the command echo
// lines ("Send -> ...") only while "Show Send" is ticked, and a local time stamp
// "hh:mm:ss.zzz " before each new line while "Show Time" is ticked. Text arrives in pieces
// (a line may come in several writes); the filter keeps the start of a line only until it
// can tell whether it is an echo line. With both boxes at their start values it passes text
// through untouched.
#pragma once

#include <QString>

#include <functional>

class PaneLineFilter {
public:
    bool show_send = true;
    bool show_time = false;
    // The stamp put before a line; the local time by default (tests fix it).
    std::function<QString()> stamp;

    static const QString &echo_prefix();  // "Send -> "

    // The part of `text` the pane shows now.
    QString feed(const QString &text);
    // Whether the filter changes anything at its current settings.
    bool active() const { return !show_send || show_time || state_ != AtStart; }

private:
    enum State { AtStart, Undecided, Showing, Hiding };
    QString line_start();
    State state_ = AtStart;
    QString pending_;
};

// What every test sequence shares: how it pauses between commands, how it fails, how it turns
// the texts of the panes' fields into numbers, and how it sends a line it built itself.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class chn;

namespace test_seq {

// Waits the given number of milliseconds between two commands. The console passes one that
// keeps its event loop running (so the window never freezes); the command line a plain sleep.
using Pause = std::function<void(int ms)>;

// Fixed pauses between DUT commands.
constexpr int step_pause_ms = 200;
constexpr int socket_pause_ms = 300;

// A sequence that cannot start (or stop); the text is the message the user sees.
class sequence_error : public std::runtime_error {
public:
    explicit sequence_error(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The integer of a field's text as the user typed it (blanks around it allowed, optional sign);
// nothing when the text is not a decimal integer.
std::optional<int> to_int(const QString &text);

// The same, failing with sequence_error "<What> value is invalid: must be an integer, not \"<text>\"".
int require_int(const QString &text, const QString &what);

// Sends a line the sequence built itself on the command route; the answer is only shown.
void send_line(chn &c, const QString &line);

// Calls `pause` when there is one.
inline void pause_for(const Pause &pause, int ms)
{
    if (pause) pause(ms);
}

}  // namespace test_seq

// WindowOutput: the two output handles every top-level window carries — its redirection record
// `std` (printed and logged text into the window's log pane) and its logger handle `log` — and
// the order in which a window takes the output over and gives it back.
#pragma once

#include "shell/shell.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <memory>
#include <optional>

class QTextEdit;

class WindowOutput {
public:
    std::unique_ptr<StdRedirect> std;
    std::optional<userlog> log;

    // Takes the process's output over for `pane`.
    void install(QTextEdit *pane) { install(std, log, pane); }
    // Gives it back: the streams current before install are put back and the record is dropped.
    // (The window switch never needs it: the next window's install takes over. Tests do.)
    void release() { release(std); }

    // The same for a window that keeps the handles as members of its own: the record first,
    // then a new logger handle "test" (the logger's console output binds to the standard error
    // that is current when the handle is made, i.e. to the new record's emitter).
    static void install(std::unique_ptr<StdRedirect> &std, std::optional<userlog> &log, QTextEdit *pane);
    static void release(std::unique_ptr<StdRedirect> &std);
};

/*
 * Moves a window's output over and back; release restores the streams first, since destroying the
 * record leaves them unchanged.
 */
#include "shell/window_output.h"

void WindowOutput::install(std::unique_ptr<StdRedirect> &std, std::optional<userlog> &log, QTextEdit *pane)
{
    std = std::make_unique<StdRedirect>(pane);
    log = userlog(QStringLiteral("test"));
}

void WindowOutput::release(std::unique_ptr<StdRedirect> &std)
{
    if (!std) return;
    std->restoreStd_main();
    std.reset();
}

// Waiting in the GUI thread without freezing the window: the fixed pauses between DUT commands
// run a nested event loop, as the command channel does while it waits for an answer.
#pragma once

#include <QEventLoop>
#include <QTimer>

inline void gui_pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    // Precise: a coarse timer may end a 200 ms pause up to 10 ms late.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

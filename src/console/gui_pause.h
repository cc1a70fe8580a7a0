// Waiting in the GUI thread without freezing the window: the fixed pauses between DUT commands
// run a nested event loop, as the command channel does while it waits for an answer.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

inline void gui_pause(int ms)
{
    if (ms <= 0) return;
    QElapsedTimer clock;
    clock.start();
    // The event loop wakes a few milliseconds late under load; it hands over shortly before the
    // end and the last stretch is slept out, so a sequence's pauses do not add up to more.
    constexpr int kTail = 3;
    if (ms > kTail) {
        QEventLoop loop;
        QTimer::singleShot(ms - kTail, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const qint64 end_ns = qint64(ms) * 1000000;
    while (clock.nsecsElapsed() < end_ns - 200000)
        QThread::usleep(
            static_cast<unsigned long>(qMax<qint64>(100, (end_ns - clock.nsecsElapsed()) / 2000)));
}

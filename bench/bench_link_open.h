// Shared by the benchmark harnesses: start a SerialThread and wait (bounded) until its port is open.
#pragma once

#include "link/serial_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

inline bool bench_open_link(SerialThread &link, int timeout_ms = 5000)
{
    bool ready = false;
    const auto conn = QObject::connect(&link, &SerialThread::connect_ready, QCoreApplication::instance(),
                                       [&ready] { ready = true; }, Qt::QueuedConnection);
    link.start();
    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(conn);
    return ready;
}

// The `wifi` object itself and the one way every operation sends a line to the DUT.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

wifi::wifi(chn *c, mem *m, userlog *l, report::Sink *sink) : chn_(c), mem_(m), log(l), sink_(sink) {}

report::Sink &wifi::out() const
{
    if (sink_) return *sink_;
    return chn_ ? *chn_->sink : report::null_sink();
}

QString wifi::dut_send(const QString &line, const QString &chan_id, int timeout,
                       const std::optional<QString> &endstr)
{
    return chn_->runcmd(line, chan_id, timeout, endstr).value_or(QString());
}

void wifi::dut_pause(int ms)
{
    if (pause_hook) {
        pause_hook(ms);
        return;
    }
    if (ms <= 0) return;
    // Keep the caller's events (the GUI, or a worker's queued signals) flowing while waiting.
    if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

QString wifi::hex_text(qint64 v)
{
    if (v < 0) return QStringLiteral("0x-") + QString::number(-v, 16);
    return QStringLiteral("0x") + QString::number(v, 16);
}

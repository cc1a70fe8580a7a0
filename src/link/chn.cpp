#include "link/chn.h"

#include "link/serial_thread.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <iostream>
#include <stdexcept>

chn::chn(SerialThread *com_link, userlog *logger, QObject *parent)
    : QObject(parent), com(com_link), log(logger)
{
}

chn::~chn() = default;

QString chn::masked_echo(const QString &cmdstr)
{
    if (!cmdstr.startsWith(QLatin1String("sta -C")) && !cmdstr.startsWith(QLatin1String("ap -S"))) return cmdstr;
    QStringList words = cmdstr.split(QLatin1Char(' '));
    // The pass phrase follows "-p"; it runs up to the next option word (a phrase typed with
    // blanks in it is masked whole).
    static const QRegularExpression option(QStringLiteral("^-[A-Za-z]"));
    bool in_phrase = false;
    for (QString &w : words) {
        if (in_phrase) {
            if (option.match(w).hasMatch()) {
                in_phrase = false;
            } else {
                w = QString(w.size(), QLatin1Char('*'));
                continue;
            }
        }
        if (w == QLatin1String("-p")) in_phrase = true;
    }
    return words.join(QLatin1Char(' '));
}

std::optional<QString> chn::runcmd(const QString &cmdstr, const QString &chan_id, int timeout,
                                   const std::optional<QString> &endstr, const QByteArray &end_marker,
                                   bool expecting_response)
{
    if (chan_id == QLatin1String("com_thread")) {
        std::cout << (QStringLiteral("Send -> ") + masked_echo(cmdstr)).toStdString() << '\n' << std::flush;
        if (!expecting_response) {
            if (com) com->send_command(cmdstr, endstr, end_marker, false);
            return std::nullopt;
        }
        if (!com) return QStringLiteral("Timeout");

        std::optional<QString> result;
        quint64 mine = 0;
        QEventLoop loop;
        // Handler and timer exist before the command goes out. Answers reach this thread
        // queued, i.e. only inside loop.exec(), by which time `mine` is known: an answer armed
        // before this call (a late answer to an earlier, timed-out command) is not taken.
        const QMetaObject::Connection conn = connect(
            com, &SerialThread::answer_complete, &loop,
            [&](quint64 number, const QString &text) {
                if (mine == 0 || number < mine || result) return;
                result = text;
                loop.quit();
            },
            Qt::QueuedConnection);
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            if (!result) result = QStringLiteral("Timeout");
            loop.quit();
        });
        timer.start(timeout);
        mine = com->send_command_numbered(cmdstr, endstr, end_marker, true);
        loop.exec();
        timer.stop();
        disconnect(conn);
        return result;
    }

    if (chan_id == QLatin1String("com")) {
        if (!com_port) throw std::runtime_error("fail to send command to com");
        const QString term = (!endstr || endstr->isEmpty()) ? QStringLiteral("\n") : *endstr;
        const QString answer = com_port->req(cmdstr, timeout, term);
        if (answer.isEmpty()) throw std::runtime_error("fail to send command to com");
        return answer;
    }

    if (!log) {
        own_log_ = std::make_unique<userlog>();
        log = own_log_.get();
    }
    log->warn(QStringLiteral("Unknown chan_id:") + chan_id);
    return std::nullopt;
}

#include "link/chn.h"

#include "link/serial_thread.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QVector>

#include <stdexcept>

chn::chn(SerialThread *com_link, userlog *logger, report::Sink *transcript, QObject *parent)
    : QObject(parent), com(com_link), log(logger), sink(transcript ? transcript : &report::null_sink())
{}

chn::~chn() = default;

QString chn::masked_echo(const QString &cmdstr)
{
    // Only "sta -C" and "ap -S" carry a pass phrase: every other command is echoed as it is,
    // without a look at its words.
    const QString head = cmdstr.trimmed();
    if (!head.startsWith(QLatin1String("sta")) && !head.startsWith(QLatin1String("ap"))) return cmdstr;
    // Words with their positions, so that blanks and TABs between them are echoed as typed.
    struct Word {
        int at, len;
    };
    static const QRegularExpression nonBlank(QStringLiteral("\\S+"));
    QVector<Word> words;
    for (auto it = nonBlank.globalMatch(cmdstr); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    auto word = [&](int i) { return cmdstr.mid(words[i].at, words[i].len); };
    if (words.size() < 2) return cmdstr;
    const QString verb = word(0), option = word(1);
    if (!(verb == QLatin1String("sta") && option.startsWith(QLatin1String("-C"))) &&
        !(verb == QLatin1String("ap") && option.startsWith(QLatin1String("-S"))))
        return cmdstr;
    // The word after "-p" is the pass phrase whatever it looks like (it may start with '-' or be
    // "-p" itself); further words belong to it up to the next option word (a phrase typed with
    // blanks in it is masked whole).
    static const QRegularExpression optionWord(QStringLiteral("^-[A-Za-z]"));
    QString out = cmdstr;
    for (int i = 2; i < words.size(); ++i) {
        if (word(i) != QLatin1String("-p")) continue;
        const int first = i + 1;
        for (int k = first; k < words.size(); ++k) {
            if (k > first && optionWord.match(word(k)).hasMatch()) break;
            out.replace(words[k].at, words[k].len, QString(words[k].len, QLatin1Char('*')));
            i = k;
        }
    }
    return out;
}

std::optional<QString> chn::runcmd(const QString &cmdstr, const QString &chan_id, int timeout,
                                   const std::optional<QString> &endstr, const QByteArray &end_marker,
                                   bool expecting_response)
{
    if (chan_id == QLatin1String("com_thread")) {
        if (blocking_wait && cancel && cancel->load()) return QStringLiteral("Timeout");
        sink->sent(masked_echo(cmdstr));
        if (!expecting_response) {
            if (com) com->send_command(cmdstr, endstr, end_marker, false);
            return std::nullopt;
        }
        if (!com) return QStringLiteral("Timeout");

        if (blocking_wait) {
            // One hand-off each way: the link thread writes the command, and hands the
            // numbered answer straight back to this thread.
            const quint64 number = com->send_command_numbered(cmdstr, endstr, end_marker, true);
            if (number == 0) {
                // Port closed: nothing can answer; the wait lasts as long as an answer could.
                const std::atomic<bool> never{false};
                com->wait_answer(quint64(-1), timeout, cancel ? cancel : &never);
                return QStringLiteral("Timeout");
            }
            const std::optional<QString> answer = com->wait_answer(number, timeout, cancel);
            return answer ? *answer : QStringLiteral("Timeout");
        }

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

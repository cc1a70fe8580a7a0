#include "link/chn.h"

#include "link/serial_thread.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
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

QString chn::sync_command() { return QStringLiteral("tav_origin_mac"); }

bool chn::is_sync_answer(const QString &line)
{
    // A label, a colon and the six groups of the station address; nothing else on the line.
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z_]*\\s*:?\\s*([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    return shape.match(line.trimmed()).hasMatch();
}

QString chn::quoted(const QString &text, int max)
{
    QString out = QStringLiteral("\"");
    int n = 0;
    for (const QChar c : text) {
        if (n++ >= max) return out + QStringLiteral("\"...");
        const ushort u = c.unicode();
        if (u == '"' || u == '\\')
            out += QLatin1Char('\\') + c;
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u > 0x7e)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

void chn::mark_unsynced() { synced_ = false; }

bool chn::resync(int timeout_ms) { return resync(timeout_ms, sync_command(), &chn::is_sync_answer, nullptr); }

bool chn::resync(int timeout_ms, const QString &marker, const std::function<bool(const QString &)> &is_answer,
                 QString *answer, int attempts)
{
    using Clock = std::chrono::steady_clock;
    sync_error_.clear();
    dropped_.clear();
    if (!com || !com->is_port_open()) {
        sync_error_ = QStringLiteral("the port is not open");
        return false;
    }
    // Every line the link reads is looked at here, whatever the link does with it.
    struct Heard {
        std::mutex m;
        std::condition_variable cv;
        std::deque<QString> lines;
    };
    const auto heard = std::make_shared<Heard>();
    com->set_line_tap([heard](const QString &line) {
        {
            std::lock_guard<std::mutex> g(heard->m);
            // A DUT that prints on and on cannot fill memory; the oldest go.
            if (heard->lines.size() >= 1024) heard->lines.pop_front();
            heard->lines.push_back(line);
        }
        heard->cv.notify_all();
    });
    struct Untap {
        SerialThread *link;
        ~Untap() { link->set_line_tap({}); }
    } untap{com};
    bool stopped = false;
    // The next line heard before `until`; nothing at the deadline, on a stop or a closed port.
    const auto next_line = [&](Clock::time_point until) -> std::optional<QString> {
        std::unique_lock<std::mutex> g(heard->m);
        for (;;) {
            if (!heard->lines.empty()) {
                QString l = std::move(heard->lines.front());
                heard->lines.pop_front();
                return l;
            }
            if (cancel && cancel->load()) {
                stopped = true;
                return std::nullopt;
            }
            if (!com->is_port_open()) return std::nullopt;
            const auto now = Clock::now();
            if (now >= until) return std::nullopt;
            heard->cv.wait_until(g, std::min(until, now + std::chrono::milliseconds(20)));
        }
    };
    QStringList stale;
    int stale_chars = 0;
    const auto keep = [&](const QString &line) {
        if (stale_chars > 400) return;
        stale << line;
        stale_chars += line.size();
    };
    int found = 0, sent = 0;
    for (int attempt = 0; attempt < qBound(1, attempts, 2) && found == 0 && !stopped; ++attempt) {
        ++sent;
        sink->sent(marker);
        com->send_command(marker, std::nullopt, QByteArray("\r\n"), false);
        const auto until = Clock::now() + std::chrono::milliseconds(qMax(0, timeout_ms));
        while (const auto line = next_line(until)) {
            if (is_answer(*line)) {
                ++found;
                if (answer) *answer = *line;
                break;
            }
            keep(*line);
        }
    }
    if (found > 0 && owed_command_ == marker) {
        // The unanswered marker's answer and this one's: the later one ends the old input.
        const auto until = Clock::now() + std::chrono::milliseconds(qMax(0, timeout_ms));
        while (const auto line = next_line(until)) {
            if (is_answer(*line)) break;
            keep(*line);
        }
    }
    if (found > 0 && sent > 1) {
        // The DUT answers in order, so everything before the marker's answer is gone now; only
        // when the marker went out twice may the other answer still come (a DUT slowed down
        // answers the first one late, then the second): it is given the time a marker's answer
        // may take, lest the next command take it for its own. It never comes when the first
        // marker went unheard (a DUT still starting), which costs that time once.
        const auto until = Clock::now() + std::chrono::milliseconds(qMax(0, timeout_ms));
        while (const auto line = next_line(until)) {
            if (is_answer(*line)) break;
            keep(*line);
        }
        const auto drain_end = Clock::now() + std::chrono::milliseconds(kDrainMs);
        for (;;) {
            const auto until = std::min(drain_end, Clock::now() + std::chrono::milliseconds(kQuietMs));
            const auto line = next_line(until);
            if (!line) break;
            if (!is_answer(*line)) keep(*line);
        }
    }
    if (!stale.isEmpty()) dropped_ = quoted(stale.join(QLatin1Char('\n')));
    if (found == 0) {
        if (stopped)
            sync_error_ = QStringLiteral("stopped on request");
        else if (!com->is_port_open())
            sync_error_ = QStringLiteral("the port closed");
        else
            sync_error_ =
                stale.isEmpty()
                    ? QStringLiteral("no answer to \"%1\"").arg(marker)
                    : QStringLiteral("no answer to \"%1\"; the DUT printed %2").arg(marker, dropped_);
        if (on_sync_failure && !stopped) on_sync_failure(sync_error_);
        return false;
    }
    synced_ = true;
    owed_command_.clear();
    return true;
}

std::optional<QString> chn::runcmd(const QString &cmdstr, const QString &chan_id, int timeout,
                                   const std::optional<QString> &endstr, const QByteArray &end_marker,
                                   bool expecting_response)
{
    if (chan_id == QLatin1String("com_thread")) {
        if (blocking_wait && cancel && cancel->load()) return QStringLiteral("Timeout");
        const bool syncing = sync_after_stale && blocking_wait;
        if (syncing && !synced_ && !sync_failed_ && !resync(sync_timeout_ms)) sync_failed_ = true;
        // An answer may still come for a command whose answer nobody waits for.
        const auto leaves_answer_behind = [&] {
            if (!syncing) return;
            synced_ = false;
            owed_command_ = cmdstr.trimmed();
        };
        sink->sent(masked_echo(cmdstr));
        if (!expecting_response) {
            if (com) com->send_command(cmdstr, endstr, end_marker, false);
            leaves_answer_behind();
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
            if (!answer) leaves_answer_behind();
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

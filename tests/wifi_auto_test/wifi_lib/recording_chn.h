// Test fixtures for the DUT command library.
//
// RecordingChn: a command channel that records every runcmd call instead of talking to a
// port, and answers from a script. Construct it with the test's userlog; the base channel
// gets a null SerialThread and is never used to send.
//
//   RecordingChn ch(&log);
//   ch.script = {QStringLiteral("0x12"), QStringLiteral("Timeout")};  // answers, front first
//   ch.responder = [](const QString &line) -> std::optional<QString> { ... };  // when script empty
//   ch.default_answer = QStringLiteral("OK");                          // when neither
//   ... call the library ...
//   QCOMPARE(ch.lines(), QStringList{"tav_tx 1 23 0 75000"});
//   QCOMPARE(ch.calls[0].chan_id, QStringLiteral("com_thread"));
//
// CoutCapture: collects what is printed on std::cout while it lives.
// LogCapture: collects the records ("LEVEL:message") of a userlog's channel while it lives.
#pragma once

#include "chn.h"
#include "userlog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "rfglobal.h"

// Which of the command library's failures `f` raised (NoError when it returned).
enum ErrKind { NoError = 0, CommandError, ConversionError, IndexError, LookupError };

inline ErrKind failure_of(const std::function<void()> &f)
{
    try {
        f();
    } catch (const rfglobal::conversion_error &) {
        return ConversionError;
    } catch (const rfglobal::index_error &) {
        return IndexError;
    } catch (const rfglobal::lookup_error &) {
        return LookupError;
    } catch (const rfglobal::command_error &) {
        return CommandError;
    }
    return NoError;
}

struct RecordedCall {
    QString line;
    QString chan_id;
    int timeout = 0;
    std::optional<QString> endstr;
    QByteArray end_marker;
    bool expecting_response = true;
};

class RecordingChn : public chn {
public:
    explicit RecordingChn(userlog *log = nullptr) : chn(nullptr, log) {}

    // Every call, in order.
    QList<RecordedCall> calls;
    // Scripted answers, consumed front first (std::nullopt answers "absent").
    QList<std::optional<QString>> script;
    // Consulted when the script is empty.
    std::function<std::optional<QString>(const QString &line)> responder;
    // Answer when there is neither a script entry nor a responder.
    std::optional<QString> default_answer = QString();

    std::optional<QString> runcmd(const QString &cmdstr, const QString &chan_id = QStringLiteral("com"),
                                  int timeout = 2000,
                                  const std::optional<QString> &endstr = std::nullopt,
                                  const QByteArray &end_marker = QByteArray("\r\n"),
                                  bool expecting_response = true) override
    {
        calls.append(RecordedCall{cmdstr, chan_id, timeout, endstr, end_marker, expecting_response});
        if (!expecting_response)
            return std::nullopt;
        if (!script.isEmpty())
            return script.takeFirst();
        if (responder)
            return responder(cmdstr);
        return default_answer;
    }

    QStringList lines() const
    {
        QStringList out;
        for (const RecordedCall &c : calls)
            out << c.line;
        return out;
    }

    void clear()
    {
        calls.clear();
        script.clear();
    }
};

// Collects std::cout output while alive; restores the previous buffer on destruction.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture &) = delete;
    CoutCapture &operator=(const CoutCapture &) = delete;

    QString text() const
    {
        std::cout.flush();
        return QString::fromStdString(buf_.str());
    }
    // Printed lines (without their line feeds); an empty printed line stays an empty entry.
    QStringList lines() const
    {
        QString t = text();
        if (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    }

private:
    std::ostringstream buf_;
    std::streambuf *old_;
};

// Collects the records of a userlog's channel ("WARNING:text" ...) while alive.
class LogCapture {
public:
    explicit LogCapture(userlog &log) : channel_(log.channel()), handler_(std::make_shared<Sink>())
    {
        handler_->threshold = 0;
        channel_->add_handler(handler_);
    }
    ~LogCapture() { channel_->remove_handler(handler_); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Records as "LEVEL:message", in order.
    QStringList records() const
    {
        std::lock_guard<std::mutex> g(handler_->m);
        return handler_->lines;
    }
    // Messages of one level ("WARNING", "DEBUG", ...), without the prefix.
    QStringList messages(const QString &level) const
    {
        QStringList out;
        const QString prefix = level + QLatin1Char(':');
        for (const QString &r : records())
            if (r.startsWith(prefix))
                out << r.mid(prefix.size());
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(handler_->m);
        handler_->lines.clear();
    }

private:
    struct Sink : tav_log::Handler {
        std::mutex m;
        QStringList lines;
        void write_locked(const std::string &line) override
        {
            std::lock_guard<std::mutex> g(m);
            QString s = QString::fromStdString(line);
            if (s.endsWith(QLatin1Char('\n')))
                s.chop(1);
            lines << s;
        }
    };
    std::shared_ptr<tav_log::Channel> channel_;
    std::shared_ptr<Sink> handler_;
};

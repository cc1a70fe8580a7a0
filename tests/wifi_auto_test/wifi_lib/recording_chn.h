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
// ChannelSink: points a channel's sink (and so the notes of the command objects over it) at a
// RecordingSink while it lives.
// LogCapture: collects the records ("LEVEL:message") of a userlog's channel while it lives.
#pragma once

#include "link/chn.h"
#include "support/report_capture.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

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

#include "wifi_auto_test/wifi_lib/rfglobal.h"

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
                                  int timeout = 2000, const std::optional<QString> &endstr = std::nullopt,
                                  const QByteArray &end_marker = QByteArray("\r\n"),
                                  bool expecting_response = true) override
    {
        calls.append(RecordedCall{cmdstr, chan_id, timeout, endstr, end_marker, expecting_response});
        if (!expecting_response) return std::nullopt;
        if (!script.isEmpty()) return script.takeFirst();
        if (responder) return responder(cmdstr);
        return default_answer;
    }

    QStringList lines() const
    {
        QStringList out;
        for (const RecordedCall &c : calls) out << c.line;
        return out;
    }

    void clear()
    {
        calls.clear();
        script.clear();
    }
};

class ChannelSink {
public:
    ChannelSink(chn &c, report::Sink &s) : c_(c), old_(c.sink) { c.sink = &s; }
    ~ChannelSink() { c_.sink = old_; }
    ChannelSink(const ChannelSink &) = delete;
    ChannelSink &operator=(const ChannelSink &) = delete;

private:
    chn &c_;
    report::Sink *old_;
};

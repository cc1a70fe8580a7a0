// Test helpers shared by every suite: what a call prints on std::cout, and the records a
// logger channel writes.
#pragma once

#include "wifi_auto_test/baselib/userlog.h"

#include <QString>
#include <QStringList>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

// Collects the records of a userlog's channel ("WARNING:text" ...) while alive.
class LogCapture {
public:
    explicit LogCapture(userlog &log) : LogCapture(log.channel()) {}
    explicit LogCapture(const QString &channel = QStringLiteral("test"))
        : LogCapture(logging::Channel::get(channel))
    {}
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
            if (r.startsWith(prefix)) out << r.mid(prefix.size());
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(handler_->m);
        handler_->lines.clear();
    }

private:
    explicit LogCapture(std::shared_ptr<logging::Channel> channel)
        : channel_(std::move(channel)), handler_(std::make_shared<Sink>())
    {
        handler_->threshold = 0;
        channel_->add_handler(handler_);
    }

    struct Sink : logging::Handler {
        std::mutex m;
        QStringList lines;
        void write_locked(const std::string &line) override
        {
            std::lock_guard<std::mutex> g(m);
            QString s = QString::fromStdString(line);
            if (s.endsWith(QLatin1Char('\n'))) s.chop(1);
            lines << s;
        }
    };
    std::shared_ptr<logging::Channel> channel_;
    std::shared_ptr<Sink> handler_;
};

// Collects everything written to a standard stream from any thread (a worker's printing too)
// while installed: `StreamCapture out(std::cout);` (restores the stream's buffer on destruction),
// or a plain buffer the caller installs with rdbuf().
class StreamCapture : public std::streambuf {
public:
    StreamCapture() = default;
    explicit StreamCapture(std::ostream &stream) : stream_(&stream), old_(stream.rdbuf(this)) {}
    ~StreamCapture() override
    {
        if (stream_) stream_->rdbuf(old_);
    }
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;

    QString text() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return QString::fromStdString(data_);
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        data_.clear();
    }
    // What was collected, which is then cleared.
    QString take()
    {
        std::lock_guard<std::mutex> g(lock_);
        QString s = QString::fromStdString(data_);
        data_.clear();
        return s;
    }
    // How many writes reached the buffer (a handler that flushes per record writes once each).
    int writes() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return writes_;
    }

protected:
    int overflow(int c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> g(lock_);
            data_.push_back(static_cast<char>(c));
            ++writes_;
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> g(lock_);
        data_.append(s, static_cast<size_t>(n));
        ++writes_;
        return n;
    }

private:
    std::ostream *stream_ = nullptr;
    std::streambuf *old_ = nullptr;
    mutable std::mutex lock_;
    std::string data_;
    int writes_ = 0;
};

// Collects std::cout output while alive; restores the previous buffer on destruction.
class CoutCapture {
public:
    QString text() const
    {
        std::cout.flush();
        return capture_.text();
    }
    // Printed lines (without their line feeds); an empty printed line stays an empty entry.
    QStringList lines() const
    {
        QString t = text();
        if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
        return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
    }

private:
    StreamCapture capture_{std::cout};
};

// Both standard streams captured while alive (a window's printing and its logger's stream
// output), each restored on destruction.
struct StdStreamsCapture {
    StreamCapture out{std::cout};
    StreamCapture err{std::cerr};
};

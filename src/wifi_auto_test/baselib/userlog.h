// userlog: the one logging facility. Records go to a named, process-wide channel; each
// record becomes one line "LEVEL:message\n" written in a single write to every attached
// handler whose threshold it passes.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

namespace logging {

// Severity of a level name ("debug" 10, "info" 20, "warn" 30, "error" 40, "critical" 50).
// Throws std::invalid_argument for a name that is not in the table.
int severity_of(const QString &level_name);
// Name printed in a line for a severity ("DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL").
QString printed_name(int severity);

// A sink with its own threshold. Writes are serialised by the handler's own lock.
class Handler {
public:
    virtual ~Handler() = default;
    int threshold = 10;
    bool made_by_userlog = false;
    void emit_line(const std::string &line);  // one locked write + flush
protected:
    virtual void write_locked(const std::string &line) = 0;

private:
    std::mutex lock_;
};

// Writes to the standard-error stream buffer that was current when the handler was made.
class StreamHandler : public Handler {
public:
    StreamHandler();
    explicit StreamHandler(std::streambuf *sink) : sink_(sink) {}
    std::streambuf *sink() const { return sink_; }

protected:
    void write_locked(const std::string &line) override;

private:
    std::streambuf *sink_;
};

// Writes to a file opened (truncated) at construction. Throws std::runtime_error when the
// file cannot be opened for writing.
class FileHandler : public Handler {
public:
    explicit FileHandler(const QString &path);
    ~FileHandler() override;

protected:
    void write_locked(const std::string &line) override;

private:
    std::FILE *file_ = nullptr;
};

// Process-wide named channel: a threshold and an ordered list of handlers.
class Channel {
public:
    static std::shared_ptr<Channel> get(const QString &name);
    void set_threshold(int severity);
    int threshold() const;
    void log(int severity, const QString &msg);
    void add_handler(std::shared_ptr<Handler> h);
    void remove_handler(const std::shared_ptr<Handler> &h);
    void remove_userlog_handlers();
    // Anything else (a test, say) may attach its own handler; it stays across constructions.
    std::vector<std::shared_ptr<Handler>> handlers() const;

private:
    mutable std::mutex lock_;
    int threshold_ = 30;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// Text of any printable value the callers pass to the level methods.
inline QString to_text(const QString &s) { return s; }
inline QString to_text(const char *s) { return QString::fromUtf8(s); }
inline QString to_text(const std::string &s) { return QString::fromStdString(s); }
inline QString to_text(const std::exception &e) { return QString::fromUtf8(e.what()); }
inline QString to_text(const QStringList &l)
{
    QStringList quoted;
    for (const QString &s : l) quoted << QStringLiteral("'") + s + QStringLiteral("'");
    return QStringLiteral("[") + quoted.join(QStringLiteral(", ")) + QStringLiteral("]");
}
inline QString to_text(const QVariant &v) { return v.toString(); }
template <typename T> QString to_text(const T &v)
{
    if constexpr (std::is_arithmetic_v<T>) {
        return QVariant::fromValue(v).toString();
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
        return QString::fromUtf8(v.what());
    } else {
        std::ostringstream os;
        os << v;
        return QString::fromStdString(os.str());
    }
}

}  // namespace logging

class userlog {
public:
    // Throws std::invalid_argument for an unknown level name, std::runtime_error for file mode
    // without a file or a file that cannot be opened.
    explicit userlog(const QString &logname = QStringLiteral("test"),
                     const QString &streamloglevel = QStringLiteral("debug"),
                     const QString &fileloglevel = QStringLiteral("debug"),
                     const QString &loghandler = QStringLiteral("stream"),
                     const QString &logfile = QString());

    QString logname;
    int streamloglevel;
    int fileloglevel;
    QString loghandler;
    QString logfile;

    template <typename T> void debug(const T &msg) { record(10, logging::to_text(msg)); }
    template <typename T> void info(const T &msg) { record(20, logging::to_text(msg)); }
    template <typename T> void warn(const T &msg) { record(30, logging::to_text(msg)); }
    template <typename T> void error(const T &msg) { record(40, logging::to_text(msg)); }
    template <typename T> void critical(const T &msg) { record(50, logging::to_text(msg)); }

    void setLevel(const QString &loglevel = QStringLiteral("debug"));
    void close_Handler();
    bool createdir(const QString &logdir);

    std::shared_ptr<logging::Channel> channel() const { return channel_; }

private:
    void record(int severity, const QString &msg) noexcept;
    std::shared_ptr<logging::Channel> channel_;
    std::shared_ptr<logging::StreamHandler> stream_handler_;
    std::shared_ptr<logging::FileHandler> file_handler_;
};

/*
 * Carries text records from userlog objects to named channels shared by the whole process, and
 * from there to the attached handlers. A record passes two filters, the channel's threshold and
 * then each handler's own, is formatted once, and is written under the handler's lock.
 * Constructing a userlog looks its channel up by name, sets the level and swaps handlers made by
 * an earlier userlog for its own, so a second object with the same name takes over the channel's
 * level and output. The registry, the channels and the handlers each have their own mutex, and no
 * channel lock is held during a write.
 */
#include "wifi_auto_test/baselib/userlog.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <map>

namespace logging {

// The match is exact and case-sensitive: "warn" gives 30, while "WARN" or "warning" throws.
int severity_of(const QString &level_name)
{
    static const std::map<QString, int> table = {{QStringLiteral("debug"), 10},
                                                 {QStringLiteral("info"), 20},
                                                 {QStringLiteral("warn"), 30},
                                                 {QStringLiteral("error"), 40},
                                                 {QStringLiteral("critical"), 50}};
    auto it = table.find(level_name);
    if (it == table.end()) throw std::invalid_argument("unknown log level: " + level_name.toStdString());
    return it->second;
}

QString printed_name(int severity)
{
    switch (severity) {
    case 10: return QStringLiteral("DEBUG");
    case 20: return QStringLiteral("INFO");
    case 30: return QStringLiteral("WARNING");
    case 40: return QStringLiteral("ERROR");
    case 50: return QStringLiteral("CRITICAL");
    default: return QStringLiteral("Level %1").arg(severity);
    }
}

void Handler::emit_line(const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    write_locked(line);
}

StreamHandler::StreamHandler() : sink_(std::cerr.rdbuf()) {}

void StreamHandler::write_locked(const std::string &line)
{
    // A handler built on a null buffer drops its lines.
    if (!sink_) return;
    sink_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    sink_->pubsync();
}

FileHandler::FileHandler(const QString &path)
{
    file_ = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!file_) throw std::runtime_error("cannot open log file for writing: " + path.toStdString());
}

FileHandler::~FileHandler()
{
    if (file_) std::fclose(file_);
}

void FileHandler::write_locked(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed after every line, so that what was logged is not left in the stdio buffer if the
    // process crashes later.
    std::fflush(file_);
}

std::shared_ptr<Channel> Channel::get(const QString &name)
{
    // Entries are never erased, so a channel keeps its threshold and handlers even when no userlog
    // refers to it any more.
    static std::mutex registry_lock;
    static std::map<QString, std::shared_ptr<Channel>> registry;
    std::lock_guard<std::mutex> g(registry_lock);
    auto &slot = registry[name];
    if (!slot) slot = std::make_shared<Channel>();
    return slot;
}

void Channel::set_threshold(int severity)
{
    std::lock_guard<std::mutex> g(lock_);
    threshold_ = severity;
}

int Channel::threshold() const
{
    std::lock_guard<std::mutex> g(lock_);
    return threshold_;
}

void Channel::log(int severity, const QString &msg)
{
    // The list is copied under the lock and written to after its release, so a slow handler does
    // not block changes to the channel. The copied pointers keep a handler alive if it is removed
    // meanwhile; it may still receive this one line.
    std::vector<std::shared_ptr<Handler>> targets;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (severity < threshold_) return;
        targets = handlers_;
    }
    const std::string line =
        (printed_name(severity) + QLatin1Char(':') + msg + QLatin1Char('\n')).toStdString();
    // The channel filter has already run, so a handler's threshold can only narrow the output:
    // with the channel at 30, a handler at 10 still gets nothing below 30.
    for (const auto &h : targets)
        if (severity >= h->threshold) h->emit_line(line);
}

void Channel::add_handler(std::shared_ptr<Handler> h)
{
    std::lock_guard<std::mutex> g(lock_);
    handlers_.push_back(std::move(h));
}

void Channel::remove_handler(const std::shared_ptr<Handler> &h)
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (*it == h)
            it = handlers_.erase(it);
        else
            ++it;
    }
}

void Channel::remove_userlog_handlers()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if ((*it)->made_by_userlog)
            it = handlers_.erase(it);
        else
            ++it;
    }
}

std::vector<std::shared_ptr<Handler>> Channel::handlers() const
{
    std::lock_guard<std::mutex> g(lock_);
    return handlers_;
}

}  // namespace logging

userlog::userlog(const QString &logname_, const QString &streamloglevel_, const QString &fileloglevel_,
                 const QString &loghandler_, const QString &logfile_)
    : logname(logname_), streamloglevel(logging::severity_of(streamloglevel_)),
      fileloglevel(logging::severity_of(fileloglevel_)), loghandler(loghandler_), logfile(logfile_)
{
    channel_ = logging::Channel::get(logname);
    channel_->set_threshold(streamloglevel);

    const bool want_file = loghandler != QLatin1String("stream");
    const bool want_stream = loghandler != QLatin1String("file");
    if (want_file) {
        if (logfile.isEmpty()) throw std::runtime_error("a file log handler needs a log file name");
        file_handler_ = std::make_shared<logging::FileHandler>(logfile);
        file_handler_->threshold = fileloglevel;
        file_handler_->made_by_userlog = true;
    }
    if (want_stream) {
        stream_handler_ = std::make_shared<logging::StreamHandler>();
        stream_handler_->threshold = streamloglevel;
        stream_handler_->made_by_userlog = true;
    }
    // The old handlers go only after the new ones exist. If the log file cannot be opened, the
    // constructor has already thrown and the earlier handlers are still attached.
    channel_->remove_userlog_handlers();
    if (file_handler_) channel_->add_handler(file_handler_);
    if (stream_handler_) channel_->add_handler(stream_handler_);
}

// Changes the channel's threshold only; handlers keep the thresholds they were built with.
void userlog::setLevel(const QString &loglevel) { channel_->set_threshold(logging::severity_of(loglevel)); }

void userlog::close_Handler()
{
    // Detaches only the stream handler; a file handler goes on receiving records. A second call
    // finds nothing to remove.
    if (stream_handler_) channel_->remove_handler(stream_handler_);
}

bool userlog::createdir(const QString &logdir)
{
    QFileInfo fi(logdir);
    if (fi.isDir()) return true;
    // mkpath creates missing parents too. The result is checked through a new QFileInfo because fi
    // may have cached its first answer.
    if (!QDir().mkpath(logdir) || !QFileInfo(logdir).isDir()) {
        error(QStringLiteral("create directory %1 failed!").arg(logdir));
        return false;
    }
    return true;
}

void userlog::record(int severity, const QString &msg) noexcept
{
    try {
        channel_->log(severity, msg);
    } catch (...) {
        // Logging never raises to the caller.
    }
}

// Small helpers shared by the catalogue tests: capture what a call prints on std::cout, and
// collect the lines a logger channel writes.
#pragma once

#include "userlog.h"

#include <QString>
#include <QStringList>

#include <iostream>
#include <memory>
#include <sstream>

class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    QString text() const { return QString::fromStdString(buf_.str()); }
private:
    std::ostringstream buf_;
    std::streambuf *old_;
};

class LineSink : public tav_log::Handler {
public:
    QStringList lines;
protected:
    void write_locked(const std::string &line) override
    {
        lines << QString::fromStdString(line).trimmed();
    }
};

// A logger whose records land in `sink` (and nowhere else that matters to the test).
struct CapturedLog {
    explicit CapturedLog(const QString &name)
        : log(name, QStringLiteral("debug"), QStringLiteral("debug"), QStringLiteral("stream")),
          sink(std::make_shared<LineSink>())
    {
        log.channel()->add_handler(sink);
    }
    ~CapturedLog() { log.channel()->remove_handler(sink); }
    userlog log;
    std::shared_ptr<LineSink> sink;
};

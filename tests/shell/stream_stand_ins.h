// Stand-ins for the process's standard output and error during a shell test: a window that takes
// the output over saves them as its "previous" streams, so what goes back to the previous streams
// lands here, readable, and the test's real output stays clean.
#pragma once

#include "wifi_auto_test/baselib/userlog.h"

#include <QString>

#include <iostream>
#include <sstream>
#include <string>

class StreamStandIns {
public:
    // Once, before the first case: the streams the test process really has.
    void remember_originals()
    {
        orig_out_ = std::cout.rdbuf();
        orig_err_ = std::cerr.rdbuf();
    }
    // Before each case: empty stand-ins become std::cout and std::cerr.
    void install()
    {
        out_.str(std::string());
        err_.str(std::string());
        std::cout.rdbuf(&out_);
        std::cerr.rdbuf(&err_);
    }
    // After each case: the real streams back, and no logger handler left on a stand-in.
    void uninstall()
    {
        std::cout.rdbuf(orig_out_);
        std::cerr.rdbuf(orig_err_);
        userlog(QStringLiteral("test")).close_Handler();
    }

    std::streambuf *original_out() const { return orig_out_; }
    std::streambuf *original_err() const { return orig_err_; }
    std::stringbuf *out_buf() { return &out_; }
    std::stringbuf *err_buf() { return &err_; }
    QString out() const { return QString::fromStdString(out_.str()); }
    QString err() const { return QString::fromStdString(err_.str()); }

private:
    std::streambuf *orig_out_ = nullptr;
    std::streambuf *orig_err_ = nullptr;
    std::stringbuf out_, err_;
};

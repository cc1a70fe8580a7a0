// A standard-stream buffer for the console tests: collects everything written to std::cout or
// std::cerr (printing and the logger's stream output), from any thread.
#pragma once

#include <QString>

#include <mutex>
#include <streambuf>
#include <string>

class CaptureBuf : public std::streambuf {
public:
    QString text()
    {
        std::lock_guard<std::mutex> g(lock_);
        return QString::fromStdString(data_);
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        data_.clear();
    }

protected:
    int overflow(int c) override
    {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> g(lock_);
            data_.push_back(static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        std::lock_guard<std::mutex> g(lock_);
        data_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    std::mutex lock_;
    std::string data_;
};

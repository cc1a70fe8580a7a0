// expected: a value or the reason there is none, for the instrument calls that answer something.
//
// report::Result says whether an operation worked; a query also has its answer. Expected<T> holds
// either, so a caller cannot read an answer that did not come: value() of a failed one is a
// programming error (asserted), and the reason is in words a user can act on.
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <QString>

#include <utility>

namespace instrument {

template <typename T> class Expected {
public:
    static Expected of(T value) { return Expected(std::move(value), QString(), true); }
    static Expected failure(const QString &reason) { return Expected(T(), reason, false); }
    // Carries a failed Result over (its reason); a succeeded one makes no sense here.
    static Expected failure(const report::Result &r) { return failure(r.reason); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const T &value() const
    {
        Q_ASSERT(ok_);
        return value_;
    }
    QString reason() const { return reason_; }
    report::Result result() const
    {
        return ok_ ? report::Result::success() : report::Result::failure(reason_);
    }

private:
    Expected(T value, QString reason, bool ok) : value_(std::move(value)), reason_(std::move(reason)), ok_(ok)
    {}
    T value_;
    QString reason_;
    bool ok_ = false;
};

}  // namespace instrument

// Test helper: a sink that keeps every record the core reports, in order, from any thread.
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <QStringList>
#include <QVector>

#include <mutex>

class RecordingSink : public report::Sink {
public:
    void record(const report::Record &r) override
    {
        std::lock_guard<std::mutex> g(m_);
        records_.append(r);
    }
    QVector<report::Record> records() const
    {
        std::lock_guard<std::mutex> g(m_);
        return records_;
    }
    // The lines a window would print for the records, in order.
    QStringList lines() const
    {
        QStringList out;
        for (const report::Record &r : records()) out << report::display_line(r);
        return out;
    }
    // What a printing sink would have written: each line followed by a line feed.
    QString text() const
    {
        QString t;
        for (const QString &l : lines()) t += l + QLatin1Char('\n');
        return t;
    }
    // The texts of one kind of record, in order.
    QStringList texts(report::Kind kind) const
    {
        QStringList out;
        for (const report::Record &r : records())
            if (r.kind == kind) out << r.text;
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_);
        records_.clear();
    }

private:
    mutable std::mutex m_;
    QVector<report::Record> records_;
};

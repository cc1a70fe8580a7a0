// results report: one self-contained HTML file over a set of DUT records.
//
// A summary (DUTs, passed/failed/error/aborted, yield over the DUTs the station could test,
// durations, outcome per step), plots drawn as inline SVG — every measurement of a sweep-rx step
// taken per channel against channel with one line per DUT and the limits drawn, and the
// distribution of each limited measurement across the DUTs with its limits — and a table per DUT.
// Nothing in the file is fetched from anywhere; every text taken from a record is escaped; the
// markup is well-formed XML (XHTML-compatible) so that tools can read it back.
//
// The plots are written as SVG text (results/svg_picture.h): QtCore only, no fonts, no
// QGuiApplication.
#pragma once

#include "results/record.h"
#include "wifi_auto_test/baselib/report.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace results {

struct ReportOptions {
    QString title = QStringLiteral("Production test report");
};

// The whole HTML document.
QByteArray report_html(const QVector<DutRecord> &records, const ReportOptions &options = {});

// Records handed to a report one at a time, oldest first: calling it calls its argument once per
// record. The report calls it twice (its figures, then the table per DUT), and both calls must
// give the same records.
using RecordSource = std::function<void(const std::function<void(const DutRecord &)> &)>;

// The report over the records of `source`, written to `path` as it is made: memory grows with
// what the plots show, not with the records' steps and transcripts. The file is replaced only
// when every write succeeded (a failure of `source` too); the result says why not otherwise.
report::Result write_report(const RecordSource &source, const QString &path,
                            const ReportOptions &options = {});

// report_html written to `path` through a temporary file that replaces `path` only when every
// write succeeded; the result says why not otherwise.
report::Result write_report(const QVector<DutRecord> &records, const QString &path,
                            const ReportOptions &options = {});

}  // namespace results

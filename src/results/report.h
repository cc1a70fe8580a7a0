// results report: one self-contained HTML file over a set of DUT records, the report of a
// production line.
//
// A summary counts runs by verdict and boards (told by their MAC) with the first-pass and the
// final yield; runs the station could not test (error) and aborted runs are counted apart and
// against no board. Plots are inline SVG: every limited measurement of a sweep-rx step against
// channel (a line per DUT, or the median and spread once there are more than a few dozen DUTs),
// and the distribution of every limited measurement, a sweep's over its channels and a
// single-channel one at its channel, with its limits; limits are dashed in a colour no DUT
// line has, points outside them marked. Then a line per run and the details (steps,
// measurements, transcript) of a bounded number of runs, so that the page stays a few megabytes
// whatever the number of records. Nothing in the file is fetched from anywhere; every text
// taken from a record is escaped; the markup is well-formed XML (XHTML-compatible) so that
// tools can read it back.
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
    // Plots of sweep measurements that have no limits too (counters and the like); by default a
    // plot shows what was judged.
    bool all_measurements = false;
};

// The whole HTML document.
QByteArray report_html(const QVector<DutRecord> &records, const ReportOptions &options = {});

// Records handed to a report one at a time, oldest first: calling it calls its argument once per
// record. The report calls it twice (its figures, then the table per DUT), and both calls must
// give the same records.
using RecordSource = std::function<void(const std::function<void(const DutRecord &)> &)>;

// The report over the records of `source`, written to `path` as it is made: memory grows with
// the plotted values (a few numbers per record), not with the records' steps and transcripts. The file is replaced only
// when every write succeeded (a failure of `source` too); the result says why not otherwise.
report::Result write_report(const RecordSource &source, const QString &path,
                            const ReportOptions &options = {});

// report_html written to `path` through a temporary file that replaces `path` only when every
// write succeeded; the result says why not otherwise.
report::Result write_report(const QVector<DutRecord> &records, const QString &path,
                            const ReportOptions &options = {});

}  // namespace results

// Times what the power limit window does with a workbook (open, read every sheet, write one
// sheet back as text, save) on a power-limit-sized workbook and on a 50,000-cell workbook,
// beside Gnumeric's ssconvert reading and writing the same file (when it is installed).
#include "bench_report.h"
#include "wifi_auto_test/baselib/Excel.h"
#include "wifi_auto_test/baselib/xls/builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds a workbook in memory: a bold heading row, row numbers in column 0 and plain numbers
// elsewhere. The content depends only on the three sizes, so repeated runs measure the same data.
QByteArray makeBook(int sheets, int rows, int cols)
{
    xls::BuildBook book;
    xls::BuildFormat head;
    head.bold = true;
    head.border = true;
    xls::BuildFormat green;
    green.fill = xls::Green;
    green.border = true;
    for (int s = 0; s < sheets; ++s) {
        xls::BuildSheet sh;
        sh.name = s == 0 ? QStringLiteral("Country_Table") : QStringLiteral("Sheet%1").arg(s);
        for (int c = 0; c < cols; ++c)
            sh.set(0, c, xls::Value::ofText(QStringLiteral("col %1").arg(c)), head);
        for (int r = 1; r < rows; ++r) {
            sh.set(r, 0, xls::Value::ofNumber(r), head);
            // Values run from 0 to 19.75 in quarter steps: r = 1, c = 1 gives 10 / 4 = 2.5. Cells
            // whose r + c is a multiple of 5 are green, which mixes two formats within a row.
            for (int c = 1; c < cols; ++c)
                sh.set(r, c, xls::Value::ofNumber(((r * 7 + c * 3) % 80) / 4.0),
                       (r + c) % 5 ? xls::BuildFormat() : green);
        }
        book.sheets.push_back(sh);
    }
    return xls::buildWorkbook(book);
}

// Returns the mean milliseconds per iteration. A new Excel object in each pass keeps the cost of
// opening the file inside the measured time.
double ours(const QString &path, userlog &log, int iterations)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < iterations; ++i) {
        Excel x(log);
        x.open_excel(path);
        const QStringList names = x.getSheetNames();
        SheetValue edit;
        for (const QString &n : names) {
            const SheetValue v = x.getSheetValue(n);
            // All sheets are read for the timing, but only the last one is kept for writing back.
            if (n == names.last()) edit = v;
        }
        ExcelRows text;
        for (const ExcelRow &row : edit.Data) {
            // This t is a row and hides the timer t until the loop body ends; the return below
            // uses the timer again.
            ExcelRow t;
            for (const ExcelValue &v : row) t << ExcelValue(excelValueText(v));
            text << t;
        }
        // The end row and column are inclusive, hence the - 1: a 60 x 30 sheet is written as 0..59
        // by 0..29.
        x.setRangeValue_byDefaultStyle(names.last(), 0, 0, edit.nRows - 1, edit.nCols - 1, text);
    }
    return t.nsecsElapsed() / 1e6 / iterations;
}

// Returns the mean milliseconds per run, process start included, or -1 as soon as one run fails to
// start, exceeds two minutes or exits with an error.
double ssconvert(const QString &tool, const QString &path, const QString &out, int iterations)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < iterations; ++i) {
        QProcess p;
        p.start(tool, {QStringLiteral("--export-type=Gnumeric_Excel:excel_biff8"), path, out});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
    }
    return t.nsecsElapsed() / 1e6 / iterations;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    userlog log(QStringLiteral("bench_xls"), QStringLiteral("error"), QStringLiteral("error"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    struct Case {
        const char *name;
        int sheets, rows, cols, iterations;
    };
    const Case cases[] = {{"power-limit workbook (8 sheets x 60 x 30)", 8, 60, 30, 20},
                          {"50,000-cell workbook (2 sheets x 500 x 50)", 2, 500, 50, 5}};
    std::printf("%-46s %12s %14s %8s\n", "workbook", "ours (ms)", "ssconvert (ms)", "ratio");
    for (const Case &c : cases) {
        // The sheet count doubles as the file name (8.xls, 2.xls), so the cases need different
        // counts. The report name further down is also chosen by it.
        const QString path = dir.filePath(QStringLiteral("%1.xls").arg(c.sheets));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeBook(c.sheets, c.rows, c.cols)) < 0) return 1;
        // Closing flushes the buffered bytes, so the complete file is on disk before ours opens
        // it.
        f.close();
        const double a = ours(path, log, c.iterations);
        const std::string name = c.sheets == 8 ? "xls_power_limit_workbook" : "xls_50000_cells";
        if (tool.isEmpty()) {
            std::printf("%-46s %12.2f %14s %8s\n", c.name, a, "(absent)", "-");
            bench::report({name, a, "ms", 0, bench::Judge::RatioAtMost, 1.0});  // no floor: no verdict of ok
            continue;
        }
        // Three runs are enough whatever the case asks of ours, since both functions return a
        // mean. It works on the same path after ours has finished with it.
        const double b = ssconvert(tool, path, dir.filePath(QStringLiteral("out.xls")), 3);
        // The last column is how many times faster ours is: 10 ms against 250 ms prints 25x. A
        // failed conversion prints 0x.
        std::printf("%-46s %12.2f %14.1f %7.0fx\n", c.name, a, b, b > 0 ? b / a : 0.0);
        // The floor: Gnumeric's converter doing the same round trip; ours must not be slower.
        bench::report({name, a, "ms", b, bench::Judge::RatioAtMost, 1.0});
    }
    return 0;
}

// Times Ctrl+V of a 200 × 30 block copied from a spreadsheet program (HTML shaped like what
// LibreOffice Calc puts on the clipboard: styled cells, fills, nested font tags) into a table of
// the same size, through the whole path (clipboard, HTML reader, undo record, cell writes).
#include "bench_report.h"
#include "resource/widgets/myQTableWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QString calcHtml(int rows, int cols)
{
    QString h =
        QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"content-type\" "
                       "content=\"text/html; charset=utf-8\"/></head><body>"
                       "<table cellspacing=\"0\" border=\"0\"><colgroup span=\"%1\" width=\"85\"></colgroup>")
            .arg(cols);
    for (int r = 0; r < rows; ++r) {
        h += QStringLiteral("<tr>");
        for (int c = 0; c < cols; ++c) {
            const double v = ((r * 7 + c * 3) % 80) / 4.0;
            if ((r + c) % 5 == 0)
                h += QStringLiteral(
                         "<td style=\"border-top: 1px solid #000000; border-bottom: 1px solid #000000\" "
                         "align=\"right\" bgcolor=\"#A9D08E\" sdval=\"%1\" sdnum=\"1033;\"><b><font "
                         "color=\"#C00000\">%1</font></b></td>")
                         .arg(v);
            else
                h += QStringLiteral("<td align=\"right\" sdval=\"%1\" sdnum=\"1033;\">%1</td>").arg(v);
        }
        h += QStringLiteral("</tr>");
    }
    return h + QStringLiteral("</table></body></html>");
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = 200, cols = 30;
    myQTableWidget t;
    t.setRowCount(rows);
    t.setColumnCount(cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) t.setItem(r, c, new QTableWidgetItem(QStringLiteral("0.0")));
    t.resize(900, 700);
    t.show();
    QApplication::setActiveWindow(&t);
    if (!QTest::qWaitForWindowActive(&t)) std::printf("window not active\n");

    const QString html = calcHtml(rows, cols);
    // The machine is shared: processor time of this process is printed beside the wall time.
    std::vector<double> ms, cpu;
    for (int i = 0; i < 7; ++i) {
        auto *mime = new QMimeData;
        mime->setHtml(html);
        QApplication::clipboard()->setMimeData(mime);
        t.clearSelection();
        t.setCurrentCell(0, 0);
        t.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
        QElapsedTimer timer;
        timer.start();
        const std::clock_t c0 = std::clock();
        QTest::keyClick(&t, Qt::Key_V, Qt::ControlModifier);
        cpu.push_back(double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        app.processEvents();
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    QElapsedTimer parse;
    parse.start();
    const ClipRows parsed = myQTableWidget::_parse_html_table(html);
    const double parse_ms = parse.nsecsElapsed() / 1e6;
    std::printf("HTML reader alone: %.1f ms (%d rows)\n", parse_ms, int(parsed.size()));
    std::printf(
        "paste of a %d x %d HTML block (%lld characters): median %.1f ms, best %.1f ms, worst %.1f ms "
        "(target <= 100 ms); processor time median %.1f ms, best %.1f ms\n",
        rows, cols, static_cast<long long>(html.size()), ms[ms.size() / 2], ms.front(), ms.back(),
        cpu[cpu.size() / 2], cpu.front());
    std::printf("check: cell (199, 29) = %s\n", qPrintable(t.item(rows - 1, cols - 1)->text()));
    // The floor: reading the HTML alone; the target: the whole paste within 100 ms.
    bench::report({"table_paste_200x30", ms[ms.size() / 2], "ms", parse_ms, bench::Judge::FigureAtMost, 100});
    return 0;
}

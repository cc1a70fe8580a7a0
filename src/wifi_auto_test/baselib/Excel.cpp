/*
 * Answers reads from an opened .xls workbook and writes rectangles of values back to its file.
 * open_excel() puts an immutable workbook in wb; queries reach it through book(), which throws
 * when none is open, and sheetIndex() turns a name or index into a checked position. Writes
 * collect and check their cells first, then change a copy and save it to filename. Each write call
 * therefore starts from the workbook as opened, and reads do not see written values until
 * open_excel() runs again.
 */
#include "wifi_auto_test/baselib/Excel.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Lays out the digits by hand: whole numbers take a short path, the others go through to_chars()
// and are split into digits and exponent. Exponents from -4 to 15 print as plain decimals, the
// rest in scientific form, so 0.00012 stays "0.00012" while 0.000015 becomes "1.5e-05".
QString excelNumberText(double v)
{
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Whole numbers below 1e16 print as digits and ".0".
    if (v == std::floor(v) && std::fabs(v) < 1e16) {
        // The integer cast below would lose the sign of negative zero.
        if (v == 0) return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
        return QString::number(static_cast<qint64>(v)) + QStringLiteral(".0");
    }
    // Shortest digits that read back to the same double, in scientific form "d.ddde±x".
    char buf[40];
    // One byte is held back for the terminator, which atoi() needs to stop after the exponent.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
    *res.ptr = '\0';
    const char *p = buf;
    const char *end = res.ptr;
    char out[48];
    int n = 0;
    if (*p == '-') {
        out[n++] = '-';
        ++p;
    }
    char digits[24];
    int nd = 0;
    const char *e = p;
    while (e < end && *e != 'e') {
        if (*e != '.' && nd < 23) digits[nd++] = *e;
        ++e;
    }
    // e stands on the 'e', so atoi() reads the signed exponent: 1234.5 arrives as "1.2345e+03" and
    // gives the digits 12345 with exp 3.
    const int exp = std::atoi(e + 1);
    while (nd > 1 && digits[nd - 1] == '0') --nd;
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out[n++] = '0';
            out[n++] = '.';
            // -exp - 1 zeros follow the point: 0.00012 has digits 12 and exp -4, so three zeros
            // come before them.
            for (int k = 0; k < -exp - 1; ++k) out[n++] = '0';
            for (int k = 0; k < nd; ++k) out[n++] = digits[k];
        } else {
            // exp + 1 digits stand before the point: 12345 with exp 3 gives "1234", then ".5".
            for (int k = 0; k <= exp; ++k) out[n++] = k < nd ? digits[k] : '0';
            out[n++] = '.';
            if (nd > exp + 1) {
                for (int k = exp + 1; k < nd; ++k) out[n++] = digits[k];
            } else {
                out[n++] = '0';
            }
        }
    } else {
        out[n++] = digits[0];
        if (nd > 1) {
            out[n++] = '.';
            for (int k = 1; k < nd; ++k) out[n++] = digits[k];
        }
        n += std::snprintf(out + n, sizeof out - n, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    }
    return QString::fromLatin1(out, n);
}

QString excelValueText(const ExcelValue &v)
{
    if (const double *d = std::get_if<double>(&v)) return excelNumberText(*d);
    return std::get<QString>(v);
}

// Uses single quotes unless the text holds a single quote and no double quote: it's comes out as
// "it's". With both kinds present, single quotes are used and the inner ones get a backslash.
QString excelRepr(const ExcelValue &v)
{
    if (const double *d = std::get_if<double>(&v)) return excelNumberText(*d);
    QString s = std::get<QString>(v);
    const QChar q = (s.contains(QLatin1Char('\'')) && !s.contains(QLatin1Char('"'))) ? QLatin1Char('"')
                                                                                     : QLatin1Char('\'');
    // Backslashes are doubled first; done later, this would also double those added for quotes and
    // line breaks.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    if (q == QLatin1Char('\'')) s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return q + s + q;
}

QString excelRepr(const ExcelRow &row)
{
    QStringList parts;
    for (const ExcelValue &v : row) parts << excelRepr(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString excelRepr(const ExcelRows &rows)
{
    QStringList parts;
    for (const ExcelRow &r : rows) parts << excelRepr(r);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {

// The debug lines print whole sheets; build them only when a debug record can pass.
bool debugOn(const userlog &log) { return log.channel() && log.channel()->threshold() <= 10; }

ExcelValue toExcel(const xls::Value &v)
{
    if (v.kind == xls::Value::Number) return v.number;
    return v.text;
}

xls::Value fromExcel(const ExcelValue &v)
{
    if (const double *d = std::get_if<double>(&v)) return xls::Value::ofNumber(*d);
    return xls::Value::ofText(std::get<QString>(v));
}

// Slice bounds as a sequence slice takes them: negative counts from the end, then clamped.
int sliceBound(int i, int len)
{
    // With len 10, -3 becomes 7, -12 becomes -2 and is clamped to 0, and 15 becomes 10.
    if (i < 0) i += len;
    return std::clamp(i, 0, len);
}

}  // namespace

Excel::Excel(const userlog &l) : log(l) {}

QString Excel::dealpath(const QString &name)
{
    if (name.isEmpty()) throw std::runtime_error("Please specify the excel to open!");
    const QString path = QFileInfo(name).absoluteFilePath();
    log.debug(path);
    return path;
}

// dealpath() runs inside the try block, so an empty name is logged like an unreadable file.
// filename changes just on success and keeps the previous path after a failure, while wb is empty
// then.
void Excel::open_excel(const QString &name)
{
    try {
        const QString path = dealpath(name);
        wb.reset();
        wb = std::make_shared<const xls::Workbook>(xls::Workbook::fromFile(path));
        filename = path;
    } catch (const std::exception &e) {
        wb.reset();
        log.error(QStringLiteral("Fail to open excel,the error is %1").arg(QString::fromUtf8(e.what())));
    }
}

const xls::Workbook &Excel::book() const
{
    if (!wb) throw std::runtime_error("no excel is open");
    return *wb;
}

// Sheet positions do not wrap: -1 is an error here, unlike the row and column bounds of a slice.
int Excel::sheetIndex(const SheetRef &sheet) const
{
    const xls::Workbook &b = book();
    if (sheet.byName()) {
        const int i = b.sheetIndex(sheet.name());
        if (i < 0) throw std::runtime_error("No sheet named <" + sheet.name().toStdString() + ">");
        return i;
    }
    if (sheet.index() < 0 || sheet.index() >= b.sheetCount())
        throw std::out_of_range("sheet index out of range");
    return sheet.index();
}

const xls::Sheet &Excel::getSheet(const SheetRef &sheet) const { return book().sheet(sheetIndex(sheet)); }

QString Excel::getSheetName(const SheetRef &sheet) const { return getSheet(sheet).name; }

int Excel::getSheetCounts() const { return book().sheetCount(); }

// Unlike getSheetCounts(), catches the missing workbook: the reason goes to sink and the list is
// empty.
QStringList Excel::getSheetNames() const
{
    try {
        return book().sheetNames();
    } catch (const std::exception &e) {
        sink->note(QString::fromUtf8(e.what()));
        return {};
    }
}

int Excel::getUsedRows(const SheetRef &sheet) const { return getSheet(sheet).usedRows; }

int Excel::getUsedCols(const SheetRef &sheet) const { return getSheet(sheet).usedCols; }

// A position inside the used area without a cell record is not an error: it keeps type Empty and
// empty text, and its format index comes from xfAt().
ExcelCell Excel::getCell(const SheetRef &sheet, int row, int col) const
{
    const int s = sheetIndex(sheet);
    const xls::Sheet &sh = book().sheet(s);
    if (row < 0 || row >= sh.usedRows || col < 0 || col >= sh.usedCols)
        throw std::out_of_range("cell index out of range");
    ExcelCell c;
    if (const xls::Cell *cell = sh.cell(row, col)) {
        c.ctype = cell->type;
        c.value = toExcel(book().valueOf(*cell));
        c.xf_index = cell->xf;
    } else {
        c.xf_index = book().xfAt(s, row, col);
    }
    return c;
}

// Tests the stored type, not whether a conversion would work: toInt() alone would also take the
// text "3" or the double 2.7.
ExcelCell Excel::getCell(const SheetRef &sheet, const QVariant &row, const QVariant &col) const
{
    auto whole = [](const QVariant &v) {
        switch (static_cast<QMetaType::Type>(v.userType())) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong: return true;
        default: return false;
        }
    };
    if (!whole(row) || !whole(col)) throw std::invalid_argument("input row or col is wrong!");
    return getCell(sheet, row.toInt(), col.toInt());
}

ExcelValue Excel::getCellValue(const SheetRef &sheet, int row, int col)
{
    const ExcelValue v = getCell(sheet, row, col).value;
    if (debugOn(log)) log.debug(QStringLiteral("cell_value=%1").arg(excelRepr(v)));
    return v;
}

// Starts with empty text in each slot and overwrites those that have a cell record. With usedCols
// 10, start -3 and no end, first is 7 and last 10: three values, and a cell in column 8 lands in
// out[1]. An end before the start gives an empty row.
ExcelRow Excel::rowValues(int s, int row, int start, std::optional<int> end) const
{
    const xls::Workbook &b = book();
    const xls::Sheet &sh = b.sheet(s);
    if (row < 0 || row >= sh.usedRows) throw std::out_of_range("row index out of range");
    const int first = sliceBound(start, sh.usedCols);
    const int last = end ? sliceBound(*end, sh.usedCols) : sh.usedCols;
    ExcelRow out(std::max(0, last - first), ExcelValue(QString()));
    // The row's cells lie next to each other in the sheet's ordered cell map.
    const uint32_t stop = xls::Sheet::key(row, 0) + static_cast<uint32_t>(std::max(first, last));
    // stop is the key just past the last wanted column. Taking the larger bound keeps it from
    // falling before the start when the slice is empty, so the loop ends at once.
    for (auto it = sh.cells.lower_bound(xls::Sheet::key(row, first));
         it != sh.cells.end() && it->first < stop; ++it)
        out[static_cast<int>(it->first % 256) - first] = toExcel(b.valueOf(it->second));
    return out;
}

// Looks each row up separately, since a column's cells are scattered across the row-ordered map.
// The bounds follow the same slice rules as in rowValues().
ExcelRow Excel::colValues(int s, int col, int start, std::optional<int> end) const
{
    const xls::Sheet &sh = book().sheet(s);
    if (col < 0 || col >= sh.usedCols) throw std::out_of_range("column index out of range");
    const int a = sliceBound(start, sh.usedRows);
    const int b = end ? sliceBound(*end, sh.usedRows) : sh.usedRows;
    ExcelRow out;
    out.reserve(std::max(0, b - a));
    for (int r = a; r < b; ++r) out << toExcel(book().value(s, r, col));
    return out;
}

ExcelRow Excel::getRowValue(const SheetRef &sheet, int row, int start_col, std::optional<int> end_col)
{
    const ExcelRow v = rowValues(sheetIndex(sheet), row, start_col, end_col);
    if (debugOn(log)) log.debug(QStringLiteral("row_value=%1").arg(excelRepr(v)));
    return v;
}

ExcelRow Excel::getColValue(const SheetRef &sheet, int col, int start_row, std::optional<int> end_row)
{
    const ExcelRow v = colValues(sheetIndex(sheet), col, start_row, end_row);
    if (debugOn(log)) log.debug(QStringLiteral("col_value=%1").arg(excelRepr(v)));
    return v;
}

ExcelRows Excel::getRowsValue(const SheetRef &sheet)
{
    const int s = sheetIndex(sheet);
    ExcelRows out;
    for (int r = 0; r < book().sheet(s).usedRows; ++r) out << rowValues(s, r, 0, std::nullopt);
    return out;
}

ExcelRows Excel::getColsValue(const SheetRef &sheet)
{
    const int s = sheetIndex(sheet);
    ExcelRows out;
    for (int c = 0; c < book().sheet(s).usedCols; ++c) out << colValues(s, c, 0, std::nullopt);
    return out;
}

// Row and column ends differ: row2 is included, while col2 is a slice end and is not. Rows 0 to 1
// with columns 0 to 3 give two rows of three values.
ExcelRows Excel::getRangeValueByRow(const SheetRef &sheet, int row1, int col1, int row2, int col2)
{
    const int s = sheetIndex(sheet);
    ExcelRows out;
    for (int r = row1; r <= row2; ++r) out << rowValues(s, r, col1, col2);
    if (debugOn(log)) log.debug(QStringLiteral("range_value_by_row=%1").arg(excelRepr(out)));
    return out;
}

// Mirror image of getRangeValueByRow(): col2 is included and row2 is not.
ExcelRows Excel::getRangeValueByCol(const SheetRef &sheet, int row1, int col1, int row2, int col2)
{
    const int s = sheetIndex(sheet);
    ExcelRows out;
    for (int c = col1; c <= col2; ++c) out << colValues(s, c, row1, row2);
    if (debugOn(log)) log.debug(QStringLiteral("range_value_by_col=%1").arg(excelRepr(out)));
    return out;
}

SheetValue Excel::getSheetValue(const SheetRef &sheet)
{
    SheetValue v;
    v.nRows = getUsedRows(sheet);
    v.nCols = getUsedCols(sheet);
    // nCols goes in as the exclusive column end, nRows - 1 as the inclusive last row. With no used
    // rows Data stays empty.
    if (v.nRows > 0) v.Data = getRangeValueByRow(sheet, 0, 0, v.nRows - 1, v.nCols);
    return v;
}

// Turns a rectangle into a list of cell writes without touching a workbook, so callers can fail
// before they save. values may be larger than the rectangle, and the excess is ignored; a missing
// row or column throws. The used-area check applies with keepStyle, where the format is looked up
// by position.
std::vector<xls::Workbook::CellWrite> Excel::rangeWrites(int s, int row1, int col1, int row2, int col2,
                                                         const ExcelRows &values, bool keepStyle) const
{
    const xls::Workbook &orig = book();
    const xls::Sheet &sh = orig.sheet(s);
    std::vector<xls::Workbook::CellWrite> writes;
    writes.reserve(static_cast<size_t>(std::max(0, row2 - row1 + 1)) *
                   static_cast<size_t>(std::max(0, col2 - col1 + 1)));
    for (int r = row1; r <= row2; ++r) {
        if (r - row1 >= values.size()) throw std::out_of_range("values have fewer rows than the range");
        const ExcelRow &line = values.at(r - row1);
        for (int c = col1; c <= col2; ++c) {
            if (c - col1 >= line.size()) throw std::out_of_range("values have fewer columns than the range");
            // Format index for writes that do not keep the cell's own; ExcelCell starts with the
            // same number.
            uint16_t xf = 15;
            if (keepStyle) {
                if (r < 0 || r >= sh.usedRows || c < 0 || c >= sh.usedCols)
                    throw std::out_of_range(
                        QStringLiteral("cell (%1, %2) lies outside the used area of sheet %3")
                            .arg(r)
                            .arg(c)
                            .arg(sh.name)
                            .toStdString());
                xf = orig.xfAt(s, r, c);
            }
            writes.push_back({r, c, fromExcel(line.at(c - col1)), xf});
        }
    }
    return writes;
}

void Excel::writeRange(const SheetRef &sheet, int row1, int col1, int row2, int col2, const ExcelRows &values,
                       bool keepStyle)
{
    const int s = sheetIndex(sheet);
    const auto writes = rangeWrites(s, row1, col1, row2, col2, values, keepStyle);
    // A copy of the opened workbook takes the values and is saved; the opened one stays as read.
    xls::Workbook copy = book();
    copy.setCells(s, writes);
    copy.saveAs(filename);
    log.info("set range value successfully!");
}

// Gathers the rectangles first so that one copy takes them all and one save stores them. The same
// sheet may appear in several ranges.
void Excel::setRangesValue_byDefaultStyle(const QVector<ExcelRange> &ranges)
{
    // Every range is checked and collected before anything is written, so a bad one leaves the
    // file as it was.
    std::vector<std::pair<int, std::vector<xls::Workbook::CellWrite>>> all;
    for (const ExcelRange &r : ranges) {
        const int s = sheetIndex(r.sheet);
        auto writes = rangeWrites(s, r.row1, r.col1, r.row2, r.col2, r.values, true);
        // A cell without a record that stays empty keeps having none: a record would only change
        // how other programs show it (its look then comes from its row or column).
        const xls::Sheet &sh = book().sheet(s);
        // Empty text for a cell that has a record stays in the list, so it still overwrites the
        // old value.
        writes.erase(std::remove_if(writes.begin(), writes.end(),
                                    [&](const xls::Workbook::CellWrite &w) {
                                        return !sh.cell(w.row, w.col) && w.value.kind == xls::Value::Text &&
                                               w.value.text.isEmpty();
                                    }),
                     writes.end());
        all.emplace_back(s, std::move(writes));
    }
    xls::Workbook copy = book();
    for (const auto &sheetWrites : all) copy.setCells(sheetWrites.first, sheetWrites.second);
    copy.saveAs(filename);
    log.info("set range value successfully!");
}

void Excel::setRangeValue(const SheetRef &sheet, int row1, int col1, int row2, int col2,
                          const ExcelRows &values)
{
    writeRange(sheet, row1, col1, row2, col2, values, false);
}

void Excel::setRangeValue_byDefaultStyle(const SheetRef &sheet, int row1, int col1, int row2, int col2,
                                         const ExcelRows &values)
{
    writeRange(sheet, row1, col1, row2, col2, values, true);
}

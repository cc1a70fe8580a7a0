// Excel: opens one legacy .xls workbook, answers reads by sheet name or index, and writes a
// rectangle of values back into the same file keeping the workbook's formatting.
#pragma once

#include "wifi_auto_test/baselib/report.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/baselib/xls/workbook.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <climits>
#include <memory>
#include <optional>
#include <variant>

// A cell value: a number (double) or text; an empty cell reads as empty text.
using ExcelValue = std::variant<double, QString>;
using ExcelRow = QVector<ExcelValue>;
using ExcelRows = QVector<ExcelRow>;

// Text of a number as the tool shows it: whole numbers with one decimal ("20.0"), others in
// the shortest form that reads back to the same value ("0.1", "1e+16").
QString excelNumberText(double v);
// Text of a value: numbers as above, text as it is.
QString excelValueText(const ExcelValue &v);
// Printable form of values for the debug log: 20.0, 'abc', [1.0, 'x'].
QString excelRepr(const ExcelValue &v);
QString excelRepr(const ExcelRow &row);
QString excelRepr(const ExcelRows &rows);

// A sheet argument: a sheet name or a sheet index.
class SheetRef {
public:
    SheetRef(int index) : index_(index) {}
    SheetRef(const QString &name) : name_(name), byName_(true) {}
    SheetRef(const char *name) : name_(QString::fromUtf8(name)), byName_(true) {}
    bool byName() const { return byName_; }
    int index() const { return index_; }
    const QString &name() const { return name_; }

private:
    int index_ = 0;
    QString name_;
    bool byName_ = false;
};

struct ExcelCell {
    xls::CellType ctype = xls::CellType::Empty;
    ExcelValue value = QString();
    int xf_index = 15;
};

// One rectangle of a multi-sheet write: values[r - row1][c - col1] for rows row1..row2 and
// columns col1..col2 (inclusive) of `sheet`.
struct ExcelRange {
    SheetRef sheet;
    int row1, col1, row2, col2;
    ExcelRows values;
};

struct SheetValue {
    int nRows = 0;
    int nCols = 0;
    ExcelRows Data;
};

class Excel {
public:
    explicit Excel(const userlog &log);

    userlog log;
    QString filename;
    std::shared_ptr<const xls::Workbook> wb;
    // Receives the reason a query found no workbook (not owned).
    report::Sink *sink = &report::null_sink();

    // Absolute path of `name`; raises "Please specify the excel to open!" for an empty name.
    QString dealpath(const QString &name);
    // Never raises: a failure is logged and leaves no workbook open.
    void open_excel(const QString &name);

    const xls::Sheet &getSheet(const SheetRef &sheet) const;
    QString getSheetName(const SheetRef &sheet) const;
    int getSheetCounts() const;
    QStringList getSheetNames() const;
    int getUsedRows(const SheetRef &sheet) const;
    int getUsedCols(const SheetRef &sheet) const;

    ExcelCell getCell(const SheetRef &sheet, int row, int col) const;
    // For callers holding loosely typed positions: anything but whole numbers raises
    // "input row or col is wrong!".
    ExcelCell getCell(const SheetRef &sheet, const QVariant &row, const QVariant &col) const;
    ExcelValue getCellValue(const SheetRef &sheet, int row, int col);
    // Ends are exclusive; std::nullopt means "to the end"; negative numbers count from the end.
    ExcelRow getRowValue(const SheetRef &sheet, int row, int start_col = 0,
                         std::optional<int> end_col = std::nullopt);
    ExcelRow getColValue(const SheetRef &sheet, int col, int start_row = 0,
                         std::optional<int> end_row = std::nullopt);
    ExcelRows getRowsValue(const SheetRef &sheet);
    ExcelRows getColsValue(const SheetRef &sheet);
    ExcelRows getRangeValueByRow(const SheetRef &sheet, int row1, int col1, int row2, int col2);
    ExcelRows getRangeValueByCol(const SheetRef &sheet, int row1, int col1, int row2, int col2);
    SheetValue getSheetValue(const SheetRef &sheet);

    // Write values[r - row1][c - col1] into rows row1..row2 and columns col1..col2 (inclusive)
    // and save the whole workbook to `filename`. setRangeValue uses the default cell format;
    // setRangeValue_byDefaultStyle keeps each cell's own format and raises for cells outside
    // the used area. Nothing is saved when anything fails.
    void setRangeValue(const SheetRef &sheet, int row1, int col1, int row2, int col2,
                       const ExcelRows &values);
    void setRangeValue_byDefaultStyle(const SheetRef &sheet, int row1, int col1, int row2, int col2,
                                      const ExcelRows &values);
    // Writes several rectangles (on any sheets), each cell keeping its own format, and saves the
    // workbook once: either every rectangle is written or, on any error, the file is untouched.
    void setRangesValue_byDefaultStyle(const QVector<ExcelRange> &ranges);

private:
    const xls::Workbook &book() const;
    int sheetIndex(const SheetRef &sheet) const;
    ExcelRow rowValues(int sheet, int row, int start, std::optional<int> end) const;
    ExcelRow colValues(int sheet, int col, int start, std::optional<int> end) const;
    std::vector<xls::Workbook::CellWrite> rangeWrites(int sheet, int row1, int col1, int row2, int col2,
                                                      const ExcelRows &values, bool keepStyle) const;
    void writeRange(const SheetRef &sheet, int row1, int col1, int row2, int col2, const ExcelRows &values,
                    bool keepStyle);
};

// Excel: reads by sheet name or index, the mixed inclusive/exclusive range ends, the debug
// log lines, and range writes that keep (or reset) each cell's formatting.
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/Excel.h"
#include "wifi_auto_test/baselib/excel/xls_test_util.h"

#include <QJsonArray>
#include <QtTest>

#include <mutex>

namespace {

// Both helpers fix which alternative the expected value holds: num(20) is a double even when given
// a whole number, and txt() is a QString. Values compare equal only when the alternative matches
// too, so 20 as a number and "20" as text differ.
ExcelValue num(double d) { return d; }
ExcelValue txt(const char *s) { return QString::fromUtf8(s); }

}  // namespace

// Runs Excel against fixture workbooks, in two groups. The reading tests open the fixture itself
// and compare values, shapes and log records. The writing tests work on a copy in a temporary
// directory and open the file again to see the result, because a save changes the file and not the
// workbook held by the object. The logger and its capture are shared by all tests, while the
// directory and the captured records start fresh for each one.
class TestExcel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void dealpath();
    // Qt Test calls a function ending in _data first and then runs the test of the same name once
    // for each row it added.
    void openFailureIsLogged_data();
    void openFailureIsLogged();
    void sheetsByNameAndIndex();
    void colValueEnds_data();
    void colValueEnds();
    void rowAndRangeReads();
    void sheetValueShape();
    void numberText_data();
    void numberText();
    void readsAreLogged();
    void saveKeepsEachCellsFormat();
    void setRangeValueUsesDefaultFormat();
    void badWritesSaveNothing_data();
    void badWritesSaveNothing();
    void successiveSavesWithReopen();
    void severalSheetsInOneSave();

private:
    QString scratchCopy(const QString &name);
    std::unique_ptr<LogCapture> capture_;
    std::unique_ptr<userlog> log_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestExcel::initTestCase()
{
    // The logger comes first because the capture is built on it.
    log_ = std::make_unique<userlog>(QStringLiteral("tst_excel"));
    capture_ = std::make_unique<LogCapture>(*log_);
}

void TestExcel::init()
{
    // Runs before each test and each data row, so records of an earlier row cannot satisfy a later
    // check.
    capture_->clear();
    // Replacing the pointer deletes the previous directory with its files, so a path from
    // scratchCopy() is good only within one test or row.
    dir_ = std::make_unique<QTemporaryDir>();
}

QString TestExcel::scratchCopy(const QString &name)
{
    const QString path = dir_->filePath(name);
    // QFile::copy() refuses to overwrite, so an older copy has to go first.
    QFile::remove(path);
    QFile::copy(fixture(name), path);
    // The copy takes over the fixture's permissions; a read-only fixture would otherwise make the
    // later save fail.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void TestExcel::dealpath()
{
    Excel x(*log_);
    try {
        x.dealpath(QString());
        QFAIL("an empty name was accepted");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Please specify the excel to open!"));
    }
    // A relative name is resolved against the current directory, and the absolute path is also
    // what gets logged.
    const QString abs = x.dealpath(QStringLiteral("Power_limit_table/a.xls"));
    QCOMPARE(abs, QDir::current().absoluteFilePath(QStringLiteral("Power_limit_table/a.xls")));
    QVERIFY(capture_->records().contains(QStringLiteral("DEBUG:") + abs));
}

void TestExcel::openFailureIsLogged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.xls" << QByteArray() << "cannot open";
    QTest::newRow("text file") << "text.xls" << QByteArray("a,b\n") << "not a legacy Excel workbook";
    QTest::newRow("empty name") << "" << QByteArray() << "Please specify the excel to open!";
}

void TestExcel::openFailureIsLogged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QString path;
    if (!name.isEmpty()) {
        path = dir_->filePath(name);
        // A row without content leaves the file uncreated, which is how the missing file case
        // arises.
        if (!content.isEmpty()) QVERIFY(writeAll(path, content));
    }
    Excel x(*log_);
    // A good workbook is opened first, so the null wb after the second call shows that a failed
    // open drops the old workbook instead of leaving its data readable.
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    QVERIFY(x.wb);
    x.open_excel(path);  // must not raise
    QVERIFY(!x.wb);
    bool found = false;
    // Only the start of the record and the reason are compared, so the text between them, such as
    // a path, may vary.
    for (const QString &l : capture_->records())
        found = found || (l.startsWith(QStringLiteral("ERROR:Fail to open excel,the error is ")) &&
                          l.contains(reason));
    QVERIFY2(found, qPrintable(capture_->records().join(QLatin1Char('\n'))));
    // After a failed open the list of names is merely empty, whereas a read from a sheet raises.
    QCOMPARE(x.getSheetNames(), QStringList());
    QVERIFY_EXCEPTION_THROWN(x.getUsedRows(0), std::exception);
}

void TestExcel::sheetsByNameAndIndex()
{
    Excel x(*log_);
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    QCOMPARE(x.filename, fixture(QStringLiteral("lo_formats.xls")));
    QCOMPARE(x.getSheetCounts(), 5);
    QCOMPARE(x.getSheetNames(), (QStringList{"Power", "Country_Table", "Small", "Empty", "Big"}));
    QCOMPARE(x.getSheetName(1), QStringLiteral("Country_Table"));
    QCOMPARE(x.getSheetName("Big"), QStringLiteral("Big"));
    QCOMPARE(x.getUsedRows("Power"), 7);
    QCOMPARE(x.getUsedCols(0), 5);
    QCOMPARE(x.getUsedRows("Empty"), 0);
    QVERIFY_EXCEPTION_THROWN(x.getSheet("Nope"), std::exception);
    // Indexes count from 0, so with five sheets 5 is the first one out of range; a negative index
    // does not count from the end.
    QVERIFY_EXCEPTION_THROWN(x.getSheet(5), std::exception);
    QVERIFY_EXCEPTION_THROWN(x.getSheet(-1), std::exception);
    // Power has 7 rows and 5 columns, so row 7 and column 5 are the first positions beyond it.
    QVERIFY_EXCEPTION_THROWN(x.getCellValue("Power", 7, 0), std::exception);
    QVERIFY_EXCEPTION_THROWN(x.getCellValue("Power", 0, 5), std::exception);
    try {
        x.getCell("Power", QVariant(1.5), QVariant(2));
        QFAIL("a fractional row was accepted");
    } catch (const std::exception &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("input row or col is wrong!"));
    }
    // Text is refused even when it spells a whole number, and with the more specific exception
    // type.
    QVERIFY_EXCEPTION_THROWN(x.getCell("Power", QVariant(1), QVariant(QStringLiteral("2"))),
                             std::invalid_argument);
    QCOMPARE(x.getCell("Power", QVariant(1), QVariant(2)).xf_index, x.getCell("Power", 1, 2).xf_index);
    const ExcelCell c = x.getCell("Power", 2, 3);
    QCOMPARE(c.ctype, xls::CellType::Number);
    QCOMPARE(std::get<double>(c.value), -0.25);
}

void TestExcel::colValueEnds_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("start");
    // The marker -100 belongs to this test: it selects the call without an end argument and is
    // never passed to getColValue().
    QTest::addColumn<int>("end");  // -100: to the end
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("first");
    // The end row is exclusive: 1 to 15 gives rows 1 to 14. In the Big rows of this table the
    // expected first value is row * 30 + column, here 1 * 30 + 0 = 30.
    QTest::newRow("rows 1 to 14 of a long sheet") << "Big" << 0 << 1 << 15 << 14 << 30.0;
    // Power ends at row 6, so the slice is cut to rows 1 to 6 without an error.
    QTest::newRow("fewer rows than asked") << "Power" << 0 << 1 << 15 << 6 << 1.0;
    QTest::newRow("to the end") << "Big" << 2 << 50 << -100 << 10 << 1502.0;
    // A negative end counts back from the 60 rows: -1 means 59, exclusive, which leaves rows 0 to
    // 58.
    QTest::newRow("end counted from the end") << "Big" << 2 << 0 << -1 << 59 << 2.0;
    QTest::newRow("start beyond the rows") << "Power" << 0 << 9 << 15 << 0 << 0.0;
}

void TestExcel::colValueEnds()
{
    QFETCH(QString, sheet);
    QFETCH(int, col);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, count);
    QFETCH(double, first);
    Excel x(*log_);
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    const ExcelRow v = end == -100 ? x.getColValue(sheet, col, start) : x.getColValue(sheet, col, start, end);
    QCOMPARE(v.size(), count);
    // A start beyond the rows gives an empty list, and front() on that would be undefined.
    if (count) QCOMPARE(std::get<double>(v.front()), first);
}

void TestExcel::rowAndRangeReads()
{
    Excel x(*log_);
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    // The column end is exclusive: 1 to 3 gives columns 1 and 2. A blank cell, as in the next row
    // read, comes back as empty text and keeps its place.
    QCOMPARE(x.getRowValue("Power", 1, 1, 3), (ExcelRow{num(20), num(18.5)}));
    QCOMPARE(x.getRowValue("Power", 4), (ExcelRow{num(4), txt(""), num(536870912), num(0.01), txt("FCC")}));
    QCOMPARE(x.getRowValue(0, 3, 3), (ExcelRow{txt(""), txt("CE")}));
    // Rows inclusive, columns exclusive at the end.
    QCOMPARE(x.getRangeValueByRow("Power", 1, 0, 2, 2),
             (ExcelRows{{num(1), num(20)}, {num(2), num(123456789012.0)}}));
    // Columns inclusive, rows exclusive at the end.
    QCOMPARE(x.getRangeValueByCol("Power", 1, 1, 3, 2),
             (ExcelRows{{num(20), num(123456789012.0)}, {num(18.5), num(-7)}}));
    QCOMPARE(x.getRowsValue("Country_Table"), (ExcelRows{{txt("Country"), txt("Code")},
                                                         {txt("SRRC"), num(1)},
                                                         {txt("FCC"), num(2)},
                                                         {txt("CE"), num(3)}}));
    QCOMPARE(x.getColsValue("Country_Table").size(), 2);
    QCOMPARE(x.getColsValue("Country_Table").at(1), (ExcelRow{txt("Code"), num(1), num(2), num(3)}));
    QVERIFY_EXCEPTION_THROWN(x.getRowValue("Power", 7), std::exception);
    // Unlike a column slice, which is cut to the sheet, a range with rows past the end raises: it
    // asks for rows 5 to 8 where 6 is the last.
    QVERIFY_EXCEPTION_THROWN(x.getRangeValueByRow("Power", 5, 0, 8, 2), std::exception);
    // Only the rows of a column read are cut to fit; a column that does not exist is an error.
    QVERIFY_EXCEPTION_THROWN(x.getColValue("Power", 5), std::exception);
}

void TestExcel::sheetValueShape()
{
    Excel x(*log_);
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    const SheetValue v = x.getSheetValue("Small");
    QCOMPARE(v.nRows, 3);
    QCOMPARE(v.nCols, 4);
    // Each row is padded with empty text to the full width of 4, so callers can index Data by
    // nRows and nCols.
    QCOMPARE(v.Data, (ExcelRows{{txt("a"), num(1), txt(""), txt("b")},
                                {num(2), txt(""), txt(""), txt("")},
                                {txt(""), txt("c"), num(3.5), txt("FCC")}}));
    const SheetValue e = x.getSheetValue("Empty");
    QCOMPARE(e.nRows, 0);
    QCOMPARE(e.nCols, 0);
    QVERIFY(e.Data.isEmpty());
    const SheetValue big = x.getSheetValue(4);
    QCOMPARE(big.Data.size(), 60);
    for (const ExcelRow &r : big.Data) QCOMPARE(r.size(), 30);
}

void TestExcel::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Whole numbers keep a trailing .0, so the text still shows a floating value.
    QTest::newRow("20") << 20.0 << "20.0";
    QTest::newRow("-7") << -7.0 << "-7.0";
    QTest::newRow("0") << 0.0 << "0.0";
    QTest::newRow("18.5") << 18.5 << "18.5";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("-0.25") << -0.25 << "-0.25";
    QTest::newRow("12.34") << 12.34 << "12.34";
    QTest::newRow("pi") << 3.14159265358979 << "3.14159265358979";
    QTest::newRow("large whole") << 123456789012.0 << "123456789012.0";
    // Exponent form is used at 1e16, while 123456789012 is still written in full. At the small end
    // 0.0001 is written in full and 1e-5 is not; exponents have at least two digits.
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("1e20") << 1e20 << "1e+20";
    QTest::newRow("1e-5") << -1e-5 << "-1e-05";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    // The sum is not exactly 0.3, and 15 digits would hide that. Pi above stays at 15 digits, so
    // the text takes as many digits as are needed to get the same double back.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("1.5e300") << 1.5e300 << "1.5e+300";
}

void TestExcel::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(excelNumberText(value), text);
    QCOMPARE(excelValueText(value), text);
}

void TestExcel::readsAreLogged()
{
    Excel x(*log_);
    x.open_excel(fixture(QStringLiteral("lo_formats.xls")));
    // Drops what opening wrote, because the whole list of records is compared below.
    capture_->clear();
    const ExcelValue v = x.getCellValue("Power", 1, 1);
    QCOMPARE(std::get<double>(v), 20.0);  // a whole number reads as a floating value
    QCOMPARE(excelValueText(v), QStringLiteral("20.0"));
    x.getRowValue("Power", 0, 3);
    x.getColValue("Country_Table", 0, 1, 3);
    x.getRangeValueByRow("Small", 1, 0, 1, 2);
    x.getRangeValueByCol("Small", 2, 2, 3, 3);
    // Exactly one record per read, in call order; a read that called another logged read would add
    // a line and fail here. The last read covers row 2 alone, since its row end 3 is exclusive,
    // and columns 2 and 3, giving one inner list per column.
    QCOMPARE(capture_->records(), (QStringList{QStringLiteral("DEBUG:cell_value=20.0"),
                                               QStringLiteral("DEBUG:row_value=['11n', 'note']"),
                                               QStringLiteral("DEBUG:col_value=['SRRC', 'FCC']"),
                                               QStringLiteral("DEBUG:range_value_by_row=[[2.0, '']]"),
                                               QStringLiteral("DEBUG:range_value_by_col=[[3.5], ['FCC']]")}));
}

void TestExcel::saveKeepsEachCellsFormat()
{
    // What the power limit window does: every cell of the sheet written back as text.
    const QString path = scratchCopy(QStringLiteral("lo_formats.xls"));
    Excel x(*log_);
    x.open_excel(path);
    const SheetValue v = x.getSheetValue("Power");
    std::vector<std::vector<int>> xfBefore(v.nRows, std::vector<int>(v.nCols));
    ExcelRows text;
    for (int r = 0; r < v.nRows; ++r) {
        ExcelRow row;
        for (int c = 0; c < v.nCols; ++c) {
            // Numbers are turned into text the way the log shows them, so -7 is written back as
            // "-7.0" and 1e20 as "1e+20".
            row << ExcelValue(excelValueText(v.Data[r][c]));
            xfBefore[r][c] = x.getCell("Power", r, c).xf_index;
        }
        text << row;
    }
    text[1][1] = QStringLiteral("21.5");
    capture_->clear();
    // Both corners are inclusive when writing, hence the minus one; for Power they are (0, 0) and
    // (6, 4).
    x.setRangeValue_byDefaultStyle("Power", 0, 0, v.nRows - 1, v.nCols - 1, text);
    QVERIFY(capture_->records().contains(QStringLiteral("INFO:set range value successfully!")));
    // The object's own workbook is not refreshed by a save.
    QCOMPARE(std::get<double>(x.getCellValue("Power", 1, 1)), 20.0);

    // A second object reads the saved file, so the checks do not depend on anything x still holds.
    Excel y(*log_);
    y.open_excel(path);
    QCOMPARE(std::get<QString>(y.getCellValue("Power", 1, 1)), QStringLiteral("21.5"));
    QCOMPARE(std::get<QString>(y.getCellValue("Power", 2, 2)), QStringLiteral("-7.0"));
    QCOMPARE(std::get<QString>(y.getCellValue("Power", 3, 1)), QStringLiteral("1e+20"));
    for (int r = 0; r < v.nRows; ++r)
        for (int c = 0; c < v.nCols; ++c) QCOMPARE(y.getCell("Power", r, c).xf_index, xfBefore[r][c]);
    // Sheets outside the written range must come through the save unchanged.
    QCOMPARE(y.getSheetValue("Big").Data, x.getSheetValue("Big").Data);

    // From here an independent reader checks the file. Without it the test is reported as skipped,
    // though the checks above have already run.
    if (!haveXlrd()) QSKIP("/usr/bin/python3 has no xlrd");
    const QJsonObject before = xlrdDump(fixture(QStringLiteral("lo_formats.xls")));
    const QJsonObject after = xlrdDump(path);
    QVERIFY(!after.isEmpty());
    const QJsonArray green = after.value(QStringLiteral("sheets"))
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value(QStringLiteral("cells"))
                                 .toArray()
                                 .at(1)
                                 .toArray()
                                 .at(1)
                                 .toArray();
    QCOMPARE(green.at(0).toString(), QStringLiteral("21.5"));
    // The dump gives each cell as its value followed by its format index; the index then leads to
    // the format record compared below.
    QCOMPARE(green.at(1).toInt(), xfBefore[1][1]);
    const QJsonObject fill =
        after.value(QStringLiteral("xf")).toObject().value(QString::number(xfBefore[1][1])).toObject();
    QCOMPARE(fill.value(QStringLiteral("pattern")).toInt(), 1);  // still a solid fill ...
    // An equal index alone would not notice a changed format table, so the whole record behind it
    // is compared with the fixture's.
    QCOMPARE(fill,
             before.value(QStringLiteral("xf")).toObject().value(QString::number(xfBefore[1][1])).toObject());
    QCOMPARE(
        after.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("merged")),
        before.value(QStringLiteral("sheets")).toArray().at(0).toObject().value(QStringLiteral("merged")));
}

void TestExcel::setRangeValueUsesDefaultFormat()
{
    const QString path = scratchCopy(QStringLiteral("lo_formats.xls"));
    Excel x(*log_);
    x.open_excel(path);
    // Makes sure the cell starts with another format, or finding 15 after the write would prove
    // nothing. Index 15 is the default cell format of an .xls workbook.
    QVERIFY(x.getCell("Power", 1, 1).xf_index != 15);
    x.setRangeValue("Power", 1, 1, 2, 2, ExcelRows{{num(1), txt("x")}, {num(0.5), txt("")}});
    x.open_excel(path);
    // The written range ended at column 2 inclusive, while this read excludes its last column,
    // hence 3.
    QCOMPARE(x.getRangeValueByRow("Power", 1, 1, 2, 3), (ExcelRows{{num(1), txt("x")}, {num(0.5), txt("")}}));
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) QCOMPARE(x.getCell("Power", r, c).xf_index, 15);
    // Without a style lookup the rectangle may grow the sheet.
    x.setRangeValue("Empty", 2, 3, 2, 3, ExcelRows{{num(20)}});
    x.open_excel(path);
    QCOMPARE(x.getUsedRows("Empty"), 3);
    QCOMPARE(x.getUsedCols("Empty"), 4);
    QCOMPARE(std::get<double>(x.getCellValue("Empty", 2, 3)), 20.0);
}

void TestExcel::badWritesSaveNothing_data()
{
    QTest::addColumn<int>("row2");
    QTest::addColumn<int>("col2");
    QTest::addColumn<int>("valueRows");
    QTest::addColumn<int>("valueCols");
    // Power's last cell is (6, 4). The first two rows reach past it with values that match the
    // range; the last two stay inside it but bring one value row or column too few.
    QTest::newRow("one row beyond the used area") << 7 << 4 << 8 << 5;
    QTest::newRow("one column beyond the used area") << 6 << 5 << 7 << 6;
    QTest::newRow("fewer value rows than the range") << 6 << 4 << 6 << 5;
    QTest::newRow("fewer value columns than the range") << 6 << 4 << 7 << 4;
}

void TestExcel::badWritesSaveNothing()
{
    QFETCH(int, row2);
    QFETCH(int, col2);
    QFETCH(int, valueRows);
    QFETCH(int, valueCols);
    const QString path = scratchCopy(QStringLiteral("lo_formats.xls"));
    const QByteArray orig = readAll(path);
    Excel x(*log_);
    x.open_excel(path);
    ExcelRows values;
    for (int r = 0; r < valueRows; ++r) {
        ExcelRow row;
        for (int c = 0; c < valueCols; ++c) row << ExcelValue(QStringLiteral("1.0"));
        values << row;
    }
    capture_->clear();
    QVERIFY_EXCEPTION_THROWN(x.setRangeValue_byDefaultStyle("Power", 0, 0, row2, col2, values),
                             std::exception);
    // The bytes are compared, so even a save with equal content but another layout would be
    // noticed.
    QCOMPARE(readAll(path), orig);
    // The directory listing must show the workbook alone, with no half-written file beside it.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("lo_formats.xls")});
    QVERIFY(!capture_->records().contains(QStringLiteral("INFO:set range value successfully!")));
}

void TestExcel::successiveSavesWithReopen()
{
    const QString path = scratchCopy(QStringLiteral("gn_formats.xls"));
    Excel x(*log_);
    x.open_excel(path);
    x.setRangeValue_byDefaultStyle("Power", 1, 1, 1, 1, ExcelRows{{txt("first")}});
    // Needed so that the next save starts from a workbook that contains "first"; without it that
    // text would be lost.
    x.open_excel(path);
    x.setRangeValue_byDefaultStyle("Country_Table", 1, 1, 1, 1, ExcelRows{{txt("second")}});
    x.open_excel(path);
    QCOMPARE(std::get<QString>(x.getCellValue("Power", 1, 1)), QStringLiteral("first"));
    QCOMPARE(std::get<QString>(x.getCellValue("Country_Table", 1, 1)), QStringLiteral("second"));
    // Without reopening, a second save starts again from the workbook as it was opened.
    x.setRangeValue_byDefaultStyle("Power", 2, 1, 2, 1, ExcelRows{{txt("third")}});
    x.setRangeValue_byDefaultStyle("Power", 3, 1, 3, 1, ExcelRows{{txt("fourth")}});
    x.open_excel(path);
    // The save of "fourth" started from the workbook opened before "third", so row 2 is back to
    // its old number.
    QCOMPARE(std::get<double>(x.getCellValue("Power", 2, 1)), 123456789012.0);
    QCOMPARE(std::get<QString>(x.getCellValue("Power", 3, 1)), QStringLiteral("fourth"));
}

void TestExcel::severalSheetsInOneSave()
{
    const QString path = scratchCopy(QStringLiteral("gn_formats.xls"));
    const QByteArray orig = readAll(path);
    Excel x(*log_);
    x.open_excel(path);
    // Taken before any write, to compare with the format after the final save.
    const uint16_t xfPower = x.wb->xfAt(x.wb->sheetIndex(QStringLiteral("Power")), 1, 1);

    // A bad second rectangle: the first one is not written either.
    QVector<ExcelRange> bad{{"Power", 1, 1, 1, 1, ExcelRows{{txt("first")}}},
                            {"Country_Table", 500, 0, 500, 0, ExcelRows{{txt("x")}}}};
    QVERIFY_EXCEPTION_THROWN(x.setRangesValue_byDefaultStyle(bad), std::exception);
    QCOMPARE(readAll(path), orig);
    // A sheet name that does not exist, in second place, has to stop the whole batch as well.
    QVector<ExcelRange> missing{{"Power", 1, 1, 1, 1, ExcelRows{{txt("first")}}},
                                {"No such sheet", 0, 0, 0, 0, ExcelRows{{txt("x")}}}};
    QVERIFY_EXCEPTION_THROWN(x.setRangesValue_byDefaultStyle(missing), std::exception);
    QCOMPARE(readAll(path), orig);

    QVector<ExcelRange> good{{"Power", 1, 1, 1, 1, ExcelRows{{txt("first")}}},
                             {"Country_Table", 1, 1, 1, 1, ExcelRows{{txt("second")}}}};
    // An empty cell without a record that stays empty gets none.
    const int power = x.wb->sheetIndex(QStringLiteral("Power"));
    int emptyRow = -1, emptyCol = -1;
    // cell() returns null for a position without a record. Both loops stop once emptyRow is set,
    // so the first gap inside the used area is taken.
    for (int r = 0; r < x.wb->sheet(power).usedRows && emptyRow < 0; ++r)
        for (int c = 0; c < x.wb->sheet(power).usedCols && emptyRow < 0; ++c)
            if (!x.wb->sheet(power).cell(r, c)) emptyRow = r, emptyCol = c;
    // The fixture must have such a gap, or the check after the save would have nothing to look at.
    QVERIFY(emptyRow >= 0);
    good.append({"Power", emptyRow, emptyCol, emptyRow, emptyCol, ExcelRows{{txt("")}}});
    x.setRangesValue_byDefaultStyle(good);
    x.open_excel(path);
    // The index found before the save still applies, as writing cells does not reorder the sheets.
    QVERIFY(!x.wb->sheet(power).cell(emptyRow, emptyCol));
    QCOMPARE(std::get<QString>(x.getCellValue("Power", 1, 1)), QStringLiteral("first"));
    QCOMPARE(std::get<QString>(x.getCellValue("Country_Table", 1, 1)), QStringLiteral("second"));
    QCOMPARE(x.wb->xfAt(x.wb->sheetIndex(QStringLiteral("Power")), 1, 1), xfPower);
}

// No widgets are used, so a plain core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestExcel)
#include "tst_excel.moc"

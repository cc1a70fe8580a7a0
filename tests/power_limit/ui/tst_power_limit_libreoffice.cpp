// A workbook saved by the power limit window opens in LibreOffice Calc with every cell's
// formatting as before: both files are converted to flat ODF by LibreOffice itself and each
// cell's resolved cell style (fill, borders, font, number format, alignment) is compared.
// Skips when LibreOffice is not installed.

#include "power_limit/ui/PowerLimitTool.h"
#include "power_limit/ui/power_limit_tool_fixture.h"
#include "support/test_capture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Both maps are filled in step under the same key, so a cell found in one is found in the other.
// Rows and columns in the key count from 0.
struct CellStyles {
    QMap<QString, QString> byCell;  // "sheet!row,col" -> resolved style text
    QMap<QString, QString> textOf;  // "sheet!row,col" -> cell text
};

// LibreOffice can write a long run of empty rows or columns as one element with a large repeat
// count. These limits stop such runs being expanded in full, so a sheet adds at most 120 × 20 =
// 2,400 cells.
constexpr int kMaxRows = 120;
constexpr int kMaxCols = 20;

// Reads a flat ODF spreadsheet: automatic cell styles resolved to the text of their attributes
// and properties, then the style of every cell in the first kMaxRows × kMaxCols.
CellStyles readFods(const QString &path, QString *error)
{
    // The file is read in one pass. That works because flat ODF puts its styles before the sheets,
    // so each style is known by the time a row ends and looks it up.
    CellStyles out;
    QFile f(path);
    // An unreadable file gives an empty result with the error set. On success the error is left
    // alone, so the caller can check one string after each call.
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return out;
    }
    QXmlStreamReader x(&f);
    QMap<QString, QString> styles;
    QString styleName, styleText, sheet;
    QVector<QString> columnDefaults;
    int row = -1, col = 0;
    int rowRepeat = 1;
    QVector<QPair<QString, QString>> rowCells;  // style, text of the current row
    QString cellStyle, cellText;
    int cellRepeat = 1;
    bool inCell = false, inStyle = false, inParagraph = false;
    // Sorting makes the text independent of the attribute order in the file: b=2 a=1 and a=1 b=2
    // both become "a=1;b=2".
    auto attrs = [](const QXmlStreamAttributes &a, const QString &skip) {
        QStringList l;
        for (const QXmlStreamAttribute &at : a)
            if (at.qualifiedName() != skip)
                l << at.qualifiedName().toString() + QLatin1Char('=') + at.value().toString();
        l.sort();
        return l.join(QLatin1Char(';'));
    };
    while (!x.atEnd()) {
        x.readNext();
        const QString q = x.qualifiedName().toString();
        if (x.isStartElement()) {
            if (q == QLatin1String("style:style") &&
                x.attributes().value(QLatin1String("style:family")) == QLatin1String("table-cell")) {
                inStyle = true;
                styleName = x.attributes().value(QLatin1String("style:name")).toString();
                // The style's own name is left out, since the two files may number their automatic
                // styles differently while the formatting is the same.
                styleText = attrs(x.attributes(), QStringLiteral("style:name"));
            } else if (inStyle) {
                // Each element nested in the style adds a part, for example
                // "|style:table-cell-properties:fo:background-color=#a9d08e", so a change of any
                // of these properties changes the text.
                styleText += QLatin1Char('|') + q + QLatin1Char(':') + attrs(x.attributes(), QString());
            } else if (q == QLatin1String("table:table")) {
                sheet = x.attributes().value(QLatin1String("table:name")).toString();
                columnDefaults.clear();
                row = 0;
            } else if (q == QLatin1String("table:table-column")) {
                // A missing repeat attribute converts to 0, which qMax turns into one column.
                const int n =
                    qMax(1, x.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
                const QString d =
                    x.attributes().value(QLatin1String("table:default-cell-style-name")).toString();
                for (int i = 0; i < n && columnDefaults.size() < kMaxCols; ++i) columnDefaults << d;
            } else if (q == QLatin1String("table:table-row")) {
                rowRepeat =
                    qMax(1, x.attributes().value(QLatin1String("table:number-rows-repeated")).toInt());
                rowCells.clear();
                col = 0;
            } else if (q == QLatin1String("table:table-cell") ||
                       q == QLatin1String("table:covered-table-cell")) {
                // The cell is only noted here. Its text arrives in later events, so it is stored
                // when the element ends. Covered cells of a merged area count too, or the columns
                // after them would shift.
                inCell = true;
                cellStyle = x.attributes().value(QLatin1String("table:style-name")).toString();
                cellRepeat =
                    qMax(1, x.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
                cellText.clear();
            } else if (inCell && q == QLatin1String("text:p")) {
                if (!cellText.isEmpty()) cellText += QLatin1Char('\n');
                inParagraph = true;
            }
        } else if (x.isCharacters() && inCell && inParagraph) {
            // Text counts only inside a paragraph, which keeps the indentation between elements
            // out of the cell text.
            cellText += x.text();
        } else if (x.isEndElement()) {
            if (q == QLatin1String("text:p")) {
                inParagraph = false;
            } else if (q == QLatin1String("style:style") && inStyle) {
                styles.insert(styleName, styleText);
                inStyle = false;
            } else if (q == QLatin1String("table:table-cell") ||
                       q == QLatin1String("table:covered-table-cell")) {
                // A repeated cell is expanded up to the column limit: at column 18 with a repeat
                // of 5, only columns 18 and 19 are stored.
                for (int i = 0; i < cellRepeat && col < kMaxCols; ++i, ++col) {
                    QString st = cellStyle;
                    // A cell without a style of its own takes the default of its column.
                    if (st.isEmpty() && col < columnDefaults.size()) st = columnDefaults[col];
                    rowCells.append({st, cellText});
                }
                inCell = false;
            } else if (q == QLatin1String("table:table-row")) {
                // A repeated row is expanded the same way. Once row reaches 120, later rows of the
                // sheet add nothing until the next table sets it back to 0.
                for (int r = 0; r < rowRepeat && row < kMaxRows; ++r, ++row)
                    for (int c = 0; c < rowCells.size(); ++c) {
                        const QString key = QStringLiteral("%1!%2,%3").arg(sheet).arg(row).arg(c);
                        // A style name that was not collected stands for itself, so a difference
                        // would still show up in the comparison.
                        out.byCell.insert(key, styles.value(rowCells[c].first, rowCells[c].first));
                        out.textOf.insert(key, rowCells[c].second);
                    }
            }
        }
    }
    if (x.hasError()) *error = x.errorString();
    return out;
}

}  // namespace

class TestPowerLimitLibreOffice : public QObject {
    Q_OBJECT

private slots:
    void savedWorkbookKeepsFormattingInLibreOffice();
};

void TestPowerLimitLibreOffice::savedWorkbookKeepsFormattingInLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) QSKIP("LibreOffice is not installed");

    QTemporaryDir dir;
    const QString saved = copySample(dir, QStringLiteral("TAV5A"));
    const QString original = dir.filePath(QStringLiteral("original_TAV5A.xls"));
    // The untouched copy is made before the window opens the workbook. It needs another base name,
    // because both converted files go to one folder.
    QVERIFY(QFile::copy(saved, original));

    ToolUnderTest w;
    w.log.emplace(QStringLiteral("test"));
    LogCapture logs(QStringLiteral("test"));
    QVERIFY(openWorkbook(w, saved, QStringLiteral("TAV5A")));
    // The sheet's first row becomes the table header, so table row 6 is sheet row 7 and is looked
    // up below as "FCC_2!7,1".
    w.table_of_tab(5)->item(6, 1)->setText(QStringLiteral("18.25"));  // FCC_2, channel 7, a green cell
    w.table_of_tab(0)->item(1, 1)->setText(QStringLiteral("No"));     // Config_Switch
    QTest::mouseClick(w.pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs.messages(QStringLiteral("ERROR")), QStringList());

    QProcess lo;
    // A private profile keeps the user's settings out and stops an already running LibreOffice
    // from taking over the conversion.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                       QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"),
                       dir.filePath(QStringLiteral("out")), original, saved});
    // The new profile has to be set up on this first start, so the limit is generous: two minutes.
    QVERIFY(lo.waitForFinished(120000));
    QCOMPARE(lo.exitCode(), 0);

    QString error;
    const CellStyles before = readFods(dir.filePath(QStringLiteral("out/original_TAV5A.fods")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const CellStyles after =
        readFods(dir.filePath(QStringLiteral("out/TX_Power_setting_TAV5A.fods")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // With an empty result the loop below would pass without comparing anything.
    QVERIFY(before.byCell.size() > 500);
    QCOMPARE(after.textOf.value(QStringLiteral("FCC_2!7,1")), QStringLiteral("18.25"));
    QCOMPARE(after.textOf.value(QStringLiteral("Config_Switch!2,1")), QStringLiteral("No"));
    QCOMPARE(after.textOf.value(QStringLiteral("Country_Table!3,0")), QStringLiteral("FCC"));
    // The reference cell is filled green in both.
    QVERIFY(after.byCell.value(QStringLiteral("FCC_2!7,1")).contains(QLatin1String("background-color")));
    int compared = 0;
    for (auto it = before.byCell.constBegin(); it != before.byCell.constEnd(); ++it) {
        QVERIFY2(after.byCell.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(after.byCell.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") + it.value() + QStringLiteral(" became ") +
                            after.byCell.value(it.key())));
        ++compared;
    }
    qInfo("%d cells compared", compared);
}

QTEST_MAIN(TestPowerLimitLibreOffice)
#include "tst_power_limit_libreoffice.moc"

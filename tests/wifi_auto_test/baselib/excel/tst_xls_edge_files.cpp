// Workbooks at the edges of the format: shared formulas whose defining cell is overwritten,
// text longer than a cell holds, containers with more allocation sectors than the header lists
// and containers with 4096-byte sectors. Files are reopened by our reader and, where they are
// installed, by LibreOffice headless or Gnumeric.
#include "wifi_auto_test/baselib/Excel.h"
#include "wifi_auto_test/baselib/excel/xls_test_util.h"
#include "wifi_auto_test/baselib/xls/bytes.h"
#include "wifi_auto_test/baselib/xls/workbook.h"

#include <QStandardPaths>
#include <QtTest>

#include <map>

using namespace xls;

namespace {

constexpr uint16_t kFormula = 0x0006, kShrFmla = 0x04BC;

// Every formula that points at a shared definition (a PtgExp as its whole token list) must find
// it: the named cell exists, carries a SHRFMLA record right after its FORMULA, and the
// definition's range holds the pointing cell.
bool sharedFormulasSound(const Sheet &sh, int *users, QString *why)
{
    *users = 0;
    for (const auto &kv : sh.cells) {
        const Cell &c = kv.second;
        if (!c.extra || c.extra->raw.empty() || c.extra->raw.front().id != kFormula) continue;
        const QByteArray &d = c.extra->raw.front().data;
        if (d.size() < 27 || rd16(d.constData() + 20) != 5 || d.at(22) != 0x01) continue;
        ++*users;
        const int row = static_cast<int>(kv.first / 256), col = static_cast<int>(kv.first % 256);
        const int aRow = rd16(d.constData() + 23), aCol = rd16(d.constData() + 25);
        const Cell *a = sh.cell(aRow, aCol);
        if (!a || !a->extra || a->extra->raw.size() < 2 || a->extra->raw[1].id != kShrFmla) {
            *why = QStringLiteral("cell (%1,%2) points at (%3,%4), which has no definition")
                       .arg(row)
                       .arg(col)
                       .arg(aRow)
                       .arg(aCol);
            return false;
        }
        const char *s = a->extra->raw[1].data.constData();
        if (row < rd16(s) || row > rd16(s + 2) || col < static_cast<unsigned char>(s[4]) ||
            col > static_cast<unsigned char>(s[5]) || aRow != rd16(s) ||
            aCol != static_cast<unsigned char>(s[4])) {
            *why = QStringLiteral("definition at (%1,%2) does not start at its cell or miss (%3,%4)")
                       .arg(aRow)
                       .arg(aCol)
                       .arg(row)
                       .arg(col);
            return false;
        }
    }
    return true;
}

QString soffice() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

// LibreOffice's reading of the first sheet of each file, as CSV rows; empty when it failed.
std::map<QString, QList<QStringList>> libreOfficeCsv(const QStringList &files, const QString &outDir)
{
    std::map<QString, QList<QStringList>> out;
    QProcess p;
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("csv"),
                     QStringLiteral("--outdir"),
                     outDir};
    p.start(soffice(), args + files);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        return out;
    }
    for (const QString &f : files) {
        QList<QStringList> rows;
        const QByteArray csv =
            readAll(outDir + QLatin1Char('/') + QFileInfo(f).completeBaseName() + QStringLiteral(".csv"));
        for (const QByteArray &line : csv.split('\n'))
            if (!line.isEmpty()) rows << QString::fromUtf8(line).trimmed().split(QLatin1Char(','));
        out[f] = rows;
    }
    return out;
}

QByteArray bigFixture() { return qUncompress(readAll(fixture(QStringLiteral("lo_big.xls.qz")))); }

QString bigText(int row)
{
    return QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) +
           QStringLiteral("limit table ").repeated(2700) + QStringLiteral("end %1").arg(row);
}

}  // namespace

class TestXlsEdgeFiles : public QObject {
    Q_OBJECT
private slots:
    void overwrittenSharedFormulaDefinition();
    void textLongerThanACell();
    void containerBeyondHeaderFat();
    void containerWith4096ByteSectors();
};

// Fixture "Limits": A2:A21 = 1..20; B = A*2 and C = A+B filled down rows 2..21; D2:F5 = A+1,
// A+2, A+3. LibreOffice stores B, C and the block as shared formulas.
void TestXlsEdgeFiles::overwrittenSharedFormulaDefinition()
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> writes;  // (row, col), 0-based
    };
    const std::vector<Case> cases = {
        {"column_anchor", {{1, 1}}},  {"column_anchor_and_next", {{1, 1}, {2, 1}}},
        {"block_anchor", {{1, 3}}},   {"block_first_row", {{1, 3}, {1, 4}, {1, 5}}},
        {"dependant_only", {{3, 2}}}, {"whole_column", {}},
    };
    const Workbook orig = Workbook::fromFile(fixture(QStringLiteral("lo_shared.xls")));
    int usersBefore = 0;
    QString why;
    QVERIFY2(sharedFormulasSound(orig.sheet(0), &usersBefore, &why), qPrintable(why));
    QVERIFY2(usersBefore >= 40, "the fixture has no shared formulas");

    QTemporaryDir dir;
    QStringList files;
    std::vector<std::set<std::pair<int, int>>> written;
    for (const Case &c : cases) {
        std::vector<Workbook::CellWrite> writes;
        std::set<std::pair<int, int>> cells(c.writes.begin(), c.writes.end());
        if (c.writes.empty())
            for (int r = 1; r <= 20; ++r) cells.insert({r, 1});
        for (const auto &rc : cells) writes.push_back({rc.first, rc.second, Value::ofNumber(99), 15});
        Workbook wb = orig;
        wb.setCells(0, writes);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xls"));
        wb.saveAs(path);
        const Workbook back = Workbook::fromFile(path);
        int users = 0;
        QVERIFY2(sharedFormulasSound(back.sheet(0), &users, &why),
                 qPrintable(QString::fromLatin1(c.name) + ": " + why));
        QCOMPARE(users, usersBefore - static_cast<int>(cells.size()));
        files << path;
        written.push_back(cells);
    }

    if (soffice().isEmpty()) QSKIP("LibreOffice is not installed");
    const auto csv = libreOfficeCsv(files, dir.path());
    for (size_t k = 0; k < cases.size(); ++k) {
        const QList<QStringList> rows = csv.count(files[k]) ? csv.at(files[k]) : QList<QStringList>();
        QVERIFY2(rows.size() == 21, cases[k].name);
        for (int r = 1; r <= 20; ++r) {
            const int a = r;
            auto expect = [&](int col, int value) {
                const QString want =
                    written[k].count({r, col}) ? QStringLiteral("99") : QString::number(value);
                QVERIFY2(rows[r].size() > col && rows[r][col] == want,
                         qPrintable(QStringLiteral("%1: row %2 col %3 is '%4', not %5")
                                        .arg(QString::fromLatin1(cases[k].name))
                                        .arg(r + 1)
                                        .arg(col + 1)
                                        .arg(rows[r].value(col), want)));
            };
            const int b = written[k].count({r, 1}) ? 99 : 2 * a;
            expect(1, 2 * a);
            expect(2, a + b);
            if (r <= 4)
                for (int col = 3; col <= 5; ++col) expect(col, a + col - 2);
        }
    }
}

void TestXlsEdgeFiles::textLongerThanACell()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    const QByteArray orig = readAll(fixture(QStringLiteral("lo_formats.xls")));
    QVERIFY(writeAll(path, orig));

    Workbook wb = Workbook::fromFile(path);
    const QString longest(32767, QLatin1Char('w'));
    wb.setCell(0, 1, 1, Value::ofText(longest), 15);
    QCOMPARE(Workbook::fromBytes(wb.toBytes()).value(0, 1, 1).text, longest);

    const Value before = wb.value(0, 2, 1);
    try {
        wb.setCells(0, {{2, 1, Value::ofText(QStringLiteral("fine")), 15},
                        {3, 1, Value::ofText(QString(32768, QLatin1Char('w'))), 15}});
        QFAIL("text of 32,768 characters was accepted");
    } catch (const Error &e) {
        const QString what = QString::fromUtf8(e.what());
        QVERIFY2(what.contains(QLatin1String("32767")) && what.contains(QLatin1String("row 4")), e.what());
    }
    QCOMPARE(wb.value(0, 2, 1), before);  // nothing of the refused batch was written
    QVERIFY_EXCEPTION_THROWN(wb.setCell(0, 1, 1, Value::ofText(QString(40000, QLatin1Char('x'))), 15), Error);

    // Through the spreadsheet wrapper: an error, and the file on disk stays as it was.
    userlog log(QStringLiteral("test"));
    Excel x(log);
    x.open_excel(path);
    ExcelRows rows{ExcelRow{ExcelValue(QString(32768, QLatin1Char('y')))}};
    QVERIFY_EXCEPTION_THROWN(x.setRangeValue(SheetRef(0), 1, 1, 1, 1, rows), std::exception);
    QCOMPARE(readAll(path), orig);
}

// LibreOffice's file of 8 MB: 128 allocation-table sectors, 19 of them listed in a DIFAT sector.
void TestXlsEdgeFiles::containerBeyondHeaderFat()
{
    const QByteArray file = bigFixture();
    QVERIFY(file.size() > 7 * 1024 * 1024);
    QVERIFY(rd32(file.constData() + 72) >= 1);  // DIFAT sectors in use
    Workbook wb = Workbook::fromBytes(file);
    QCOMPARE(wb.value(0, 0, 0).text, bigText(0));
    QCOMPARE(wb.value(0, 255, 0).text, bigText(255));

    wb.setCell(0, 10, 0, Value::ofText(QStringLiteral("edited")), 15);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    wb.saveAs(path);
    const QByteArray saved = readAll(path);
    QVERIFY(rd32(saved.constData() + 72) >= 1);
    const Workbook back = Workbook::fromBytes(saved);
    QCOMPARE(back.value(0, 10, 0).text, QStringLiteral("edited"));
    for (int r : {0, 9, 11, 255}) QCOMPARE(back.value(0, r, 0).text, bigText(r));

    if (soffice().isEmpty()) QSKIP("LibreOffice is not installed");
    const auto csv = libreOfficeCsv({path}, dir.path());
    const QList<QStringList> rows = csv.count(path) ? csv.at(path) : QList<QStringList>();
    QCOMPARE(rows.size(), 256);
    QCOMPARE(rows[10].value(0), QStringLiteral("edited"));
    QCOMPARE(rows[255].value(0), bigText(255));
}

// No program at hand writes version-4 containers, so ours makes one from LibreOffice's file; it
// is read back, edited, saved (as version 3) and read again, and Gnumeric reads the version-4
// file too.
void TestXlsEdgeFiles::containerWith4096ByteSectors()
{
    const Workbook orig = Workbook::fromFile(fixture(QStringLiteral("lo_formats.xls")));
    const QByteArray v4 = Cfb::parse(readAll(fixture(QStringLiteral("lo_formats.xls")))).serialise(12);
    QCOMPARE(rd16(v4.constData() + 26), 4u);
    QCOMPARE(rd16(v4.constData() + 30), 12u);
    QCOMPARE(v4.size() % 4096, 0);
    Workbook wb = Workbook::fromBytes(v4);
    QCOMPARE(wb.sheetNames(), orig.sheetNames());
    for (int s = 0; s < orig.sheetCount(); ++s)
        for (int r = 0; r < orig.sheet(s).usedRows; ++r)
            for (int c = 0; c < orig.sheet(s).usedCols; ++c) QCOMPARE(wb.value(s, r, c), orig.value(s, r, c));

    // Large enough for the mini stream cutoff and several 4096-byte allocation sectors.
    Cfb big = Cfb::empty();
    big.addTopLevelStream(QStringLiteral("Workbook"),
                          Cfb::parse(readAll(fixture(QStringLiteral("lo_formats.xls")))).entries[1].data);
    QByteArray blob(5 * 1024 * 1024, '\0');
    for (int k = 0; k < blob.size(); ++k) blob[k] = static_cast<char>(k * 31);
    big.addTopLevelStream(QStringLiteral("Blob"), blob);
    const Cfb bigBack = Cfb::parse(big.serialise(12));
    QCOMPARE(bigBack.entries[bigBack.findTopLevel(QStringLiteral("Blob"))].data, blob);

    wb.setCell(0, 1, 1, Value::ofNumber(42.5), 15);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.xls"));
    wb.saveAs(saved);
    QCOMPARE(Workbook::fromFile(saved).value(0, 1, 1), Value::ofNumber(42.5));

    // LibreOffice 7.4 does not open version-4 containers at all; Gnumeric does.
    const QString v4path = dir.filePath(QStringLiteral("sectors4096.xls"));
    QVERIFY(writeAll(v4path, v4));
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty()) QSKIP("Gnumeric's ssconvert is not installed");
    QProcess p;
    p.start(ssconvert, {v4path, dir.filePath(QStringLiteral("sectors4096.csv"))});
    QVERIFY(p.waitForFinished(120000));
    const QList<QByteArray> lines = readAll(dir.filePath(QStringLiteral("sectors4096.csv"))).split('\n');
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines[0], QByteArray("Channel,11b,11g,11n,note"));
    QCOMPARE(lines[1], QByteArray("1,20,18.5,0.1,FCC"));
}

QTEST_GUILESS_MAIN(TestXlsEdgeFiles)
#include "tst_xls_edge_files.moc"

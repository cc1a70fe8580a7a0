// The BIFF8 engine beneath Excel: number forms, the OLE2 container, reading workbooks made by
// real spreadsheet programs, saving with formatting kept, the workbook builder and bad input.
#include "wifi_auto_test/baselib/excel/xls_test_util.h"
#include "wifi_auto_test/baselib/xls/builder.h"
#include "wifi_auto_test/baselib/xls/bytes.h"
#include "wifi_auto_test/baselib/xls/workbook.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace xls;

namespace {

// fixturesMatchXlrd, untouchedSaveKeepsEverything and editSaveKeepsFormatting run once for each
// name listed here, so a file added here goes through all three.
const QStringList kFixtures = {QStringLiteral("lo_formats.xls"), QStringLiteral("gn_formats.xls"),
                               QStringLiteral("lo_strings.xls")};

// Formatting records of the globals that must survive any save byte for byte.
bool isFormattingRecord(uint16_t id)
{
    // Only ids listed here reach the comparison of the globals. The shared string table is left
    // out because a save after an edit may have to rewrite it.
    return id == 0x0031 || id == 0x041E || id == 0x00E0 || id == 0x0293 || id == 0x0092 || id == 0x0085 ||
           id == 0x0022 || id == 0x0042;
}

std::vector<Record> globalFormatting(const Workbook &wb)
{
    std::vector<Record> out;
    for (const Record &r : wb.globals())
        if (isFormattingRecord(r.id)) {
            // Works on a copy so that cutting the position field below leaves the workbook's own
            // record intact.
            Record c = r;
            // The first four bytes hold the sheet's offset in the stream. A longer string table
            // pushes every later sheet along, so the offset may change in a correct save.
            if (r.id == 0x0085)  // sheet record: the position field moves, the rest must not
                c.data = r.data.mid(4);
            out.push_back(c);
        }
    return out;
}

// Sheet records that carry layout and formatting (everything outside the cell table and INDEX).
std::vector<Record> sheetLayout(const Sheet &s)
{
    // Built once and shared by all calls. An id added here is no longer compared, so a layout
    // record listed by mistake could be lost in a save unnoticed.
    static const std::set<uint16_t> cellTable = {0x0208, 0x00D7, 0x0201, 0x00BE, 0x0203, 0x027E, 0x00BD,
                                                 0x00FD, 0x0204, 0x00D6, 0x0205, 0x0006, 0x0406, 0x0207,
                                                 0x04BC, 0x0221, 0x0236, 0x020B, 0x0200};
    std::vector<Record> out;
    // The kept records stay in file order, so a layout record that moves past another one shows up
    // as a difference too.
    for (const Record &r : s.records)
        if (!cellTable.count(r.id)) out.push_back(r);
    return out;
}

// Compares position by position and stops at the first mismatch. `why` is written only when the
// result is false, so callers may reuse one string for several comparisons.
bool sameRecords(const std::vector<Record> &a, const std::vector<Record> &b, QString *why)
{
    // Checking the sizes first also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) {
        *why = QStringLiteral("record count %1 vs %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].data != b[i].data) {
            *why = QStringLiteral("record %1 (id 0x%2) differs").arg(i).arg(a[i].id, 4, 16, QLatin1Char('0'));
            return false;
        }
    return true;
}

// Seventeen significant digits tell any two different doubles apart, so a failure caused by the
// last bit does not print two equal numbers. Every kind other than Number is shown as quoted text.
QString describe(const Value &v)
{
    return v.kind == Value::Number ? QString::number(v.number, 'g', 17)
                                   : QLatin1Char('\'') + v.text + QLatin1Char('\'');
}

// Every cell of every sheet of `b` equals `a`, except the cells listed in `edits` (sheet, row, col).
void compareBooks(const Workbook &a, const Workbook &b, const std::set<std::tuple<int, int, int>> &edits)
{
    // A failing QCOMPARE returns from this helper only. The calling test is marked as failed but
    // carries on with its next statement.
    QCOMPARE(b.sheetNames(), a.sheetNames());
    for (int s = 0; s < a.sheetCount(); ++s) {
        const Sheet &sa = a.sheet(s), &sb = b.sheet(s);
        // The larger of the two used areas is walked, so a cell that exists in only one of the
        // books is found as well. value() and xfAt() are therefore also asked about cells outside
        // one sheet's used area.
        for (int r = 0; r < std::max(sa.usedRows, sb.usedRows); ++r)
            for (int c = 0; c < std::max(sa.usedCols, sb.usedCols); ++c) {
                // Edited cells are skipped without any check; the caller has to compare them with
                // the values it wrote.
                if (edits.count({s, r, c})) continue;
                const Value va = a.value(s, r, c), vb = b.value(s, r, c);
                if (!(va == vb) || a.xfAt(s, r, c) != b.xfAt(s, r, c))
                    QFAIL(qPrintable(QStringLiteral("%1!(%2,%3): %4/xf%5 became %6/xf%7")
                                         .arg(sa.name)
                                         .arg(r)
                                         .arg(c)
                                         .arg(describe(va))
                                         .arg(a.xfAt(s, r, c))
                                         .arg(describe(vb))
                                         .arg(b.xfAt(s, r, c))));
            }
    }
}

// Our reading of a workbook against xlrd's JSON dump.
void compareWithXlrd(const Workbook &wb, const QJsonObject &dump)
{
    // The dump holds a list of sheets, each with name, nrows, ncols and cells. A cell is a pair:
    // its value, then its XF index.
    const QJsonArray sheets = dump.value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), wb.sheetCount());
    for (int s = 0; s < wb.sheetCount(); ++s) {
        const QJsonObject js = sheets.at(s).toObject();
        const Sheet &sh = wb.sheet(s);
        QCOMPARE(js.value(QStringLiteral("name")).toString(), sh.name);
        QCOMPARE(js.value(QStringLiteral("nrows")).toInt(), sh.usedRows);
        QCOMPARE(js.value(QStringLiteral("ncols")).toInt(), sh.usedCols);
        const QJsonArray rows = js.value(QStringLiteral("cells")).toArray();
        for (int r = 0; r < sh.usedRows; ++r) {
            // QJsonArray::at() gives an undefined value beyond the end, which turns into an empty
            // array here. A cell missing from the dump thus reads as empty text with XF 0.
            const QJsonArray row = rows.at(r).toArray();
            for (int c = 0; c < sh.usedCols; ++c) {
                const QJsonArray cell = row.at(c).toArray();
                const Value v = wb.value(s, r, c);
                const QJsonValue jv = cell.at(0);
                // Numbers must match exactly, without tolerance. For the rest only the text
                // counts, so an empty cell and an empty string are not told apart here.
                const bool same = jv.isDouble() ? (v.kind == Value::Number && v.number == jv.toDouble())
                                                : (v.kind != Value::Number && v.text == jv.toString());
                if (!same || cell.at(1).toInt() != wb.xfAt(s, r, c))
                    QFAIL(qPrintable(
                        QStringLiteral("%1!(%2,%3): we read %4/xf%5, xlrd %6/xf%7")
                            .arg(sh.name)
                            .arg(r)
                            .arg(c)
                            .arg(describe(v))
                            .arg(wb.xfAt(s, r, c))
                            .arg(jv.isDouble() ? QString::number(jv.toDouble(), 'g', 17) : jv.toString())
                            .arg(cell.at(1).toInt())));
            }
        }
    }
}

// A small workbook made by the builder (its Workbook stream lives in the mini stream).
QByteArray smallBook()
{
    // The three text cells use just two different strings, "Channel" and "11b". The bad input row
    // that cuts the string count down to one depends on this.
    BuildBook b;
    BuildSheet s;
    s.name = QStringLiteral("Default");
    s.set(0, 0, Value::ofText(QStringLiteral("Channel")));
    s.set(0, 1, Value::ofText(QStringLiteral("11b")));
    s.set(1, 0, Value::ofNumber(1));
    s.set(1, 1, Value::ofNumber(20));
    s.set(2, 1, Value::ofText(QStringLiteral("Channel")));
    b.sheets.push_back(s);
    return buildWorkbook(b);
}

// Applies `edit` to the Workbook stream of `file` and returns the re-wrapped file.
QByteArray patchStream(const QByteArray &file, const std::function<void(QByteArray &)> &edit)
{
    Cfb c = Cfb::parse(file);
    const int i = c.findTopLevel(QStringLiteral("Workbook"));
    edit(c.entries[i].data);
    return c.serialise();
}

// Offset of the first record with `id` in a BIFF stream, -1 if none.
int findRecord(const QByteArray &s, uint16_t id)
{
    int pos = 0;
    while (pos + 4 <= s.size()) {
        if (rd16(s.constData() + pos) == id) return pos;
        pos += 4 + rd16(s.constData() + pos + 2);
    }
    return -1;
}

// Positions stored in the Workbook stream of `file` point where they should: every sheet
// record at a BOF, every INDEX entry at a DBCELL (and at DEFCOLWIDTH when set).
void checkStreamPositions(const QByteArray &file)
{
    const Cfb c = Cfb::parse(file);
    const QByteArray s = c.entries[c.findTopLevel(QStringLiteral("Workbook"))].data;
    // 0xFFFF is none of the ids expected below, so getting it back fails the comparison.
    auto idAt = [&](uint32_t pos) {
        return pos + 4 <= uint32_t(s.size()) ? rd16(s.constData() + pos) : 0xFFFF;
    };
    int pos = 0, indexes = 0;
    while (pos + 4 <= s.size()) {
        const uint16_t id = rd16(s.constData() + pos);
        const int len = rd16(s.constData() + pos + 2);
        const char *d = s.constData() + pos + 4;
        // The payload of a sheet record starts with the offset of the sheet's BOF, counted from
        // the start of the Workbook stream.
        if (id == 0x0085) QCOMPARE(idAt(rd32(d)), 0x0809);
        if (id == 0x020B) {
            ++indexes;
            // Zero means that no DEFCOLWIDTH position was stored, so there is nothing to follow.
            if (rd32(d + 12)) QCOMPARE(idAt(rd32(d + 12)), 0x0055);
            // The DBCELL offsets start at payload byte 16, four bytes each. A payload of 24 bytes
            // gives k = 16 and 20, that is two entries.
            for (int k = 16; k + 4 <= len; k += 4) QCOMPARE(idAt(rd32(d + k)), 0x00D7);
        }
        pos += 4 + len;
    }
    Q_UNUSED(indexes)  // LibreOffice writes no INDEX records, Gnumeric does
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself but supplies the rows for the slot of the same name without the suffix.
class TestXlsEngine : public QObject {
    Q_OBJECT
private slots:
    void rkDecode_data();
    void rkDecode();
    void rkEncodeRoundTrip_data();
    void rkEncodeRoundTrip();
    void containerRoundTrip_data();
    void containerRoundTrip();
    void readsFixtures();
    void fixturesMatchXlrd_data();
    void fixturesMatchXlrd();
    void untouchedSaveKeepsEverything_data();
    void untouchedSaveKeepsEverything();
    void editSaveKeepsFormatting_data();
    void editSaveKeepsFormatting();
    void longStringsSurviveSave();
    void builderWorkbook();
    void badInput_data();
    void badInput();
    void failedSaveLeavesOriginal();
};

void TestXlsEngine::rkDecode_data()
{
    QTest::addColumn<uint>("rk");
    QTest::addColumn<double>("value");
    // Bit 1 marks an integer in the upper 30 bits and bit 0 a division by 100. Here 20 << 2 is 80,
    // and with bit 1 set the RK value is 82.
    QTest::newRow("int 20") << uint((20u << 2) | 2u) << 20.0;
    // The cast to unsigned comes before the shift because shifting a negative signed number left
    // is not defined in older C++. The result is 0xFFFFFFE6, so the decoder has to extend the sign
    // when it shifts back.
    QTest::newRow("int -7") << uint((static_cast<uint32_t>(-7) << 2) | 2u) << -7.0;
    QTest::newRow("int/100 12.34") << uint((1234u << 2) | 3u) << 12.34;
    QTest::newRow("int/100 -0.25") << uint((static_cast<uint32_t>(-25) << 2) | 3u) << -0.25;
    // Without the integer bit the value is the high half of a double whose low half is zero: 18.5
    // is 0x4032800000000000.
    QTest::newRow("double 18.5") << uint(0x40328000u) << 18.5;
    QTest::newRow("double/100 0.185") << uint(0x40328000u | 1u) << 0.185;
    // This row and the next are the ends of the signed 30-bit range, 2^29 - 1 and -2^29.
    QTest::newRow("largest int") << uint((0x1FFFFFFFu << 2) | 2u) << 536870911.0;
    QTest::newRow("smallest int") << uint(0x80000002u) << -536870912.0;
}

void TestXlsEngine::rkDecode()
{
    QFETCH(uint, rk);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, so results of the division by 100 need
    // not match to the last bit.
    QCOMPARE(decodeRk(rk), value);
}

void TestXlsEngine::rkEncodeRoundTrip_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("20") << 20.0 << true;
    QTest::newRow("-7") << -7.0 << true;
    QTest::newRow("12.34") << 12.34 << true;
    QTest::newRow("18.5") << 18.5 << true;
    // One more than the largest 30-bit integer. As a power of two it has an empty mantissa, so the
    // double form holds it exactly.
    QTest::newRow("2^29 needs the double form") << 536870912.0 << true;
    // The double 0.1 has bits set in its low half, but as 10 / 100 it fits the integer form with
    // the division bit.
    QTest::newRow("0.1 as hundredths") << 0.1 << true;
    // Times 100 this is 12.3, not a whole number, and neither 0.123 nor 12.3 has a double with an
    // empty low half.
    QTest::newRow("0.123 does not fit") << 0.123 << false;
    QTest::newRow("1e20 does not fit") << 1e20 << false;
    QTest::newRow("pi does not fit") << 3.14159265358979 << false;
    // Too large for 30 bits, and it has more significant bits than the shortened mantissa of the
    // double form can keep.
    QTest::newRow("123456789012 does not fit") << 123456789012.0 << false;
}

void TestXlsEngine::rkEncodeRoundTrip()
{
    QFETCH(double, value);
    QFETCH(bool, fits);
    uint32_t rk = 0;
    QCOMPARE(encodeRk(value, rk), fits);
    // When encodeRk() returns false, rk holds no encoding of the value, so it is not decoded.
    if (fits) QCOMPARE(decodeRk(rk), value);
}

void TestXlsEngine::containerRoundTrip_data()
{
    QTest::addColumn<QList<int>>("sizes");
    // Sizes on both sides of the 64-byte mini sector, up to 4095, the largest stream that still
    // goes into the mini stream.
    QTest::newRow("mini streams only") << QList<int>{10, 63, 64, 65, 4095};
    // From 4096 bytes on a stream gets ordinary sectors of its own. The 0 and 1 cover an empty
    // stream and a tiny one beside the big ones.
    QTest::newRow("cutoff and big") << QList<int>{4096, 4097, 100000, 0, 1};
    // 9 MiB fill 18432 sectors of 512 bytes. One FAT sector describes 128 of them, so 144 FAT
    // sectors are needed and the list has to go on outside the header.
    QTest::newRow("FAT beyond the header's 109 sectors") << QList<int>{9 * 1024 * 1024, 300};
}

void TestXlsEngine::containerRoundTrip()
{
    QFETCH(QList<int>, sizes);
    Cfb c = Cfb::empty();
    for (int i = 0; i < sizes.size(); ++i) {
        QByteArray d(sizes[i], '\0');
        // The pattern starts at the stream's own number, so streams mixed up with each other would
        // not compare equal.
        for (int k = 0; k < d.size(); ++k) d[k] = static_cast<char>((k * 7 + i) & 0xFF);
        c.addTopLevelStream(QStringLiteral("S%1").arg(i), d);
    }
    const QByteArray bytes = c.serialise();
    // Header and sectors are 512 bytes each, so a complete file is a multiple of that.
    QCOMPARE(bytes.size() % 512, 0);
    const Cfb back = Cfb::parse(bytes);
    for (int i = 0; i < sizes.size(); ++i) {
        // The streams were added with a capital S; looking them up in lower case checks that names
        // are matched without regard to case.
        const int e = back.findTopLevel(QStringLiteral("s%1").arg(i));
        // Entry 0 is the root of the directory, so a stream that was found has an index above 0.
        QVERIFY(e > 0);
        QCOMPARE(back.entries[e].data, c.entries[c.findTopLevel(QStringLiteral("S%1").arg(i))].data);
    }
}

void TestXlsEngine::readsFixtures()
{
    // Known content of the LibreOffice workbook, checked without any outside reader.
    const Workbook wb = Workbook::fromFile(fixture(QStringLiteral("lo_formats.xls")));
    QCOMPARE(wb.sheetNames(), (QStringList{"Power", "Country_Table", "Small", "Empty", "Big"}));
    const Sheet &p = wb.sheet(0);
    QCOMPARE(p.usedRows, 7);
    QCOMPARE(p.usedCols, 5);
    QCOMPARE(wb.value(0, 0, 0), Value::ofText(QStringLiteral("Channel")));
    QCOMPARE(wb.value(0, 1, 1), Value::ofNumber(20));
    QCOMPARE(wb.value(0, 1, 2), Value::ofNumber(18.5));
    QCOMPARE(wb.value(0, 1, 3), Value::ofNumber(0.1));
    QCOMPARE(wb.value(0, 2, 1), Value::ofNumber(123456789012.0));
    QCOMPARE(wb.value(0, 2, 2), Value::ofNumber(-7));
    QCOMPARE(wb.value(0, 2, 3), Value::ofNumber(-0.25));
    QCOMPARE(wb.value(0, 3, 1), Value::ofNumber(1e20));
    QCOMPARE(wb.value(0, 4, 1), Value::ofText(QString()));
    QCOMPARE(wb.value(0, 4, 2), Value::ofNumber(536870912.0));
    QCOMPARE(wb.value(0, 5, 3), Value::ofNumber(-1e-5));
    // The cached result equals 20 + 123456789012, the numbers checked above in rows 1 and 2 of the
    // same column.
    QCOMPARE(wb.value(0, 6, 1), Value::ofNumber(123456789032.0));        // formula, cached number
    QCOMPARE(wb.value(0, 6, 2), Value::ofText(QStringLiteral("abcd")));  // formula, cached string
    QCOMPARE(wb.value(0, 6, 3), Value::ofText(QStringLiteral("merged")));
    QCOMPARE(wb.sheet(3).usedRows, 0);
    QCOMPARE(wb.sheet(4).usedRows, 60);
    QCOMPARE(wb.sheet(4).usedCols, 30);
    // Apart from the first cell, checked next, the expected number follows row * 30 + column, here
    // 1799. Swapped rows and columns would give a different number.
    QCOMPARE(wb.value(4, 59, 29), Value::ofNumber(59 * 30 + 29));
    QCOMPARE(wb.value(4, 0, 0), Value::ofNumber(0.5));
    // The green cell and a plain neighbour have different formatting records.
    QVERIFY(wb.xfAt(0, 1, 1) != wb.xfAt(0, 1, 2));

    const Workbook strings = Workbook::fromFile(fixture(QStringLiteral("lo_strings.xls")));
    QCOMPARE(strings.sheet(0).usedRows, 701);
    QCOMPARE(strings.value(0, 699, 1), Value::ofText(QString::fromUtf8("功率 699 µW")));
    // 5000 characters of 16 bits take 10000 bytes, more than the 8224 a BIFF8 record can hold. The
    // next string exceeds the limit with 8-bit characters, so both forms have to be read across a
    // split.
    QCOMPARE(strings.value(0, 700, 0), Value::ofText(QString(5000, QChar(0x529F))));
    QCOMPARE(strings.value(0, 700, 1), Value::ofText(QString(9000, QLatin1Char('x'))));
}

void TestXlsEngine::fixturesMatchXlrd_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &f : kFixtures) QTest::newRow(qPrintable(f)) << f;
}

void TestXlsEngine::fixturesMatchXlrd()
{
    QFETCH(QString, file);
    // xlrd is optional: without it the comparison is skipped, not failed.
    if (!haveXlrd()) QSKIP("/usr/bin/python3 has no xlrd");
    QString err;
    const QJsonObject dump = xlrdDump(fixture(file), &err);
    // An empty dump is how a failed xlrd run shows itself; err then carries the reason.
    QVERIFY2(!dump.isEmpty(), qPrintable(err));
    compareWithXlrd(Workbook::fromFile(fixture(file)), dump);
}

// Reuses the list of fixtures. Qt Test calls this function for the test about to run, so the rows
// belong to that test.
void TestXlsEngine::untouchedSaveKeepsEverything_data() { fixturesMatchXlrd_data(); }

void TestXlsEngine::untouchedSaveKeepsEverything()
{
    QFETCH(QString, file);
    const QByteArray orig = readAll(fixture(file));
    const Workbook a = Workbook::fromBytes(orig);
    const QByteArray saved = a.toBytes();
    const Workbook b = Workbook::fromBytes(saved);
    // The cells are compared before the raw bytes, so that a wrong cell is reported by sheet, row
    // and column and not just as a difference between streams.
    compareBooks(a, b, {});
    QString why;
    QVERIFY2(sameRecords(globalFormatting(a), globalFormatting(b), &why), qPrintable(why));
    // Every other stream of the container (document summaries ...) is kept.
    const Cfb ca = Cfb::parse(orig), cb = Cfb::parse(saved);
    for (const Cfb::Entry &e : ca.entries) {
        // Storages and the root have no stream content to compare, and the Workbook stream gets
        // its own check below.
        if (e.type != Cfb::Stream || e.name == QLatin1String("Workbook")) continue;
        const int i = cb.findTopLevel(e.name);
        QVERIFY2(i > 0, qPrintable(e.name));
        QCOMPARE(cb.entries[i].data, e.data);
    }
    // Nothing changed, so the Workbook stream itself is the same.
    QCOMPARE(cb.entries[cb.findTopLevel(QStringLiteral("Workbook"))].data,
             ca.entries[ca.findTopLevel(QStringLiteral("Workbook"))].data);
}

void TestXlsEngine::editSaveKeepsFormatting_data() { fixturesMatchXlrd_data(); }

void TestXlsEngine::editSaveKeepsFormatting()
{
    QFETCH(QString, file);
    const Workbook orig = Workbook::fromFile(fixture(file));
    // The edits go into a copy, so `orig` stays the reference for values, XF indexes and layout.
    Workbook wb = orig;
    std::set<std::tuple<int, int, int>> edits;
    struct Edit {
        int s, r, c;
        Value v;
    };
    std::vector<Edit> list;
    // In a workbook with one sheet `last` is 0 and all edits land on that sheet. The positions in
    // the list are all different, so no edit overwrites another.
    const int last = orig.sheetCount() - 1;
    list.push_back({0, 0, 0, Value::ofText(QStringLiteral("brand new text"))});
    // Text that looks like a number must come back as text and not be turned into 20.
    list.push_back({0, 1, 1, Value::ofText(QStringLiteral("20.0"))});
    // In lo_formats.xls this cell held 123456789012, which does not fit an RK value, while 0.1
    // does. The cell may therefore need another kind of record after the edit.
    list.push_back({0, 2, 1, Value::ofNumber(0.1)});
    list.push_back({0, 3, 0, Value::ofNumber(-42)});
    list.push_back({0, 1, 0, Value::ofText(QString())});
    list.push_back({last, 5, 1, Value::ofText(QString::fromUtf8("功率 new"))});
    list.push_back({last, 40, 3, Value::ofNumber(1e300)});
    for (const Edit &e : list) {
        // The cell's old XF index is passed along, since the test expects the new value to appear
        // in the old formatting.
        wb.setCell(e.s, e.r, e.c, e.v, orig.xfAt(e.s, e.r, e.c));
        edits.insert({e.s, e.r, e.c});
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("edited.xls"));
    wb.saveAs(out);
    const Workbook back = Workbook::fromFile(out);
    compareBooks(orig, back, edits);
    for (const Edit &e : list) {
        // compareBooks() left these cells out, so their values and XF indexes are checked here.
        QCOMPARE(back.value(e.s, e.r, e.c), e.v);
        QCOMPARE(back.xfAt(e.s, e.r, e.c), orig.xfAt(e.s, e.r, e.c));
    }
    QString why;
    QVERIFY2(sameRecords(globalFormatting(orig), globalFormatting(back), &why), qPrintable(why));
    for (int s = 0; s < orig.sheetCount(); ++s)
        QVERIFY2(sameRecords(sheetLayout(orig.sheet(s)), sheetLayout(back.sheet(s)), &why),
                 qPrintable(orig.sheet(s).name + QStringLiteral(": ") + why));
    // The saved workbook must be the only file in the directory, so a temporary file left behind
    // by saveAs() fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("edited.xls")});
    // New strings and changed cells move the records behind them, so the stored offsets have to be
    // worked out again in the save.
    checkStreamPositions(readAll(out));

    // Comes after the checks that need no outside reader. Without xlrd the test is reported as
    // skipped, though everything above has run.
    if (!haveXlrd()) QSKIP("/usr/bin/python3 has no xlrd");
    const QJsonObject dump = xlrdDump(out, &why);
    QVERIFY2(!dump.isEmpty(), qPrintable(why));
    compareWithXlrd(back, dump);
    // The formatting xlrd sees for the edited cells is that of the original file.
    const QJsonObject before = xlrdDump(fixture(file)).value(QStringLiteral("xf")).toObject();
    const QJsonObject after = dump.value(QStringLiteral("xf")).toObject();
    for (const Edit &e : list) {
        const QString key = QString::number(orig.xfAt(e.s, e.r, e.c));
        // An equal XF index is not enough, because the records it refers to could have changed.
        // The formatting xlrd resolves from it is compared instead, for the indexes present in the
        // first dump.
        if (before.contains(key)) QCOMPARE(after.value(key).toObject(), before.value(key).toObject());
    }
}

void TestXlsEngine::longStringsSurviveSave()
{
    // Our own shared string table with strings split over CONTINUE records (8-bit and 16-bit,
    // the flags byte repeated at each split) reads back in both readers.
    Workbook wb = Workbook::fromFile(fixture(QStringLiteral("lo_strings.xls")));
    // About 12000 bytes of 16-bit characters. The 20000 8-bit ones below need at least three
    // records, so that string is split more than once.
    const QString wide = QString(6000, QChar(0x7387)) + QStringLiteral("end");
    const QString narrow = QString(20000, QLatin1Char('n'));
    // The sheet has 701 rows, so row 701 is the first free one and the writes make the sheet
    // longer.
    wb.setCell(0, 701, 0, Value::ofText(wide), 15);
    wb.setCell(0, 701, 1, Value::ofText(narrow), 15);
    // Even numbers repeat U+00B5, which fits in 8 bits, and odd ones U+05B5, which needs 16. The
    // growing lengths let record ends fall at many different places within the strings.
    for (int i = 0; i < 300; ++i)
        wb.setCell(
            0, 702 + i, 0,
            Value::ofText(QStringLiteral("added %1 ").arg(i) + QString(i, QChar(0x00B5 + (i % 2) * 0x500))),
            15);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("s.xls"));
    wb.saveAs(out);
    const Workbook back = Workbook::fromFile(out);
    QCOMPARE(back.value(0, 701, 0).text, wide);
    QCOMPARE(back.value(0, 701, 1).text, narrow);
    // A string that was there before must also survive, because the additions change the table it
    // is stored in.
    QCOMPARE(back.value(0, 700, 0).text, QString(5000, QChar(0x529F)));
    for (int i = 0; i < 300; ++i)
        QCOMPARE(back.value(0, 702 + i, 0).text,
                 QStringLiteral("added %1 ").arg(i) + QString(i, QChar(0x00B5 + (i % 2) * 0x500)));
    if (!haveXlrd()) QSKIP("/usr/bin/python3 has no xlrd");
    QString err;
    const QJsonObject dump = xlrdDump(out, &err);
    QVERIFY2(!dump.isEmpty(), qPrintable(err));
    compareWithXlrd(back, dump);
}

void TestXlsEngine::builderWorkbook()
{
    BuildBook book;
    BuildSheet s;
    s.name = QStringLiteral("Default");
    BuildFormat head;
    head.bold = true;
    head.border = true;
    BuildFormat green;
    green.fill = Green;
    BuildFormat num;
    num.numberFormat = QStringLiteral("0.00");
    s.set(0, 0, Value::ofText(QStringLiteral("Channel")), head);
    s.set(0, 1, Value::ofText(QStringLiteral("11b")), head);
    s.set(1, 0, Value::ofNumber(1));
    s.set(1, 1, Value::ofNumber(20), green);
    s.set(2, 1, Value::ofNumber(17.25), num);
    s.columnWidths[0] = 4000;
    // The order is first row, first column, last row, last column, all inclusive: row 3, columns 0
    // to 1.
    s.merges.push_back({3, 0, 3, 1});
    book.sheets.push_back(s);
    BuildSheet t;
    t.name = QString::fromUtf8("Country_Table");
    t.set(0, 0, Value::ofText(QStringLiteral("FCC")));
    book.sheets.push_back(t);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("b.xls"));
    QVERIFY(writeAll(out, buildWorkbook(book)));
    const Workbook wb = Workbook::fromFile(out);
    QCOMPARE(wb.sheetNames(), (QStringList{"Default", "Country_Table"}));
    QCOMPARE(wb.value(0, 1, 1), Value::ofNumber(20));
    QCOMPARE(wb.value(0, 2, 1), Value::ofNumber(17.25));
    QCOMPARE(wb.sheet(0).usedRows, 4);  // the merged row counts
    // 15 is the XF index the other tests pass for plain cells. A cell with its own format must not
    // end up with it, and two different formats must not share one index.
    QVERIFY(wb.xfAt(0, 0, 0) != 15 && wb.xfAt(0, 1, 1) != wb.xfAt(0, 0, 0));

    // A workbook without sheets cannot be built; the builder throws instead of returning a file.
    QVERIFY_EXCEPTION_THROWN(buildWorkbook(BuildBook()), Error);
    if (!haveXlrd()) QSKIP("/usr/bin/python3 has no xlrd");
    QString err;
    const QJsonObject dump = xlrdDump(out, &err);
    QVERIFY2(!dump.isEmpty(), qPrintable(err));
    compareWithXlrd(wb, dump);
    const QJsonObject sheet = dump.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    // xlrd gives first row, end row, first column, end column, with the ends exclusive, so {3, 0,
    // 3, 1} turns into 3, 4, 0, 2.
    QCOMPARE(sheet.value(QStringLiteral("merged")).toArray().at(0).toArray(), (QJsonArray{3, 4, 0, 2}));
    QCOMPARE(sheet.value(QStringLiteral("widths")).toObject().value(QStringLiteral("0")).toInt(), 4000);
    const QJsonObject xf = dump.value(QStringLiteral("xf")).toObject();
    // The XF index is taken from the workbook read back, so the test does not depend on how the
    // builder numbers its formats.
    const QJsonObject h = xf.value(QString::number(wb.xfAt(0, 0, 0))).toObject();
    QCOMPARE(h.value(QStringLiteral("bold")).toBool(), true);
    QCOMPARE(h.value(QStringLiteral("borders")).toArray(), (QJsonArray{1, 1, 1, 1}));
    const QJsonObject g = xf.value(QString::number(wb.xfAt(0, 1, 1))).toObject();
    QCOMPARE(g.value(QStringLiteral("pattern")).toInt(), 1);
    QCOMPARE(g.value(QStringLiteral("colour")).toInt(), int(Green));
    QCOMPARE(
        xf.value(QString::number(wb.xfAt(0, 2, 1))).toObject().value(QStringLiteral("format")).toString(),
        QStringLiteral("0.00"));
}

// Each row pairs a damaged file with a part of the expected message. An error for a different
// reason therefore counts as a failure too.
void TestXlsEngine::badInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // The two samples are stored differently: the small book keeps its Workbook stream in the mini
    // stream, and the other file comes from a real spreadsheet program.
    const QByteArray good = smallBook();
    const QByteArray lo = readAll(fixture(QStringLiteral("lo_formats.xls")));

    QTest::newRow("empty file") << QByteArray() << "not a legacy Excel workbook";
    QTest::newRow("text file") << QByteArray("Channel,11b\n1,20\n") << "not a legacy Excel workbook";
    QTest::newRow("BIFF2 file") << QByteArray::fromHex("0900040002001000") << "not a legacy Excel workbook";
    QTest::newRow("signature only") << lo.left(8) << "truncated";
    QTest::newRow("header only") << lo.left(512) << "out of range";
    QTest::newRow("truncated to half") << lo.left(lo.size() / 2) << "damaged";
    QTest::newRow("truncated mini book") << good.left(good.size() - 600) << "damaged";

    {
        Cfb c = Cfb::empty();
        c.addTopLevelStream(QStringLiteral("Other"), QByteArray(100, 'x'));
        QTest::newRow("OLE2 without Workbook stream") << c.serialise() << "not a legacy Excel workbook";
        Cfb d = Cfb::empty();
        d.addTopLevelStream(QStringLiteral("Book"), QByteArray(100, 'x'));
        QTest::newRow("BIFF5 Book stream") << d.serialise() << "BIFF5 or older workbooks are not supported";
    }
    // The stream begins with the BOF record. After its 4-byte header the first payload field is
    // the version, which is overwritten here.
    QTest::newRow("BIFF5 BOF in Workbook stream")
        << patchStream(good, [](QByteArray &s) { wr16(s.data() + 4, 0x0500); })
        << "BIFF5 or older workbooks are not supported";
    QTest::newRow("encrypted") << patchStream(good, [](QByteArray &s) {
        // The end of the first record, its 4-byte header plus its payload. The new record has to
        // start exactly there, or the reader would lose track of the record borders.
        const int bofEnd = 4 + rd16(s.constData() + 2);
        s.insert(bofEnd, QByteArray::fromHex("2f000600010001000100"));
    }) << "encrypted workbooks are not supported";
    // A record is at least 4 bytes long, so cutting off 3 always leaves the last one incomplete.
    QTest::newRow("record runs past the end")
        << patchStream(good, [](QByteArray &s) { s.chop(3); }) << "damaged workbook";
    QTest::newRow("shared string index beyond the table") << patchStream(good, [](QByteArray &s) {
        const int sst = findRecord(s, 0x00FC);
        // Four bytes of header and four of the total count come before the number of unique
        // strings. With that set to 1 only index 0 is valid, and the cell using index 1 must be
        // refused.
        wr32(s.data() + sst + 8, 1);  // claims one unique string; cells use two
    }) << "shared string index out of range";
    QTest::newRow("sheet offset pointing nowhere") << patchStream(good, [](QByteArray &s) {
        const int bs = findRecord(s, 0x0085);
        // Offset 3 lies inside the header of the very first record, so no record starts there.
        wr32(s.data() + bs + 4, 3);
    }) << "does not point at a sheet";

    // Container damage: the directory chain loops onto itself, or starts beyond the file.
    auto withHeader = [&](const QByteArray &f, const std::function<void(QByteArray &)> &edit) {
        QByteArray c = f;
        edit(c);
        return c;
    };
    QTest::newRow("directory chain loops") << withHeader(good, [](QByteArray &f) {
        const uint32_t fatSec = rd32(f.constData() + 76);
        const uint32_t dir = rd32(f.constData() + 48);
        // Sector n starts at 512 * (n + 1) because the header takes the first 512 bytes; sector 0
        // is at 512.
        char *fat = f.data() + 512 * (fatSec + 1);
        const uint32_t next = rd32(fat + 4 * dir);
        // Make the last directory sector point back at the first one.
        uint32_t s = dir;
        uint32_t n = next;
        // A FAT entry holds the number of the next sector, and 0xFFFFFFFE ends the chain. If the
        // directory has a single sector, the loop does not run and that sector is made to point at
        // itself.
        while (n != 0xFFFFFFFEu) {
            s = n;
            n = rd32(fat + 4 * s);
        }
        wr32(fat + 4 * s, dir);
    }) << "sector chain loops";
    QTest::newRow("directory sector beyond the file")
        << withHeader(good, [](QByteArray &f) { wr32(f.data() + 48, 0x00FFFFF0u); }) << "out of range";
    QTest::newRow("FAT sector beyond the file")
        << withHeader(good, [](QByteArray &f) { wr32(f.data() + 76, 0x00FFFFF0u); }) << "out of range";
    // Only the FAT sector count in the header is changed. The reader has to check it against the
    // file size and not rely on it.
    QTest::newRow("huge FAT count") << withHeader(lo, [](QByteArray &f) { wr32(f.data() + 44, 0x7FFFFFFFu); })
                                    << "FAT larger than the file";
    QTest::newRow("mini stream chain loops") << withHeader(good, [](QByteArray &f) {
        // The mini FAT sector: every entry points at entry 0.
        const uint32_t mf = rd32(f.constData() + 60);
        char *m = f.data() + 512 * (mf + 1);
        // 128 entries of 4 bytes fill the whole sector. The small book's Workbook stream lies in
        // the mini stream, so reading it has to follow this chain.
        for (int k = 0; k < 128; ++k) wr32(m + 4 * k, 0);
    }) << "sector chain loops";
}

void TestXlsEngine::badInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    try {
        Workbook::fromBytes(file);
        // Reached only if no exception was thrown. Exceptions of another type than Error are not
        // caught here, so they do not pass as a proper refusal.
        QFAIL("bad input was accepted");
    } catch (const Error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
}

void TestXlsEngine::failedSaveLeavesOriginal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    const QByteArray orig = readAll(fixture(QStringLiteral("lo_formats.xls")));
    QVERIFY(writeAll(path, orig));
    Workbook wb = Workbook::fromFile(path);
    // The change exists in memory only; the failed saves below must not carry it into book.xls.
    wb.setCell(0, 1, 1, Value::ofNumber(1), 15);
    // A directory in the way of the temporary file's rename target makes the save fail.
    QVERIFY_EXCEPTION_THROWN(wb.saveAs(dir.filePath(QStringLiteral("missing/book.xls"))), Error);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("adir.xls")));
    QVERIFY_EXCEPTION_THROWN(wb.saveAs(dir.filePath(QStringLiteral("adir.xls"))), Error);
    QCOMPARE(readAll(path), orig);
    // Only files are listed, so the directory adir.xls does not count, but a temporary file left
    // by either failed save would.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.xls")});
    // A sheet that is full keeps its data when a write lies beyond the limits.
    QVERIFY_EXCEPTION_THROWN(wb.setCell(0, 65536, 0, Value::ofNumber(1), 15), Error);
    QVERIFY_EXCEPTION_THROWN(wb.setCell(0, 0, 256, Value::ofNumber(1), 15), Error);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXlsEngine)
#include "tst_xls_engine.moc"

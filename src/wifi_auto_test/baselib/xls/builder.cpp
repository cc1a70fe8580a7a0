/*
 * Turns a BuildBook into the bytes of an .xls file in two stages. First it writes a skeleton
 * record stream: the globals with fonts, number formats, cell formats and the sheet list, then one
 * substream without cells for each sheet. That stream is wrapped in a new container through Cfb,
 * opened as a Workbook, and setCells adds the values. The formats have to be collected before the
 * globals are written, because cells refer to them by table index, and the same lookup runs again
 * when the cells are set.
 */
#include "wifi_auto_test/baselib/xls/builder.h"

#include "wifi_auto_test/baselib/xls/bytes.h"

#include <set>

namespace xls {

namespace {

// A record is a 16-bit id, a 16-bit data length and the data. The walk in buildWorkbook that
// patches sheet positions relies on this four-byte header.
void putRec(QByteArray &out, uint16_t id, const QByteArray &data)
{
    put16(out, id);
    put16(out, static_cast<uint32_t>(data.size()));
    out.append(data);
}

// Unicode string body with a one- or two-byte length, stored uncompressed only when needed.
QByteArray uniString(const QString &s, bool shortLength)
{
    QByteArray d;
    if (shortLength)
        d.append(static_cast<char>(s.size()));
    else
        put16(d, static_cast<uint32_t>(s.size()));
    // One character above 0xFF switches the whole string to two bytes per character; the flag byte
    // written next tells a reader which form follows. The length counts characters, not bytes, in
    // both forms.
    bool high = false;
    for (QChar c : s) high = high || c.unicode() > 0xFF;
    d.append(static_cast<char>(high ? 1 : 0));
    for (QChar c : s) {
        if (high)
            put16(d, c.unicode());
        else
            d.append(static_cast<char>(c.unicode()));
    }
    return d;
}

QByteArray font(bool bold)
{
    QByteArray d;
    put16(d, 200);     // 10 pt
    put16(d, 0);       // no italic, strike-out ...
    put16(d, 0x7FFF);  // automatic colour
    put16(d, bold ? 700 : 400);
    put16(d, 0);     // no super/subscript
    d.append('\0');  // no underline
    d.append('\0');  // family
    d.append('\0');  // charset
    d.append('\0');
    d.append(uniString(QStringLiteral("Arial"), true));
    return d;
}

// Builds the 20-byte XF record body. Style entries and cell entries share the layout and differ in
// the type word and in how the used-attribute bits are set.
QByteArray xf(int fontIndex, int fmt, bool style, const BuildFormat &f)
{
    QByteArray d(20, '\0');
    char *p = d.data();
    wr16(p, static_cast<uint32_t>(fontIndex));
    wr16(p + 2, static_cast<uint32_t>(fmt));
    // 0xFFF5 marks a style entry, which has no parent; 0x0001 marks a locked cell entry whose
    // parent is style XF 0.
    wr16(p + 4, style ? 0xFFF5 : 0x0001);
    p[6] = 0x20;  // bottom aligned
    // These bits say which attributes the cell format sets itself instead of taking them from its
    // parent style. Bold with a fill, for example, gives 0x08 | 0x40 = 0x48.
    uint8_t used = 0;
    if (!style) {
        if (!f.numberFormat.isEmpty()) used |= 0x04;
        if (f.bold) used |= 0x08;
        if (f.border) used |= 0x20;
        if (f.fill >= 0) used |= 0x40;
    } else if (fontIndex != 0 || fmt != 0) {
        used = 0xF4;
    }
    p[9] = static_cast<char>(used);
    uint32_t b1 = 0, b2 = 0;
    if (f.border) {
        // Line style 1 (thin) for left, right, top and bottom in four bits each, then palette
        // colour 8 for left and right. The top and bottom colours go into b2.
        b1 = 1u | (1u << 4) | (1u << 8) | (1u << 12) | (8u << 16) | (8u << 23);
        b2 = 8u | (8u << 7);
    }
    // Without a fill the pattern colours stay at the automatic indexes 0x40 and 0x41; a fill
    // replaces only the foreground, which is the one a solid pattern shows.
    uint32_t colours = 0x40u | (0x41u << 7);
    if (f.fill >= 0) {
        b2 |= 1u << 26;  // solid pattern
        colours = static_cast<uint32_t>(f.fill & 0x7F) | (0x41u << 7);
    }
    wr32(p + 10, b1);
    wr32(p + 14, b2);
    wr16(p + 18, colours);
    return d;
}

}  // namespace

QByteArray buildWorkbook(const BuildBook &book)
{
    if (book.sheets.empty()) throw Error("a workbook needs at least one sheet");
    std::set<QString> names;
    for (const BuildSheet &s : book.sheets) {
        // Names are compared in lower case, so "Data" and "data" count as repeated. The limit of
        // 31 also keeps the length within the single byte uniString writes for it.
        if (s.name.isEmpty() || s.name.size() > 31 || !names.insert(s.name.toLower()).second)
            throw Error("bad or repeated sheet name: " + s.name.toStdString());
        for (const BuildCell &c : s.cells)
            if (c.row < 0 || c.row > 65535 || c.col < 0 || c.col > 255)
                throw Error("cell outside the sheet limits");
    }

    // Distinct formats -> cell XF 16, 17, ...; number formats -> FORMAT 164, 165, ...
    std::vector<BuildFormat> formats;
    std::vector<QString> numFmts;
    auto fmtIndex = [&](const QString &code) {
        if (code.isEmpty()) return 0;
        for (size_t i = 0; i < numFmts.size(); ++i)
            if (numFmts[i] == code) return 164 + static_cast<int>(i);
        numFmts.push_back(code);
        // The size is taken after the push, so the first code gets 163 + 1 = 164, the same number
        // the search above returns for it later.
        return 163 + static_cast<int>(numFmts.size());
    };
    auto xfIndex = [&](const BuildFormat &f) -> uint16_t {
        // XF 15 is the plain cell format written after the 15 style entries 0 to 14, so distinct
        // formats start at 16.
        if (f.isDefault()) return 15;
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f) return static_cast<uint16_t>(16 + i);
        formats.push_back(f);
        fmtIndex(f.numberFormat);
        return static_cast<uint16_t>(15 + formats.size());
    };
    // Fills formats and numFmts before any record is written. Later xfIndex and fmtIndex calls
    // only find existing entries; a format first seen after this point would have no record in the
    // globals.
    for (const BuildSheet &s : book.sheets)
        for (const BuildCell &c : s.cells) xfIndex(c.format);

    QByteArray g;
    QByteArray bof;
    put16(bof, 0x0600);
    put16(bof, 0x0005);
    put16(bof, 0x0DBB);
    put16(bof, 0x07CC);
    put32(bof, 0);
    put32(bof, 0x06);
    putRec(g, 0x0809, bof);
    QByteArray cp;
    put16(cp, 1200);
    putRec(g, 0x0042, cp);
    QByteArray w1;
    put16(w1, 0);
    put16(w1, 0);
    put16(w1, 0x4000);
    put16(w1, 0x2000);
    put16(w1, 0x0038);
    put16(w1, 0);
    put16(w1, 0);
    put16(w1, 1);
    put16(w1, 0x0258);
    putRec(g, 0x003D, w1);
    for (int i = 0; i < 4; ++i) putRec(g, 0x0031, font(false));
    putRec(g, 0x0031, font(true));  // index 5 (index 4 does not exist)
    for (size_t i = 0; i < numFmts.size(); ++i) {
        QByteArray d;
        put16(d, static_cast<uint32_t>(164 + i));
        d.append(uniString(numFmts[i], false));
        putRec(g, 0x041E, d);
    }
    for (int i = 0; i < 15; ++i) putRec(g, 0x00E0, xf(0, 0, true, BuildFormat()));
    putRec(g, 0x00E0, xf(0, 0, false, BuildFormat()));
    for (const BuildFormat &f : formats)
        putRec(g, 0x00E0, xf(f.bold ? 5 : 0, fmtIndex(f.numberFormat), false, f));
    QByteArray style;
    put16(style, 0x8000);
    style.append('\0');
    style.append('\xFF');
    putRec(g, 0x0293, style);
    for (const BuildSheet &s : book.sheets) {
        QByteArray d;
        put32(d, 0);  // filled in when the workbook is saved
        d.append('\0');
        d.append('\0');
        d.append(uniString(s.name, true));
        putRec(g, 0x0085, d);
    }
    putRec(g, 0x000A, QByteArray());

    QByteArray stream = g;
    std::vector<uint32_t> sheetPos;
    for (size_t si = 0; si < book.sheets.size(); ++si) {
        const BuildSheet &s = book.sheets[si];
        sheetPos.push_back(static_cast<uint32_t>(stream.size()));
        QByteArray b;
        put16(b, 0x0600);
        put16(b, 0x0010);
        put16(b, 0x0DBB);
        put16(b, 0x07CC);
        put32(b, 0);
        put32(b, 0x06);
        putRec(stream, 0x0809, b);
        QByteArray dcw;
        put16(dcw, 8);
        putRec(stream, 0x0055, dcw);
        for (const auto &cw : s.columnWidths) {
            QByteArray d;
            put16(d, static_cast<uint32_t>(cw.first));
            // The first and last column are the same, so each record covers one column; 15 is the
            // default cell format.
            put16(d, static_cast<uint32_t>(cw.first));
            put16(d, static_cast<uint32_t>(cw.second));
            put16(d, 15);
            put16(d, 0);
            put16(d, 0);
            putRec(stream, 0x007D, d);
        }
        putRec(stream, 0x0200, QByteArray(14, '\0'));
        QByteArray w2;
        // The first sheet also gets the selected and active bits, in line with active tab 0 in the
        // window record of the globals.
        put16(w2, si == 0 ? 0x06B6 : 0x00B6);
        put16(w2, 0);
        put16(w2, 0);
        put16(w2, 64);
        put16(w2, 0);
        put16(w2, 0);
        put16(w2, 0);
        put32(w2, 0);
        putRec(stream, 0x023E, w2);
        // A BIFF8 record holds at most 8224 data bytes, so long merge lists are split: 1026 ranges
        // take 2 + 1026 * 8 = 8210 bytes. 2000 merges give records of 1026 and 974.
        for (size_t m = 0; m < s.merges.size(); m += 1026) {
            const size_t n = std::min<size_t>(1026, s.merges.size() - m);
            QByteArray d;
            put16(d, static_cast<uint32_t>(n));
            for (size_t k = m; k < m + n; ++k) {
                const BuildMerge &mg = s.merges[k];
                // The record wants both rows before both columns, unlike the field order of
                // BuildMerge.
                put16(d, mg.row1);
                put16(d, mg.row2);
                put16(d, mg.col1);
                put16(d, mg.col2);
            }
            putRec(stream, 0x00E5, d);
        }
        putRec(stream, 0x000A, QByteArray());
    }
    // Patch the sheet positions, then let the engine lay out cells and strings.
    int at = 0, k = 0;
    // The stream begins with a copy of g, so offsets found in g hold in the stream too. Sheet
    // records were written in book order, which lets k pair each one with its position; the
    // position is the first four data bytes, right after the header.
    while (at + 4 <= g.size()) {
        const uint16_t id = rd16(g.constData() + at);
        const int len = rd16(g.constData() + at + 2);
        if (id == 0x0085) wr32(stream.data() + at + 4, sheetPos[k++]);
        at += 4 + len;
    }
    Cfb c = Cfb::empty();
    c.addTopLevelStream(QStringLiteral("Workbook"), stream);
    Workbook wb = Workbook::fromBytes(c.serialise());
    for (size_t si = 0; si < book.sheets.size(); ++si) {
        std::vector<Workbook::CellWrite> writes;
        writes.reserve(book.sheets[si].cells.size());
        // Each format was registered in the first pass, so this returns the index of an XF record
        // already in the file.
        for (const BuildCell &cell : book.sheets[si].cells)
            writes.push_back({cell.row, cell.col, cell.value, xfIndex(cell.format)});
        wb.setCells(static_cast<int>(si), writes);
    }
    return wb.toBytes();
}

}  // namespace xls

#include "wifi_auto_test/baselib/xls/workbook.h"

#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/xls/bytes.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xls {

namespace {

enum : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kExtSst = 0x00FF,
    kContinue = 0x003C,
    kFilePass = 0x002F,
    kXf = 0x00E0,
    kIndex = 0x020B,
    kDbCell = 0x00D7,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kBlank = 0x0201,
    kMulBlank = 0x00BE,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kFormulaOld = 0x0406,
    kString = 0x0207,
    kShrFmla = 0x04BC,
    kArray = 0x0221,
    kTable = 0x0236,
    kWindow2 = 0x023E,
    kMergedCells = 0x00E5
};
constexpr int kMaxRecord = 8224;

[[noreturn]] void damaged(const std::string &why) { throw Error("damaged workbook: " + why); }

bool isCellTableRecord(uint16_t id)
{
    switch (id) {
    case kRow:
    case kDbCell:
    case kBlank:
    case kMulBlank:
    case kNumber:
    case kRk:
    case kMulRk:
    case kLabelSst:
    case kLabel:
    case kRString:
    case kBoolErr:
    case kFormula:
    case kFormulaOld:
    case kString:
    case kShrFmla:
    case kArray:
    case kTable: return true;
    default: return false;
    }
}

// A cell holds at most this many characters of text.
constexpr int kMaxCellText = 32767;

void checkWrite(int row, int col, const Value &v)
{
    if (row < 0 || row > 65535 || col < 0 || col > 255)
        throw Error("cell position outside the sheet limits (65536 rows, 256 columns)");
    if (v.kind == Value::Text && v.text.size() > kMaxCellText)
        throw Error("text for row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) +
                    " has " + std::to_string(v.text.size()) + " characters; a cell holds at most 32767");
}

// A formula whose whole token list is one PtgExp uses the shared (or array) formula defined at
// the cell it names. FORMULA: row, col, xf, value (8), flags, chn (4), cce, rgce.
bool sharedRefOf(const Record &r, uint32_t *row, uint32_t *col)
{
    if ((r.id != kFormula && r.id != kFormulaOld) || r.data.size() < 27) return false;
    const char *p = r.data.constData();
    if (rd16(p + 20) != 5 || p[22] != 0x01) return false;
    *row = rd16(p + 23);
    *col = rd16(p + 25);
    return true;
}

Record withSharedRef(const Record &r, uint32_t row, uint32_t col)
{
    Record out{r.id, QByteArray(r.data.constData(), 23)};
    put16(out.data, row);
    put16(out.data, col);
    out.data.append(r.data.constData() + 27, r.data.size() - 27);
    return out;
}

// The SHRFMLA record carried by a cell (the definition of the shared formula it anchors).
const Record *sharedDefinitionOf(const Cell &c)
{
    if (!c.extra) return nullptr;
    for (const Record &r : c.extra->raw)
        if (r.id == kShrFmla) return &r;
    return nullptr;
}

// Reads consecutive records from a stream; throws when a record runs past the end.
bool readRecord(const QByteArray &s, int &pos, Record &r)
{
    if (pos + 4 > s.size()) return false;
    r.id = rd16(s.constData() + pos);
    const int len = rd16(s.constData() + pos + 2);
    if (pos + 4 + len > s.size()) damaged("record runs past the end of the workbook stream");
    // The record points into the stream, which the workbook keeps unchanged for its lifetime
    // (copies of a workbook share it); writing to a record's data makes a private copy first.
    r.data = QByteArray::fromRawData(s.constData() + pos + 4, len);
    pos += 4 + len;
    return true;
}

void putRecord(QByteArray &out, uint16_t id, const QByteArray &data)
{
    put16(out, id);
    put16(out, static_cast<uint32_t>(data.size()));
    out.append(data);
}

// Characters of an XLUnicodeString body (after cch and the flags byte) within one record.
QString readChars(const char *p, int avail, int cch, bool high)
{
    QString s;
    const int n = std::min(cch, high ? avail / 2 : avail);
    s.reserve(n);
    for (int i = 0; i < n; ++i) s.append(QChar(high ? rd16(p + 2 * i) : static_cast<unsigned char>(p[i])));
    return s;
}

// Walks the data of a record split into CONTINUE segments.
class Segments {
public:
    void add(const char *p, int n)
    {
        segs_.push_back({p, n});
        left_ += n;
    }
    qint64 left() const { return left_; }
    bool atEnd()
    {
        skipEmpty();
        return si_ >= segs_.size();
    }
    void bytes(char *dst, qint64 n)
    {
        if (n > left_) damaged("shared string table is truncated");
        while (n > 0) {
            skipEmpty();
            const qint64 take = std::min<qint64>(n, segs_[si_].second - off_);
            if (dst) {
                std::memcpy(dst, segs_[si_].first + off_, static_cast<size_t>(take));
                dst += take;
            }
            off_ += static_cast<int>(take);
            left_ -= take;
            n -= take;
        }
    }
    uint32_t u8()
    {
        char c;
        bytes(&c, 1);
        return static_cast<unsigned char>(c);
    }
    uint32_t u16()
    {
        char c[2];
        bytes(c, 2);
        return rd16(c);
    }
    uint32_t u32()
    {
        char c[4];
        bytes(c, 4);
        return rd32(c);
    }
    // Character array that may continue in the next segment behind a fresh flags byte.
    QString chars(int cch, bool high)
    {
        QString s;
        s.reserve(std::min<qint64>(cch, left_));
        int need = cch;
        for (;;) {
            if (si_ < segs_.size()) {
                const int avail = (segs_[si_].second - off_) / (high ? 2 : 1);
                const int take = std::min(need, avail);
                s.append(readChars(segs_[si_].first + off_, take * (high ? 2 : 1), take, high));
                off_ += take * (high ? 2 : 1);
                left_ -= take * (high ? 2 : 1);
                need -= take;
            }
            if (need == 0) break;
            // The rest is in the next segment, which starts with the flags byte again.
            if (si_ < segs_.size()) {
                left_ -= segs_[si_].second - off_;  // a stray half character is dropped
                ++si_;
                off_ = 0;
            }
            if (si_ >= segs_.size() || segs_[si_].second < 1) damaged("shared string table is truncated");
            high = (static_cast<unsigned char>(segs_[si_].first[0]) & 1) != 0;
            off_ = 1;
            left_ -= 1;
        }
        return s;
    }

private:
    void skipEmpty()
    {
        while (si_ < segs_.size() && off_ >= segs_[si_].second) {
            ++si_;
            off_ = 0;
        }
    }
    std::vector<std::pair<const char *, int>> segs_;
    size_t si_ = 0;
    int off_ = 0;
    qint64 left_ = 0;
};

QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

}  // namespace

double decodeRk(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100.0 : v;
}

bool encodeRk(double v, uint32_t &rk)
{
    if (!std::isfinite(v)) return false;
    auto asInt = [&](double d, uint32_t flag) {
        if (d >= -536870912.0 && d < 536870912.0 && d == std::floor(d)) {
            const int32_t i = static_cast<int32_t>(d);
            const uint32_t cand = (static_cast<uint32_t>(i) << 2) | 2u | flag;
            if (decodeRk(cand) == v) {
                rk = cand;
                return true;
            }
        }
        return false;
    };
    auto asDouble = [&](double d, uint32_t flag) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        if (bits & 0x3FFFFFFFFull) return false;
        const uint32_t cand = static_cast<uint32_t>(bits >> 32) | flag;
        if (decodeRk(cand) == v) {
            rk = cand;
            return true;
        }
        return false;
    };
    if (v == 0 && std::signbit(v)) return asDouble(v, 0);
    return asInt(v, 0) || asInt(std::round(v * 100.0), 1) || asDouble(v, 0) || asDouble(v * 100.0, 1);
}

const Cell *Sheet::cell(int row, int col) const
{
    if (row < 0 || col < 0 || col > 255) return nullptr;
    const auto it = cells.find(key(row, col));
    return it == cells.end() ? nullptr : &it->second;
}

Workbook Workbook::fromFile(const QString &path)
{
    const QString why = safe_file::why_unreadable(path, safe_file::kMaxWorkbookBytes);
    if (!why.isEmpty()) throw Error("cannot open " + path.toStdString() + ": " + why.toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error("cannot open " + path.toStdString() + ": " + f.errorString().toStdString());
    return fromBytes(f.read(safe_file::kMaxWorkbookBytes));
}

Workbook Workbook::fromBytes(const QByteArray &file)
{
    if (!Cfb::hasSignature(file)) throw Error("not a legacy Excel workbook (no OLE2 signature)");
    Workbook wb;
    wb.cfb_ = Cfb::parse(file);
    wb.workbookEntry_ = wb.cfb_.findTopLevel(QStringLiteral("Workbook"));
    if (wb.workbookEntry_ < 0 || wb.cfb_.entries[wb.workbookEntry_].type != Cfb::Stream) {
        if (wb.cfb_.findTopLevel(QStringLiteral("Book")) >= 0)
            throw Error("BIFF5 or older workbooks are not supported");
        throw Error("not a legacy Excel workbook (no Workbook stream)");
    }
    const QByteArray &s = wb.cfb_.entries[wb.workbookEntry_].data;

    int pos = 0;
    Record r;
    std::vector<Record> globals;
    if (!readRecord(s, pos, r)) throw Error("not a legacy Excel workbook (empty Workbook stream)");
    if (r.id != kBof || r.data.size() < 4) throw Error("not a legacy Excel workbook (no BOF record)");
    const uint16_t vers = rd16(r.data.constData());
    if (vers != 0x0600)
        throw Error(vers < 0x0600 ? "BIFF5 or older workbooks are not supported"
                                  : "not a legacy Excel workbook (unknown BIFF version)");
    if (rd16(r.data.constData() + 2) != 0x0005)
        throw Error("not a legacy Excel workbook (first substream is not the workbook globals)");
    globals.push_back(r);
    bool ended = false;
    while (readRecord(s, pos, r)) {
        if (r.id == kFilePass) throw Error("encrypted workbooks are not supported");
        globals.push_back(r);
        if (r.id == kEof) {
            ended = true;
            break;
        }
    }
    if (!ended) damaged("workbook globals have no end");
    wb.globals_ = std::move(globals);

    // Substreams: each runs from a BOF to its matching EOF.
    while (pos + 4 <= s.size() && rd16(s.constData() + pos) == kBof) {
        Sheet sh;
        wb.substreamPos_.push_back(static_cast<uint32_t>(pos));
        int depth = 0;
        bool closed = false;
        while (readRecord(s, pos, r)) {
            if (r.id == kBof)
                ++depth;
            else if (r.id == kEof)
                --depth;
            sh.records.push_back(std::move(r));
            if (depth == 0) {
                closed = true;
                break;
            }
        }
        if (!closed) damaged("sheet substream has no end");
        wb.substreams_.push_back(std::make_shared<Sheet>(std::move(sh)));
    }
    wb.trailing_ = s.mid(pos);

    wb.parseGlobals(wb.globals_);
    for (auto &shp : wb.substreams_) {
        Sheet &sh = *shp;
        const Record &bof = sh.records.front();
        sh.worksheet = bof.data.size() >= 4 && rd16(bof.data.constData() + 2) == 0x0010;
        if (sh.worksheet) wb.parseSheet(sh);
    }
    // Sheets in BOUNDSHEET order.
    for (size_t b = 0; b < wb.boundsheetRec_.size(); ++b) {
        const Record &bs = wb.globals_[wb.boundsheetRec_[b]];
        const auto it = std::find(wb.substreamPos_.begin(), wb.substreamPos_.end(), wb.boundsheetPos_[b]);
        if (it == wb.substreamPos_.end()) damaged("a sheet offset does not point at a sheet");
        const int sub = static_cast<int>(it - wb.substreamPos_.begin());
        wb.boundsheetSub_.push_back(sub);
        Sheet &sh = *wb.substreams_[sub];
        const char *p = bs.data.constData();
        sh.visibility = static_cast<uint8_t>(p[4]) & 3;
        const int cch = static_cast<unsigned char>(p[6]);
        const bool high = bs.data.size() > 7 && (p[7] & 1);
        sh.name = readChars(p + 8, bs.data.size() - 8, cch, high);
        const uint8_t dt = static_cast<uint8_t>(p[5]);
        if (dt == 0 && sh.worksheet) wb.sheetOrder_.push_back(sub);
    }
    return wb;
}

void Workbook::parseGlobals(const std::vector<Record> &recs)
{
    for (size_t i = 0; i < recs.size(); ++i) {
        const Record &r = recs[i];
        switch (r.id) {
        case kXf: ++xfCount_; break;
        case kBoundSheet:
            if (r.data.size() < 8) damaged("short sheet record");
            boundsheetRec_.push_back(static_cast<int>(i));
            boundsheetPos_.push_back(rd32(r.data.constData()));
            break;
        case kExtSst: extsstRec_ = static_cast<int>(i); break;
        case kSst: {
            if (sstRec_ >= 0) damaged("two shared string tables");
            sstRec_ = static_cast<int>(i);
            if (r.data.size() < 8) damaged("short shared string table");
            const uint32_t unique = rd32(r.data.constData() + 4);
            Segments seg;
            seg.add(r.data.constData() + 8, r.data.size() - 8);
            for (size_t k = i + 1; k < recs.size() && recs[k].id == kContinue; ++k)
                seg.add(recs[k].data.constData(), recs[k].data.size());
            sst_.reserve(static_cast<size_t>(std::min<qint64>(unique, seg.left() / 3 + 1)));
            // The unique count may lie: read as many strings as there are, up to that count.
            for (uint32_t n = 0; n < unique && !seg.atEnd(); ++n) {
                SstString str;
                const int cch = static_cast<int>(seg.u16());
                const uint32_t flags = seg.u8();
                const uint32_t runs = (flags & 0x08) ? seg.u16() : 0;
                const uint32_t ext = (flags & 0x04) ? seg.u32() : 0;
                if (static_cast<qint64>(cch) > seg.left() || static_cast<qint64>(runs) * 4 + ext > seg.left())
                    damaged("shared string table is truncated");
                str.text = seg.chars(cch, flags & 1);
                if (runs) {
                    str.runs.resize(static_cast<int>(runs * 4));
                    seg.bytes(str.runs.data(), runs * 4);
                }
                if (ext) {
                    str.ext.resize(static_cast<int>(ext));
                    seg.bytes(str.ext.data(), ext);
                }
                if (str.runs.isEmpty() && str.ext.isEmpty() && !sstPlain_.contains(str.text))
                    sstPlain_.insert(str.text, static_cast<int>(sst_.size()));
                sst_.push_back(std::move(str));
            }
            break;
        }
        default: break;
        }
    }
}

void Workbook::parseSheet(Sheet &sh)
{
    int depth = 0;
    int mergeRows = 0, mergeCols = 0;
    CellMap::Vec &cells = sh.cells.raw();
    cells.reserve(sh.records.size());
    auto need = [](const Record &r, int n) {
        if (r.data.size() < n) damaged("short cell record");
    };
    auto put = [&](int row, int col, Cell &&c) {
        if (col > 255) damaged("cell column out of range");
        // Collected in file order; sorted once at the end.
        cells.emplace_back(Sheet::key(row, col), std::move(c));
    };
    for (size_t i = 0; i < sh.records.size(); ++i) {
        const Record &r = sh.records[i];
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            --depth;
            continue;
        }
        if (depth != 1) continue;
        if (isCellTableRecord(r.id)) {
            if (sh.cellFirst < 0) sh.cellFirst = static_cast<int>(i);
            sh.cellLast = static_cast<int>(i);
        }
        const char *p = r.data.constData();
        switch (r.id) {
        case kRow:
            need(r, 16);
            sh.rows[rd16(p)] = r;
            break;
        case kBlank: {
            need(r, 6);
            Cell c;
            c.type = CellType::Blank;
            c.xf = rd16(p + 4);
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kMulBlank: {
            need(r, 6);
            const int row = rd16(p), first = rd16(p + 2);
            const int n = (r.data.size() - 6) / 2;
            for (int k = 0; k < n; ++k) {
                Cell c;
                c.type = CellType::Blank;
                c.xf = rd16(p + 4 + 2 * k);
                put(row, first + k, std::move(c));
            }
            break;
        }
        case kNumber: {
            need(r, 14);
            Cell c;
            c.type = CellType::Number;
            c.xf = rd16(p + 4);
            c.number = rdDouble(p + 6);
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kRk: {
            need(r, 10);
            Cell c;
            c.type = CellType::Number;
            c.xf = rd16(p + 4);
            c.number = decodeRk(rd32(p + 6));
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kMulRk: {
            need(r, 6);
            const int row = rd16(p), first = rd16(p + 2);
            const int n = (r.data.size() - 6) / 6;
            for (int k = 0; k < n; ++k) {
                Cell c;
                c.type = CellType::Number;
                c.xf = rd16(p + 4 + 6 * k);
                c.number = decodeRk(rd32(p + 6 + 6 * k));
                put(row, first + k, std::move(c));
            }
            break;
        }
        case kLabelSst: {
            need(r, 10);
            Cell c;
            c.type = CellType::Text;
            c.xf = rd16(p + 4);
            const uint32_t idx = rd32(p + 6);
            if (idx >= sst_.size()) damaged("shared string index out of range");
            c.sst = static_cast<int>(idx);
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kLabel:
        case kRString: {
            need(r, 9);
            Cell c;
            c.type = CellType::Text;
            c.xf = rd16(p + 4);
            auto ex = std::make_shared<CellExtra>();
            ex->text = readChars(p + 9, r.data.size() - 9, rd16(p + 6), p[8] & 1);
            ex->raw.push_back(r);
            c.extra = std::move(ex);
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kBoolErr: {
            need(r, 8);
            Cell c;
            c.type = p[7] ? CellType::Error : CellType::Boolean;
            c.xf = rd16(p + 4);
            c.number = static_cast<unsigned char>(p[6]);
            put(rd16(p), rd16(p + 2), std::move(c));
            break;
        }
        case kFormula:
        case kFormulaOld: {
            need(r, 20);
            Cell c;
            c.formula = true;
            c.xf = rd16(p + 4);
            auto ex = std::make_shared<CellExtra>();
            ex->raw.push_back(r);
            // Records that belong to this formula follow it directly.
            size_t k = i + 1;
            while (k < sh.records.size() && (sh.records[k].id == kString || sh.records[k].id == kShrFmla ||
                                             sh.records[k].id == kArray || sh.records[k].id == kTable ||
                                             sh.records[k].id == kContinue)) {
                ex->raw.push_back(sh.records[k]);
                ++k;
            }
            if (rd16(p + 12) == 0xFFFF) {
                const int kind = static_cast<unsigned char>(p[6]);
                if (kind == 0) {
                    c.type = CellType::Text;
                    // Cached string result: the STRING record, maybe continued.
                    for (size_t j = 1; j < ex->raw.size(); ++j) {
                        if (ex->raw[j].id != kString) continue;
                        const Record &sr = ex->raw[j];
                        if (sr.data.size() >= 3) {
                            Segments seg;
                            seg.add(sr.data.constData() + 3, sr.data.size() - 3);
                            for (size_t q = j + 1; q < ex->raw.size() && ex->raw[q].id == kContinue; ++q)
                                seg.add(ex->raw[q].data.constData(), ex->raw[q].data.size());
                            try {
                                ex->text = seg.chars(rd16(sr.data.constData()), sr.data.at(2) & 1);
                            } catch (const Error &) {
                                ex->text.clear();
                            }
                        }
                        break;
                    }
                } else if (kind == 1) {
                    c.type = CellType::Boolean;
                    c.number = static_cast<unsigned char>(p[8]);
                } else if (kind == 2) {
                    c.type = CellType::Error;
                    c.number = static_cast<unsigned char>(p[8]);
                } else {
                    c.type = CellType::Text;  // empty string result
                }
            } else {
                c.type = CellType::Number;
                c.number = rdDouble(p + 6);
            }
            c.extra = std::move(ex);
            const int row = rd16(p), col = rd16(p + 2);
            i = k - 1;
            if (static_cast<int>(i) > sh.cellLast) sh.cellLast = static_cast<int>(i);
            put(row, col, std::move(c));
            break;
        }
        case kColInfo:
            if (r.data.size() >= 8) {
                if (sh.columnXf.empty()) sh.columnXf.assign(256, -1);
                const int first = rd16(p), last = std::min<int>(rd16(p + 2), 255);
                for (int col = first; col <= last; ++col) sh.columnXf[col] = rd16(p + 6);
            }
            break;
        case kMergedCells: {
            // Readers count merged ranges into the used area.
            const int n = r.data.size() >= 2 ? std::min<int>(rd16(p), (r.data.size() - 2) / 8) : 0;
            for (int k = 0; k < n; ++k) {
                const char *m = p + 2 + 8 * k;
                mergeRows = std::max<int>(mergeRows, rd16(m + 2) + 1);
                mergeCols = std::max<int>(mergeCols, std::min<int>(rd16(m + 6), 255) + 1);
            }
            break;
        }
        default: break;
        }
    }
    // Row and column order; when a file gives one cell twice the later record wins.
    const bool ordered = std::adjacent_find(cells.begin(), cells.end(),
                                            [](const CellMap::value_type &a, const CellMap::value_type &b) {
                                                return a.first >= b.first;
                                            }) == cells.end();
    if (!ordered)
        std::stable_sort(
            cells.begin(), cells.end(),
            [](const CellMap::value_type &a, const CellMap::value_type &b) { return a.first < b.first; });
    size_t w = ordered ? cells.size() : 0;
    for (size_t i = w; i < cells.size(); ++i) {
        if (w > 0 && cells[w - 1].first == cells[i].first)
            cells[w - 1] = std::move(cells[i]);
        else if (w != i)
            cells[w++] = std::move(cells[i]);
        else
            ++w;
    }
    cells.resize(w);
    sh.usedRows = mergeRows;
    sh.usedCols = mergeCols;
    for (const auto &kv : sh.cells) {
        sh.usedRows = std::max<int>(sh.usedRows, static_cast<int>(kv.first / 256) + 1);
        sh.usedCols = std::max<int>(sh.usedCols, static_cast<int>(kv.first % 256) + 1);
    }
}

const Sheet &Workbook::sheet(int index) const
{
    if (index < 0 || index >= sheetCount()) throw Error("sheet index out of range");
    return *substreams_[sheetOrder_[index]];
}

int Workbook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < sheetCount(); ++i)
        if (sheet(i).name == name) return i;
    return -1;
}

QStringList Workbook::sheetNames() const
{
    QStringList out;
    for (int i = 0; i < sheetCount(); ++i) out << sheet(i).name;
    return out;
}

Value Workbook::valueOf(const Cell &c) const
{
    switch (c.type) {
    case CellType::Number:
    case CellType::Boolean: return Value::ofNumber(c.number);
    case CellType::Text:
        return Value::ofText(c.sst >= 0 ? sst_[c.sst].text : c.extra ? c.extra->text : QString());
    case CellType::Error: return Value::ofText(errorText(static_cast<int>(c.number)));
    default: return Value::ofText(QString());
    }
}

Value Workbook::value(int s, int row, int col) const
{
    const Cell *c = sheet(s).cell(row, col);
    return c ? valueOf(*c) : Value::ofText(QString());
}

uint16_t Workbook::xfAt(int s, int row, int col) const
{
    const Sheet &sh = sheet(s);
    if (const Cell *c = sh.cell(row, col)) return c->xf;
    const auto rit = sh.rows.find(static_cast<uint32_t>(row));
    if (rit != sh.rows.end()) {
        const uint32_t flags = rd32(rit->second.data.constData() + 12);
        if (flags & 0x80) return static_cast<uint16_t>((flags >> 16) & 0x0FFF);
    }
    if (col >= 0 && col < static_cast<int>(sh.columnXf.size()) && sh.columnXf[col] >= 0)
        return static_cast<uint16_t>(sh.columnXf[col]);
    return 15;
}

int Workbook::internSst(const QString &s)
{
    const auto it = sstPlain_.constFind(s);
    if (it != sstPlain_.constEnd()) return it.value();
    SstString str;
    str.text = s;
    sst_.push_back(str);
    const int idx = static_cast<int>(sst_.size()) - 1;
    sstPlain_.insert(s, idx);
    sstChanged_ = true;
    return idx;
}

void Workbook::setCell(int s, int row, int col, const Value &v, uint16_t xf)
{
    if (s < 0 || s >= sheetCount()) throw Error("sheet index out of range");
    checkWrite(row, col, v);
    std::shared_ptr<Sheet> &slot = substreams_[sheetOrder_[s]];
    if (slot.use_count() > 1) slot = std::make_shared<Sheet>(*slot);
    Sheet &sh = *slot;
    std::vector<std::pair<uint32_t, Record>> lost;
    const auto before = sh.cells.lower_bound(Sheet::key(row, col));
    if (before != sh.cells.end() && before->first == Sheet::key(row, col))
        if (const Record *def = sharedDefinitionOf(before->second)) lost.emplace_back(before->first, *def);
    Cell c;
    c.xf = xf;
    if (v.kind == Value::Number) {
        c.type = CellType::Number;
        c.number = v.number;
    } else if (v.kind == Value::Text && !v.text.isEmpty()) {
        c.type = CellType::Text;
        c.sst = internSst(v.text);
    } else {
        c.type = CellType::Blank;
    }
    sh.cells[Sheet::key(row, col)] = std::move(c);
    if (sh.touchedRows.size() <= static_cast<size_t>(row))
        sh.touchedRows.resize(static_cast<size_t>(row) + 1, false);
    sh.touchedRows[row] = true;
    sh.usedRows = std::max(sh.usedRows, row + 1);
    sh.usedCols = std::max(sh.usedCols, col + 1);
    sh.dirty = true;
    keepSharedFormulas(sh, lost);
}

void Workbook::setCells(int s, const std::vector<CellWrite> &writes)
{
    if (s < 0 || s >= sheetCount()) throw Error("sheet index out of range");
    for (const CellWrite &w : writes) checkWrite(w.row, w.col, w.value);
    if (writes.empty()) return;
    // Sheets are shared between copies of a workbook until one of them is written to; the
    // merge below then reads the shared cells and builds this copy's own.
    std::shared_ptr<Sheet> &slot = substreams_[sheetOrder_[s]];
    std::shared_ptr<const Sheet> source = slot;
    if (slot.use_count() > 2) {
        auto fresh = std::make_shared<Sheet>();
        const Sheet &o = *slot;
        fresh->name = o.name;
        fresh->visibility = o.visibility;
        fresh->records = o.records;
        fresh->rows = o.rows;
        fresh->cellFirst = o.cellFirst;
        fresh->cellLast = o.cellLast;
        fresh->usedRows = o.usedRows;
        fresh->usedCols = o.usedCols;
        fresh->worksheet = o.worksheet;
        fresh->dirty = o.dirty;
        fresh->touchedRows = o.touchedRows;
        fresh->columnXf = o.columnXf;
        slot = fresh;
    } else {
        source.reset();
    }
    Sheet &sh = *slot;

    CellMap::Vec add;
    add.reserve(writes.size());
    for (const CellWrite &w : writes) {
        Cell c;
        c.xf = w.xf;
        if (w.value.kind == Value::Number) {
            c.type = CellType::Number;
            c.number = w.value.number;
        } else if (w.value.kind == Value::Text && !w.value.text.isEmpty()) {
            c.type = CellType::Text;
            c.sst = internSst(w.value.text);
        } else {
            c.type = CellType::Blank;
        }
        add.emplace_back(Sheet::key(w.row, w.col), std::move(c));
        if (sh.touchedRows.size() <= static_cast<size_t>(w.row))
            sh.touchedRows.resize(static_cast<size_t>(w.row) + 1, false);
        sh.touchedRows[w.row] = true;
        sh.usedRows = std::max(sh.usedRows, w.row + 1);
        sh.usedCols = std::max(sh.usedCols, w.col + 1);
    }
    auto byKey = [](const CellMap::value_type &a, const CellMap::value_type &b) { return a.first < b.first; };
    if (!std::is_sorted(add.begin(), add.end(), byKey)) std::stable_sort(add.begin(), add.end(), byKey);
    // Merge: the old cells and the written ones, a written cell replacing an old one.
    CellMap::Vec &own = sh.cells.raw();
    const CellMap::Vec &old = source ? source->cells.raw() : own;
    CellMap::Vec merged;
    merged.reserve(old.size() + add.size());
    std::vector<std::pair<uint32_t, Record>> lost;
    size_t i = 0, j = 0;
    while (i < old.size() || j < add.size()) {
        if (j < add.size() && j + 1 < add.size() && add[j + 1].first == add[j].first) {
            ++j;  // a later write of the same cell wins
            continue;
        }
        if (j >= add.size() || (i < old.size() && old[i].first < add[j].first)) {
            if (source)
                merged.push_back(old[i++]);
            else
                merged.push_back(std::move(own[i++]));
        } else {
            if (i < old.size() && old[i].first == add[j].first) {
                if (const Record *def = sharedDefinitionOf(old[i].second))
                    lost.emplace_back(old[i].first, *def);
                ++i;
            }
            merged.push_back(std::move(add[j++]));
        }
    }
    own.swap(merged);
    sh.dirty = true;
    keepSharedFormulas(sh, lost);
}

void Workbook::keepSharedFormulas(Sheet &sh, const std::vector<std::pair<uint32_t, Record>> &lost)
{
    // The cells of a shared formula point at the cell that carries its definition. When that
    // cell is overwritten, the definition moves to the first remaining cell (and the others are
    // pointed at it), so that readers still find the formula of every other cell.
    for (const auto &gone : lost) {
        const uint32_t aRow = gone.first / 256, aCol = gone.first % 256;
        const char *d = gone.second.data.constData();
        if (gone.second.data.size() < 8) continue;
        const uint32_t r0 = rd16(d), r1 = rd16(d + 2);
        const uint32_t c0 = static_cast<unsigned char>(d[4]), c1 = static_cast<unsigned char>(d[5]);
        std::vector<uint32_t> users;  // keys in row-major order
        for (auto it = sh.cells.lower_bound(r0 * 256); it != sh.cells.end() && it->first / 256 <= r1; ++it) {
            const uint32_t col = it->first % 256;
            uint32_t row = 0, ref = 0;
            if (col < c0 || col > c1 || !it->second.extra || it->second.extra->raw.empty()) continue;
            if (sharedRefOf(it->second.extra->raw.front(), &row, &ref) && row == aRow && ref == aCol)
                users.push_back(it->first);
        }
        if (users.empty()) continue;
        // One definition over the remaining cells when the first of them is the top-left corner
        // of their bounding box; otherwise one definition per row.
        uint32_t minCol = 255;
        for (uint32_t k : users) minCol = std::min(minCol, k % 256);
        std::vector<std::vector<uint32_t>> groups;
        if (users.front() % 256 == minCol) {
            groups.push_back(users);
        } else {
            for (uint32_t k : users) {
                if (groups.empty() || groups.back().front() / 256 != k / 256) groups.emplace_back();
                groups.back().push_back(k);
            }
        }
        for (const std::vector<uint32_t> &g : groups) {
            const uint32_t nRow = g.front() / 256, nCol = g.front() % 256;
            uint32_t lastRow = nRow, lastCol = nCol;
            for (uint32_t k : g) {
                lastRow = std::max(lastRow, k / 256);
                lastCol = std::max(lastCol, k % 256);
            }
            // SHRFMLA: first row, last row, first column, last column, reserved, use count, formula.
            Record def{kShrFmla, QByteArray()};
            put16(def.data, nRow);
            put16(def.data, lastRow);
            def.data.append(static_cast<char>(nCol));
            def.data.append(static_cast<char>(lastCol));
            def.data.append(d[6]);
            def.data.append(static_cast<char>(std::min<size_t>(g.size(), 255)));
            def.data.append(d + 8, gone.second.data.size() - 8);
            for (uint32_t k : g) {
                Cell &c = sh.cells[k];
                auto ex = std::make_shared<CellExtra>(*c.extra);
                ex->raw.front() = withSharedRef(ex->raw.front(), nRow, nCol);
                if (k == g.front())
                    ex->raw.insert(ex->raw.begin() + 1, def);  // the definition follows its FORMULA
                c.extra = std::move(ex);
            }
        }
    }
}

// Rows of a sheet that need a ROW record: those that had one and those holding cells.
static std::vector<uint32_t> sheetRows(const Sheet &sh)
{
    std::vector<uint32_t> rows;
    rows.reserve(sh.rows.size() + 64);
    auto a = sh.rows.begin();
    auto c = sh.cells.begin();
    while (a != sh.rows.end() || c != sh.cells.end()) {
        uint32_t next;
        if (c == sh.cells.end() || (a != sh.rows.end() && a->first <= c->first / 256))
            next = a->first;
        else
            next = c->first / 256;
        if (rows.empty() || rows.back() != next) rows.push_back(next);
        if (a != sh.rows.end() && a->first == next) ++a;
        while (c != sh.cells.end() && c->first / 256 == next) ++c;
    }
    return rows;
}

// Writes the rows, cells and DBCELL index blocks of an edited sheet; `dbcells` gets the
// offsets (within `out`) of the DBCELL records.
void Workbook::generateCellTable(const Sheet &sh, const std::vector<uint32_t> &rows, QByteArray &out,
                                 std::vector<int> &dbcells) const
{
    auto head = [&](uint16_t id, int len) {
        put16(out, id);
        put16(out, static_cast<uint32_t>(len));
    };
    size_t i = 0;
    std::vector<int> rowStart;
    while (i < rows.size()) {
        const uint32_t block = rows[i] / 32;
        size_t j = i;
        while (j < rows.size() && rows[j] / 32 == block) ++j;
        const int firstRowRec = out.size();
        for (size_t k = i; k < j; ++k) {
            const uint32_t row = rows[k];
            const auto rit = sh.rows.find(row);
            char rr[16];
            if (rit != sh.rows.end()) {
                // The reader keeps only ROW records of 16 bytes or more; the bound is for the compiler.
                const QByteArray &rec = rit->second.data;
                std::memset(rr, 0, 16);
                std::memcpy(rr, rec.constData(), std::min<size_t>(16, size_t(rec.size())));
            } else {
                std::memset(rr, 0, 16);
                wr16(rr, row);
                wr16(rr + 6, 0x00FF);
                wr32(rr + 12, 0x000F0100);
            }
            if (rit == sh.rows.end() || (row < sh.touchedRows.size() && sh.touchedRows[row])) {
                auto c0 = sh.cells.lower_bound(row * 256);
                int lo = 0, hi = 0;
                if (c0 != sh.cells.end() && c0->first / 256 == row) {
                    lo = static_cast<int>(c0->first % 256);
                    auto c1 = sh.cells.lower_bound((row + 1) * 256);
                    --c1;
                    hi = static_cast<int>(c1->first % 256) + 1;
                }
                wr16(rr + 2, static_cast<uint32_t>(lo));
                wr16(rr + 4, static_cast<uint32_t>(hi));
            }
            head(kRow, 16);
            out.append(rr, 16);
            if (rit != sh.rows.end() && rit->second.data.size() > 16)
                out.append(rit->second.data.constData() + 16, rit->second.data.size() - 16);
        }
        rowStart.clear();
        for (size_t k = i; k < j; ++k) {
            const uint32_t row = rows[k];
            rowStart.push_back(out.size());
            for (auto it = sh.cells.lower_bound(row * 256); it != sh.cells.end() && it->first / 256 == row;
                 ++it) {
                const Cell &c = it->second;
                const uint32_t col = it->first % 256;
                if (c.extra && !c.extra->raw.empty()) {
                    for (const Record &r : c.extra->raw) putRecord(out, r.id, r.data);
                    continue;
                }
                char d[14];
                wr16(d, row);
                wr16(d + 2, col);
                wr16(d + 4, c.xf);
                switch (c.type) {
                case CellType::Number: {
                    uint32_t rk;
                    if (encodeRk(c.number, rk)) {
                        head(kRk, 10);
                        wr32(d + 6, rk);
                        out.append(d, 10);
                    } else {
                        head(kNumber, 14);
                        out.append(d, 6);
                        putDouble(out, c.number);
                    }
                    break;
                }
                case CellType::Text:
                    head(kLabelSst, 10);
                    wr32(d + 6, static_cast<uint32_t>(c.sst));
                    out.append(d, 10);
                    break;
                case CellType::Boolean:
                case CellType::Error:
                    head(kBoolErr, 8);
                    d[6] = static_cast<char>(static_cast<int>(c.number));
                    d[7] = static_cast<char>(c.type == CellType::Error ? 1 : 0);
                    out.append(d, 8);
                    break;
                default:
                    head(kBlank, 6);
                    out.append(d, 6);
                    break;
                }
            }
        }
        // DBCELL: back to the first ROW record, then from row to row of first cells.
        const int db = out.size();
        dbcells.push_back(db);
        head(kDbCell, 4 + 2 * static_cast<int>(j - i));
        put32(out, static_cast<uint32_t>(db - firstRowRec));
        const int secondRow = firstRowRec + 20;
        for (size_t k = 0; k < rowStart.size(); ++k) {
            const int d = k == 0 ? rowStart[0] - secondRow : rowStart[k] - rowStart[k - 1];
            put16(out, static_cast<uint32_t>(std::clamp(d, 0, 0xFFFF)));
        }
        i = j;
    }
}

QByteArray Workbook::sheetBytes(const Sheet &sh, uint32_t base) const
{
    // Where the regenerated table goes in an edited sheet, and which records it replaces.
    int insertAt = -1, skipFrom = 0, skipTo = -1;
    std::vector<uint32_t> rows;
    int nDb = 0;
    if (sh.dirty) {
        rows = sheetRows(sh);
        for (size_t k = 0; k < rows.size(); ++k)
            if (k == 0 || rows[k] / 32 != rows[k - 1] / 32) ++nDb;
        insertAt = sh.cellFirst;
        if (insertAt < 0) {
            // No cell table yet: after DIMENSIONS, else before WINDOW2, else before EOF.
            int depth = 0;
            for (size_t i = 0; i < sh.records.size() && insertAt < 0; ++i) {
                const uint16_t id = sh.records[i].id;
                if (id == kBof)
                    ++depth;
                else if (id == kEof)
                    --depth;
                else if (depth == 1 && id == kDimensions)
                    insertAt = static_cast<int>(i) + 1;
            }
            for (size_t i = 0; i < sh.records.size() && insertAt < 0; ++i)
                if (sh.records[i].id == kWindow2) insertAt = static_cast<int>(i);
            if (insertAt < 0) insertAt = static_cast<int>(sh.records.size()) - 1;
            skipFrom = insertAt;
            skipTo = insertAt - 1;
        } else {
            skipFrom = sh.cellFirst;
            skipTo = sh.cellLast;
        }
    } else {
        int depth = 0;
        for (const Record &r : sh.records) {
            if (r.id == kBof)
                ++depth;
            else if (r.id == kEof)
                --depth;
            else if (depth == 1 && r.id == kDbCell)
                ++nDb;
        }
    }

    QByteArray out;
    qint64 total = 0;
    for (const Record &r : sh.records) total += 4 + r.data.size();
    out.reserve(static_cast<int>(total + total / 2 + 4 * nDb + 64));
    int indexAt = -1;
    uint32_t defColPos = 0;
    std::vector<int> dbPos;
    int depth = 0;
    auto emitRec = [&](const Record &r) {
        if (r.id == kBof)
            ++depth;
        else if (r.id == kEof)
            --depth;
        if (depth == 1 && r.id == kIndex && r.data.size() >= 16 && indexAt < 0) {
            indexAt = out.size();
            QByteArray d = r.data.left(16);
            if (sh.dirty) {
                wr32(d.data() + 4, rows.empty() ? 0 : rows.front());
                wr32(d.data() + 8, rows.empty() ? 0 : rows.back() + 1);
            }
            d.append(QByteArray(4 * nDb, '\0'));
            putRecord(out, kIndex, d);
            return;
        }
        if (depth == 1 && r.id == kDimensions && sh.dirty && r.data.size() >= 14) {
            QByteArray d = r.data;
            uint32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
            if (!sh.cells.empty()) {
                r0 = sh.cells.begin()->first / 256;
                r1 = sh.cells.rbegin()->first / 256 + 1;
                c0 = 255;
                for (const auto &kv : sh.cells) {
                    c0 = std::min(c0, kv.first % 256);
                    c1 = std::max(c1, kv.first % 256 + 1);
                }
            }
            wr32(d.data(), r0);
            wr32(d.data() + 4, r1);
            wr16(d.data() + 8, c0);
            wr16(d.data() + 10, c1);
            putRecord(out, r.id, d);
            return;
        }
        if (depth == 1 && r.id == kDefColWidth) defColPos = base + static_cast<uint32_t>(out.size());
        if (depth == 1 && r.id == kDbCell) dbPos.push_back(out.size());
        putRecord(out, r.id, r.data);
    };

    if (!sh.dirty) {
        for (const Record &r : sh.records) emitRec(r);
    } else {
        for (int i = 0; i < skipFrom; ++i) emitRec(sh.records[i]);
        generateCellTable(sh, rows, out, dbPos);
        // Anything else that sat between cell records keeps its order after the table.
        bool afterCell = false;
        int inner = 1;
        for (int i = skipFrom; i <= skipTo; ++i) {
            const Record &r = sh.records[i];
            if (r.id == kBof) ++inner;
            const bool cellRec = inner == 1 && (isCellTableRecord(r.id) || (r.id == kContinue && afterCell));
            if (r.id == kEof) --inner;
            afterCell = cellRec;
            if (!cellRec) emitRec(r);
        }
        for (size_t i = static_cast<size_t>(skipTo + 1); i < sh.records.size(); ++i) emitRec(sh.records[i]);
    }

    // INDEX holds stream positions of DEFCOLWIDTH and of every DBCELL.
    if (indexAt >= 0) {
        char *d = out.data() + indexAt + 4;
        if (rd32(d + 12) != 0)  // some writers leave the DEFCOLWIDTH position empty; so do we
            wr32(d + 12, defColPos);
        for (size_t k = 0; k < dbPos.size() && static_cast<int>(k) < nDb; ++k)
            wr32(d + 16 + 4 * k, base + static_cast<uint32_t>(dbPos[k]));
    }
    return out;
}

QByteArray Workbook::sstBytes(uint32_t base, QByteArray &extsst) const
{
    uint32_t total = 0;
    for (const auto &sh : substreams_)
        for (const auto &kv : sh->cells)
            if (kv.second.sst >= 0) ++total;
    const uint32_t n = static_cast<uint32_t>(sst_.size());
    const uint32_t dsst = std::max<uint32_t>(8, (n + 127) / 128);

    QByteArray out, rec;
    uint16_t id = kSst;
    qint64 recStart = base;
    put32(rec, total);
    put32(rec, n);
    auto flush = [&]() {
        putRecord(out, id, rec);
        recStart += 4 + rec.size();
        rec.clear();
        id = kContinue;
    };
    put16(extsst, dsst);
    for (uint32_t i = 0; i < n; ++i) {
        const SstString &s = sst_[i];
        bool high = false;
        for (QChar ch : s.text)
            if (ch.unicode() > 0xFF) {
                high = true;
                break;
            }
        const int bpc = high ? 2 : 1;
        const int hdr = 3 + (s.runs.isEmpty() ? 0 : 2) + (s.ext.isEmpty() ? 0 : 4);
        if (rec.size() + hdr + (s.text.isEmpty() ? 0 : bpc) > kMaxRecord) flush();
        if (i % dsst == 0) {
            put32(extsst, static_cast<uint32_t>(recStart + 4 + rec.size()));
            put16(extsst, static_cast<uint32_t>(4 + rec.size()));
            put16(extsst, 0);
        }
        put16(rec, static_cast<uint32_t>(s.text.size()));
        rec.append(
            static_cast<char>((high ? 1 : 0) | (s.ext.isEmpty() ? 0 : 4) | (s.runs.isEmpty() ? 0 : 8)));
        if (!s.runs.isEmpty()) put16(rec, static_cast<uint32_t>(s.runs.size() / 4));
        if (!s.ext.isEmpty()) put32(rec, static_cast<uint32_t>(s.ext.size()));
        int done = 0;
        while (done < s.text.size()) {
            const int room = (kMaxRecord - rec.size()) / bpc;
            if (room <= 0) {
                flush();
                rec.append(static_cast<char>(high ? 1 : 0));
                continue;
            }
            const int take = std::min<int>(room, s.text.size() - done);
            for (int k = 0; k < take; ++k) {
                const uint16_t u = s.text.at(done + k).unicode();
                if (high)
                    put16(rec, u);
                else
                    rec.append(static_cast<char>(u));
            }
            done += take;
        }
        for (int k = 0; k + 4 <= s.runs.size(); k += 4) {
            if (rec.size() + 4 > kMaxRecord) flush();
            rec.append(s.runs.constData() + k, 4);
        }
        for (int k = 0; k < s.ext.size();) {
            if (rec.size() >= kMaxRecord) flush();
            const int take = std::min(kMaxRecord - rec.size(), s.ext.size() - k);
            rec.append(s.ext.constData() + k, take);
            k += take;
        }
    }
    flush();
    return out;
}

QByteArray Workbook::toBytes() const
{
    bool anyDirty = false;
    for (const auto &sh : substreams_) anyDirty = anyDirty || sh->dirty;
    const bool rebuildSst = anyDirty || sstChanged_;

    // Globals; BOUNDSHEET positions are patched once the sheets are laid out.
    QByteArray stream;
    std::vector<int> bsAt(boundsheetRec_.size(), -1);
    auto writeSst = [&]() {
        QByteArray ext;
        stream.append(sstBytes(static_cast<uint32_t>(stream.size()), ext));
        putRecord(stream, kExtSst, ext);
    };
    for (size_t i = 0; i < globals_.size(); ++i) {
        const Record &r = globals_[i];
        if (rebuildSst) {
            if (static_cast<int>(i) == sstRec_) {
                writeSst();
                while (i + 1 < globals_.size() && globals_[i + 1].id == kContinue) ++i;
                continue;
            }
            if (static_cast<int>(i) == extsstRec_) continue;
            if (sstRec_ < 0 && !sst_.empty() && i + 1 == globals_.size())
                writeSst();  // a workbook that had no strings gets its table before EOF
        }
        const auto b = std::find(boundsheetRec_.begin(), boundsheetRec_.end(), static_cast<int>(i));
        if (b != boundsheetRec_.end()) bsAt[b - boundsheetRec_.begin()] = stream.size() + 4;
        putRecord(stream, r.id, r.data);
    }
    std::vector<uint32_t> newPos;
    for (const auto &sh : substreams_) {
        newPos.push_back(static_cast<uint32_t>(stream.size()));
        stream.append(sheetBytes(*sh, static_cast<uint32_t>(stream.size())));
    }
    stream.append(trailing_);
    for (size_t b = 0; b < bsAt.size(); ++b) wr32(stream.data() + bsAt[b], newPos[boundsheetSub_[b]]);

    Cfb c = cfb_;
    c.entries[workbookEntry_].data = stream;
    return c.serialise();
}

void Workbook::saveAs(const QString &path) const
{
    // Every write checked, the workbook replaced only when all of it is on disk: a full disk
    // leaves the previous workbook as it was.
    try {
        safe_file::write_file(path, toBytes());
    } catch (const safe_file::Error &e) {
        throw Error("cannot save " + path.toStdString() + ": " + e.text().toStdString());
    }
}

}  // namespace xls

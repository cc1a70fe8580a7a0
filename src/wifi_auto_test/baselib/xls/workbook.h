// BIFF8 (Excel 97-2003) workbook: reads the Workbook stream of an OLE2 file into cells, shared
// strings and raw records, lets cells be rewritten and saves the file again. Every record the
// engine does not need to change is written back as it was read, so fonts, fills, borders,
// number formats, column widths, merged cells, drawings and other streams survive a save.
#pragma once

#include "wifi_auto_test/baselib/xls/cfb.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace xls {

struct Record {
    uint16_t id = 0;
    QByteArray data;
};

// One string of the shared string table. Rich-text runs and the phonetic block are carried
// as raw bytes.
struct SstString {
    QString text;
    QByteArray runs;  // 4 bytes per formatting run
    QByteArray ext;   // ExtRst bytes
};

// Kind of a cell as a reader reports it.
enum class CellType : uint8_t { Empty = 0, Text = 1, Number = 2, Boolean = 4, Error = 5, Blank = 6 };

struct Value {
    enum Kind : uint8_t { Empty, Number, Text } kind = Empty;
    double number = 0;
    QString text;
    static Value ofNumber(double d)
    {
        Value v;
        v.kind = Number;
        v.number = d;
        return v;
    }
    static Value ofText(const QString &s)
    {
        Value v;
        v.kind = Text;
        v.text = s;
        return v;
    }
    bool operator==(const Value &o) const
    {
        return kind == o.kind && (kind != Number || number == o.number) && (kind != Text || text == o.text);
    }
};

// What only a few cells carry; shared, never changed once made.
struct CellExtra {
    QString text;             // text of LABEL / RSTRING cells and of formula string results
    std::vector<Record> raw;  // FORMULA (+STRING/SHRFMLA/ARRAY/TABLE), LABEL, RSTRING: written as read
};

struct Cell {
    CellType type = CellType::Blank;
    bool formula = false;
    uint16_t xf = 15;
    int sst = -1;       // LABELSST: index into the shared string table
    double number = 0;  // numbers, booleans (0/1), error codes
    std::shared_ptr<const CellExtra> extra;
};

// Cells of a sheet ordered by row, then column: a sorted vector with the few map-like
// operations the engine needs. Inserting one cell costs a move of the cells after it; bulk
// writes go through Workbook::setCells, which merges them in one pass.
class CellMap {
public:
    using value_type = std::pair<uint32_t, Cell>;
    using Vec = std::vector<value_type>;
    using iterator = Vec::iterator;
    using const_iterator = Vec::const_iterator;

    iterator begin() { return v_.begin(); }
    iterator end() { return v_.end(); }
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    Vec::const_reverse_iterator rbegin() const { return v_.rbegin(); }
    bool empty() const { return v_.empty(); }
    size_t size() const { return v_.size(); }
    const_iterator lower_bound(uint32_t k) const
    {
        return std::lower_bound(v_.begin(), v_.end(), k,
                                [](const value_type &a, uint32_t b) { return a.first < b; });
    }
    iterator lower_bound(uint32_t k)
    {
        return std::lower_bound(v_.begin(), v_.end(), k,
                                [](const value_type &a, uint32_t b) { return a.first < b; });
    }
    const_iterator find(uint32_t k) const
    {
        const auto it = lower_bound(k);
        return (it != v_.end() && it->first == k) ? it : v_.end();
    }
    Cell &operator[](uint32_t k)
    {
        auto it = lower_bound(k);
        if (it == v_.end() || it->first != k) it = v_.insert(it, value_type(k, Cell()));
        return it->second;
    }
    Vec &raw() { return v_; }
    const Vec &raw() const { return v_; }

private:
    Vec v_;
};

// (Workbook::setCells copies every field but `cells` when it un-shares a sheet: a new field
// must be copied there too.)
struct Sheet {
    QString name;
    uint8_t visibility = 0;
    std::vector<Record> records;        // the whole substream, BOF to EOF, as read
    CellMap cells;                      // key row * 256 + col
    std::map<uint32_t, Record> rows;    // ROW records by row number
    int cellFirst = -1, cellLast = -1;  // record index range of the cell table (inclusive)
    int usedRows = 0, usedCols = 0;
    bool worksheet = true;
    bool dirty = false;
    std::vector<bool> touchedRows;  // rows written since the sheet was read
    std::vector<int> columnXf;      // default XF of each column from COLINFO, -1 none

    static uint32_t key(int row, int col)
    {
        return static_cast<uint32_t>(row) * 256u + static_cast<uint32_t>(col);
    }
    const Cell *cell(int row, int col) const;
};

class Workbook {
public:
    // Throws Error with a clear text: "not a legacy Excel workbook", "encrypted workbooks are
    // not supported", "BIFF5 or older workbooks are not supported", or a description of the damage.
    static Workbook fromBytes(const QByteArray &file);
    static Workbook fromFile(const QString &path);

    // The whole file as it would be saved.
    QByteArray toBytes() const;
    // Saves atomically: a temporary file beside `path` is written, flushed and renamed over it.
    // On failure the original file is untouched and Error is thrown.
    void saveAs(const QString &path) const;

    // Worksheets in workbook order (chart, macro and module sheets are carried but not listed).
    int sheetCount() const { return static_cast<int>(sheetOrder_.size()); }
    const Sheet &sheet(int index) const;
    int sheetIndex(const QString &name) const;  // -1 when absent
    QStringList sheetNames() const;

    // Value of a cell as read (empty text for empty and blank cells).
    Value value(int sheet, int row, int col) const;
    Value valueOf(const Cell &c) const;
    // Formatting record of a cell; for a cell without record the row's or the column's
    // default, else 15.
    uint16_t xfAt(int sheet, int row, int col) const;
    int xfCount() const { return xfCount_; }
    const std::vector<SstString> &sst() const { return sst_; }
    const std::vector<Record> &globals() const { return globals_; }

    // Writes a value with the given formatting record. Empty text makes a blank cell.
    // Throws Error for positions outside the sheet limits (65536 rows, 256 columns) and for
    // text longer than a cell holds (32,767 characters). Overwriting the cell that carries a
    // shared formula's definition moves the definition to the formula's remaining cells.
    void setCell(int sheet, int row, int col, const Value &v, uint16_t xf);
    // Many cells at once (later entries win for the same cell); same checks as setCell,
    // made before anything changes.
    struct CellWrite {
        int row, col;
        Value value;
        uint16_t xf;
    };
    void setCells(int sheet, const std::vector<CellWrite> &writes);

private:
    int internSst(const QString &s);
    // `lost`: overwritten cells (key) with the shared formula definition they carried.
    static void keepSharedFormulas(Sheet &sh, const std::vector<std::pair<uint32_t, Record>> &lost);
    void parseGlobals(const std::vector<Record> &recs);
    void parseSheet(Sheet &s);
    QByteArray sheetBytes(const Sheet &s, uint32_t base) const;
    QByteArray sstBytes(uint32_t base, QByteArray &extsst) const;
    void generateCellTable(const Sheet &s, const std::vector<uint32_t> &rows, QByteArray &out,
                           std::vector<int> &dbcells) const;

    Cfb cfb_;
    int workbookEntry_ = -1;
    std::vector<Record> globals_;
    std::vector<int> boundsheetRec_;                  // index in globals_ of every BOUNDSHEET
    std::vector<uint32_t> boundsheetPos_;             // offsets they hold, as read
    std::vector<std::shared_ptr<Sheet>> substreams_;  // every substream after the globals, stream order
    std::vector<uint32_t> substreamPos_;              // their offsets as read
    std::vector<int> boundsheetSub_;                  // BOUNDSHEET -> substream
    std::vector<int> sheetOrder_;                     // worksheet index -> substream
    QByteArray trailing_;                             // bytes after the last substream
    std::vector<SstString> sst_;
    QHash<QString, int> sstPlain_;  // plain strings -> first index
    int sstRec_ = -1, extsstRec_ = -1;
    int xfCount_ = 0;
    bool sstChanged_ = false;
};

// Decoding and encoding of the 30-bit RK number form.
double decodeRk(uint32_t rk);
bool encodeRk(double v, uint32_t &rk);

}  // namespace xls

// Makes a new BIFF8 workbook from a plain description: sheets, cells holding numbers or text,
// a few cell formats (bold font, fill colour, thin borders, number format), column widths and
// merged ranges. Used for the sample power limit workbooks and for test data.
#pragma once

#include "wifi_auto_test/baselib/xls/workbook.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace xls {

struct BuildFormat {
    bool bold = false;
    int fill = -1;         // palette colour index 8..63 (0x11 green, 0x0D yellow, ...), -1 none
    bool border = false;   // thin black border on all four sides
    QString numberFormat;  // empty: General; else a format code such as "0.00"
    bool operator==(const BuildFormat &o) const
    {
        return bold == o.bold && fill == o.fill && border == o.border && numberFormat == o.numberFormat;
    }
    bool isDefault() const { return *this == BuildFormat(); }
};

struct BuildCell {
    int row = 0;
    int col = 0;
    Value value;
    BuildFormat format;
};

struct BuildMerge {
    int row1, col1, row2, col2;  // inclusive
};

struct BuildSheet {
    QString name;
    std::vector<BuildCell> cells;
    std::map<int, int> columnWidths;  // column -> width in 1/256 of a character
    std::vector<BuildMerge> merges;

    void set(int row, int col, const Value &v, const BuildFormat &f = BuildFormat())
    {
        cells.push_back({row, col, v, f});
    }
};

struct BuildBook {
    std::vector<BuildSheet> sheets;
};

// The complete .xls file. Throws Error for an empty book, a bad sheet name or cells outside
// the sheet limits.
QByteArray buildWorkbook(const BuildBook &book);

// Default palette colour indexes.
enum PaletteColour {
    Black = 8,
    White = 9,
    Red = 10,
    BrightGreen = 11,
    Blue = 12,
    Yellow = 13,
    Green = 17,
    LightGreen = 42,
    LightYellow = 43,
    Grey25 = 22
};

}  // namespace xls

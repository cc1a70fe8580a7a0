// What the three PHY init data generators share: the power limit workbook as they read it,
// quarter-dB conversion, the certification code table, the run's output names and the
// orchestration of single-region and combined runs.
//
// A run first computes every image in memory; only when all of them are sound are they
// written (each atomically), so a bad cell or a missing sheet never leaves an image behind.
// Each chip group's generator (gen_phy_init_data_bin_tav2a / _tav4a / _tav5a) supplies the
// two block steps and what its workbook looks like.
#pragma once

#include "power_limit/phy_init_image.h"
#include "wifi_auto_test/baselib/Excel.h"
#include "wifi_auto_test/baselib/report.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace phy_gen {

// A generation failure; the text names the sheet and cell, or the file.
class gen_error : public std::runtime_error {
public:
    explicit gen_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// Nearest integer, ties to even (20.125 dBm -> 80.5 -> 80).
int round_half_even(double v);
// "B5" for row 4, column 1 (both from 0).
QString cell_name(int row, int col);
// A byte value as stored: 0..255, a negative value down to -128 as its two's complement.
// Anything else throws, naming `where`.
int checked_byte(long long value, const QString &where);

// Stores a value (negative as its two's complement) at a block index and logs it.
void set_block_byte(QByteArray &block, int index, int value, userlog &log);

// The sheets every power limit workbook has before its limit sheets.
extern const QString kConfigSwitch, kPowerByRate, kCountryTable, kActualResult, kDefault;

// The workbook as the generators read it: numbers, numeric text ("20.0"), and "NA" or empty
// cells for channels without a value.
class Book {
public:
    // Throws when the file is missing or is no readable .xls workbook.
    Book(const QString &path, const userlog &log);

    const QString &path() const { return path_; }
    const QStringList &sheets() const { return sheets_; }
    bool has(const QString &sheet) const { return sheets_.contains(sheet); }
    // Throws "the workbook has no sheet ..." when absent.
    void require(const QString &sheet) const;
    // Sheets from the fourth on, except "Actual_Result": one block each.
    QStringList limit_sheets() const;

    // The cell's text as shown (numbers as "20.0"); empty outside the used area.
    QString text(const QString &sheet, int row, int col) const;
    // The cell's number; nothing for an empty cell or "NA". Other text throws, naming the cell.
    std::optional<double> number(const QString &sheet, int row, int col) const;
    // The cell's number; an empty or "NA" cell throws too, saying it needs `what`.
    double required(const QString &sheet, int row, int col, const QString &what) const;
    // Mean of the numbers of rows first..last of a column; throws when there is none.
    double column_mean(const QString &sheet, int col, int first, int last) const;

private:
    mutable Excel excel_;
    QString path_;
    QStringList sheets_;
};

// Config_Switch: power-by-rate (row 1) and power-limit (row 2) switches, "Yes" in any case.
struct Switches {
    bool power_by_rate = false;
    bool power_limit = false;
};
Switches read_config_switch(const Book &book);

// A code table keyed by limit sheet names; the fixed table, extended from "Country_Table".
using CodeTable = QMap<QString, int>;
const CodeTable &fixed_code_table();
// Adds the rows of "Country_Table": a name containing `keep_marker` is its own key, any other
// becomes "NAME_CODE". Prints the table. Codes must be whole numbers 0..255.
void extend_code_table(CodeTable &table, const Book &book, const QString &keep_marker,
                       report::Sink &sink = report::null_sink());

// The chip a workbook is for: the first "TAV" run of letters, digits and "_" in its file name
// ("TX_Power_setting_TAV2B_ECO0.xls" -> "TAV2B_ECO0"); empty when the name holds none.
QString chip_named_by_workbook(const QString &path);
// Whether the workbook is the chip's: the window's selection and the generator both ask this.
// The named chip must be the chip exactly, so "..._TAV3A_v2.xls" is not a TAV3A workbook.
bool workbook_matches_chip(const QString &path, const QString &chip);

// A power limit sheet is small (rates or regions by channels, a few hundred cells per row at
// most): a sheet past these sizes is not one, and showing it would hold the window for seconds.
constexpr int kMaxTableRows = 2000;
constexpr int kMaxTableColumns = 256;
// Throws gen_error naming the sheet and the workbook when the sheet is past those sizes.
void check_table_size(const QString &workbook, const QString &sheet, int rows, int columns);
// The first run of letters of a name ("FCC_2" -> "FCC").
QString first_letters(const QString &name);

// One image a run wrote.
struct WrittenImage {
    QString path;
    int size = 0;
    int code = -1;  // block code of a single image; -1 for a combined image
    bool combined = false;
    uint32_t c1 = 0, c2 = 0;  // CRC-32s of a combined image
};

struct RunResult {
    QString folder;
    QVector<WrittenImage> images;
};

// The common shape of a generator. Subclasses supply the chip's steps.
class GeneratorCore {
public:
    GeneratorCore(const userlog &log, const QString &chip, CodeTable &codes, const QString &keep_marker,
                  bool tav5a_layout);
    virtual ~GeneratorCore() = default;

    userlog log;
    QString chip_name;
    // Receives the generator's notes (sheets found, code table, power levels); not owned.
    report::Sink *sink = &report::null_sink();

    // The window's entry points: the workbook is <path>/TX_Power_setting/<power_setting>, the
    // template <path>/system/<chip_type>/<init_bin_name>; the default parameter spreadsheet is
    // carried along unread and default_select has no effect. Images go to
    // "<path>/init_data_bin_diff_contry_<chip>_<time>".
    RunResult gen_init_data(const QString &path, const QString &init_bin_name,
                            const QString &default_init_xls_name, const QString &power_setting,
                            const QStringList &bin_no_list, const QString &chip_type, int en_power_by_rate,
                            int en_power_limit);
    RunResult gen_init_data_combined(const QString &path, const QString &init_bin_name,
                                     const QString &default_init_xls_name, const QString &power_setting,
                                     const QString &default_select, const QString &chip_type,
                                     int en_power_by_rate, int en_power_limit);

    // Region names as the window accepts them ("FCC", "Default"), each image flag 0.
    RunResult run_single(const QString &root, const QString &workbook, const QString &template_path,
                         const QStringList &regions, bool power_by_rate, bool power_limit);
    // Every limit sheet, flag 1, and the combined image of them.
    RunResult run_combined(const QString &root, const QString &workbook, const QString &template_path,
                           bool power_by_rate, bool power_limit);

    // The template image's block (the whole image is kept for header and trailer). Throws
    // for a missing or short template.
    QByteArray read_bin(const QString &template_path);
    // The limit sheet whose first run of letters equals `region`.
    QString find_sheet(const Book &book, const QString &region) const;
    int code_of(const QString &sheet) const;

protected:
    // Writes the power-by-rate targets into the block.
    virtual void power_by_rate_step(const Book &book, QByteArray &block) = 0;
    // Writes the limits of `sheet` into the block.
    virtual void power_limit_step(const Book &book, const QString &sheet, QByteArray &block) = 0;
    // Checks what every run needs from the workbook, before any block is made.
    virtual void check_book(const Book &) {}

    phy_init::Layout layout_;

private:
    struct Planned {
        QString folder;  // relative to the run's output folder ("", "Single", "Multi")
        QString name;    // file name
        QByteArray bytes;
        int code = -1;
        bool combined = false;
    };
    QByteArray make_image(const Book &book, const QString &sheet, int code, int flag, bool pbr, bool pl);
    QByteArray combined_of(const QVector<QPair<int, QByteArray>> &images, bool &have_default) const;
    QString out_folder(const QString &root, const QString &stamp, const QString &imageName) const;
    RunResult commit(const QString &root, const QString &stamp, const QVector<Planned> &plan);
    Book open_book(const QString &workbook);

    CodeTable &codes_;
    QString keep_marker_;
    bool tav5a_;
    QByteArray template_;
};

}  // namespace phy_gen

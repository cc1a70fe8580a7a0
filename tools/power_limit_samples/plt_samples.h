// Sample power limit workbooks and template images for every chip of the power limit tool.
// They fill the shipped tool root and serve the tests as a starting point: a test takes a
// sample, changes a few cells and builds its own workbook from it.
#pragma once

#include "wifi_auto_test/baselib/xls/builder.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <map>
#include <utility>

namespace plt_samples {

// A sheet as a cell map, so a cell can be replaced before the workbook is built.
struct Sheet {
    QString name;
    std::map<std::pair<int, int>, std::pair<xls::Value, xls::BuildFormat>> cells;
    std::map<int, int> widths;

    void num(int row, int col, double v, const xls::BuildFormat &f = {});
    void text(int row, int col, const QString &t, const xls::BuildFormat &f = {});
    // Empties a cell (keeps its format).
    void clear(int row, int col);
    // The value of a cell (empty when unset).
    xls::Value value(int row, int col) const;
};

struct Book {
    QVector<Sheet> sheets;
    Sheet &sheet(const QString &name);
    void remove(const QString &name);
    QByteArray build() const;
};

// The sample workbook of a chip: Config_Switch (both "Yes"), PowerByRate_TargetPower,
// Country_Table, Actual_Result, Default and region sheets SRRC_1, FCC_2, CE_3, KCC_5, MIC_6.
Book workbook(const QString &chip);
// The chip's template image (single image, flag 0, code 0, valid CRC-8).
QByteArray template_image(const QString &chip);
// The chip's default parameter spreadsheet: every block byte of the template with its index.
QByteArray default_parameters(const QString &chip);

// File names in the tool root.
QString workbook_name(const QString &chip);    // "TX_Power_setting_<chip>.xls"
QString template_name(const QString &chip);    // "<chip>_Init_data_bin_v01.bin"
QString parameters_name(const QString &chip);  // "<chip>_phy_init_param_v01.xls"

// Writes TX_Power_setting/ and system/<chip>/ for every chip under `root`. Throws on failure.
void write_tool_root(const QString &root);

}  // namespace plt_samples

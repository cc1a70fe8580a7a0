// PHY init data generator of TAV5A, the dual-band chip: 39 quarter-dB target powers and nine
// per-channel limit ranges (2.4 and 5 GHz), each channel's limit corrected by that channel's
// own measured power. Empty or "NA" channels take the value of their group's reference channel.
#pragma once

#include "power_limit/gen_common.h"

#include <QVector>

namespace gen_phy_init_data_bin_tav5a {

// One limit range of the block and where the workbook holds it.
struct Mode {
    const char *name;
    int col, first_row, count;  // sheet cells
    int first_index;            // block index of the first channel
    int target_index;           // reference target, counted from block index 1
};
// The nine modes in block order (power_limit_index_range with the sheet ranges).
const QVector<Mode> &modes();

// (first, last, reference) positions within a mode's list.
struct FillRule {
    int first, last, ref;
};
// The rules of a mode by its name ("40" and "5g" in it).
const QVector<FillRule> &fill_rules_for(const QString &modeName);
// Empty or "NA" positions take the value at their rule's reference position.
void fill_list(QVector<std::optional<double>> &values, const QVector<FillRule> &rules);

class gen_init_bin : public phy_gen::GeneratorCore {
public:
    // Finds the template (first ".bin") and the default parameter spreadsheet (first ".xls")
    // in <root>/system/TAV5A/; a missing one is logged, a later run then fails.
    gen_init_bin(const userlog &log, const QString &chip, const QString &power_limit_setting_file,
                 const QString &root = QStringLiteral("./Power_limit_table"));

    QString excel_power_limit_system_path;
    QString excel_power_limit_setting_path;
    QString gen_bin_path;
    QString power_limit_setting_file;
    QString init_bin_name;
    QString default_init_xls_name;

    phy_gen::RunResult gen_init_data(const QStringList &bin_no_list, int en_power_by_rate,
                                     int en_power_limit);
    phy_gen::RunResult gen_init_data_combined(int en_power_by_rate, int en_power_limit);

    static phy_gen::CodeTable &bin_type_dic();

protected:
    void power_by_rate_step(const phy_gen::Book &book, QByteArray &block) override;
    void power_limit_step(const phy_gen::Book &book, const QString &sheet, QByteArray &block) override;

private:
    // A sheet's nine filled lists; throws naming the cell a position lacks after filling.
    QVector<QVector<double>> read_power_limit_setting(const phy_gen::Book &book, const QString &sheet) const;
};

}  // namespace gen_phy_init_data_bin_tav5a

/*
 * Fills the init data block with 39 target powers and a limit for each channel of nine modes, all
 * in quarter dB. The table in modes() ties sheet cells to block bytes and drives both reading and
 * writing. read_power_limit_setting reads the measured sheet and the limit sheet in the same way,
 * closing gaps through fill_list, and power_limit_step combines the two with the targets already
 * in the block. So power_by_rate_step has to come first when the workbook's targets are wanted.
 */
#include "power_limit/gen_phy_init_data_bin_tav5a.h"

#include "catalogue/chip_table.h"

#include <QDir>

using phy_gen::Book;
using phy_gen::cell_name;
using phy_gen::checked_byte;
using phy_gen::gen_error;
using phy_gen::round_half_even;

namespace gen_phy_init_data_bin_tav5a {

namespace {
// Targets take bytes 1 to 39, the switch byte 40, and the limits start at 41.
constexpr int kTargets = 39;
constexpr int kSwitch = 40;

}  // namespace

// Each mode's block area starts where the one before ends (41 + 14 = 55, and so on), the last
// ending at byte 203. A changed count therefore moves all later areas. The order also matters,
// because power_limit_step uses one index for this table and for the lists read through it.
const QVector<Mode> &modes()
{
    static const QVector<Mode> m = {
        {"pwr_11b", 1, 1, 14, 41, 0},
        {"pwr_11g", 2, 1, 14, 55, 2},
        {"pwr_11n", 3, 1, 14, 69, 6},
        {"pwr_11ax", 4, 1, 14, 83, 10},
        {"pwr_11n_40", 5, 3, 9, 97, 16},
        {"pwr_11a_5g", 1, 17, 28, 106, 20},
        {"pwr_11n_11ac_5g", 2, 17, 28, 134, 24},
        {"pwr_11ax_5g", 3, 17, 28, 162, 29},
        {"pwr_11n_40_5g", 5, 17, 14, 190, 35},
    };
    return m;
}

// The group set is picked from the mode's name alone, by "40" and "5g", so a renamed or new mode
// must keep to that pattern. Rule positions count from 0 within the mode's list, not from sheet
// rows, and each set covers its modes' whole lists.
const QVector<FillRule> &fill_rules_for(const QString &name)
{
    static const QVector<FillRule> r20_2g = {{0, 3, 0}, {4, 8, 6}, {9, 13, 12}};
    static const QVector<FillRule> r40_2g = {{0, 2, 0}, {3, 5, 4}, {6, 8, 6}};
    static const QVector<FillRule> r20_5g = {{0, 7, 0}, {8, 18, 8}, {19, 27, 19}};
    static const QVector<FillRule> r40_5g = {{0, 3, 0}, {4, 9, 4}, {10, 13, 10}};
    const bool n40 = name.contains(QLatin1String("40"));
    const bool g5 = name.contains(QLatin1String("5g"));
    return n40 ? (g5 ? r40_5g : r40_2g) : (g5 ? r20_5g : r20_2g);
}

// An empty position takes the value at its group's reference; existing numbers stay. For 20 MHz at
// 2.4 GHz, numbers at positions 0, 6 and 12 are enough: position 4 takes the one at 6. If the
// reference is empty too, the gap remains and the caller has to deal with it.
void fill_list(QVector<std::optional<double>> &values, const QVector<FillRule> &rules)
{
    for (int pos = 0; pos < values.size(); ++pos) {
        if (values[pos]) continue;
        for (const FillRule &r : rules) {
            if (pos >= r.first && pos <= r.last) {
                if (r.ref < values.size()) values[pos] = values[r.ref];
                break;
            }
        }
    }
}

gen_init_bin::gen_init_bin(const userlog &log_, const QString &chip, const QString &settingFile,
                           const QString &root)
    : GeneratorCore(log_,
                    chip.isEmpty() ? chip_table::default_phy_chip(chip_table::PhyGenerator::tav5a) : chip,
                    bin_type_dic(), QStringLiteral("Default"), true),
      excel_power_limit_system_path(QDir(root).filePath(QStringLiteral("system/TAV5A/"))),
      excel_power_limit_setting_path(QDir(root).filePath(QStringLiteral("TX_Power_setting/"))),
      gen_bin_path(root), power_limit_setting_file(settingFile)
{
    // Sorting by name makes the choice repeatable when several files match: the first one wins. A
    // missing file is only logged here, so construction still succeeds with an empty name.
    const QStringList files = QDir(excel_power_limit_system_path).entryList(QDir::Files, QDir::Name);
    for (const QString &f : files) {
        if (init_bin_name.isEmpty() && f.contains(QLatin1String(".bin"))) init_bin_name = f;
        if (default_init_xls_name.isEmpty() &&
            (f.contains(QLatin1String(".xls")) || f.contains(QLatin1String(".xlsx"))))
            default_init_xls_name = f;
    }
    if (init_bin_name.isEmpty())
        log.error(QStringLiteral(
            "The default init data bin file was not found,such as \"TAV2A_Init_data_bin_v06_20191016.bin\""));
    if (default_init_xls_name.isEmpty())
        log.error(
            QStringLiteral("The default phy init excel was not found,such as \"phy_7.0_init_param_v6.xls\""));
}

phy_gen::CodeTable &gen_init_bin::bin_type_dic()
{
    static phy_gen::CodeTable t = phy_gen::fixed_code_table();
    return t;
}

phy_gen::RunResult gen_init_bin::gen_init_data(const QStringList &bin_no_list, int en_power_by_rate,
                                               int en_power_limit)
{
    // The workbook name is passed on as given, without excel_power_limit_setting_path in front.
    // Any non-zero switch counts as on.
    return run_single(gen_bin_path, power_limit_setting_file,
                      QDir(excel_power_limit_system_path).filePath(init_bin_name), bin_no_list,
                      en_power_by_rate != 0, en_power_limit != 0);
}

phy_gen::RunResult gen_init_bin::gen_init_data_combined(int en_power_by_rate, int en_power_limit)
{
    return run_combined(gen_bin_path, power_limit_setting_file,
                        QDir(excel_power_limit_system_path).filePath(init_bin_name), en_power_by_rate != 0,
                        en_power_limit != 0);
}

void gen_init_bin::power_by_rate_step(const Book &book, QByteArray &block)
{
    const QString &s = phy_gen::kPowerByRate;
    for (int i = 0; i < kTargets; ++i) {
        const int row = 1 + i;
        const double t = book.required(s, row, 1, QStringLiteral("target power %1 in dBm").arg(i));
        // Row and byte numbers agree here: target 0 is in row 1 and goes to byte 1.
        phy_gen::set_block_byte(
            block, 1 + i,
            checked_byte(round_half_even(t * 4),
                         QStringLiteral("sheet \"%1\", cell %2").arg(s, cell_name(row, 1))),
            log);
    }
}

// Returns one full list per mode, in the order of modes(), or throws; callers can index without
// checking for gaps.
QVector<QVector<double>> gen_init_bin::read_power_limit_setting(const Book &book, const QString &sheet) const
{
    QVector<QVector<double>> out;
    for (const Mode &m : modes()) {
        QVector<std::optional<double>> v;
        for (int i = 0; i < m.count; ++i) v << book.number(sheet, m.first_row + i, m.col);
        fill_list(v, fill_rules_for(QString::fromLatin1(m.name)));
        QVector<double> filled;
        for (int i = 0; i < m.count; ++i) {
            if (!v[i]) {
                // Finds the group's reference cell for the message, so the user learns both places
                // where a number would help. For pwr_11n_40 an empty F6 is position 2, whose
                // reference is position 0, cell F4.
                int ref = i;
                for (const FillRule &r : fill_rules_for(QString::fromLatin1(m.name)))
                    if (i >= r.first && i <= r.last) {
                        ref = r.ref;
                        break;
                    }
                throw gen_error(
                    QStringLiteral("sheet \"%1\", cell %2: %3 needs a number here, or in its group's "
                                   "reference cell %4")
                        .arg(sheet, cell_name(m.first_row + i, m.col), QString::fromLatin1(m.name),
                             cell_name(m.first_row + ref, m.col)));
            }
            filled << *v[i];
        }
        out << filled;
    }
    return out;
}

// Each channel is corrected by its own measured value, not by a mean. As gaps are filled or throw,
// a completed call overwrites every byte from 40 to 203 and none keeps its earlier content.
void gen_init_bin::power_limit_step(const Book &book, const QString &sheet, QByteArray &block)
{
    const QVector<QVector<double>> actual = read_power_limit_setting(book, phy_gen::kActualResult);
    const QVector<QVector<double>> limits = read_power_limit_setting(book, sheet);
    QVector<int> targets(kTargets);
    for (int i = 0; i < kTargets; ++i) targets[i] = uint8_t(block[1 + i]);
    phy_gen::set_block_byte(block, kSwitch, 1, log);
    for (int k = 0; k < modes().size(); ++k) {
        const Mode &m = modes()[k];
        const int t = targets[m.target_index];
        for (int c = 0; c < m.count; ++c) {
            // The limit moves by the difference between target and measured power. Target 80,
            // measured 19.5 dBm (78) and limit 18 dBm (72) give 80 - 78 + 72 = 74.
            const long long v =
                (long long)t - round_half_even(actual[k][c] * 4) + round_half_even(limits[k][c] * 4);
            // The text names the cell in both sheets, since either value can push the result out
            // of the byte range.
            const QString where =
                QStringLiteral("sheet \"%1\", cell %2 (%3 minus \"%4\" %5)")
                    .arg(sheet, cell_name(m.first_row + c, m.col), QString::fromLatin1(m.name),
                         phy_gen::kActualResult, cell_name(m.first_row + c, m.col));
            phy_gen::set_block_byte(block, m.first_index + c, checked_byte(v, where), log);
        }
    }
}

}  // namespace gen_phy_init_data_bin_tav5a

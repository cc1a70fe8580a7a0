/*
 * Writes quarter-dB target powers and channel limits into the init data block, at positions that
 * depend on the flags the constructor takes from the chip table. power_limit_step compares one
 * target per mode, read from the block, with the measured mean of that mode, and offset_of reduces
 * the differences to a single offset added to each limit of the sheet. The targets must therefore
 * be in the block beforehand, from power_by_rate_step or from the block's earlier content.
 */
#include "power_limit/gen_phy_init_data_bin_tav4a.h"

#include "catalogue/chip_table.h"

#include <QDir>

#include <cmath>
#include <cstdlib>

using phy_gen::Book;
using phy_gen::cell_name;
using phy_gen::checked_byte;
using phy_gen::gen_error;
using phy_gen::round_half_even;

namespace gen_phy_init_data_bin_tav4a {

gen_init_bin::gen_init_bin(const userlog &log_, const QString &chip)
    : GeneratorCore(log_,
                    chip.isEmpty() ? chip_table::default_phy_chip(chip_table::PhyGenerator::tav4a) : chip,
                    bin_type_dic(), QStringLiteral("Default"), false)
{
    // The sheets' 40 MHz limits and the 11ax targets, where the chip has them.
    const chip_table::Row row = chip_table::row_of_power_limit_name(chip_name);
    // The lookup uses chip_name, not the chip argument, because the base class already holds the
    // default in place of an empty argument. Both flags must be set before a step runs, as
    // targets() and rows() depend on them.
    n40_en = row.phy_40m_limits ? 1 : 0;
    he_en = row.wifi_11ax ? 1 : 0;
}

phy_gen::CodeTable &gen_init_bin::bin_type_dic()
{
    static phy_gen::CodeTable t = phy_gen::fixed_code_table();
    return t;
}

int gen_init_bin::offset_of(const QVector<int> &targets, const QVector<int> &measured)
{
    double sum = 0;
    for (int k = 0; k < targets.size(); ++k) sum += targets[k] - measured[k];
    return int(std::ceil(sum / targets.size()));
}

void gen_init_bin::power_by_rate_step(const Book &book, QByteArray &block)
{
    const QString &s = phy_gen::kPowerByRate;
    // The 10, 14 or 18 targets end at byte 11, 15 or 19, below the switch byte at 18 or 24 of the
    // same layout.
    for (int i = 0; i < targets(); ++i) {
        const int row = 1 + i;
        const double t = book.required(s, row, 1, QStringLiteral("target power %1 in dBm").arg(i));
        phy_gen::set_block_byte(
            block, 2 + i,
            checked_byte(round_half_even(t * 4),
                         QStringLiteral("sheet \"%1\", cell %2").arg(s, cell_name(row, 1))),
            log);
    }
}

void gen_init_bin::power_limit_step(const Book &book, const QString &sheet, QByteArray &block)
{
    // Modes: 802.11b, 802.11g, HT20 and (with 40 MHz) HT40, in sheet columns 1 to 4.
    const int modes = n40_en ? 4 : 3;
    // These are block indexes, not target numbers: index 2 is target 0. The fourth is read only
    // with 40 MHz limits on.
    const int target_index[4] = {2, 4, 8, he_en ? 16 : 12};
    // Modes lie 14 bytes apart, one per channel. HT40 comes last with nine channels, in 61 to 69,
    // or 67 to 75 with he_en.
    const int limitBase[4] = {he_en ? 25 : 19, he_en ? 39 : 33, he_en ? 53 : 47, he_en ? 67 : 61};
    QVector<int> q, t;
    QStringList avg, qText, tText;
    for (int k = 0; k < modes; ++k) {
        const double a = book.column_mean(phy_gen::kActualResult, k + 1, 1, rows());
        avg << QString::number(a);
        q << round_half_even(a * 4);
        t << int(uint8_t(block[target_index[k]]));
        qText << QString::number(q.last());
        tText << QString::number(t.last());
    }
    const int offset = offset_of(t, q);
    log.debug(QStringLiteral("actual_power_avg:[%1]").arg(avg.join(QStringLiteral(", "))));
    log.debug(QStringLiteral("actual_power_index_avg:[%1]").arg(qText.join(QStringLiteral(", "))));
    log.debug(QStringLiteral("target_power_index_11bgn:[%1]").arg(tText.join(QStringLiteral(", "))));
    log.debug(QStringLiteral("Average offset between target power index and actual measured power index:%1")
                  .arg(offset));

    phy_gen::set_block_byte(block, he_en ? 24 : 18, 1, log);
    for (int k = 0; k < modes; ++k) {
        const int col = k + 1;
        const bool ht40 = k == 3;
        // With he_en this reads 18 rows although no mode has more than 14 channels, so a number in
        // rows 15 to 18 throws instead of being dropped.
        for (int row = 1; row <= rows(); ++row) {
            const std::optional<double> v = book.number(sheet, row, col);
            if (!v) continue;  // a channel without a limit keeps the template's byte
            const int firstCh = ht40 ? 3 : 1;
            const int lastCh = ht40 ? 11 : 14;
            const QString where = QStringLiteral("sheet \"%1\", cell %2").arg(sheet, cell_name(row, col));
            if (row < firstCh || row > lastCh)
                throw gen_error(
                    QStringLiteral("%1: the block holds this mode's limits for channels %2 to %3 only")
                        .arg(where)
                        .arg(firstCh)
                        .arg(lastCh));
            // The limit is rounded before the offset is added, and the range check covers the sum:
            // 19.6 gives 78, and an offset of 2 makes it 80.
            const int pushed = checked_byte((long long)round_half_even(*v * 4) + offset, where);
            // The workbook holds dB, the DUT gets quarter dB moved by the sheet's offset: say
            // which figure a cell becomes, as the certification push will send it.
            log.debug(QStringLiteral("%1: %2 dB -> %3 (4 x %2 %4 %5), the value pushed to the DUT")
                          .arg(where)
                          .arg(*v)
                          .arg(pushed)
                          .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                          .arg(std::abs(offset)));
            // Subtracting firstCh puts HT40 channel 3, not channel 1, on the first byte of its
            // area.
            phy_gen::set_block_byte(block, limitBase[k] + row - firstCh, pushed, log);
        }
    }
}

}  // namespace gen_phy_init_data_bin_tav4a

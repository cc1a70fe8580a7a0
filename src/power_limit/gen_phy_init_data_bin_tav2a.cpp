/*
 * Turns a workbook's power levels and channel limits into bytes 44 to 80 of the init data block.
 * power_by_rate_step stores the levels; power_limit_step reads them back from the block, so it
 * must run second if the workbook's levels are to count, and otherwise works from the levels the
 * block already holds. It shifts them to the measured power, and get_pwr_index then turns each
 * limit into a 4-bit index. A bad cell throws part way and leaves the block partly changed.
 */
#include "power_limit/gen_phy_init_data_bin_tav2a.h"

#include "catalogue/chip_table.h"

#include <QDir>

#include <cmath>

using phy_gen::Book;
using phy_gen::cell_name;
using phy_gen::checked_byte;
using phy_gen::gen_error;
using phy_gen::round_half_even;

namespace gen_phy_init_data_bin_tav2a {

namespace {
// The areas adjoin: levels in 44 to 49, entries in 50 to 60, the switch at 61, channels 1 to 14 in
// 62 to 75, 40 MHz limits in 76 to 80.
constexpr int kLevels = 44, kLevelByRate = 50, kSwitch = 61, kChannels = 62, kHt40 = 76;
constexpr int kLastChannelRow = 14;

}  // namespace

// L needs six values in falling order. With 20, 19, 18, 17, 16, 15, a limit of 18.5 gives 2 and
// 12.3 gives 5 + 2 = 7.
int get_pwr_index(const QVector<double> &L, double p)
{
    int idx = 0;
    // Tested first so that a limit equal to six identical levels gives 0, not 5.
    if (p == L[0]) {
        idx = 0;
    } else if (p <= L[5]) {
        idx = 5 + int(std::trunc(L[5] - p));
    } else {
        idx = 0;
        for (int j = 0; j < 5; ++j) {
            if (L[j] > p && p >= L[j + 1]) {
                idx = j + 1;
                break;
            }
        }
    }
    return std::min(idx, 15);
}

gen_init_bin::gen_init_bin(const userlog &log_)
    : GeneratorCore(log_, chip_table::default_phy_chip(chip_table::PhyGenerator::tav2a), bin_type_dic(),
                    QStringLiteral("Actual"), false)
{}

phy_gen::CodeTable &gen_init_bin::bin_type_dic()
{
    // A copy made on the first call and shared by reference, so added entries stay for later
    // generators without touching the fixed table.
    static phy_gen::CodeTable t = phy_gen::fixed_code_table();
    return t;
}

void gen_init_bin::power_by_rate_step(const Book &book, QByteArray &block)
{
    const QString &s = phy_gen::kPowerByRate;
    for (int i = 0; i < 6; ++i) {
        const int row = 1 + i;
        const double level = book.required(s, row, 1, QStringLiteral("power level %1 in dBm").arg(i));
        const QString where = QStringLiteral("sheet \"%1\", cell %2").arg(s, cell_name(row, 1));
        phy_gen::set_block_byte(block, kLevels + i, checked_byte(round_half_even(level * 4), where), log);
    }
    for (int j = 0; j < 11; ++j) {
        const int row = 7 + j;
        const double entry = book.required(s, row, 1, QStringLiteral("power level by rate entry %1").arg(j));
        const QString where = QStringLiteral("sheet \"%1\", cell %2").arg(s, cell_name(row, 1));
        // Unlike the levels, an entry is stored unscaled, with its fraction cut off.
        phy_gen::set_block_byte(block, kLevelByRate + j, checked_byte((long long)std::trunc(entry), where),
                                log);
    }
}

void gen_init_bin::power_limit_step(const Book &book, const QString &sheet, QByteArray &block)
{
    const double a0 = round_half_even(book.column_mean(phy_gen::kActualResult, 1, 1, kLastChannelRow) * 4);
    QVector<double> levels(6);
    const int q0 = uint8_t(block[kLevels]);
    // The first level becomes the measured mean and the others keep their distance from it: bytes
    // 80 and 76 with a mean of 19.5 dBm (78) give 19.5 and 18.5.
    for (int i = 0; i < 6; ++i) levels[i] = (int(uint8_t(block[kLevels + i])) - q0 + a0) / 4.0;
    QStringList lv;
    for (double l : levels) lv << QString::number(l);
    sink->note(QStringLiteral("power levels (dBm): [") + lv.join(QStringLiteral(", ")) + QLatin1Char(']'));

    phy_gen::set_block_byte(block, kSwitch, 2, log);
    // 20 MHz: one byte per channel needs both halves; a channel without either keeps its byte.
    for (int ch = 1; ch <= 14; ++ch) {
        const std::optional<double> b = book.number(sheet, ch, 1);
        const std::optional<double> o = book.number(sheet, ch, 2);
        if (!b && !o) continue;
        if (!b || !o)
            throw gen_error(
                QStringLiteral("sheet \"%1\", cell %2: channel %3 needs both the 802.11b and the OFDM limit")
                    .arg(sheet, cell_name(ch, b ? 2 : 1))
                    .arg(ch));
        phy_gen::set_block_byte(block, kChannels + ch - 1,
                                get_pwr_index(levels, *b) * 16 + get_pwr_index(levels, *o), log);
    }
    // 40 MHz: channels 3 to 11, two per byte, the odd channel in the low nibble; byte 80 holds
    // channel 11 alone.
    for (int ch = 1; ch <= kLastChannelRow; ++ch) {
        const std::optional<double> v = book.number(sheet, ch, 3);
        if (!v) continue;
        if (ch < 3 || ch > 11)
            throw gen_error(
                QStringLiteral("sheet \"%1\", cell %2: a 40 MHz limit exists for channels 3 to 11 only")
                    .arg(sheet, cell_name(ch, 3)));
        const int k = ch - 3;
        const int x = get_pwr_index(levels, *v);
        const int idx = kHt40 + k / 2;
        // The other channel's nibble must survive: when channel 4 gets index 7, 0x53 becomes 0x73.
        const int old = uint8_t(block[idx]);
        if (k == 8)
            phy_gen::set_block_byte(block, idx, x, log);
        else if (k % 2 == 0)
            phy_gen::set_block_byte(block, idx, (old & 0xF0) | x, log);
        else
            phy_gen::set_block_byte(block, idx, (old & 0x0F) | (x << 4), log);
    }
}

}  // namespace gen_phy_init_data_bin_tav2a

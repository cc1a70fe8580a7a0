// PHY init data generator of TAV2A: six power levels, eleven level-by-rate entries and, per
// channel, 4-bit backoff indexes into those levels (802.11b in the high nibble, OFDM in the
// low one; 40 MHz two channels per byte).
#pragma once

#include "power_limit/gen_common.h"

#include <QVector>

namespace gen_phy_init_data_bin_tav2a {

// The backoff index of limit p (dBm) for levels L0..L5 (dBm, L0 the highest): 0 at or above
// L0, j + 1 between Lj and Lj+1, 5 plus each whole dB below L5; at most 15.
int get_pwr_index(const QVector<double> &levels, double p);

class gen_init_bin : public phy_gen::GeneratorCore {
public:
    explicit gen_init_bin(const userlog &log = userlog(QStringLiteral("gen_init_bin"),
                                                       QStringLiteral("warn")));

    // The shared code table of this generator kind.
    static phy_gen::CodeTable &bin_type_dic();

protected:
    void power_by_rate_step(const phy_gen::Book &book, QByteArray &block) override;
    void power_limit_step(const phy_gen::Book &book, const QString &sheet, QByteArray &block) override;
};

}  // namespace gen_phy_init_data_bin_tav2a

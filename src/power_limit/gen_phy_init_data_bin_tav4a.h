// PHY init data generator of TAV2B_ECO0, TAV2B_ECO1, TAV3A, TAV3B, TAV4A and TAV4B: quarter-dB
// target powers and one quarter-dB limit per channel and mode, moved by one offset per sheet
// (what the targets ask for against what the chip was measured to deliver).
#pragma once

#include "power_limit/gen_common.h"

namespace gen_phy_init_data_bin_tav4a {

class gen_init_bin : public phy_gen::GeneratorCore {
public:
    // An empty chip name means TAV3A.
    explicit gen_init_bin(const userlog &log = userlog(QStringLiteral("gen_init_bin"),
                                                       QStringLiteral("warn")),
                          const QString &chip = QString());

    int n40_en = 1;  // 40 MHz limits kept
    int he_en = 0;   // TAV4A layout: 18 targets, limits from block 25

    static phy_gen::CodeTable &bin_type_dic();

    // Offset of a sheet: the mean of (target - measured) over the modes, rounded up.
    static int offset_of(const QVector<int> &targets, const QVector<int> &measured);

protected:
    void power_by_rate_step(const phy_gen::Book &book, QByteArray &block) override;
    void power_limit_step(const phy_gen::Book &book, const QString &sheet, QByteArray &block) override;

private:
    int targets() const { return he_en ? 18 : (n40_en ? 14 : 10); }
    int rows() const { return he_en ? 18 : 14; }
};

}  // namespace gen_phy_init_data_bin_tav4a

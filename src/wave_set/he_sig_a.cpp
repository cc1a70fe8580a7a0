/*
 * Packs HE-SIG-A field values into two integers and lists RU allocation values by category and
 * bandwidth. A caller turns texts into numbers with choice and mcs_of_rate, fills he_sig_a_fields
 * and passes it to he_sig_a1 and he_sig_a2. The RU functions share one table, whose row order is
 * the order in which categories are offered. Unknown names, rates and bandwidths throw wave_error,
 * while ru_allocation answers an unknown key with nullopt.
 */
#include "wave_set/he_sig_a.h"

#include <QMap>
#include <QRegularExpression>

namespace wave_set {

const choice_table UL_DL_dic = {{QStringLiteral("UL"), 1}, {QStringLiteral("DL"), 0}};
const choice_table DCM_dic = {{QStringLiteral("With DCM"), 1}, {QStringLiteral("Without DCM"), 0}};
const choice_table Bandwidth_dic = {{QStringLiteral("20M"), 0},
                                    {QStringLiteral("40M"), 1},
                                    {QStringLiteral("80M"), 2},
                                    {QStringLiteral("160M"), 3}};
const choice_table GILTF_dic = {{QStringLiteral("1xHE-LTF + 0.8GI"), 0},
                                {QStringLiteral("2xHE-LTF + 0.8GI"), 1},
                                {QStringLiteral("2xHE-LTF + 1.6GI"), 2},
                                {QStringLiteral("4xHE-LTF + 3.2GI"), 3}};
const choice_table Coding_dic = {{QStringLiteral("BCC"), 0}, {QStringLiteral("LDPC"), 1}};

// The match is exact and case-sensitive: "20M" is found in Bandwidth_dic, while the RU tables'
// "20m" would throw.
int choice(const choice_table &table, const char *table_name, const QString &name)
{
    for (const auto &e : table)
        if (e.first == name) return e.second;
    throw wave_error(QStringLiteral("%1 has no entry '%2'").arg(QString::fromLatin1(table_name), name));
}

namespace {

// Lowest bit of each field.
enum A1 {
    kFormat = 0,
    kBeamChange = 1,
    kUlDl = 2,
    kMcs = 3,
    kDcm = 7,
    kBssColor = 8,
    kReserved1 = 14,
    kSpatialReuse = 15,
    kBandwidth = 19,
    kGiLtf = 21,
    kNsts = 23
};
// The distance to the next entry is the room a field has: kTxop at 0 and kCoding at 7 leave TXOP
// seven bits, 0 to 127.
enum A2 {
    kTxop = 0,
    kCoding = 7,
    kLdpcExtra = 8,
    kStbc = 9,
    kBeamformed = 10,
    kPreFec = 11,
    kPeDisamb = 13,
    kReserved2 = 14,
    kDoppler = 15,
    kCrc = 16,
    kTail = 20
};

struct ru_row {
    QString category;
    QMap<QString, QPair<int, int>> range;  // bandwidth -> first..last value
};

// Both ends of a range are included, and a category that a bandwidth does not offer has no entry
// for it, which the lookups below rely on.
const QVector<ru_row> &ru_rows()
{
    static const QVector<ru_row> rows = {
        {QStringLiteral("ru26"), {{"20m", {0, 8}}, {"40m", {0, 17}}, {"80m", {0, 36}}, {"160m", {0, 36}}}},
        {QStringLiteral("ru52"),
         {{"20m", {37, 40}}, {"40m", {37, 44}}, {"80m", {37, 52}}, {"160m", {37, 52}}}},
        {QStringLiteral("ru106"),
         {{"20m", {53, 54}}, {"40m", {53, 56}}, {"80m", {53, 60}}, {"160m", {53, 60}}}},
        {QStringLiteral("ru242"),
         {{"20m", {61, 61}}, {"40m", {61, 62}}, {"80m", {61, 64}}, {"160m", {61, 64}}}},
        {QStringLiteral("ru484"), {{"40m", {65, 65}}, {"80m", {65, 66}}, {"160m", {65, 66}}}},
        {QStringLiteral("ru996"), {{"80m", {67, 67}}, {"160m", {67, 67}}}},
        {QStringLiteral("ru996*2"), {{"160m", {68, 68}}}},
    };
    return rows;
}

}  // namespace

// Fields are added without masking, so each value must fit its room: a bss_color of 64 would land
// on bit 14, add to the reserved 1 there and carry into spatial reuse. The struct's defaults give
// 7 + 8192 + 16384 + 2097152 = 2121735.
int he_sig_a1(const he_sig_a_fields &f)
{
    return (f.format << kFormat) + (f.beam_change << kBeamChange) + (f.ul_dl << kUlDl) + (f.mcs << kMcs) +
           (f.dcm << kDcm) + (f.bss_color << kBssColor) + (1 << kReserved1) +
           (f.spatial_reuse << kSpatialReuse) + (f.bandwidth << kBandwidth) + (f.giltf << kGiLtf) +
           (0 << kNsts);
}

// Added up like the first word, with the same need for values in range. The defaults leave just
// the reserved bit, 16384; LDPC coding adds 128.
int he_sig_a2(const he_sig_a_fields &f)
{
    return (f.txop << kTxop) + (f.coding << kCoding) + (f.ldpc_extra << kLdpcExtra) + (f.stbc << kStbc) +
           (f.beamformed << kBeamformed) + (0 << kPreFec) + (0 << kPeDisamb) + (1 << kReserved2) +
           (f.doppler << kDoppler) + (0 << kCrc) + (0 << kTail);
}

int mcs_of_rate(const QString &rate)
{
    static const QRegularExpression re(QStringLiteral("Mcs(\\d+)"));
    const auto m = re.match(rate);
    if (!m.hasMatch()) throw wave_error(QStringLiteral("no MCS in the rate '%1'").arg(rate));
    return m.captured(1).toInt();
}

QStringList ru_bandwidths()
{
    return {QStringLiteral("20m"), QStringLiteral("40m"), QStringLiteral("80m"), QStringLiteral("160m")};
}

QStringList ru_categories(const QString &bandwidth_lower)
{
    // Checked first so that an unknown text throws instead of passing for a bandwidth with no
    // categories.
    if (!ru_bandwidths().contains(bandwidth_lower))
        throw wave_error(QStringLiteral("tb_ru_category has no bandwidth '%1'").arg(bandwidth_lower));
    QStringList out;
    for (const ru_row &r : ru_rows())
        if (r.range.contains(bandwidth_lower)) out << r.category;
    return out;
}

// The key is split at its last underscore: "ru106_40m" gives 53 to 56 and "ru996*2_160m" gives 68
// alone. A key with no underscore, or a pair not in the table such as "ru484_20m", gives nullopt.
std::optional<QList<int>> ru_allocation(const QString &key)
{
    const int sep = key.lastIndexOf(QLatin1Char('_'));
    if (sep < 0) return std::nullopt;
    const QString cat = key.left(sep), bw = key.mid(sep + 1);
    for (const ru_row &r : ru_rows()) {
        if (r.category != cat || !r.range.contains(bw)) continue;
        QList<int> values;
        for (int v = r.range[bw].first; v <= r.range[bw].second; ++v) values << v;
        return values;
    }
    return std::nullopt;
}

}  // namespace wave_set

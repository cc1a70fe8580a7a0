/*
 * Produces the Wi-Fi channel lists, channel frequencies and data-rate tables. Band and bandwidth
 * texts are turned into channel numbers by one shared plan, from which both the selector lists and
 * the check in get_chan_freq() are drawn. The rate tables are expanded from a single list of
 * names, so symbol and index tables have the same keys in the same order. The list generators
 * report an unknown band to the sink and return an empty list, while get_chan_freq() throws.
 */
#include "catalogue/wf_parameters.h"

#include "wifi_auto_test/baselib/userlog.h"

#include <QVector>

namespace {

const char *const kBandInvalid = "The frequency band is invalid, please check!";
const char *const kChanUnsupported = "The chan is not supported, please check!";

// Channel numbers first..last in steps of `step`, appended to `out`.
void add_range(QVector<int> &out, int first, int last, int step)
{
    // Both ends are included when the step lands on them: 36 to 64 in steps of 4 gives eight
    // channels. The step must be positive, or the loop would not end.
    for (int n = first; n <= last; n += step) out << n;
}

// Carrying invalid as a value lets each caller choose its own reaction, a warning or an exception.
enum class Band { g2, g5, g6, invalid };

// The match is exact and in lower case: "2.4G" gives Band::invalid.
Band band_of(const QString &band)
{
    if (band == QLatin1String("2.4g")) return Band::g2;
    if (band == QLatin1String("5g")) return Band::g5;
    if (band == QLatin1String("6g")) return Band::g6;
    return Band::invalid;
}

// Channel numbers of a band and bandwidth in ascending order. The 5 GHz 80 and 160 MHz
// plans are fixed lists; every other plan is a run of evenly spaced channels.
QVector<int> channel_numbers(Band band, const QString &bw, bool fcc)
{
    // Stays empty for a bandwidth the band does not have, such as "80M" at 2.4 GHz. No warning is
    // given for that, so gen_chan() then returns an empty list silently.
    QVector<int> ch;
    switch (band) {
    case Band::g2:
        // The fcc flag shortens only the 2.4 GHz plans: 20 MHz ends at channel 11 instead of 14,
        // and 40 MHz at 9 instead of 11. The other bands ignore it.
        if (bw == QLatin1String("20M"))
            add_range(ch, 1, fcc ? 11 : 14, 1);
        else if (bw == QLatin1String("40M"))
            add_range(ch, 3, fcc ? 9 : 11, 1);
        break;
    case Band::g5:
        if (bw == QLatin1String("20M")) {
            add_range(ch, 36, 64, 4);
            add_range(ch, 100, 144, 4);
            add_range(ch, 149, 177, 4);
        } else if (bw == QLatin1String("40M")) {
            add_range(ch, 38, 62, 8);
            add_range(ch, 102, 142, 8);
            add_range(ch, 151, 175, 8);
        } else if (bw == QLatin1String("80M")) {
            ch = {42, 58, 106, 122, 138, 155, 171};
        } else if (bw == QLatin1String("160M")) {
            ch = {50, 114, 163};
        }
        break;
    case Band::g6:
        if (bw == QLatin1String("20M"))
            add_range(ch, 1, 233, 4);
        else if (bw == QLatin1String("40M"))
            add_range(ch, 3, 227, 8);
        else if (bw == QLatin1String("80M"))
            add_range(ch, 7, 215, 16);
        else if (bw == QLatin1String("160M"))
            add_range(ch, 15, 207, 32);
        break;
    case Band::invalid: break;
    }
    return ch;
}

// Result in MHz, by arithmetic alone: the channel is not checked here, so callers pass numbers
// they have validated or accept any. Channel 36 at 5 GHz gives 5000 + 180 = 5180.
int centre_freq(Band band, int chan)
{
    switch (band) {
    // Channel 14 lies off the 5 MHz grid: the formula would give 2477 instead of 2484. Channel 13
    // follows it, 2407 + 65 = 2472.
    case Band::g2: return chan == 14 ? 2484 : 2407 + 5 * chan;
    case Band::g5: return 5000 + 5 * chan;
    // Numbering restarts at 6 GHz, with channel 1 at 5955, so the same number means another
    // frequency in each band.
    case Band::g6: return 5955 + 5 * (chan - 1);
    case Band::invalid: break;
    }
    return 0;
}

[[noreturn]] void fail(const char *text) { throw chan_error(text); }

// ---- data-rate names -------------------------------------------------------------------

struct RateName {
    QString name;
    QString symbol;
    int index;
};

// The display names in selector order with their symbols (the rate label in lower case)
// and the rate index the DUT firmware takes for that symbol.
QVector<RateName> rate_names()
{
    QVector<RateName> out;
    // The mode prefix keeps the names unique, which matters because ordered_table replaces the
    // value of a repeated key. Symbols may repeat: "11g 6M" and "11a 6M" both have "6m".
    auto add = [&out](const QString &mode, const QString &label, int index) {
        out.append({mode + QLatin1Char(' ') + label, label.toLower(), index});
    };
    const QStringList cck = {"1M", "2M", "5.5M", "11M"};
    for (int i = 0; i < cck.size(); ++i) add("11b", cck[i], i);
    // OFDM rates carry the 4-bit RATE code of the SIGNAL field as their index.
    const QStringList ofdm = {"6M", "9M", "12M", "18M", "24M", "36M", "48M", "54M"};
    // Runs parallel to ofdm, so 6M has 11 and 54M has 12. The loops are bounded by ofdm.size(); a
    // rate added there needs an entry here, or they read past the array.
    const int ofdm_index[] = {11, 15, 10, 14, 9, 13, 8, 12};
    for (int i = 0; i < ofdm.size(); ++i) add("11g", ofdm[i], ofdm_index[i]);
    for (int n = 0; n <= 7; ++n) add("11n", QStringLiteral("Mcs%1").arg(n), 16 + n);
    // The four 11ax groups share the indices from 32 up, so the index alone does not tell them
    // apart; only the symbol does. "11ax Mcs3_Hesu" and "11ax Mcs3_Hemu" are both 35.
    for (int n = 0; n <= 11; ++n) add("11ax", QStringLiteral("Mcs%1_Hesu").arg(n), 32 + n);
    for (int n = 0; n <= 2; ++n) add("11ax", QStringLiteral("Mcs%1_Heer").arg(n), 32 + n);
    for (int n = 0; n <= 11; ++n) add("11ax", QStringLiteral("Mcs%1_Hemu").arg(n), 32 + n);
    for (int n = 0; n <= 11; ++n) add("11ax", QStringLiteral("Mcs%1_Hetb").arg(n), 32 + n);
    for (int i = 0; i < ofdm.size(); ++i) add("11a", ofdm[i], ofdm_index[i]);
    for (int n = 0; n <= 7; ++n) add("11n-5g", QStringLiteral("Mcs%1").arg(n), 16 + n);
    for (int n = 0; n <= 9; ++n) add("11ac", QStringLiteral("Mcs%1_vht").arg(n), 48 + n);
    return out;
}

QVector<text_table::entry> rate_ext_entries()
{
    QVector<text_table::entry> out;
    for (const RateName &r : rate_names()) out.append({r.name, r.symbol});
    return out;
}

QVector<text_table::entry> rate_index_entries()
{
    QVector<text_table::entry> out;
    // Lower-case hexadecimal without padding: "11g 6M" has index 11 and becomes "0xb", "11ac
    // Mcs9_vht" has 57 and becomes "0x39".
    for (const RateName &r : rate_names())
        out.append({r.name, QStringLiteral("0x") + QString::number(r.index, 16)});
    return out;
}

}  // namespace

const text_table WFParameters::WFTestMode(QStringLiteral("WFTestMode"), {{"TX continues", "0"},
                                                                         {"TX packet", "1"},
                                                                         {"RX packet", "2"},
                                                                         {"TX Tone", "3"}});

const text_table WFParameters::WFBandWidth(QStringLiteral("WFBandWidth"), {{"20M", "0"}, {"40M", "1"}});

// Filled during static initialisation from data local to rate_names(), so it depends on no static
// object of another source file.
const text_table WFParameters::WFDataRate_ext(QStringLiteral("WFDataRate_ext"), rate_ext_entries());

const text_table WFParameters::WFDataRate(QStringLiteral("WFDataRate"), rate_index_entries());

WFParameters::WFParameters(int remove_2g4_fcc_) : remove_2g4_fcc(remove_2g4_fcc_)
{
    WFChan5G = gen_chan("5g", "20M");
    WFChan5G_40M = gen_chan("5g", "40M");
    WFChan5G_80M = gen_chan("5g", "80M");
    WFChan5G_160M = gen_chan("5g", "160M");
    // The removal flag reaches only the two 2.4 GHz lists with frequencies. The lists without
    // frequencies hold the full plan, so with the flag set WFChan2G ends at 11 and WFChan2G_WoFreq
    // still at 14.
    WFChan2G = gen_chan("2.4g", "20M", remove_2g4_fcc);
    WFChan2G_40M = gen_chan("2.4g", "40M", remove_2g4_fcc);
    WFChan6G_20M = gen_chan("6g", "20M");
    WFChan6G_40M = gen_chan("6g", "40M");
    WFChan6G_80M = gen_chan("6g", "80M");
    WFChan6G_160M = gen_chan("6g", "160M");

    WFChan5G_WoFreq = gen_chan_wo_freq("5g", "20M");
    WFChan5G_40M_WoFreq = gen_chan_wo_freq("5g", "40M");
    WFChan5G_80M_WoFreq = gen_chan_wo_freq("5g", "80M");
    WFChan5G_160M_WoFreq = gen_chan_wo_freq("5g", "160M");
    WFChan2G_WoFreq = gen_chan_wo_freq("2.4g", "20M");
    WFChan2G_40M_WoFreq = gen_chan_wo_freq("2.4g", "40M");
    WFChan6G_20M_WoFreq = gen_chan_wo_freq("6g", "20M");
    WFChan6G_40M_WoFreq = gen_chan_wo_freq("6g", "40M");
    WFChan6G_80M_WoFreq = gen_chan_wo_freq("6g", "80M");
    WFChan6G_160M_WoFreq = gen_chan_wo_freq("6g", "160M");
}

// Each entry is "channel/frequency", for example "36/5180". Any nonzero remove_2g4_fcc counts as
// set.
QStringList WFParameters::gen_chan(const QString &band, const QString &bandwidth, int remove_2g4_fcc,
                                   report::Sink &sink)
{
    const Band b = band_of(band);
    if (b == Band::invalid) {
        sink.warning(QString::fromLatin1(kBandInvalid));
        return {};
    }
    QStringList out;
    for (int n : channel_numbers(b, bandwidth, remove_2g4_fcc != 0))
        out << QStringLiteral("%1/%2").arg(n).arg(centre_freq(b, n));
    return out;
}

QStringList WFParameters::gen_chan_wo_freq(const QString &band, const QString &bandwidth, report::Sink &sink)
{
    const Band b = band_of(band);
    if (b == Band::invalid) {
        sink.warning(QString::fromLatin1(kBandInvalid));
        return {};
    }
    QStringList out;
    for (int n : channel_numbers(b, bandwidth, false)) out << QString::number(n);
    return out;
}

int WFParameters::get_chan_freq(int chan, const QString &band, const QString &bandwidth)
{
    const Band b = band_of(band);
    if (b == Band::invalid) fail(kBandInvalid);
    // Checked against the full plan, so 2.4 GHz channels 12 to 14 are accepted whatever the
    // removal flag of an object says.
    bool listed = channel_numbers(b, bandwidth, false).contains(chan);
    // At 5 GHz the wide bandwidths take any channel number: the caller names the centre.
    if (b == Band::g5 && (bandwidth == QLatin1String("80M") || bandwidth == QLatin1String("160M")))
        listed = true;
    // For 40M at 2.4 GHz the list starts at 3, so channel 1 throws chan_error. An unknown
    // bandwidth has an empty list and ends here too.
    if (!listed) fail(kChanUnsupported);
    return centre_freq(b, chan);
}

// Throws lookup_error for an unknown name; checked_rate_symbol() is the variant that reports it
// and returns no value.
QString WFParameters::rate_symbol(const QString &rate_name) { return WFDataRate_ext.at(rate_name); }

std::optional<QString> WFParameters::checked_rate_symbol(const QString &rate_name, userlog *log,
                                                         report::Sink &sink)
{
    if (WFDataRate_ext.contains(rate_name)) return WFDataRate_ext.at(rate_name);
    const QString text = QStringLiteral("Unknown data rate name '%1': it has no rate symbol, "
                                        "check the support rate file")
                             .arg(rate_name);
    // The message goes to one place only: the sink is used when there is no logger.
    if (log)
        log->error(text);
    else
        sink.error(text);
    return std::nullopt;
}

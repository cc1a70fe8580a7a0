// WFParameters: what the Wi-Fi pane offers and how its choices become DUT arguments: the
// channel lists of every band and bandwidth ("channel/centre-MHz" strings), the data-rate
// display names with their rate symbols and rate indices, the test mode and bandwidth codes.
#pragma once

#include "catalogue/text_table.h"
#include "wifi_auto_test/baselib/report.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class userlog;

// Raised by get_chan_freq for a channel or band the plan does not know.
class chan_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class WFParameters {
public:
    // remove_2g4_fcc non-zero drops channels 12 to 14 (20 MHz) and 10, 11 (40 MHz) from
    // the 2.4 GHz lists WFChan2G and WFChan2G_40M.
    explicit WFParameters(int remove_2g4_fcc = 0);

    // Test mode display name -> code ("TX continues" "0" ... "TX Tone" "3").
    static const text_table WFTestMode;
    // "20M" "0", "40M" "1".
    static const text_table WFBandWidth;
    // Data-rate display name -> rate symbol, 85 names in selector order.
    static const text_table WFDataRate_ext;
    // Data-rate display name -> rate index of its symbol as "0x.." text (lower-case hex).
    static const text_table WFDataRate;

    int remove_2g4_fcc = 0;

    QStringList WFChan5G, WFChan5G_40M, WFChan5G_80M, WFChan5G_160M;
    QStringList WFChan2G, WFChan2G_40M;
    QStringList WFChan6G_20M, WFChan6G_40M, WFChan6G_80M, WFChan6G_160M;

    QStringList WFChan5G_WoFreq, WFChan5G_40M_WoFreq, WFChan5G_80M_WoFreq, WFChan5G_160M_WoFreq;
    QStringList WFChan2G_WoFreq, WFChan2G_40M_WoFreq;
    QStringList WFChan6G_20M_WoFreq, WFChan6G_40M_WoFreq, WFChan6G_80M_WoFreq, WFChan6G_160M_WoFreq;

    // Channel strings of a band ("2.4g", "5g", "6g") and bandwidth ("20M" ... "160M"), in
    // ascending channel order. A bandwidth the band does not have gives an empty list; an
    // unknown band gives an empty list and the warning "The frequency band is invalid, please
    // check!" to `sink`.
    static QStringList gen_chan(const QString &band = QStringLiteral("2.4g"),
                                const QString &bandwidth = QStringLiteral("20M"), int remove_2g4_fcc = 0,
                                report::Sink &sink = report::null_sink());
    // The same channels as bare numbers (never with the FCC rule).
    static QStringList gen_chan_wo_freq(const QString &band = QStringLiteral("2.4g"),
                                        const QString &bandwidth = QStringLiteral("20M"),
                                        report::Sink &sink = report::null_sink());
    // Centre frequency in MHz of one channel. An unsupported channel raises
    // chan_error("The chan is not supported, please check!"); an unknown band raises
    // chan_error("The frequency band is invalid, please check!"); the caller shows the text.
    static int get_chan_freq(int chan = 1, const QString &band = QStringLiteral("2.4g"),
                             const QString &bandwidth = QStringLiteral("20M"));

    // Rate symbol of a display name; raises lookup_error for a name WFDataRate_ext lacks.
    static QString rate_symbol(const QString &rate_name);
    // The same lookup for a name chosen in the rate selector: a name the maps lack (one read
    // from the support rate file, say) is logged at error level through `log` (without one, it
    // goes to `sink` as an error) and gives nothing.
    static std::optional<QString> checked_rate_symbol(const QString &rate_name, userlog *log,
                                                      report::Sink &sink = report::null_sink());
};

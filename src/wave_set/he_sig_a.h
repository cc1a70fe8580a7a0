// HE-SIG-A words and HE-TB resource-unit tables of 802.11ax test waveforms. GUI-free: the
// waveform dialog shows these, the console and the command line compute with them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace wave_set {

// A rate text or bandwidth the words cannot be built from.
class wave_error : public std::runtime_error {
public:
    explicit wave_error(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Name -> field value tables of the dialog's choices, in the order the dialog offers them.
using choice_table = QVector<QPair<QString, int>>;
extern const choice_table UL_DL_dic;      // "UL" 1, "DL" 0
extern const choice_table DCM_dic;        // "With DCM" 1, "Without DCM" 0
extern const choice_table Bandwidth_dic;  // "20M" 0 ... "160M" 3
extern const choice_table GILTF_dic;      // "1xHE-LTF + 0.8GI" 0 ... "4xHE-LTF + 3.2GI" 3
extern const choice_table Coding_dic;     // "BCC" 0, "LDPC" 1
// Value of a name; wave_error naming the table when it lacks the name.
int choice(const choice_table &table, const char *table_name, const QString &name);

// The fields of both words (HE SU layout; the reserved bits are always 1, NSTS, padding, PE
// disambiguity, CRC and tail always 0).
struct he_sig_a_fields {
    int format = 1;
    int beam_change = 1;
    int ul_dl = 1;
    int mcs = 0;
    int dcm = 0;
    int bss_color = 32;
    int spatial_reuse = 0;
    int bandwidth = 0;
    int giltf = 1;
    int txop = 0;
    int coding = 0;
    int ldpc_extra = 0;
    int stbc = 0;
    int beamformed = 0;
    int doppler = 0;
};

int he_sig_a1(const he_sig_a_fields &f);
int he_sig_a2(const he_sig_a_fields &f);

// The MCS of a rate text: the digits after the first "Mcs" ("11ax Mcs7_Hesu" -> 7).
int mcs_of_rate(const QString &rate);

// RU categories a bandwidth ("20m" ... "160m", lower case) offers, in order; wave_error for
// another text.
QStringList ru_categories(const QString &bandwidth_lower);
// RU Allocation subfield values of "<category>_<bandwidth>" ("ru106_40m"); nothing when the
// bandwidth does not offer the category.
std::optional<QList<int>> ru_allocation(const QString &key);
constexpr int ru_allocation_default = 61;
// The four bandwidths of the RU tables, lower case.
QStringList ru_bandwidths();

}  // namespace wave_set

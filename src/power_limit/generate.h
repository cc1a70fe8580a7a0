// One entry to the generators for callers that only know the chip: the command line and the
// power limit window. Picks the chip group's generator, the template from the chip's system
// folder and, where not given, the switches from the workbook's Config_Switch sheet.
#pragma once

#include "power_limit/gen_common.h"

#include <optional>

namespace phy_gen {

// The chips of the power limit tool, in the window's order.
const QStringList &power_limit_chips();

struct Request {
    QString chip;
    QString root;                                    // tool root, e.g. "./Power_limit_table"
    QString workbook;                                // path of the .xls
    QStringList regions;                             // single-region run
    bool combined = false;                           // combined run of every limit sheet
    std::optional<bool> power_by_rate, power_limit;  // default: Config_Switch
};

// The template image of a chip: the first ".bin" in <root>/system/<chip>. Throws when none.
QString template_for(const QString &root, const QString &chip);

// Runs the chip's generator, its notes going to `sink`. Throws gen_error (or another
// std::exception) on any failure; no image is written then.
RunResult generate(const Request &request, const userlog &log, report::Sink &sink = report::null_sink());

}  // namespace phy_gen

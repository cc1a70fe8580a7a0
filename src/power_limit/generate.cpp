/*
 * Turns one request into a finished generator run. It checks the chip and the workbook name,
 * settles the two power switches, finds the template image, builds the generator for the chip's
 * group and hands over to a single or combined run. The steps before the run throw gen_error on a
 * bad request, so no generator starts on one.
 */
#include "power_limit/generate.h"

#include "catalogue/chip_table.h"
#include "power_limit/gen_phy_init_data_bin_tav2a.h"
#include "power_limit/gen_phy_init_data_bin_tav4a.h"
#include "power_limit/gen_phy_init_data_bin_tav5a.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace phy_gen {

const QStringList &power_limit_chips()
{
    // Filled on the first call and kept, so the returned reference stays valid for callers.
    static const QStringList chips = chip_table::power_limit_chips();
    return chips;
}

QString template_for(const QString &root, const QString &chip)
{
    const QDir dir(QDir(root).filePath(QStringLiteral("system/") + chip));
    const QStringList bins = dir.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    if (bins.isEmpty())
        throw gen_error(QStringLiteral("no template image (*.bin) in \"%1\"").arg(dir.path()));
    return dir.filePath(bins.first());
}

RunResult generate(const Request &rq, const userlog &log, report::Sink &sink)
{
    if (!power_limit_chips().contains(rq.chip))
        throw gen_error(QStringLiteral("the power limit tool has no chip \"%1\" (chips: %2)")
                            .arg(rq.chip, power_limit_chips().join(QStringLiteral(", "))));
    if (!workbook_matches_chip(rq.workbook, rq.chip))
        throw gen_error(
            QStringLiteral("the workbook \"%1\" is not one of %2: its name must hold the chip name")
                .arg(QFileInfo(rq.workbook).fileName(), rq.chip));
    bool pbr = false, pl = false;
    if (rq.power_by_rate && rq.power_limit) {
        pbr = *rq.power_by_rate;
        pl = *rq.power_limit;
    } else {
        // The workbook is opened here only when at least one switch is unset, and a given switch
        // still wins: with power_by_rate false and power_limit unset, only power_limit comes from
        // the sheet.
        const Switches s = read_config_switch(Book(rq.workbook, log));
        pbr = rq.power_by_rate.value_or(s.power_by_rate);
        pl = rq.power_limit.value_or(s.power_limit);
    }
    const QString tmpl = template_for(rq.root, rq.chip);
    std::unique_ptr<GeneratorCore> gen;
    // A new enumerator needs its own case: without one gen stays null and is dereferenced below.
    switch (chip_table::row_of_power_limit_name(rq.chip).phy_generator) {
    case chip_table::PhyGenerator::tav2a:
        gen = std::make_unique<gen_phy_init_data_bin_tav2a::gen_init_bin>(log);
        break;
    case chip_table::PhyGenerator::tav5a:
        gen = std::make_unique<gen_phy_init_data_bin_tav5a::gen_init_bin>(log, rq.chip, rq.workbook, rq.root);
        break;
    case chip_table::PhyGenerator::tav4a:
        gen = std::make_unique<gen_phy_init_data_bin_tav4a::gen_init_bin>(log, rq.chip);
        break;
    case chip_table::PhyGenerator::none:
        throw gen_error(QStringLiteral("the chip \"%1\" has no PHY image generator").arg(rq.chip));
    }
    gen->sink = &sink;
    // A combined run does not use rq.regions; only the single run receives them.
    if (rq.combined) return gen->run_combined(rq.root, rq.workbook, tmpl, pbr, pl);
    return gen->run_single(rq.root, rq.workbook, tmpl, rq.regions, pbr, pl);
}

}  // namespace phy_gen

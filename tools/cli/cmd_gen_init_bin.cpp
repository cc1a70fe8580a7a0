// tavrf gen-init-bin: the power limit window's Generate, from the command line.
#include "subcommands.h"

#include "power_limit/generate.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace tavrf {

namespace {

const char *const kHelp =
    "usage: tavrf gen-init-bin --chip CHIP --root DIR --workbook FILE\n"
    "                          (--regions LIST | --combined)\n"
    "                          [--power-by-rate 0|1] [--power-limit 0|1]\n\n"
    "Generates PHY init data images from a power limit workbook, as the power limit\n"
    "window's Generate does, into a time-stamped folder under DIR.\n\n"
    "Options:\n"
    "  --chip CHIP           TAV2A, TAV2B_ECO0, TAV2B_ECO1, TAV3A, TAV3B, TAV4A, TAV4B or TAV5A\n"
    "  --root DIR            tool root holding system/<CHIP>/ with the template image\n"
    "                        (e.g. ./Power_limit_table); output folders are made here\n"
    "  --workbook FILE       the .xls workbook; a bare name is also looked for in\n"
    "                        DIR/TX_Power_setting/. Its name must hold the chip name.\n"
    "  --regions LIST        comma-separated region names (\"FCC,CE,Default\"): one single\n"
    "                        image each, matched against the first letters of the limit\n"
    "                        sheet names (\"FCC\" finds \"FCC_2\"). TAV5A also writes a combined\n"
    "                        image of these regions and Default into Multi/.\n"
    "  --combined            one combined image of every limit sheet (needs the power limit)\n"
    "  --power-by-rate 0|1   write the target powers (default: the workbook's Config_Switch)\n"
    "  --power-limit 0|1     write the per-channel limits (default: Config_Switch)\n"
    "  --help                this text\n\n"
    "Prints the output folder, then one line per image written: file, size, certification\n"
    "code, and for a combined image its two CRC-32s. Nothing is written when any image fails.\n"
    "Exit codes: 0 success, 1 failure (the reason on standard error), 2 wrong usage.\n";

int usage_error(const QString &msg)
{
    std::cerr << "tavrf gen-init-bin: " << msg.toStdString() << "\n\n" << kHelp;
    return Usage;
}

bool switch_value(const QCommandLineParser &p, const QString &name, std::optional<bool> &out, QString &err)
{
    if (!p.isSet(name)) return true;
    const QString v = p.value(name);
    if (v != QLatin1String("0") && v != QLatin1String("1")) {
        err = QStringLiteral("--%1 takes 0 or 1, not \"%2\"").arg(name, v);
        return false;
    }
    out = v == QLatin1String("1");
    return true;
}

QString hex32(uint32_t v)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

int gen_init_bin(const QStringList &args)
{
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList valued = {"chip", "root", "workbook", "regions", "power-by-rate", "power-limit"};
    for (const QString &o : valued) p.addOption(QCommandLineOption(o, o, QStringLiteral("value")));
    p.addOption(QCommandLineOption(QStringLiteral("combined"), QStringLiteral("combined")));
    p.addOption(QCommandLineOption({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("help")));
    if (!p.parse(QStringList{QStringLiteral("tavrf")} + args)) return usage_error(p.errorText());
    if (p.isSet(QStringLiteral("help"))) {
        std::cout << kHelp;
        return Ok;
    }
    if (!p.positionalArguments().isEmpty())
        return usage_error(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));
    for (const QString &o : {QStringLiteral("chip"), QStringLiteral("root"), QStringLiteral("workbook")})
        if (p.value(o).isEmpty()) return usage_error(QStringLiteral("--%1 is required").arg(o));
    const bool combined = p.isSet(QStringLiteral("combined"));
    if (combined == p.isSet(QStringLiteral("regions")))
        return usage_error(QStringLiteral("give either --regions LIST or --combined"));

    phy_gen::Request rq;
    rq.chip = p.value(QStringLiteral("chip"));
    rq.root = p.value(QStringLiteral("root"));
    rq.combined = combined;
    QString err;
    if (!switch_value(p, QStringLiteral("power-by-rate"), rq.power_by_rate, err) ||
        !switch_value(p, QStringLiteral("power-limit"), rq.power_limit, err))
        return usage_error(err);
    if (!combined) {
        for (const QString &r : p.value(QStringLiteral("regions")).split(QLatin1Char(',')))
            if (!r.trimmed().isEmpty()) rq.regions << r.trimmed();
        if (rq.regions.isEmpty()) return usage_error(QStringLiteral("--regions names no region"));
    }
    rq.workbook = p.value(QStringLiteral("workbook"));
    if (!QFileInfo::exists(rq.workbook) && !rq.workbook.contains(QLatin1Char('/'))) {
        const QString inRoot = QDir(rq.root).filePath(QStringLiteral("TX_Power_setting/") + rq.workbook);
        if (QFileInfo::exists(inRoot)) rq.workbook = inRoot;
    }

    try {
        const userlog log(QStringLiteral("tavrf"), QStringLiteral("warn"));
        // The generators' notes (what they read) are for the window's log pane; here only the
        // result lines belong on standard output.
        const phy_gen::RunResult r = phy_gen::generate(rq, log);
        std::cout << "output folder: " << QDir::toNativeSeparators(r.folder).toStdString() << "\n";
        for (const phy_gen::WrittenImage &w : r.images) {
            const QString rel =
                w.path.startsWith(r.folder + QLatin1Char('/')) ? w.path.mid(r.folder.size() + 1) : w.path;
            std::cout << rel.toStdString() << "  " << w.size << " bytes";
            if (w.combined)
                std::cout << "  combined  CRC-32 " << hex32(w.c1).toStdString() << " (control info) "
                          << hex32(w.c2).toStdString() << " (country blocks)";
            else
                std::cout << "  code " << w.code;
            std::cout << "\n";
        }
        std::cout.flush();
    } catch (const std::exception &e) {
        std::cout.flush();
        std::cerr << "tavrf gen-init-bin: " << e.what() << std::endl;
        return Failed;
    }
    return Ok;
}

}  // namespace tavrf

// tavrf gen-init-bin: the power limit window's Generate, from the command line.
#include "cli_common.h"
#include "subcommands.h"

#include "power_limit/generate.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <optional>

namespace tavrf {

namespace {

// Turns the command line into one phy_gen::Request, hands it to phy_gen::generate and prints what
// was written. Wrong options are found while the request is filled and end in a usage error;
// everything thrown by generate ends in exit code 1. Between the two, a bare workbook name is
// looked up under the root folder. Result lines go to standard output and the reason for a failure
// to standard error, so a script can read the first without filtering.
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

// A 0/1 switch option, when given.
std::optional<bool> switch_value(const Options &o, const QString &name)
{
    // An option left out gives nullopt, which is not the same as 0: the request then carries no
    // choice, and the workbook's Config_Switch decides as the help text says.
    if (!o.values.contains(name)) return std::nullopt;
    const QString v = o.value(name);
    // Only the two literal digits pass. "true", "on" or an empty text is refused instead of being
    // read as off.
    if (v != QLatin1String("0") && v != QLatin1String("1"))
        throw UsageError(QStringLiteral("%1 takes 0 or 1, not \"%2\"").arg(name, v));
    return v == QLatin1String("1");
}

QString hex32(uint32_t v)
{
    // Only the digits are upper-cased, since toUpper binds to the second string before the prefix
    // is joined on: 0x1a2b comes out as 0x00001A2B, always eight digits.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

int gen_init_bin(const QStringList &args)
{
    const QString name = QStringLiteral("gen-init-bin");
    // Lives outside the try block because it is filled there and used after it.
    phy_gen::Request rq;
    try {
        const Options o = parse_options(args,
                                        {QStringLiteral("--chip"), QStringLiteral("--root"),
                                         QStringLiteral("--workbook"), QStringLiteral("--regions"),
                                         QStringLiteral("--power-by-rate"), QStringLiteral("--power-limit")},
                                        {QStringLiteral("--combined")});
        // Asked before any check of the other options, so that --help works without --chip, --root
        // and --workbook.
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        if (!o.positional.isEmpty())
            throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(o.positional.first()));
        // Tests the text and not the mere presence, so an option given an empty value is refused
        // too.
        for (const QString &req :
             {QStringLiteral("--chip"), QStringLiteral("--root"), QStringLiteral("--workbook")})
            if (o.value(req).isEmpty()) throw UsageError(QStringLiteral("%1 is required").arg(req));
        rq.combined = o.has(QStringLiteral("--combined"));
        // Equal answers mean that both were given or neither was, and both cases are refused. Past
        // this line exactly one of them holds.
        if (rq.combined == o.has(QStringLiteral("--regions")))
            throw UsageError(QStringLiteral("give either --regions LIST or --combined"));
        rq.chip = o.value(QStringLiteral("--chip"));
        rq.root = o.value(QStringLiteral("--root"));
        rq.power_by_rate = switch_value(o, QStringLiteral("--power-by-rate"));
        rq.power_limit = switch_value(o, QStringLiteral("--power-limit"));
        if (!rq.combined) {
            // Blank entries are dropped and spaces trimmed: "FCC, ,CE" gives FCC and CE. A list of
            // nothing but commas leaves no region and is refused below.
            for (const QString &r : o.value(QStringLiteral("--regions")).split(QLatin1Char(',')))
                if (!r.trimmed().isEmpty()) rq.regions << r.trimmed();
            if (rq.regions.isEmpty()) throw UsageError(QStringLiteral("--regions names no region"));
        }
        rq.workbook = o.value(QStringLiteral("--workbook"));
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    }
    // A file reachable as typed wins over one of the same name under the root. A name with a slash
    // is taken as a path and not looked for elsewhere. When neither place has the file, the name
    // stays as typed.
    if (!QFileInfo::exists(rq.workbook) && !rq.workbook.contains(QLatin1Char('/'))) {
        const QString inRoot = QDir(rq.root).filePath(QStringLiteral("TX_Power_setting/") + rq.workbook);
        if (QFileInfo::exists(inRoot)) rq.workbook = inRoot;
    }

    try {
        const userlog log(QStringLiteral("tavrf"), QStringLiteral("warn"));
        // The generators' notes (what they read) are for the window's log pane; here only the
        // result lines belong on standard output.
        const phy_gen::RunResult r = phy_gen::generate(rq, log);
        // Printed only after generate has returned, so a run that throws names no output folder.
        std::cout << "output folder: " << QDir::toNativeSeparators(r.folder).toStdString() << "\n";
        for (const phy_gen::WrittenImage &w : r.images) {
            // The slash belongs to the prefix test: with the folder "out/t1", "out/t1/Multi/a.bin"
            // becomes "Multi/a.bin", while "out/t10/a.bin" does not match and keeps its full path.
            // The + 1 skips that slash.
            const QString rel =
                w.path.startsWith(r.folder + QLatin1Char('/')) ? w.path.mid(r.folder.size() + 1) : w.path;
            std::cout << rel.toStdString() << "  " << w.size << " bytes";
            // A combined image holds blocks of several certification codes, so it is described by
            // its two CRC-32s in place of one code.
            if (w.combined)
                std::cout << "  combined  CRC-32 " << hex32(w.c1).toStdString() << " (control info) "
                          << hex32(w.c2).toStdString() << " (country blocks)";
            else
                std::cout << "  code " << w.code;
            std::cout << "\n";
        }
        std::cout.flush();
    } catch (const std::exception &e) {
        // Pushes out lines already printed before the error text, which keeps them in order when
        // both streams share a terminal.
        std::cout.flush();
        std::cerr << "tavrf gen-init-bin: " << e.what() << std::endl;
        return Failed;
    }
    return Ok;
}

}  // namespace tavrf

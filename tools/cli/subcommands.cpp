/*
 * Maps the first command line word to the function that runs it and hands that function the
 * remaining words. One table serves both the lookup and the help text, so a new row appears in
 * both. The table stores plain function pointers, and the exit code of the chosen function is
 * passed back unchanged. Requests for help are answered on standard output, while a missing or
 * unknown subcommand prints the same text on standard error and returns Usage.
 */
#include "subcommands.h"

#include "cli_common.h"

#include <iostream>

namespace tavrf {

const std::vector<Subcommand> &subcommands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The row order is the order of the help listing.
    static const std::vector<Subcommand> table = {
        {QStringLiteral("gen-init-bin"),
         QStringLiteral("generate PHY init data images from a power limit workbook"), gen_init_bin},
        {QStringLiteral("ports"), QStringLiteral("list the serial ports and simulator ports"), ports},
        {QStringLiteral("send"), QStringLiteral("send command lines to a DUT (or a script of them)"), send},
        {QStringLiteral("flash"), QStringLiteral("write files into the flash of one or more DUTs"), flash},
        {QStringLiteral("ram"), QStringLiteral("load a firmware image into RAM and start it"), ram},
        {QStringLiteral("erase"), QStringLiteral("erase the whole flash of one or more DUTs"), erase},
        {QStringLiteral("read-mac"), QStringLiteral("read the MAC address through the boot ROM"), read_mac},
        {QStringLiteral("wifi"), QStringLiteral("start or stop a Wi-Fi TX, RX or tone test"), wifi},
        {QStringLiteral("bt"), QStringLiteral("start or stop a Bluetooth Classic or BLE test"), bt},
        {QStringLiteral("zigbee"), QStringLiteral("start or stop an 802.15.4 test"), zigbee},
        {QStringLiteral("sweep"),
         QStringLiteral("step a Wi-Fi RX (with statistics) or TX test over channels"), sweep},
        {QStringLiteral("combine"),
         QStringLiteral("merge image files at their flash addresses into one image"), combine},
        {QStringLiteral("image"), QStringLiteral("dump or check a PHY init data image"), image},
        {QStringLiteral("push-limits"),
         QStringLiteral("push the certification limits of one country into a DUT"), push_limits},
        {QStringLiteral("run"), QStringLiteral("run a production test plan on one or more DUTs"), run},
        {QStringLiteral("tester"),
         QStringLiteral("talk SCPI to an RF tester or another instrument; measure TX"), tester},
        {QStringLiteral("results"),
         QStringLiteral(
             "list, show or export the DUT records of the results database; flush the spool into it"),
         results_cmd},
        {QStringLiteral("report"),
         QStringLiteral("write an HTML report with plots over the results database"), report_cmd},
    };
    return table;
}

namespace {
void usage(std::ostream &out)
{
    out << "usage: tavrf SUBCOMMAND [OPTIONS]\n"
           "       tavrf SUBCOMMAND --help\n\n"
           "Command line of the TAV RF tools.\n\n"
           "Subcommands:\n";
    // Names are padded to 16 columns: "wifi" gets 12 spaces, "gen-init-bin" 4. leftJustified does
    // not cut longer names, so a name of 16 or more characters would touch its summary.
    for (const Subcommand &s : subcommands())
        out << "  " << s.name.leftJustified(16).toStdString() << s.summary.toStdString() << "\n";
    out << "\nExit codes: 0 success, 1 failure (the reason on standard error), 2 wrong usage.\n";
}
}  // namespace

int dispatch(const QStringList &args)
{
    // Must come before args.first(), which may not be called on an empty list.
    if (args.isEmpty()) {
        usage(std::cerr);
        return Usage;
    }
    const QString first = args.first();
    // Tested ahead of the table, so a row named "help" could not be reached.
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        usage(std::cout);
        return Ok;
    }
    // The match is exact and case-sensitive. For "wifi tx --port P" the function receives "tx
    // --port P".
    for (const Subcommand &s : subcommands())
        if (s.name == first) return s.run(args.mid(1));
    std::cerr << "tavrf: unknown subcommand \"" << first.toStdString() << "\"\n\n";
    usage(std::cerr);
    return Usage;
}

}  // namespace tavrf

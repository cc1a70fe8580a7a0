// tavrf push-limits: the console's certification push without the window. The PHY init data
// image is read from the DUT's flash, the block of the country code picked and written into
// the running firmware's init parameters.
#include "cli_common.h"
#include "subcommands.h"

#include "catalogue/chip_classification.h"
#include "connection/connection.h"
#include "power_limit/cert_push.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCoreApplication>
#include <QDir>

#include <iostream>

namespace tavrf {

namespace {
// Checks the options first, then opens the DUT through run_on_dut and does the work in the
// function passed to it: read the image from flash, pick the block of the code, push it, print one
// line. Each step depends on the one before, and nothing is pushed until the block has been
// chosen. The stop flag behind Ctrl-C is looked at once before the push and, through a callback,
// during it.
const char kHelp[] =
    "usage: tavrf push-limits --port P --chip C --code N [--addr ADDR] [--baud B] [--verbose]\n\n"
    "Reads the PHY init data image at ADDR (default 0x1fc000) from the DUT's flash and writes\n"
    "the block of certification code N into the running firmware. A block whose CRC-8 does not\n"
    "match is never pushed. Prints one line: the parameters sent, the country and the result;\n"
    "--verbose also prints the commands and the flash data read. Ctrl-C stops the push between\n"
    "two commands and switches the half-pushed limits off (the firmware's built-in init data).\n";

}  // namespace

int push_limits(const QStringList &args)
{
    const QString name = QStringLiteral("push-limits");
    Options o;
    QString chip;
    int code = 0, baud = 115200;
    qint64 addr = cert::kDefaultPhyInitAddr;
    try {
        o = parse_options(args,
                          {QStringLiteral("--port"), QStringLiteral("--chip"), QStringLiteral("--code"),
                           QStringLiteral("--addr"), QStringLiteral("--baud")},
                          {QStringLiteral("--verbose")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        if (!o.positional.isEmpty())
            throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.first()));
        // The value is not kept here; the call makes a missing port a usage error before the other
        // options are looked at.
        o.required(QStringLiteral("--port"));
        chip = o.required(QStringLiteral("--chip"));
        // Refused while still parsing, so an unsuitable chip is reported without opening the port.
        if (!cert::can_push(chip))
            throw UsageError(QStringLiteral("the chip %1 takes no certification push").arg(chip));
        // Needed ahead of the integer call, whose second argument is a default as with --baud: a
        // forgotten --code would otherwise pass as code 0.
        o.required(QStringLiteral("--code"));
        code = o.integer(QStringLiteral("--code"), 0, 0);
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        if (o.has(QStringLiteral("--addr")))
            addr = cert::parse_flash_address(o.value(QStringLiteral("--addr")));
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        // Catches what the address parser throws besides UsageError; a malformed address is wrong
        // usage too.
        return usage_error(name, QString::fromUtf8(e.what()));
    }

    const QString port = o.value(QStringLiteral("--port"));
    // An empty text means that the port is there. Otherwise the text itself is the reason shown.
    if (!missing_port(port).isEmpty()) return failure(name, missing_port(port));
    userlog log(QStringLiteral("tavrf_push"));
    QMap<int, QString> names;
    try {
        // Loaded before the connection is made, so a failure here leaves the DUT untouched.
        names = certification_names();
    } catch (const std::exception &e) {
        return failure(name, QString::fromUtf8(e.what()));
    }
    // The commands and the bytes read (kilobytes of hex) only when asked for.
    const bool verbose = o.has(QStringLiteral("--verbose"));
    // Ctrl-C ends the push between two of its few hundred commands, not in the middle of one.
    const InterruptCatcher interrupts;
    // The function captures the locals by reference, and its result becomes the exit code of the
    // command.
    return run_on_dut(
        name, port, baud,
        [&](DutConnection &connection) {
            // Failures are turned into an exit code inside the function, so they do not travel
            // through run_on_dut as exceptions.
            try {
                const auto img = cert::read_phy_init_bin(*connection.wifi(), chip, addr, names, log);
                if (!img)
                    throw cert::cert_error(QStringLiteral("no PHY init data image at 0x%1").arg(addr, 0, 16));
                const QByteArray block = cert::block_for(*img, code, log);
                // Catches a Ctrl-C that came during the flash read. No limit has been written at
                // this point, so there is nothing to switch off.
                if (stop_requested()) throw cert::cert_error(QStringLiteral("stopped before the push"));
                // The callback answers whether to go on, hence the negation of the stop flag.
                const int sent = cert::push_block_or_switch_off(*connection.wifi(), chip, block, addr,
                                                                [] { return !stop_requested().load(); });
                std::cout << QStringLiteral("%1 parameters sent, country %2 (code %3): ok\n")
                                 .arg(sent)
                                 .arg(names.value(code), QString::number(code))
                                 .toStdString()
                          << std::flush;
                // The cast gives both returns of the function one type, which the deduction of its
                // return type demands.
                return int(Ok);
            } catch (const std::exception &e) {
                return failure(name, QString::fromUtf8(e.what()));
            }
        },
        !verbose);
}

}  // namespace tavrf

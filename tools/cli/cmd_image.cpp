// tavrf image dump|check: a single or combined PHY init data image taken apart by the same
// reader the console's certification push uses.
#include "cli_common.h"
#include "subcommands.h"

#include "power_limit/phy_init_image.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>

namespace tavrf {

namespace {
// Reads one image through phy_init::read_image_file and reports on it as text or as a JSON object.
// The list from problems() decides three things at once: the "ok" field, the lines on standard
// error and the exit code, so these cannot disagree. Block details are first gathered in a JSON
// array, which the JSON output embeds and the text dump reads back. The dump action adds these
// details, while check limits itself to the verdict.
const char kHelp[] =
    "usage: tavrf image dump|check FILE [--chip C] [--json]\n\n"
    "Reads a single or combined PHY init data image. dump lists its blocks (certification\n"
    "code, multi-country flag, CRC-8) and the CRC-32s of a combined image; check prints only\n"
    "what is wrong. --chip gives the block size (256 bytes for TAV5A); without it the size is\n"
    "taken from the file. Exit code 1 when a CRC or the control info does not match.\n";

// Lower-case digits, padded to eight: 255 gives 0x000000ff. The unnamed namespace keeps it apart
// from functions of the same name in other source files.
QString hex32(uint32_t v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')); }
}  // namespace

int image(const QStringList &args)
{
    const QString name = QStringLiteral("image");
    // Declared ahead of the try block because --chip and --json are still read from it after the
    // parsing is over.
    Options o;
    QString action, path;
    try {
        o = parse_options(args, {QStringLiteral("--chip")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        // Exactly two words are taken, the action first and the file second. Help is answered
        // above this test, as it comes without either.
        if (o.positional.size() != 2) throw UsageError(QStringLiteral("say dump or check and the FILE"));
        action = o.positional.at(0);
        path = o.positional.at(1);
        // With other words refused here, the single flag dump is enough further down: not dump
        // means check.
        if (action != QLatin1String("dump") && action != QLatin1String("check"))
            throw UsageError(QStringLiteral("unknown action \"%1\" (dump or check)").arg(action));
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    }

    phy_init::Image img;
    try {
        // An image that cannot be read ends the command in the handler below, before any output
        // object is built, so even with --json there may be no JSON to parse. Callers have to look
        // at the exit code.
        img = phy_init::read_image_file(path, o.value(QStringLiteral("--chip")));
    } catch (const std::exception &e) {
        return failure(name, QString::fromUtf8(e.what()));
    }
    const QStringList problems = img.problems();
    const bool json = o.has(QStringLiteral("--json"));
    const bool dump = action == QLatin1String("dump");

    // Filled for both actions and both output forms, although only dump shows it. Text and JSON
    // thus draw on the same values.
    QJsonArray blocks;
    for (int i = 0; i < img.blocks.size(); ++i) {
        const phy_init::Block &b = img.blocks.at(i);
        // The cast to quint8 matters where char is signed: a byte of 0xFF would otherwise show as
        // -1 and not as 255. The offset comes from the layout of this image, not from a constant.
        const int flag = quint8(b.bytes.at(img.layout.flag_index()));
        blocks.append(QJsonObject{{QStringLiteral("index"), i},
                                  {QStringLiteral("code"), b.code},
                                  {QStringLiteral("flag"), flag},
                                  {QStringLiteral("crc8_ok"), b.crc_ok}});
    }
    if (json) {
        // These three fields are present for dump and check alike; a reader can rely on them
        // without knowing which action ran.
        QJsonObject out{{QStringLiteral("file"), path},
                        {QStringLiteral("ok"), problems.isEmpty()},
                        {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}};
        if (dump) {
            out.insert(QStringLiteral("combined"), img.combined);
            out.insert(QStringLiteral("block_size"), img.layout.block_size);
            out.insert(QStringLiteral("blocks"), blocks);
            // The country count and the CRC-32 comparisons are added for a combined image only, so
            // a reader of the JSON must test "combined" before asking for them.
            if (img.combined) {
                out.insert(QStringLiteral("count"), img.count);
                out.insert(QStringLiteral("crc32_1_ok"), img.c1_stored == img.c1_computed);
                out.insert(QStringLiteral("crc32_2_ok"), img.c2_stored == img.c2_computed);
            }
        }
        std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << "\n";
    } else {
        if (dump) {
            std::cout << path.toStdString() << ": " << (img.combined ? "combined" : "single") << " image, "
                      << img.layout.block_size << "-byte blocks\n";
            for (const auto &v : blocks) {
                const QJsonObject b = v.toObject();
                // The widths 2 and 3 line up the columns, as in "block  0  code   1  flag 0  CRC-8
                // ok". The array holds plain JSON values, hence the toInt and toBool calls.
                std::cout << QStringLiteral("block %1  code %2  flag %3  CRC-8 %4\n")
                                 .arg(b.value(QStringLiteral("index")).toInt(), 2)
                                 .arg(b.value(QStringLiteral("code")).toInt(), 3)
                                 .arg(b.value(QStringLiteral("flag")).toInt())
                                 .arg(b.value(QStringLiteral("crc8_ok")).toBool() ? QStringLiteral("ok")
                                                                                  : QStringLiteral("BAD"))
                                 .toStdString();
            }
            // Each arg call fills the lowest placeholders still open: the count takes %1, the
            // first pair %2 and %3, the second pair %4 and %5. The hexadecimal value shown is the
            // one stored in the file, also when it does not match.
            if (img.combined)
                std::cout << QStringLiteral(
                                 "countries %1  CRC-32 #1 %2 (stored %3)  CRC-32 #2 %4 (stored %5)\n")
                                 .arg(img.count)
                                 .arg(img.c1_stored == img.c1_computed ? QStringLiteral("ok")
                                                                       : QStringLiteral("BAD"),
                                      hex32(img.c1_stored))
                                 .arg(img.c2_stored == img.c2_computed ? QStringLiteral("ok")
                                                                       : QStringLiteral("BAD"),
                                      hex32(img.c2_stored))
                                 .toStdString();
        }
        // Only a check without problems says ok. A dump has printed its blocks already, and with
        // problems the lines below speak for both actions.
        if (problems.isEmpty() && !dump) std::cout << path.toStdString() << ": ok\n";
    }
    // Sent to standard error in JSON mode as well, so that standard output still holds one
    // parseable object.
    for (const QString &p : problems)
        std::cerr << "tavrf image: " << path.toStdString() << ": " << p.toStdString() << "\n";
    return problems.isEmpty() ? Ok : Failed;
}

}  // namespace tavrf

// tavrf combine: the download tool's combiner, merging image files at their flash addresses
// into one image (gaps 0xFF).
#include "cli_common.h"
#include "subcommands.h"

#include "catalogue/chip_classification.h"
#include "download/bin_combine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>

namespace tavrf {

namespace {
const char kHelp[] =
    "usage: tavrf combine --chip C [--out FILE] [--json] FILE@ADDR...\n\n"
    "Merges the files into one image that starts at the lowest address; the gaps between them\n"
    "are 0xFF. Without --out the image goes to ./combin_bin/<chip>_combine_bin_<time>.bin.\n"
    "Files that overlap are refused.\n";
}

// Works in two stages with separate exit codes: a UsageError while the words are read gives the
// usage code, and an exception while the image is built gives the failure code. Nothing is written
// until every word has parsed.
int combine(const QStringList &args)
{
    const QString name = QStringLiteral("combine");
    Options o;
    QVector<download::RowImage> images;
    QString chip;
    try {
        // No flags are named because parse_options accepts --help and --json by itself.
        o = parse_options(args, {QStringLiteral("--chip"), QStringLiteral("--out")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        chip = o.required(QStringLiteral("--chip"));
        // Checked with --out too, although only the default output path is built from the chip.
        if (!Chip_classification::chip_dic.contains(chip))
            throw UsageError(QStringLiteral("unknown chip %1").arg(chip));
        if (o.positional.isEmpty()) throw UsageError(QStringLiteral("no FILE@ADDR to combine"));
        for (const QString &w : o.positional) {
            const FileAt f = parse_file_at(w);
            // The size is read before the push, so rows number from 1: the first file gets 0 + 1 =
            // 1. The narrowing to quint32 loses nothing, as parse_file_at admits only 32-bit
            // addresses.
            images.push_back({int(images.size()) + 1, f.path, quint32(f.address)});
        }
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    }
    try {
        QString path;
        qint64 bytes = 0;
        if (o.has(QStringLiteral("--out"))) {
            path = o.value(QStringLiteral("--out"));
            bytes = download::combine_images(images, path);
        } else {
            // combine_bin chooses the path itself and returns it, so the byte count is read back
            // from the finished file.
            path = download::combine_bin(images, chip, nullptr);
            bytes = QFileInfo(path).size();
        }
        if (o.has(QStringLiteral("--json")))
            std::cout << QJsonDocument(
                             QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("bytes"), bytes}})
                             .toJson(QJsonDocument::Compact)
                             .toStdString()
                      << "\n";
        else
            std::cout << path.toStdString() << " (" << bytes << " bytes)\n";
    } catch (const std::exception &e) {
        return failure(name, QString::fromUtf8(e.what()));
    }
    return Ok;
}

}  // namespace tavrf

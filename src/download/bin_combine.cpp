/*
 * Picks the image rows that count, checks them and merges their images into one flash file. The
 * flash download and the combiner collect rows through the same walk, so both skip and number rows
 * alike. On the combine path the collected rows are logged, the folder is made if needed, and the
 * images are sorted, read and checked before the target is opened for writing. Failures travel as
 * exceptions with UTF-8 text: RowError while rows are collected or checked, CombineError from the
 * merge itself. Nothing is kept between calls.
 */
#include "download/bin_combine.h"

#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace download {

namespace {

QString hex(quint64 v) { return QStringLiteral("0x") + QString::number(v, 16); }

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// Being noreturn, this can end a function that has a result, as in read_image and combine_images,
// without a dummy return after it.
[[noreturn]] void refuse(const QString &message) { throw CombineError(utf8(message).toStdString()); }

}  // namespace

// `value` may be null when only the check is wanted, and it is left untouched when the text is
// rejected.
bool parse_hex_address(const QString &text, quint32 *value)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    // Eight hex digits fill 32 bits exactly, so this limit keeps the loop below from overflowing.
    // Leading zeros count too: "000001000" has nine digits and is refused. A bare "0x" is empty by
    // now and is refused as well.
    if (t.isEmpty() || t.size() > 8) return false;
    quint32 v = 0;
    for (const QChar c : t) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (d < 0) return false;
        // For "1F" the value goes 0, then 1, then 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<quint32>(d);
    }
    if (value) *value = v;
    return true;
}

namespace {

// Walks the counted rows in row order; `each` sees every counted row before its address is read.
template <typename Each> QVector<RowImage> walk_counted(const QVector<ImageRow> &rows, Each each)
{
    QVector<RowImage> out;
    for (int i = 0; i < rows.size(); ++i) {
        const ImageRow &r = rows[i];
        if (!r.ticked || r.path.isEmpty() || r.address.isEmpty()) continue;
        RowImage img;
        // The number is the position in the full list, skipped rows included, so a message names
        // the row the user sees.
        img.row = i + 1;
        img.path = r.path;
        // `each` may throw to stop the walk. The address in `img` is still 0 here, so a callback
        // must not use it.
        each(img);
        if (!parse_hex_address(r.address, &img.address))
            throw RowError(utf8(QStringLiteral("Row %1: address \"%2\" is not a hexadecimal flash address!")
                                    .arg(img.row)
                                    .arg(r.address))
                               .toStdString());
        out << img;
    }
    return out;
}

}  // namespace

QVector<RowImage> counted_rows(const QVector<ImageRow> &rows)
{
    return walk_counted(rows, [](const RowImage &) {});
}

namespace {
QString unreadable_message(const RowImage &image)
{
    return QStringLiteral("Row %1: can not read bin file \"%2\"!").arg(image.row).arg(image.path);
}

// A missing file gets the plain message; a device, FIFO, folder or oversized file says which.
QString refusal_message(const RowImage &image, const QString &why)
{
    if (!QFileInfo::exists(image.path)) return unreadable_message(image);
    // Both texts go into one arg() call, so a "%2" inside a path is not taken for a placeholder.
    return QStringLiteral("%1 (%2)").arg(unreadable_message(image), why);
}
}  // namespace

void check_readable(const RowImage &image)
{
    // A FIFO would block the open, a device would never end: refused before anything is opened.
    const QString why = safe_file::why_unreadable(image.path, safe_file::kMaxFirmwareBytes);
    if (!why.isEmpty()) throw RowError(utf8(refusal_message(image, why)).toStdString());
    // The open is a trial only: nothing is read, and the file closes when `f` goes out of scope.
    QFile f(image.path);
    if (!f.open(QIODevice::ReadOnly)) throw RowError(utf8(unreadable_message(image)).toStdString());
}

namespace {
// The bytes of one row's image (bounded, regular files only).
QByteArray read_image(const RowImage &image)
{
    // Checked again even if the row was checked earlier, as the file can have changed since and
    // combine_images can be called with rows nobody has checked.
    const QString why = safe_file::why_unreadable(image.path, safe_file::kMaxFirmwareBytes);
    if (!why.isEmpty()) refuse(refusal_message(image, why));
    try {
        return safe_file::read_bounded(image.path, safe_file::kMaxFirmwareBytes,
                                       QStringLiteral("the bin file"));
    } catch (const safe_file::Error &) {
        refuse(unreadable_message(image));
    }
}
}  // namespace

QString wrong_bin_message() { return QStringLiteral("Please select correct bin!!"); }

QString no_bin_message() { return QStringLiteral("Please select bin or enable bin!!"); }

QVector<RowImage> flash_rows(const QVector<ImageRow> &rows)
{
    const QVector<RowImage> out = walk_counted(rows, [](const RowImage &img) {
        // The test is case-sensitive and looks anywhere in the path: "A.BIN" is refused, while
        // "a.bin.old" passes.
        if (!img.path.contains(QLatin1String(".bin")))
            throw RowError(utf8(wrong_bin_message()).toStdString());
        check_readable(img);
    });
    // With nothing ticked the walk skips every row and throws nothing, so this check is still
    // reached. Rows that are ticked but incomplete pass it and give an empty result.
    if (std::none_of(rows.begin(), rows.end(), [](const ImageRow &r) { return r.ticked; }))
        throw RowError(utf8(no_bin_message()).toStdString());
    return out;
}

// Addresses become decimal text here, so a row entered as "0x1000" gives "4096".
QStringList get_combine_bin_dic(const QVector<RowImage> &images)
{
    QStringList out;
    for (const RowImage &img : images) out << img.path << QString::number(img.address);
    return out;
}

QString combine_list_text(const QVector<RowImage> &images)
{
    QStringList parts;
    for (const RowImage &img : images)
        parts << QStringLiteral("'") + img.path + QStringLiteral("'") << QString::number(img.address);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QString empty_list_message()
{
    return QStringLiteral("***************** the bin list is empty, please select bin! *****************");
}

QString combine_file_name(const QString &chip, const QDateTime &when)
{
    // The time has a resolution of one second, so two calls for the same chip within one second
    // give the same name.
    return QStringLiteral("%1_combine_bin_%2.bin")
        .arg(chip, when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

// `images` is taken by value because it is sorted here; the caller's list keeps its row order.
qint64 combine_images(QVector<RowImage> images, const QString &target)
{
    if (images.isEmpty()) refuse(empty_list_message());
    std::stable_sort(images.begin(), images.end(),
                     [](const RowImage &a, const RowImage &b) { return a.address < b.address; });

    // Each input is a regular file no larger than a flash, read before anything is written; the
    // whole stays within the largest flash too (a far address would otherwise make gigabytes of
    // fill).
    QVector<QByteArray> contents;
    // Kept in 64 bits: an image near the top of the 32-bit address range would otherwise wrap its
    // end round to a small number and slip past the overlap check.
    quint64 end = images.first().address;
    for (int i = 0; i < images.size(); ++i) {
        const RowImage &img = images[i];
        // Touching images are fine: 0x1000 bytes at 0x1000 end at 0x2000, where the next may
        // start. Comparing with the previous end is enough, because the list is sorted and each
        // accepted image starts at or after that end.
        if (i > 0 && img.address < end) {
            // The previous image reaches into this one's address: appending it after the
            // previous image would put it at the wrong place in flash.
            const RowImage &prev = images[i - 1];
            refuse(QStringLiteral("Row %1 (%2 bytes at %3) overlaps row %4 at %5: can not combine!")
                       .arg(prev.row)
                       .arg(end - prev.address)
                       .arg(hex(prev.address))
                       .arg(img.row)
                       .arg(hex(img.address)));
        }
        contents.append(read_image(img));
        end = img.address + static_cast<quint64>(contents.back().size());
        // The span is measured from the lowest address, not from 0, so one image at a high address
        // is not refused for its position. Testing inside the loop stops before further images are
        // read.
        if (end - images.first().address > quint64(safe_file::kMaxFirmwareBytes))
            refuse(QStringLiteral(
                       "Row %1 at %2 ends %3 bytes after the first image: more than the largest flash "
                       "(%4 bytes) can hold, can not combine!")
                       .arg(img.row)
                       .arg(hex(img.address))
                       .arg(end - images.first().address)
                       .arg(safe_file::kMaxFirmwareBytes));
    }

    try {
        safe_file::Writer out(target);
        const QByteArray fill(64 * 1024, '\xff');
        quint64 at = images.first().address;  // flash address just past what is written so far
        for (int i = 0; i < images.size(); ++i) {
            // A gap of 0x12000 bytes is written as 0x10000 and then 0x2000. The subtraction cannot
            // go below zero, since overlaps were refused above; for the first image the gap is 0.
            for (quint64 gap = images[i].address - at; gap > 0;) {
                const qint64 n = static_cast<qint64>(std::min<quint64>(gap, fill.size()));
                out.write(fill.constData(), n);
                gap -= static_cast<quint64>(n);
            }
            out.write(contents[i]);
            at = images[i].address + static_cast<quint64>(contents[i].size());
        }
        // Must follow the last write, as this step puts the finished file under its final name.
        out.commit();
        return out.written();
    } catch (const safe_file::Error &e) {
        refuse(QStringLiteral("Can not write %1: %2").arg(target, e.text()));
    }
}

QString combine_bin(const QVector<ImageRow> &rows, const QString &chip, userlog *log, const QString &folder,
                    const QDateTime &now)
{
    // A bad address throws RowError here, before anything is logged or the folder is made.
    return combine_bin(counted_rows(rows), chip, log, folder, now);
}

QString combine_bin(const QVector<RowImage> &images, const QString &chip, userlog *log, const QString &folder,
                    const QDateTime &now)
{
    // combine_images makes the same check, but doing it here first avoids creating a folder for
    // nothing.
    if (images.isEmpty()) refuse(empty_list_message());
    if (log) {
        log->debug(QStringLiteral("******************* start combine multi bin *******************"));
        log->debug(combine_list_text(images));
    }
    QDir dir(folder);
    // mkdir makes the last level only, so a missing parent ends in the refusal, as does a plain
    // file already using the folder's name.
    if (!dir.exists() && !QDir().mkdir(folder))
        refuse(QStringLiteral("Can not create folder %1").arg(folder));
    const QString target = dir.filePath(combine_file_name(chip, now));
    combine_images(images, target);
    return target;
}

}  // namespace download

// Image rows of the download tool and the combiner that merges the ticked rows into one image.
//
// The download tool shows four image rows (tick box, path, flash address). The same rule decides
// which rows a flash download writes and which rows the combiner merges: a row counts when it is
// ticked and both its path and its address are filled in. Addresses are hexadecimal, with or
// without a "0x" prefix, so "1000" and "0x1000" are the same place in flash.
//
// The combined image covers the flash from the lowest address to the end of the highest image;
// offset 0 of the file stands for the lowest address and the gaps between images are 0xFF, the
// value of erased flash. The file is written under a temporary name and renamed when complete,
// so a failure never leaves a half-written image under the final name.
//
// GUI-free (QtCore only): the window, a script or the command line call the same functions.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>

class userlog;

namespace download {

// One row as the user filled it in (row numbers start at 1).
struct ImageRow {
    bool ticked = false;
    QString path;
    QString address;
};

// A row that counts, with its address read.
struct RowImage {
    int row = 0;
    QString path;
    quint32 address = 0;
};

// A row cannot be used: the message names the row and the problem.
class RowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The combination was refused or could not be written; the message says why.
class CombineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a flash address: hexadecimal digits, optionally behind "0x"/"0X", blanks around allowed.
// False for anything else (empty, sign, other characters, more than 32 bits).
bool parse_hex_address(const QString &text, quint32 *value);

// The rows that count, in row order. Throws RowError for a counted row whose address is not
// hexadecimal.
QVector<RowImage> counted_rows(const QVector<ImageRow> &rows);

// Throws RowError when the image of `image` cannot be opened for reading.
void check_readable(const RowImage &image);

// The texts that stop the start of a flash download.
QString wrong_bin_message();  // "Please select correct bin!!"
QString no_bin_message();     // "Please select bin or enable bin!!"

// The rows a flash download writes, checked in row order before the port is given up: a counted
// row whose path does not contain ".bin" stops with wrong_bin_message(), a non-hexadecimal
// address or an image that cannot be read with a message naming the row, and no tick at all with
// no_bin_message() (all as RowError). Ticked rows without a path or an address are left out
// without a word: the download then has nothing to write and says so.
QVector<RowImage> flash_rows(const QVector<ImageRow> &rows);

// The flat list the window keeps as `_combine_bin_addr`: path, address, path, address ... of the
// counted rows in row order.
QStringList get_combine_bin_dic(const QVector<RowImage> &images);
// Text of that list for the log: ['a.bin', 4096, 'b.bin', 8192].
QString combine_list_text(const QVector<RowImage> &images);

// The text logged when no row can be combined.
QString empty_list_message();

// "<chip>_combine_bin_<YYYYmmdd_HHMMSS>.bin", local time.
QString combine_file_name(const QString &chip, const QDateTime &when);

// Writes the images ordered by address (equal addresses in row order) into `target`, filling the
// gaps with 0xFF. Throws CombineError when `images` is empty, when an image runs into the address
// of the next one (it would push that image to a wrong flash address; the message names both
// rows), when an image cannot be read or the file cannot be written. No file is left behind on
// failure. Returns the number of bytes written.
qint64 combine_images(QVector<RowImage> images, const QString &target);

// The whole combine of the download tool: collects the counted rows, logs the list (debug),
// creates `folder` (one level) when missing and writes the combined image there under
// combine_file_name(chip, now). Returns the path written. Throws RowError or CombineError.
QString combine_bin(const QVector<ImageRow> &rows, const QString &chip, userlog *log,
                    const QString &folder = QStringLiteral("./combin_bin"),
                    const QDateTime &now = QDateTime::currentDateTime());
// The same for rows already collected with counted_rows().
QString combine_bin(const QVector<RowImage> &images, const QString &chip, userlog *log,
                    const QString &folder = QStringLiteral("./combin_bin"),
                    const QDateTime &now = QDateTime::currentDateTime());

}  // namespace download

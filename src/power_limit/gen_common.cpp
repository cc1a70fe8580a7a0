/*
 * Builds PHY init data images from an .xls workbook of power settings and a template image. Book
 * reads the cells, and GeneratorCore copies the template block for each region, lets the power
 * steps fill it, seals it and plans it as an output file. A run opens the workbook first, which
 * also completes the code table, then loads the template, because make_image and code_of depend on
 * both. Nothing is written until the whole plan stands; commit then puts all images in place
 * together, so an error in a sheet leaves no output behind.
 */
#include "power_limit/gen_common.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace phy_gen {

// Sheet names. The first four must be present in every workbook that open_book accepts; kDefault
// marks the limit sheet whose image becomes the base of a combined image.
const QString kConfigSwitch = QStringLiteral("Config_Switch");
const QString kPowerByRate = QStringLiteral("PowerByRate_TargetPower");
const QString kCountryTable = QStringLiteral("Country_Table");
const QString kActualResult = QStringLiteral("Actual_Result");
const QString kDefault = QStringLiteral("Default");

// Rounds to the nearest integer, with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4
// and -2.5 gives -2.
int round_half_even(double v)
{
    // The bound keeps the conversion to int in range, and NaN and infinities are refused with it.
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        throw gen_error(QStringLiteral("%1 is not a usable power value").arg(v));
    // floor rounds towards minus infinity, so diff lies in 0 up to 1 for negative values too: -2.5
    // gives fl -3 and diff 0.5, and as -3 is odd the result is -2.
    const double fl = std::floor(v);
    const double diff = v - fl;
    if (diff < 0.5) return int(fl);
    if (diff > 0.5) return int(fl) + 1;
    return std::fmod(fl, 2.0) == 0.0 ? int(fl) : int(fl) + 1;
}

// Turns 0-based indexes into the name a spreadsheet shows, for error messages: row 0, column 27
// gives "AB1".
QString cell_name(int row, int col)
{
    QString letters;
    // Column letters have no zero digit, hence the -1 in each round. For column 27, c is 28, which
    // gives B and leaves 1, which gives A.
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The range covers signed and unsigned bytes alike, so -1 and 255 both pass and end up as the same
// stored byte. The value is checked, not converted; set_block_byte does the wrapping.
int checked_byte(long long value, const QString &where)
{
    if (value < -128 || value > 255)
        throw gen_error(QStringLiteral("%1: the stored value %2 does not fit in one byte (-128 to 255)")
                            .arg(where)
                            .arg(value));
    return int(value);
}

// Negative values are stored as two's complement, so -3 becomes 253. The value must already have
// passed a check such as checked_byte, and the index must lie inside the block.
void set_block_byte(QByteArray &block, int index, int value, userlog &log)
{
    block[index] = char(value < 0 ? value + 256 : value);
    log.debug(QStringLiteral("init_data[%1] = %2").arg(index).arg(value));
}

// A Book that has been constructed has an open workbook and its sheet names; either failure
// throws, so the other methods need not test for it.
Book::Book(const QString &path, const userlog &log) : excel_(log), path_(path)
{
    if (!QFileInfo(path).isFile())
        throw gen_error(QStringLiteral("the workbook \"%1\" does not exist").arg(path));
    excel_.open_excel(path);
    if (!excel_.wb)
        throw gen_error(QStringLiteral("the workbook \"%1\" cannot be read as a legacy .xls file").arg(path));
    sheets_ = excel_.getSheetNames();
}

void Book::require(const QString &sheet) const
{
    if (!has(sheet))
        throw gen_error(QStringLiteral("the workbook \"%1\" has no sheet \"%2\"")
                            .arg(QFileInfo(path_).fileName(), sheet));
}

// Goes by position: the first three sheets are never limit sheets, whatever their names, and
// Actual_Result is left out wherever it stands after them. Reordering the sheets of a workbook
// therefore changes which regions are found.
QStringList Book::limit_sheets() const
{
    QStringList out;
    for (int i = 3; i < sheets_.size(); ++i)
        if (sheets_[i] != kActualResult) out << sheets_[i];
    return out;
}

// A cell outside the sheet reads as empty text. extend_code_table relies on this to find the end
// of its table without knowing the row count.
QString Book::text(const QString &sheet, int row, int col) const
{
    try {
        return excelValueText(excel_.getCell(sheet, row, col).value);
    } catch (const std::out_of_range &) {
        return QString();
    }
}

// Tells three cases apart: a number, also when typed as text; no value, for a blank cell, "NA" in
// either case or a cell outside the sheet; and other text, which throws with the cell's name
// instead of passing as blank.
std::optional<double> Book::number(const QString &sheet, int row, int col) const
{
    ExcelValue v;
    try {
        v = excel_.getCell(sheet, row, col).value;
    } catch (const std::out_of_range &) {
        return std::nullopt;
    }
    if (const double *d = std::get_if<double>(&v)) return *d;
    const QString t = std::get<QString>(v).trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("NA"), Qt::CaseInsensitive) == 0) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw gen_error(QStringLiteral("sheet \"%1\", cell %2: \"%3\" is not a number")
                            .arg(sheet, cell_name(row, col), t));
    return d;
}

// For cells that may not be blank: turns the missing value that number() allows into an error,
// with `what` saying which quantity was expected.
double Book::required(const QString &sheet, int row, int col, const QString &what) const
{
    const std::optional<double> v = number(sheet, row, col);
    if (!v)
        throw gen_error(QStringLiteral("sheet \"%1\", cell %2: needs a number (%3)")
                            .arg(sheet, cell_name(row, col), what));
    return *v;
}

// Both row bounds are included. Cells without a value count neither in the sum nor in the divisor,
// so 10, NA, 12 gives 11.
double Book::column_mean(const QString &sheet, int col, int first, int last) const
{
    double sum = 0;
    int n = 0;
    for (int r = first; r <= last; ++r) {
        if (const std::optional<double> v = number(sheet, r, col)) {
            sum += *v;
            ++n;
        }
    }
    // Guards the division: a column with no numbers has no mean, and a zero here would pass for a
    // measured power.
    if (n == 0)
        throw gen_error(
            QStringLiteral("sheet \"%1\", cells %2 to %3: no measured number, the mean cannot be formed")
                .arg(sheet, cell_name(first, col), cell_name(last, col)));
    return sum / n;
}

// Reads cells B2 and B3. Only "Yes", in any case and with blanks around it ignored, switches a
// step on; anything else, an empty cell included, means off.
Switches read_config_switch(const Book &book)
{
    book.require(kConfigSwitch);
    Switches s;
    s.power_by_rate =
        book.text(kConfigSwitch, 1, 1).trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    s.power_limit =
        book.text(kConfigSwitch, 2, 1).trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    return s;
}

// Built once and shared as const. extend_code_table changes the table it is given, so a caller
// that wants to extend these codes needs its own copy.
const CodeTable &fixed_code_table()
{
    static const CodeTable t = {
        {"Default", 0},  {"SRRC_1", 1},     {"FCC_2", 2},    {"CE_3", 3},
        {"NCC_4", 4},    {"KCC_5", 5},      {"MIC_6", 6},    {"IC_7", 7},
        {"ACMA_8", 8},   {"ANATEL_9", 9},   {"ISED_10", 10}, {"WPC_11", 11},
        {"OFCA_12", 12}, {"IFETEL_13", 13}, {"RCM_14", 14},  {"NUMBER_15", 15},
    };
    return t;
}

// Adds the rows of Country_Table, from the second row on, to the table. A key that is already
// there gets the new code, so the workbook wins over the fixed codes.
void extend_code_table(CodeTable &table, const Book &book, const QString &keep_marker, report::Sink &sink)
{
    book.require(kCountryTable);
    for (int r = 1;; ++r) {
        const QString name = book.text(kCountryTable, r, 0).trimmed();
        if (name.isEmpty()) {
            // One row without a name does not end the table; it ends only when the code beside it
            // and the next name are empty as well.
            if (book.text(kCountryTable, r, 1).trimmed().isEmpty() &&
                book.text(kCountryTable, r + 1, 0).isEmpty())
                break;
            continue;
        }
        const double code =
            book.required(kCountryTable, r, 1, QStringLiteral("the certification code of %1").arg(name));
        // Codes are limited to one byte's range; the floor test refuses fractions such as 2.5
        // before the conversion to int could cut them off.
        if (code != std::floor(code) || code < 0 || code > 255)
            throw gen_error(
                QStringLiteral("sheet \"%1\", cell %2: certification code %3 is not a whole number 0 to 255")
                    .arg(kCountryTable, cell_name(r, 1))
                    .arg(code));
        // Keys have the form of limit sheet names, since code_of looks sheets up by full name:
        // "FCC" with code 2 becomes "FCC_2". A name that already holds the marker is kept as it
        // is.
        const QString key =
            name.contains(keep_marker) ? name : name + QLatin1Char('_') + QString::number(int(code));
        table.insert(key, int(code));
    }
    QStringList parts;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        parts << QStringLiteral("'%1': %2").arg(it.key()).arg(it.value());
    sink.note(QStringLiteral("bin_type_dic: {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

// Looks at the file name only, not the folders, and gives an empty string when there is no match.
// Letters, digits and underscores all belong to the match, so "TAV5A.xls" gives "TAV5A".
QString chip_named_by_workbook(const QString &path)
{
    static const QRegularExpression chip(QStringLiteral("TAV\\w+"));
    return chip.match(QFileInfo(path).fileName()).captured(0);
}

// Both limits are inclusive, and going over either one is enough to refuse the sheet.
void check_table_size(const QString &workbook, const QString &sheet, int rows, int columns)
{
    if (rows <= kMaxTableRows && columns <= kMaxTableColumns) return;
    throw gen_error(
        QStringLiteral("the sheet \"%1\" of \"%2\" has %3 rows and %4 columns; a power limit table has at "
                       "most %5 rows and %6 columns: not a power limit workbook")
            .arg(sheet, QFileInfo(workbook).fileName())
            .arg(rows)
            .arg(columns)
            .arg(kMaxTableRows)
            .arg(kMaxTableColumns));
}

// The comparison is exact and case-sensitive, and a file name without a chip never matches, not
// even an empty chip name.
bool workbook_matches_chip(const QString &path, const QString &chip)
{
    const QString named = chip_named_by_workbook(path);
    return !named.isEmpty() && named == chip;
}

// The pattern also matches zero letters, so a name that starts with a digit gives an empty string;
// "FCC_2" gives "FCC".
QString first_letters(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]*"));
    return re.match(name).captured(0);
}

// The layout is looked up once from `chip` and sets every offset and size used later.
GeneratorCore::GeneratorCore(const userlog &log_, const QString &chip, CodeTable &codes,
                             const QString &keep_marker, bool tav5a_layout)
    : log(log_), chip_name(chip), layout_(phy_init::layout_for_chip(chip)), codes_(codes),
      keep_marker_(keep_marker), tav5a_(tav5a_layout)
{}

// Finds the workbook and the template under fixed folders of `path`, then hands over to
// run_single. Only the name follows chip_type; layout_ is not set again here, so chip_type must
// share the layout of the chip given to the constructor.
RunResult GeneratorCore::gen_init_data(const QString &path, const QString &init_bin_name, const QString &,
                                       const QString &power_setting, const QStringList &bin_no_list,
                                       const QString &chip_type, int en_power_by_rate, int en_power_limit)
{
    chip_name = chip_type;
    const QDir root(path);
    return run_single(path, root.filePath(QStringLiteral("TX_Power_setting/") + power_setting),
                      root.filePath(QStringLiteral("system/%1/%2").arg(chip_type, init_bin_name)),
                      bin_no_list, en_power_by_rate != 0, en_power_limit != 0);
}

// Same folders and the same condition on chip_type as gen_init_data, but no region list:
// run_combined takes every limit sheet of the workbook.
RunResult GeneratorCore::gen_init_data_combined(const QString &path, const QString &init_bin_name,
                                                const QString &, const QString &power_setting,
                                                const QString &, const QString &chip_type,
                                                int en_power_by_rate, int en_power_limit)
{
    chip_name = chip_type;
    const QDir root(path);
    return run_combined(path, root.filePath(QStringLiteral("TX_Power_setting/") + power_setting),
                        root.filePath(QStringLiteral("system/%1/%2").arg(chip_type, init_bin_name)),
                        en_power_by_rate != 0, en_power_limit != 0);
}

// Loads the template that make_image copies from, so it must run before the first make_image. The
// return value is the block without its header.
QByteArray GeneratorCore::read_bin(const QString &template_path)
{
    const QString why = safe_file::why_unreadable(template_path, phy_init::kMaxImageFileBytes);
    if (!why.isEmpty())
        throw gen_error(
            QStringLiteral("the template image \"%1\" cannot be read: %2").arg(template_path, why));
    QFile f(template_path);
    if (!f.open(QIODevice::ReadOnly))
        throw gen_error(QStringLiteral("the template image \"%1\" cannot be read: %2")
                            .arg(template_path, f.errorString()));
    // Reads no more than one single image; further bytes in the file are ignored.
    const QByteArray data = f.read(layout_.single_size());
    if (data.size() < layout_.single_size())
        throw gen_error(QStringLiteral("the template image \"%1\" has %2 bytes; a %3 image needs %4")
                            .arg(template_path)
                            .arg(data.size())
                            .arg(chip_name)
                            .arg(layout_.single_size()));
    if (!phy_init::looks_like_image(data))
        throw gen_error(
            QStringLiteral("the template image \"%1\" does not start with 0x50").arg(template_path));
    // Set only after all checks, so a failed load does not replace an earlier template.
    template_ = data;
    return data.mid(phy_init::kHeaderLength, layout_.block_size);
}

// A region is the leading letters of a sheet name, so "FCC" finds "FCC_2". With several matches
// the first in workbook order wins, and the comparison is case-sensitive.
QString GeneratorCore::find_sheet(const Book &book, const QString &region) const
{
    // Only limit sheets: a region must never resolve to a settings sheet.
    for (const QString &s : book.limit_sheets())
        if (first_letters(s) == region) return s;
    throw gen_error(
        QStringLiteral("no limit sheet for the region \"%1\" in \"%2\" (limit sheets: %3)")
            .arg(region, QFileInfo(book.path()).fileName(), book.limit_sheets().join(QStringLiteral(", "))));
}

// Needs the full sheet name and a table already extended by open_book; a sheet whose code is
// unknown stops the run instead of getting a made-up code.
int GeneratorCore::code_of(const QString &sheet) const
{
    const auto it = codes_.constFind(sheet);
    if (it == codes_.constEnd())
        throw gen_error(
            QStringLiteral("sheet \"%1\" is not a certification region: its name is neither a fixed code "
                           "nor a name of \"Country_Table\" with its code")
                .arg(sheet));
    return it.value();
}

Book GeneratorCore::open_book(const QString &workbook)
{
    Book book(workbook, log);
    sink->note(QStringLiteral("sheet_names: ") + logging::to_text(book.sheets()));
    // All four sheets are demanded at the start, even if the chosen switches would not use each of
    // them.
    for (const QString &s : {kConfigSwitch, kPowerByRate, kCountryTable, kActualResult}) book.require(s);
    extend_code_table(codes_, book, keep_marker_, *sink);
    check_book(book);
    return book;
}

// Each call starts from a fresh copy of the template block, so no bytes of one region leak into
// the next. The rate step comes before the limit step, and sealing comes last, once both have
// written their bytes. `flag` is 0 for a single image and 1 for one made in a combined run; the
// header stays the template's.
QByteArray GeneratorCore::make_image(const Book &book, const QString &sheet, int code, int flag, bool pbr,
                                     bool pl)
{
    QByteArray block = template_.mid(phy_init::kHeaderLength, layout_.block_size);
    if (pbr) power_by_rate_step(book, block);
    if (pl) power_limit_step(book, sheet, block);
    phy_init::seal_block(block, flag, code);
    QByteArray image = template_;
    image.replace(phy_init::kHeaderLength, layout_.block_size, block);
    return image;
}

QString GeneratorCore::out_folder(const QString &root, const QString &stamp, const QString &imageName) const
{
    const bool toDefault = imageName.split(QLatin1Char('_')).value(3) == QLatin1String("TAV");
    const QString kind = toDefault
                             ? QStringLiteral("default")
                             : (tav5a_ ? QStringLiteral("diff_country") : QStringLiteral("diff_contry"));
    return QDir(root).filePath(QStringLiteral("init_data_bin_%1_%2_%3").arg(kind, chip_name, stamp));
}

// Takes a finished plan, creates the folders, collects the files and commits them as one set. All
// names must end in "_", the stamp and ".bin".
RunResult GeneratorCore::commit(const QString &root, const QString &stamp, const QVector<Planned> &plan)
{
    RunResult result;
    QStringList madeDirs;
    // The run's images are one set: all of them are written and flushed to the disk together,
    // then renamed into place, so a failure half-way leaves none of them (and one flush for the
    // set costs about what a single durable write does).
    safe_file::FileSet files;
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    try {
        for (const Planned &p : plan) {
            // The 5 stands for the "_" before the stamp and the four characters of ".bin".
            const QString imageName = p.name.left(p.name.size() - stamp.size() - 5);
            const QString top = out_folder(root, stamp, imageName);
            const QString dir = p.folder.isEmpty() ? top : QDir(top).filePath(p.folder);
            for (const QString &d : {top, dir}) {
                if (!QFileInfo(d).isDir()) {
                    if (!QDir().mkpath(d))
                        throw gen_error(QStringLiteral("the output folder \"%1\" cannot be created").arg(d));
                    // Put in front so that cleanup meets the inner folder before the one holding
                    // it; rmdir removes only empty folders.
                    madeDirs.prepend(d);
                    // Its entry in the folder above must reach the disk too.
                    files.sync_folder(QFileInfo(d).absolutePath());
                }
            }
            const QString path = QDir(dir).filePath(p.name);
            files.add(path, p.bytes, perms);
            WrittenImage w;
            w.path = path;
            w.size = p.bytes.size();
            w.code = p.code;
            w.combined = p.combined;
            if (p.combined) {
                // The combined image is parsed back so that the result reports the checksums as
                // they are stored in the bytes being written.
                const phy_init::Image img = phy_init::parse_image(p.bytes, layout_);
                w.c1 = img.c1_stored;
                w.c2 = img.c2_stored;
            }
            result.images << w;
            result.folder = top;
        }
        try {
            files.commit();
        } catch (const safe_file::Error &e) {
            // Callers then see a failed write as the same error type as a bad workbook.
            throw gen_error(e.text());
        }
    } catch (...) {
        // A run writes all of its images or none.
        for (const QString &d : madeDirs) QDir().rmdir(d);
        // The original error goes on to the caller after the cleanup.
        throw;
    }
    for (const WrittenImage &w : result.images)
        log.debug(QStringLiteral("write %1 (%2 bytes)").arg(w.path).arg(w.size));
    log.debug(QStringLiteral("******* Generate Bin Completed ! **********"));
    return result;
}

// Plans one image per requested region or, with the limits off, just the default image. All images
// are built before commit touches the disk.
RunResult GeneratorCore::run_single(const QString &root, const QString &workbook,
                                    const QString &template_path, const QStringList &regions, bool pbr,
                                    bool pl)
{
    if (!pbr && !pl) throw gen_error(QStringLiteral("Neither power by rate nor power limit is set!"));
    const Book book = open_book(workbook);
    read_bin(template_path);
    // Taken once, so all files and the folder of a run carry the same stamp, which commit relies
    // on to cut the names apart.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    auto fileName = [&](const QString &imageName) {
        return imageName + QLatin1Char('_') + stamp + QStringLiteral(".bin");
    };
    QVector<Planned> plan;
    // Without limits the regions play no part: the result is a single image with the rate powers
    // and the default code. pbr must be on here, as both switches off was refused above.
    if (!pl) {
        const int code = code_of(kDefault);
        plan.push_back({QString(), fileName(chip_name + QStringLiteral("_init_data_default")),
                        make_image(book, kDefault, code, 0, true, false), code, false});
        return commit(root, stamp, plan);
    }
    if (regions.isEmpty()) throw gen_error(QStringLiteral("no region asked for"));
    QStringList sheets;
    for (const QString &r : regions) {
        const QString sheet = find_sheet(book, r);
        // Regions that resolve to the same sheet give one image, so no file name is planned twice.
        if (!sheets.contains(sheet)) sheets << sheet;
    }
    const QString single = tav5a_ && pbr ? QStringLiteral("Single") : QString();
    for (const QString &sheet : sheets) {
        const int code = code_of(sheet);
        plan.push_back({single, fileName(chip_name + QStringLiteral("_init_data_") + sheet),
                        make_image(book, sheet, code, 0, pbr, true), code, false});
    }
    if (tav5a_) {
        // The TAV5A run also gives the combined image of the requested regions and Default.
        QStringList multi = sheets;
        // Throws if the workbook has no Default sheet, so that run ends before anything is
        // written, its single images included.
        const QString def = find_sheet(book, kDefault);
        if (!multi.contains(def)) multi << def;
        QVector<QPair<int, QByteArray>> images;
        for (const QString &sheet : multi) {
            const int code = code_of(sheet);
            // The images are made again rather than reused because the blocks are now sealed with
            // flag 1 instead of 0. The -1 marks the default image for combined_of.
            images.push_back(
                {sheet.contains(kDefault) ? -1 : code, make_image(book, sheet, code, 1, pbr, true)});
        }
        bool have_default = false;
        plan.push_back({QStringLiteral("Multi"), fileName(chip_name + QStringLiteral("_Init_Data_Combined")),
                        combined_of(images, have_default), -1, true});
    }
    return commit(root, stamp, plan);
}

// Splits the images into the default, passed on whole with its header, and the region blocks,
// passed on without theirs. A negative code marks the default.
QByteArray GeneratorCore::combined_of(const QVector<QPair<int, QByteArray>> &images, bool &have_default) const
{
    QByteArray def;
    QVector<phy_init::CountryBlock> blocks;
    for (const auto &img : images) {
        if (img.first < 0) {
            def = img.second;
            continue;
        }
        blocks.push_back({img.first, img.second.mid(phy_init::kHeaderLength, layout_.block_size)});
    }
    have_default = !def.isEmpty();
    if (!have_default) throw gen_error(QStringLiteral("a combined image needs a \"Default\" sheet"));
    // Blocks are told apart by their code, so two regions with the same code would be ambiguous;
    // each pair is compared once.
    for (int i = 0; i < blocks.size(); ++i)
        for (int j = i + 1; j < blocks.size(); ++j)
            if (blocks[i].code == blocks[j].code)
                throw gen_error(
                    QStringLiteral("two limit sheets have the certification code %1").arg(blocks[i].code));
    return phy_init::combine(def, blocks, layout_);
}

// Builds an image for each limit sheet and reuses the same bytes for the combined one. The single
// images thus carry flag 1 as well, unlike those of run_single.
RunResult GeneratorCore::run_combined(const QString &root, const QString &workbook,
                                      const QString &template_path, bool pbr, bool pl)
{
    if (!pbr && !pl) throw gen_error(QStringLiteral("Neither power by rate nor power limit is set!"));
    // Every block of a combined image carries its region's limits.
    if (!pl) throw gen_error(QStringLiteral("a combined image needs the power limit switched on"));
    const Book book = open_book(workbook);
    read_bin(template_path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QVector<Planned> plan;
    QVector<QPair<int, QByteArray>> images;
    const QStringList sheets = book.limit_sheets();
    if (sheets.isEmpty())
        throw gen_error(
            QStringLiteral("the workbook \"%1\" has no limit sheet").arg(QFileInfo(workbook).fileName()));
    for (const QString &sheet : sheets) {
        const int code = code_of(sheet);
        const QByteArray image = make_image(book, sheet, code, 1, pbr, true);
        plan.push_back({QString(),
                        chip_name + QStringLiteral("_init_data_") + sheet + QLatin1Char('_') + stamp +
                            QStringLiteral(".bin"),
                        image, code, false});
        // Pushed in sheet order, with the default marked by -1 wherever it stands, so the Default
        // sheet need not come first.
        images.push_back({sheet.contains(kDefault) ? -1 : code, image});
    }
    bool have_default = false;
    // The combined image has no single certification code, so its code is -1, and the true tells
    // commit to read its checksums.
    plan.push_back({QString(),
                    chip_name + QStringLiteral("_Init_Data_Combined_") + stamp + QStringLiteral(".bin"),
                    combined_of(images, have_default), -1, true});
    return commit(root, stamp, plan);
}

}  // namespace phy_gen

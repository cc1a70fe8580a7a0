// PowerLimitTool: construction, chip and workbook selection, showing the sheets, saving them
// and the help menu. Generation lives in PowerLimitTool_generate.cpp.
#include "power_limit/ui/PowerLimitTool.h"

#include "power_limit/gen_common.h"
#include "resource/widgets/fit_to_contents.h"
#include "resource/widgets/myQTableWidget.h"
#include "resource/widgets/window_icon.h"
#include "shell/help_docs.h"
#include "shell/print_sink.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>

#include <stdexcept>

namespace {

// noCellEdit_step2 paints the 20 MHz reference cells green and the 40 MHz ones yellow. The colour
// is only a mark: it changes neither a cell's flags nor its text.
const QColor kRef20M(169, 208, 142);
const QColor kRef40M(255, 230, 153);

// Flags of a cell the user may select and edit.
constexpr Qt::ItemFlags kEditable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

void protect(myQTableWidget *table, int row, int col)
{
    // With no flags at all the cell cannot be selected or edited and is drawn disabled. item()
    // returns null for a position without an item or outside the table, so callers may pass fixed
    // rows and columns without checking the sheet's size.
    if (QTableWidgetItem *it = table->item(row, col)) it->setFlags(Qt::NoItemFlags);
}

void paint(myQTableWidget *table, int row, int col, const QColor &colour)
{
    if (QTableWidgetItem *it = table->item(row, col)) it->setBackground(colour);
}

void paint(myQTableWidget *table, const PowerLimitTool::RowsCols &cells, const QColor &colour)
{
    // Both column bounds are inclusive: {{0, 6, 12}, 1, 3} paints columns 1, 2 and 3 in each of
    // the rows 0, 6 and 12, nine cells in all.
    for (int row : cells.rows)
        for (int col = cells.first_col; col <= cells.last_col; ++col) paint(table, row, col, colour);
}

void paint(myQTableWidget *table, const PowerLimitTool::Cells &cells, const QColor &colour)
{
    for (const auto &rc : cells) paint(table, rc.first, rc.second, colour);
}

QString cellText(const myQTableWidget *table, int row, int col)
{
    // A sheet row shorter than the table leaves positions without an item; they read as empty
    // text, so a save still writes full rows.
    const QTableWidgetItem *it = table->item(row, col);
    return it ? it->text() : QString();
}

}  // namespace

// The three 2g layouts use the same rows and differ only in width: the 20 MHz cells end at column
// 2, 3 or 4, and the 40 MHz cells stand in the column right after them, 3, 4 or 5. If a layout
// gains a column, both of its constants have to move together.
const PowerLimitTool::RowsCols PowerLimitTool::fill_rules_row_col_20m_2g_tav2a{{0, 6, 12}, 1, 2};
const PowerLimitTool::Cells PowerLimitTool::fill_rules_row_col_40m_2g_tav2a{{2, 3}, {6, 3}, {8, 3}};
const PowerLimitTool::RowsCols PowerLimitTool::fill_rules_row_col_20m_2g{{0, 6, 12}, 1, 3};
const PowerLimitTool::Cells PowerLimitTool::fill_rules_row_col_40m_2g{{2, 4}, {6, 4}, {8, 4}};
const PowerLimitTool::RowsCols PowerLimitTool::fill_rules_row_col_20m_2g_tav5a{{0, 6, 12}, 1, 4};
const PowerLimitTool::Cells PowerLimitTool::fill_rules_row_col_40m_2g_tav5a{{2, 5}, {6, 5}, {8, 5}};
// The 5g block shares the sheet with the 2g tav5a block and starts below its title in table row
// 15. Its 20 MHz cells end at column 3 and its 40 MHz cells stand in column 5; noCellEdit_step2
// locks column 4 between them.
const PowerLimitTool::RowsCols PowerLimitTool::fill_rules_row_col_20m_5g{{16, 24, 35}, 1, 3};
const PowerLimitTool::Cells PowerLimitTool::fill_rules_row_col_40m_5g{{16, 5}, {20, 5}, {26, 5}};

PowerLimitTool::PowerLimitTool(QWidget *parent) : QMainWindow(parent)
{
    // Generate refuses any region that is not a key here. A workbook's Country sheets add their
    // own regions in readTableData. The key "Multi Country Combine" must stay spelled exactly as
    // regions_of_text returns it, or the combined image would be refused.
    country_code.insert(QStringLiteral("SRRC"), 1);
    country_code.insert(QStringLiteral("FCC"), 2);
    country_code.insert(QStringLiteral("CE"), 3);
    country_code.insert(QStringLiteral("NCC"), 4);
    country_code.insert(QStringLiteral("KCC"), 5);
    country_code.insert(QStringLiteral("MIC"), 6);
    country_code.insert(QStringLiteral("IC"), 7);
    country_code.insert(QStringLiteral("Multi Country Combine"), 100);
    // open_power_limit_setting_help looks up this one key. The built-in file name holds unless
    // update_help_file finds an entry with the same key in the help list and replaces it.
    help_type_dic.insert(QStringLiteral("powerlimit tool"), QStringLiteral("tav2a_datasheet_cn_1.pdf"));
    support_chip = chip_table::power_limit_menu();

    setupUi(this);
    setWindowIcon(tav_window_icon());
    if (cbChipType->count() != support_chip.size()) {
        // Clearing and refilling the combo box changes its current entry. With its signals
        // blocked, no slot reacts to these passing states while the window is still being built.
        const QSignalBlocker quiet(cbChipType);
        cbChipType->clear();
        cbChipType->addItems(support_chip);
    }
    // A workbook has more sheets than the tab bar has room for at the window's width: the bar
    // scrolls, and every title is shown whole, so that each sheet can be reached and told apart.
    twTableSheet->setUsesScrollButtons(true);
    twTableSheet->setElideMode(Qt::ElideNone);
    // Must follow the filling of the combo box, because it copies the entry now shown into
    // chip_type.
    para_init();
    // The form's own first table is not made by add_sheet_tab, which hooks up every table it
    // creates, so its edits are connected here.
    watch_edits(tableWidget);
    connect(actionPower_Limit_Firmware, &QAction::triggered, this,
            &PowerLimitTool::open_power_limit_setting_help);
    connect(this, &PowerLimitTool::open_power_limit_setting_signal, this, &PowerLimitTool::open_help);
    // The form's 876 lines do not fit a 768-line desktop with its panel and the window's title.
    resize(width(), qMin(height(), 680));
    widget_fit::place_on_screen(this);
    widget_fit::keep_place(this);
}

void PowerLimitTool::watch_edits(myQTableWidget *table)
{
    // The connection ends when the table is deleted, so tabs can be removed without disconnecting
    // anything.
    if (table) connect(table, &myQTableWidget::cells_edited, this, [this] { unsaved_edits_ = true; });
}

bool PowerLimitTool::debug_output_asked() const { return actionDebugOutput->isChecked(); }

// The returned pointer owns no object; it exists for its deleter, which runs when the last copy
// goes, even though the pointer is null. The caller has to keep it in a named variable, since a
// discarded result would restore the threshold at once.
std::shared_ptr<void> PowerLimitTool::quiet_debug_unless_asked()
{
    if (debug_output_asked()) return nullptr;
    const std::shared_ptr<logging::Channel> channel = logger().channel();
    const int saved = channel->threshold();
    // qMax only ever raises the threshold: a channel already set above info keeps its stricter
    // level.
    channel->set_threshold(qMax(saved, logging::severity_of(QStringLiteral("info"))));
    // The threshold comes back when the guard goes, also when the step in between throws.
    return std::shared_ptr<void>(nullptr, [channel, saved](void *) { channel->set_threshold(saved); });
}

void PowerLimitTool::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The newest line is the one that matters (the result of the last Open, Save or Generate).
    tbSerialLog->ensureCursorVisible();
}

PowerLimitTool::~PowerLimitTool() = default;

userlog &PowerLimitTool::logger()
{
    // The window switching hands the window its logger before showing it; a window used on its
    // own (a test, a tool) gets the program's logger here.
    if (!log) log.emplace(QStringLiteral("test"));
    return *log;
}

QStringList PowerLimitTool::regions_of_text(const QString &text)
{
    // The comma is tested first, so "FCC,CE" gives FCC and CE, and a text with both a comma and
    // "Multi" is split rather than taken as the combined choice. Without either, "FCC CE" is split
    // at the space, and an empty text gives an empty list.
    if (text.contains(QLatin1Char(','))) return text.split(QLatin1Char(','));
    if (text.contains(QLatin1String("Multi"))) return {QStringLiteral("Multi Country Combine")};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

myQTableWidget *PowerLimitTool::table_of_tab(int index) const
{
    // widget() returns null for an index out of range, including the -1 that currentIndex() gives
    // when there are no tabs, so callers need to check only the returned table.
    QWidget *page = twTableSheet->widget(index);
    return page ? page->findChild<myQTableWidget *>() : nullptr;
}

// Puts the controls into the state before any workbook is chosen. It leaves the tabs and
// unsaved_edits_ alone, so callers that drop the sheets do that themselves. It also empties the
// log pane, so a message meant to stay visible must be logged after this call.
void PowerLimitTool::para_init()
{
    pbOpenTable->setEnabled(false);
    pbSaveTable->setEnabled(false);
    pbGenerateBin->setEnabled(false);
    cbCountrySelect->setEnabled(false);
    lePowerLimitTable->clear();
    tbSerialLog->clear();
    chip_type = cbChipType->currentText();
}

// Leaves the tab widget with no tabs at all, whereas reset_to_one_empty_tab puts a fresh one in. A
// later Open copes with both, because it adds the tabs it lacks.
void PowerLimitTool::clear_twTableSheet()
{
    para_init();
    if (myQTableWidget *t = table_of_tab(twTableSheet->currentIndex())) t->clear();
    while (twTableSheet->count() > 0) {
        // removeTab only detaches the page, so it is deleted here along with its layout and table.
        // The remaining tabs move down, which is why index 0 is taken each time.
        QWidget *page = twTableSheet->widget(0);
        twTableSheet->removeTab(0);
        delete page;
    }
    // The form's members must not point at deleted widgets.
    tab = nullptr;
    gridLayout = nullptr;
    tableWidget = nullptr;
}

// Nothing is torn down until the user's answer is settled: Cancel or a failed save ignores the
// event and leaves the sheets, the path and the flag as they are.
void PowerLimitTool::closeEvent(QCloseEvent *e)
{
    if (unsaved_edits_) {
        switch (ask_unsaved_edits()) {
        case UnsavedAnswer::Cancel: e->ignore(); return;
        case UnsavedAnswer::Save:
            // The slot catches its own errors and returns nothing. It clears unsaved_edits_ only
            // after the workbook has been written, so a flag still set afterwards means that the
            // save failed.
            slot_save_power_limit_table();
            if (unsaved_edits_) {  // the save failed and said why in the log
                e->ignore();
                return;
            }
            break;
        case UnsavedAnswer::Discard: break;
        }
    }
    emit show_main_win_signal(QStringLiteral("close powerlimit ui."));
    // Back to Idle: no path, nothing to save, and no sheets that would no longer match them (or
    // would show discarded edits) when the window is shown again.
    para_init();
    reset_to_one_empty_tab();
    // After Discard the flag is still set. The window object may be shown again, and a stale flag
    // would then ask about edits that no longer exist.
    unsaved_edits_ = false;
    e->accept();
}

PowerLimitTool::UnsavedAnswer PowerLimitTool::ask_unsaved_edits()
{
    const QMessageBox::StandardButton b = QMessageBox::question(
        this, QStringLiteral("TavPowerLimitTool"),
        QStringLiteral("The power limit table %1 has unsaved changes. Save them before closing?")
            .arg(power_limit_table_name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (b == QMessageBox::Save) return UnsavedAnswer::Save;
    if (b == QMessageBox::Discard) return UnsavedAnswer::Discard;
    // Pressing Escape or closing the box counts as Cancel, so dismissing the question never loses
    // edits.
    return UnsavedAnswer::Cancel;
}

QString PowerLimitTool::choose_file(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(this, title, dir, filter);
}

bool PowerLimitTool::open_document(const QString &path) { return help_docs::open_document(path); }

// ---- help -------------------------------------------------------------------------------

void PowerLimitTool::update_help_file()
{
    try {
        const QString list = help_docs::help_folder() + QStringLiteral("/power_limit_setting_help_list.txt");
        if (!QFileInfo::exists(list)) return;
        config_txt reader(&logger(), list);
        const auto items = reader.get_items(QStringLiteral("help"));
        // insert replaces the value of a key that is already present, so the list can override the
        // built-in document. It is read again on every help request, so a changed list takes
        // effect without a restart.
        for (const auto &entry : items) help_type_dic.insert(entry.first, entry.second);
    } catch (const std::exception &e) {
        // A missing section or an unreadable list: the built-in entry stays.
        logger().warn(QString::fromUtf8(e.what()));
    }
}

void PowerLimitTool::open_power_limit_setting_help()
{
    update_help_file();
    emit open_power_limit_setting_signal(help_type_dic.value(QStringLiteral("powerlimit tool")));
}

void PowerLimitTool::open_help(const QString &fileName)
{
    try {
        logger().debug(fileName);
        const QString path = help_docs::help_file_path(fileName);
        // A refusal by the desktop is turned into an exception so that it ends like a failed path
        // lookup: two warnings in the log, then a file dialog on the help folder.
        if (!open_document(path)) throw std::runtime_error("the desktop could not open the help file");
        logger().debug(QStringLiteral("Open help file success!"));
    } catch (const std::exception &e) {
        logger().warn(QString::fromUtf8(e.what()));
        logger().warn(QStringLiteral("Open help file failed!"));
        choose_file(QStringLiteral("Help"), QStringLiteral("./help"), QStringLiteral("all(*.*)"));
    }
}

// ---- chip and workbook selection ---------------------------------------------------------

void PowerLimitTool::slot_select_chip_type(const QString &chip)
{
    try {
        chip_type = chip;
        const QString shown = lePowerLimitTable->text();
        if (!shown.isEmpty()) {
            // A workbook that also fits the new chip keeps its tabs and buttons. Otherwise
            // everything shown for it goes, because the layout and the locked cells depend on the
            // chip.
            if (!phy_gen::workbook_matches_chip(shown, chip_type)) clear_twTableSheet();
        }
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
    }
}

void PowerLimitTool::reset_to_one_empty_tab()
{
    while (twTableSheet->count() > 0) {
        QWidget *page = twTableSheet->widget(0);
        twTableSheet->removeTab(0);
        delete page;
    }
    // With all tabs gone the new one gets index 0, which the lines below rely on. The form's
    // members are pointed at the new widgets, since the old ones have just been deleted.
    tableWidget = add_sheet_tab(QString());
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tab = twTableSheet->widget(0);
    gridLayout = qobject_cast<QGridLayout *>(tab->layout());
    twTableSheet->setTabText(0, QStringLiteral("Tab 1"));
}

void PowerLimitTool::slot_select_power_limit_table()
{
    try {
        logger().debug(QStringLiteral("select power limit table."));
        const QString path = choose_file(QStringLiteral("Open Bin File"),
                                         QStringLiteral("./Power_limit_table/TX_Power_setting"),
                                         QStringLiteral("PowerLimitTable(*.xls);;all(*.*)"));
        power_limit_table = path;
        // Keeps what follows the last slash. Without a slash lastIndexOf gives -1, so mid starts
        // at 0 and returns the whole text.
        power_limit_table_name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (path.isEmpty()) return;
        lePowerLimitTable->setText(path);
        logger().debug(power_limit_table_name);
        if (phy_gen::workbook_matches_chip(power_limit_table_name, chip_type)) {
            pbOpenTable->setEnabled(true);
            // The tabs may still show the previous workbook while power_limit_table already names
            // the new one. Saving now would write the old sheets into the new file, so only Open
            // is offered.
            pbSaveTable->setEnabled(false);
            pbGenerateBin->setEnabled(false);
            return;
        }
        // para_init clears both the path field and the log, so the path is put back and the
        // reasons are logged only after it.
        para_init();
        lePowerLimitTable->setText(path);
        reset_to_one_empty_tab();
        logger().error(QStringLiteral("The selected power limit table is not correct,please check!"));
        logger().error(refused_workbook_reason(power_limit_table_name, chip_type));
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
    }
}

QString PowerLimitTool::refused_workbook_reason(const QString &file_name, const QString &chip)
{
    // An empty result means that the file name carries no known chip name, a different mistake
    // from naming another chip, so each case gets its own advice.
    const QString named = phy_gen::chip_named_by_workbook(file_name);
    if (named.isEmpty())
        return QStringLiteral(
                   "The file name \"%1\" names no chip: a workbook for %2 must carry \"%2\" in its "
                   "file name (such as TX_Power_setting_%2.xls).")
            .arg(file_name, chip);
    return QStringLiteral(
               "The file name \"%1\" names the chip %2, not %3: a workbook for %3 must carry \"%3\" "
               "in its file name (such as TX_Power_setting_%3.xls), or choose the chip %2.")
        .arg(file_name, named, chip);
}

// ---- showing the workbook -----------------------------------------------------------------

QVector<PowerLimitTool::ShownSheet> PowerLimitTool::readTableData(Excel &excel)
{
    QVector<ShownSheet> shown;
    const QStringList names = excel.getSheetNames();
    for (const QString &name : names) {
        // Sheets with "Country" in their name only feed country_code and get no tab. Tab indexes
        // therefore count the remaining sheets, which matters to the fixed indexes used in
        // slot_open_power_limit_table and noPowerLevelEdit.
        if (name.contains(QLatin1String("Country"))) {
            const SheetValue sv = excel.getSheetValue(name);
            // Row 0 is the header. Rows with fewer than two cells or without a region name are
            // skipped.
            for (int r = 1; r < sv.Data.size(); ++r) {
                const ExcelRow &row = sv.Data.at(r);
                if (row.size() < 2) continue;
                const QString region = excelValueText(row.at(0));
                if (region.isEmpty()) continue;
                int code = 0;
                // The code may be stored as a number or as text. Both go through double and lose
                // any fraction, so the text "12.0" gives 12; text that is not a number gives 0.
                if (const double *d = std::get_if<double>(&row.at(1)))
                    code = static_cast<int>(*d);
                else
                    code = excelValueText(row.at(1)).trimmed().toDouble();
                country_code.insert(region, code);
            }
            continue;
        }
        SheetValue value = excel.getSheetValue(name);
        // Refused before any of it reaches the view: a huge sheet would hold the window.
        phy_gen::check_table_size(excel.filename, name, value.nRows, value.nCols);
        shown.append({name, std::move(value)});
        if (debug_output_asked()) logger().debug(excelRepr(shown.last().value.Data));
    }
    logger().debug(QString::number(shown.size()));
    return shown;
}

myQTableWidget *PowerLimitTool::add_sheet_tab(const QString &suffix)
{
    // The layout and the table are children of the page, and addTab hands the page to the tab
    // widget, so deleting the page frees all three. The title stays empty for the caller to set.
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("tab") + suffix);
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout") + suffix);
    auto *table = new myQTableWidget(page);
    table->setObjectName(QStringLiteral("tableWidget") + suffix);
    table->setShowGrid(true);
    table->setGridStyle(Qt::SolidLine);
    table->horizontalHeader()->setVisible(true);
    grid->addWidget(table, 0, 0);
    twTableSheet->addTab(page, QString());
    watch_edits(table);
    return table;
}

void PowerLimitTool::insertTableData(myQTableWidget *table, const SheetValue &sheet)
{
    table->clearContents();
    // Sheet row 0 becomes the header labels, so a sheet of 37 rows fills 36 table rows and sheet
    // row r lands in table row r - 1. For a sheet with no rows, max turns -1 into 0.
    table->setRowCount(std::max(0, sheet.nRows - 1));
    table->setColumnCount(sheet.nCols);
    QStringList header;
    if (!sheet.Data.isEmpty())
        for (const ExcelValue &v : sheet.Data.first()) header << excelValueText(v);
    table->setHorizontalHeaderLabels(header);
    table->verticalHeader()->setVisible(false);
    for (int r = 1; r < sheet.Data.size(); ++r) {
        table->setRowHeight(r - 1, 4);
        const ExcelRow &row = sheet.Data.at(r);
        // A row may be shorter or longer than nCols: missing cells get no item, and surplus values
        // are not shown.
        for (int c = 0; c < row.size() && c < sheet.nCols; ++c) {
            auto *it = new QTableWidgetItem(excelValueText(row.at(c)));
            it->setTextAlignment(Qt::AlignCenter);
            table->setItem(r - 1, c, it);
        }
    }
    // Wide enough for the header texts ("Power_By_Rate", "Channel") and the values.
    table->resizeColumnsToContents();
}

void PowerLimitTool::noCellEdit(myQTableWidget *table)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        protect(table, r, 0);
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *it = table->item(r, c);
            if (it && it->text().contains(QLatin1String("NA"))) protect(table, r, c);
        }
    }
    // Channel 14 may be allowed in a region even where the sheet says "NA".
    // A sheet of a two-band generator has a fourth limit column.
    const int last_col = generator() == chip_table::PhyGenerator::tav5a ? 4 : 3;
    // Has to come after the loop above, which locks every "NA" cell, because it gives the flags
    // back. Table row 13 is the fourteenth data row; a sheet with fewer rows has no items there
    // and is left unchanged. Column 0 stays locked.
    for (int c = 1; c <= last_col; ++c)
        if (QTableWidgetItem *it = table->item(13, c)) it->setFlags(kEditable);
}

void PowerLimitTool::noCellEdit_step2(myQTableWidget *table)
{
    const chip_table::Row row = chip_table::row_of_power_limit_name(chip_type);
    // The order of the tests matters: the tav5a layout is chosen whatever phy_40m_limits says, and
    // a chip without 40 MHz limits gets only the green cells, even if its generator is tav2a.
    if (row.phy_generator == chip_table::PhyGenerator::tav5a) {
        paint(table, fill_rules_row_col_20m_2g_tav5a, kRef20M);
        paint(table, fill_rules_row_col_20m_5g, kRef20M);
        paint(table, fill_rules_row_col_40m_2g_tav5a, kRef40M);
        paint(table, fill_rules_row_col_40m_5g, kRef40M);
        // The 5 GHz title row and the unused column 4 of the 5 GHz part.
        for (int r = 15; r < table->rowCount(); ++r) protect(table, r, 4);
        for (int c = 0; c < table->columnCount(); ++c) protect(table, 15, c);
    } else if (!row.phy_40m_limits) {
        paint(table, fill_rules_row_col_20m_2g, kRef20M);
    } else if (row.phy_generator == chip_table::PhyGenerator::tav2a) {
        paint(table, fill_rules_row_col_20m_2g_tav2a, kRef20M);
        paint(table, fill_rules_row_col_40m_2g_tav2a, kRef40M);
    } else {
        paint(table, fill_rules_row_col_20m_2g, kRef20M);
        paint(table, fill_rules_row_col_40m_2g, kRef40M);
    }
}

chip_table::PhyGenerator PowerLimitTool::generator() const
{
    return chip_table::row_of_power_limit_name(chip_type).phy_generator;
}

void PowerLimitTool::noPowerLevelEdit()
{
    // Only the TAV2A layout has power levels by rate that the chip fixes.
    if (generator() != chip_table::PhyGenerator::tav2a || twTableSheet->count() < 2) return;
    twTableSheet->setCurrentIndex(1);
    // The eleven power-level-by-rate entries are fixed by the chip.
    if (twTableSheet->tabText(1).contains(QLatin1String("PowerByRate"))) {
        // Both ends count: rows 6 to 16 are eleven rows, and column 1 holds the value beside the
        // label that noCellEdit has already locked.
        if (myQTableWidget *t = table_of_tab(1))
            for (int r = 6; r <= 16; ++r) protect(t, r, 1);
    }
    // For this layout an Open therefore ends with the last sheet in front.
    twTableSheet->setCurrentIndex(twTableSheet->count() - 1);
}

namespace {

// Opens the workbook on screen for reading or saving; its notes go to the visible pane.
void open_workbook(Excel &excel, const QString &path)
{
    // Set before open_excel so that notes written while opening reach the pane too.
    excel.sink = &PrintSink::instance();
    excel.open_excel(path);
    // A workbook that did not load becomes an exception, so Open and Save both stop in their own
    // catch block before using it.
    if (!excel.wb) throw std::runtime_error("the power limit table could not be read: " + path.toStdString());
}

}  // namespace

void PowerLimitTool::slot_open_power_limit_table()
{
    try {
        logger().debug(QStringLiteral("open power limit table."));
        QVector<ShownSheet> sheets;
        {
            // The inner block ends the quiet period and destroys the Excel object as soon as the
            // sheets are read. The widgets are then filled from the copies in sheets, and a
            // workbook that cannot be read throws before any tab has been changed.
            const auto quiet = quiet_debug_unless_asked();
            Excel excel(logger());
            open_workbook(excel, power_limit_table);
            sheets = readTableData(excel);
        }

        for (int i = 0; i < sheets.size(); ++i) {
            // Existing tabs are reused and only missing ones appended, so sheet i ends up in tab
            // i.
            myQTableWidget *table = i < twTableSheet->count() ? table_of_tab(i) : nullptr;
            if (!table) table = add_sheet_tab(QStringLiteral("_%1").arg(i));
            twTableSheet->setTabText(i, sheets.at(i).name);
        }
        // Tabs left from a workbook with more sheets would be saved into sheets this workbook
        // does not have.
        while (twTableSheet->count() > sheets.size()) {
            QWidget *page = twTableSheet->widget(twTableSheet->count() - 1);
            twTableSheet->removeTab(twTableSheet->count() - 1);
            delete page;
        }
        // The first tab may be new or gone, so the form's members are set again; with no sheets
        // all three become null.
        tab = twTableSheet->widget(0);
        gridLayout = tab ? qobject_cast<QGridLayout *>(tab->layout()) : nullptr;
        tableWidget = table_of_tab(0);

        for (int i = 0; i < sheets.size(); ++i) {
            myQTableWidget *table = table_of_tab(i);
            insertTableData(table, sheets.at(i).value);
            // insertTableData creates new items with default flags, so the locking has to follow
            // it. The first two tabs hold no reference cells and skip the second step.
            noCellEdit(table);
            if (i >= 2) noCellEdit_step2(table);
        }
        noPowerLevelEdit();
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
        show_no_workbook();
        return;
    }
    // Cleared after the tables are filled, so nothing reported during the filling can count as a
    // user's edit.
    unsaved_edits_ = false;
    pbOpenTable->setEnabled(false);
    // Generate works from the saved file and from the two switches that a save reads, so it waits
    // for the first save.
    pbGenerateBin->setEnabled(false);
    pbSaveTable->setEnabled(true);
}

void PowerLimitTool::show_no_workbook()
{
    // Sheets of an earlier workbook under the new name would be saved into the wrong file.
    reset_to_one_empty_tab();
    unsaved_edits_ = false;
    pbOpenTable->setEnabled(false);
    pbSaveTable->setEnabled(false);
    pbGenerateBin->setEnabled(false);
}

// ---- saving -------------------------------------------------------------------------------

void PowerLimitTool::slot_save_power_limit_table()
{
    // Every tab is made current while it is read; the user stays on the tab they were on.
    const int shown_tab = twTableSheet->currentIndex();
    try {
        QVector<ExcelRange> ranges;
        // Read into local variables and copied to the members only after the file is written, so a
        // failed save leaves the old switches in force. Without a Config_Switch sheet the previous
        // values stay.
        int byRate = en_power_by_rate;
        int limit = en_power_limit;
        for (int i = 0; i < twTableSheet->count(); ++i) {
            twTableSheet->setCurrentIndex(i);
            const QString title = twTableSheet->tabText(i);
            myQTableWidget *table = table_of_tab(i);
            if (!table) continue;
            ExcelRows rows;
            ExcelRow header;
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem *h = table->horizontalHeaderItem(c);
                header << ExcelValue(h ? h->text() : QString());
            }
            rows << header;
            for (int r = 0; r < table->rowCount(); ++r) {
                ExcelRow row;
                // Every cell goes back as text, whatever type it had when it was read.
                for (int c = 0; c < table->columnCount(); ++c) row << ExcelValue(cellText(table, r, c));
                rows << row;
            }
            if (debug_output_asked()) logger().debug(excelRepr(rows));
            // The bounds are zero-based and inclusive, and the header takes row 0: a table of 36
            // rows and 5 columns covers rows 0 to 36 and columns 0 to 4. A table without columns
            // would give a last column of -1, so it is left out.
            if (table->columnCount() > 0)
                ranges.append({title, 0, 0, table->rowCount(), table->columnCount() - 1, rows});
            if (title.contains(QLatin1String("Config_Switch"))) {
                // Case does not matter, so "Yes" and "YES" both switch it on; any other text, also
                // an empty cell, counts as off.
                byRate = cellText(table, 0, 1).toLower() == QLatin1String("yes") ? 1 : 0;
                limit = cellText(table, 1, 1).toLower() == QLatin1String("yes") ? 1 : 0;
            }
        }
        // One save for every sheet: an error leaves the workbook exactly as it was.
        {
            const auto quiet = quiet_debug_unless_asked();
            Excel excel(logger());
            open_workbook(excel, power_limit_table);
            excel.setRangesValue_byDefaultStyle(ranges);
        }
        // Reached only when the write did not throw; closeEvent reads this flag to learn whether
        // the save worked.
        unsaved_edits_ = false;
        en_power_by_rate = byRate;
        en_power_limit = limit;

        pbOpenTable->setEnabled(false);
        pbSaveTable->setEnabled(true);
        pbGenerateBin->setEnabled(true);
        logger().debug(QStringLiteral("en_power_by_rate:%1").arg(en_power_by_rate));
        logger().debug(QStringLiteral("en_power_limit:%1").arg(en_power_limit));
        if (en_power_limit == 1) {
            cbCountrySelect->setEnabled(true);
        } else {
            // Without power limits no region can be chosen, so the list goes back to its first
            // entry, which Generate then reads.
            cbCountrySelect->setEnabled(false);
            cbCountrySelect->setCurrentIndex(0);
        }
        // With both switches off there is nothing to generate, so this takes back the enabling
        // above.
        if (en_power_by_rate == 0 && en_power_limit == 0) pbGenerateBin->setEnabled(false);
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
    }
    // Placed after the catch block so that the user's tab comes back whether the save worked or
    // not.
    twTableSheet->setCurrentIndex(shown_tab);
}

// The power limit tool window against the shipped sample workbooks: form, chip and workbook
// selection, the tabs and their read-only rules and colours, Save (one all-or-nothing save),
// help and close. Generation is covered in tst_power_limit_generate.

#include "catalogue/chip_table.h"
#include "power_limit/ui/PowerLimitTool.h"
#include "power_limit/ui/power_limit_tool_fixture.h"
#include "resource/widgets/myQTableWidget.h"
#include "support/small_disk.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/xls/builder.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>

// Drives the power limit window as a user would, with clicks, keys, pastes and closing, and checks
// what it shows, logs and leaves on disk. Each case gets a new window and log capture, while the
// temporary folder lasts for the whole run. Answers to the file dialog and to the question about
// unsaved edits are queued on the window before the action that asks for them. The state of the
// controls is compared as one line of text, where + means enabled and - disabled. A save is
// checked by opening the file in a second window or comparing its bytes.
class TestPowerLimitTool : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ToolUnderTest> w;
    std::unique_ptr<LogCapture> logs;

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // tabs, edits or messages of the one before.
    void init()
    {
        w = std::make_unique<ToolUnderTest>();
        w->log.emplace(QStringLiteral("test"));
        logs = std::make_unique<LogCapture>(QStringLiteral("test"));
    }
    // Also runs after a failed or skipped case. The capture goes first and the window after it,
    // the reverse of the order in init.
    void cleanup()
    {
        logs.reset();
        w.reset();
    }

    void formObjects();
    void startsIdle();
    void regionText_data();
    void regionText();
    void selectTable_data();
    void selectTable();
    void cancelledSelectChangesNothing();
    void openTav5a();
    void openTav2aLevelByRate();
    void chipTableDrivesTheRules_data();
    void chipTableDrivesTheRules();
    void chipChangeClearsTabs();
    void fewerSheetsRemoveLeftoverTabs();
    void unreadableWorkbook();
    void failedOpenClearsThePreviousWorkbook();
    void unsavedEditsOnClose_data();
    void unsavedEditsOnClose();
    void saveStaysOnTheTabAndKeepsDumpsOut();
    void fitsTheScreen();
    void editSaveReopen();
    void saveSwitches_data();
    void saveSwitches();
    void saveFailureLeavesWorkbook_data();
    void saveFailureLeavesWorkbook();
    void saveOnFullDisk();
    void hugeSheetRefused();
    void help_data();
    void help();
    void closeReturnsToIdle();
};

void TestPowerLimitTool::formObjects()
{
    // One row per widget: its object name, the class it must inherit, its text, and a part of its
    // tool tip. The text is compared only for labels and push buttons.
    struct Expect {
        const char *name;
        const char *kind;
        const char *text;
        const char *tip;
    };
    const Expect expected[] = {
        {"label_3", "QLabel", "Chip:", ""},
        {"cbChipType", "QComboBox", "", "Select the chip,will support chips after TAV1A"},
        {"label", "QLabel", "Power Limit Table:", ""},
        {"lePowerLimitTable", "QLineEdit", "", "Display the selected power limit table path."},
        {"pbSelectTable", "QPushButton", "Select Table", "select power limit table."},
        {"pbOpenTable", "QPushButton", "Open Table",
         "Open the power limit table, display in the tablewidget."},
        {"label_2", "QLabel", "Certification Code:", ""},
        {"cbCountrySelect", "QComboBox", "", "Choose which country's power limit firmware to generate."},
        {"pbSaveTable", "QPushButton", "Save Table", "Save changes to the power limit table."},
        {"pbGenerateBin", "QPushButton", "Generate", "Generate power limit firmware."},
        {"twTableSheet", "QTabWidget", "", ""},
        {"tableWidget", "myQTableWidget", "", ""},
        {"groupBox", "QGroupBox", "", ""},
        {"tbSerialLog", "QTextBrowser", "", ""},
        {"label_4", "QLabel",
         "Note:1.The channel with special color must be filled; 2.Recommend to use the tool for table "
         "editing first. ",
         ""},
        {"splitter", "QSplitter", "", ""},
        {"menuHelp", "QMenu", "", ""},
    };
    for (const Expect &e : expected) {
        // The lookup goes by object name, so renaming a widget fails here with the expected name
        // in the message.
        QWidget *obj = w->findChild<QWidget *>(QLatin1String(e.name));
        QVERIFY2(obj, e.name);
        QVERIFY2(obj->inherits(e.kind), e.name);
        if (auto *l = qobject_cast<QLabel *>(obj)) QCOMPARE(l->text(), QLatin1String(e.text));
        if (auto *b = qobject_cast<QPushButton *>(obj)) {
            QCOMPARE(b->text(), QLatin1String(e.text));
            QVERIFY2(b->minimumWidth() >= 80 && b->maximumWidth() <= 100, e.name);
        }
        // An empty expected tip is contained in any string, so those rows put no demand on the
        // tool tip.
        QVERIFY2(obj->toolTip().contains(QLatin1String(e.tip)), e.name);
    }
    QCOMPARE(w->objectName(), QStringLiteral("TavPowerLimitTool"));
    QCOMPARE(w->windowTitle(), QStringLiteral("TavPowerLimitTool"));
    QCOMPARE(w->cbChipType->width(), 100);
    QVERIFY(w->cbCountrySelect->isEditable());
    QStringList regions;
    for (int i = 0; i < w->cbCountrySelect->count(); ++i) regions << w->cbCountrySelect->itemText(i);
    // Both the entries and their order are fixed. "Multi Country" is the text offered here, while
    // the code table knows the entry as "Multi Country Combine"; regions_of_text translates
    // between them.
    QCOMPARE(regions, (QStringList{"Default", "SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC", "CE,FCC",
                                   "Multi Country", "custom"}));
    // One empty table under the title "Tab 1" is the idle look. The tests for refused files,
    // failed opens and closing expect the window to return to it.
    QCOMPARE(w->twTableSheet->count(), 1);
    QCOMPARE(w->twTableSheet->tabText(0), QStringLiteral("Tab 1"));
    QVERIFY(w->twTableSheet->minimumHeight() >= 200);
    QCOMPARE(w->tableWidget->rowCount(), 0);
    QCOMPARE(w->tableWidget->columnCount(), 0);
    QCOMPARE(w->tableWidget->gridStyle(), Qt::SolidLine);
    QVERIFY(w->tableWidget->showGrid());
    QCOMPARE(w->splitter->orientation(), Qt::Vertical);
    QCOMPARE(w->splitter->widget(0), static_cast<QWidget *>(w->twTableSheet));
    QCOMPARE(w->splitter->widget(1), static_cast<QWidget *>(w->groupBox));
    QCOMPARE(w->groupBox->title(), QStringLiteral("Log"));
    // The fixed height of the log box leaves extra window height to the tables above it.
    QCOMPARE(w->groupBox->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(w->tbSerialLog->isReadOnly());
    QVERIFY(w->label_4->font().underline());
    QCOMPARE(w->label_4->font().pointSize(), 8);
    QCOMPARE(w->label_4->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w->menuHelp->title(), QStringLiteral("Help"));
    QCOMPARE(w->menuHelp->actions(), (QList<QAction *>{w->actionPower_Limit_Firmware, w->actionDebugOutput}));
    QVERIFY(w->actionDebugOutput->isCheckable());
    // Debug output starts switched off, which saveStaysOnTheTabAndKeepsDumpsOut relies on for its
    // first save.
    QVERIFY(!w->actionDebugOutput->isChecked());
    QCOMPARE(w->actionPower_Limit_Firmware->text(), QStringLiteral("Power Limit Tool"));
    QCOMPARE(w->actionPower_Limit_Firmware->font().pointSize(), 8);
}

void TestPowerLimitTool::startsIdle()
{
    QStringList chips;
    for (int i = 0; i < w->cbChipType->count(); ++i) chips << w->cbChipType->itemText(i);
    // This is the selector's own order, not an alphabetical one: TAV4B comes before TAV4A.
    QCOMPARE(chips,
             (QStringList{"TAV2A", "TAV2B_ECO0", "TAV2B_ECO1", "TAV3A", "TAV3B", "TAV4B", "TAV4A", "TAV5A"}));
    QCOMPARE(w->support_chip, chips);
    // The first entry is selected from the start. unreadableWorkbook uses this and picks a TAV2A
    // file without choosing a chip.
    QCOMPARE(w->chip_type, QStringLiteral("TAV2A"));
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
    // The keys come back in this order and not sorted, as a QMap would give them; with sorting, CE
    // would be first.
    QCOMPARE(w->country_code.keys(),
             (QStringList{"SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC", "Multi Country Combine"}));
    QCOMPARE(w->country_code.value(QStringLiteral("Multi Country Combine")), 100);
    QCOMPARE(w->power_limit_path, QStringLiteral("./Power_limit_table"));
}

void TestPowerLimitTool::regionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("regions");
    QTest::newRow("one") << "FCC" << QStringList{"FCC"};
    // A comma splits the text and nothing is trimmed, so the second region keeps its leading
    // space.
    QTest::newRow("commas, parts kept as they stand") << "CE, FCC" << QStringList{"CE", " FCC"};
    // Although it contains a space, this text is one region and not the two words "Multi" and
    // "Country".
    QTest::newRow("multi") << "Multi Country" << QStringList{"Multi Country Combine"};
    // Without a comma, any run of blanks separates: here two spaces and then a tab, with no empty
    // parts between.
    QTest::newRow("words") << "CE  FCC\tKCC" << QStringList{"CE", "FCC", "KCC"};
    // The comma is looked at first, so "Multi" stays as typed and is not turned into "Multi
    // Country Combine".
    QTest::newRow("comma wins over Multi") << "Multi,FCC" << QStringList{"Multi", "FCC"};
}

void TestPowerLimitTool::regionText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, regions);
    QCOMPARE(PowerLimitTool::regions_of_text(text), regions);
}

void TestPowerLimitTool::selectTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("reason");  // the line after the refusal
    // Which names match is the generator's rule (tested with it); here what the window does.
    QTest::newRow("TAV5A workbook, chip TAV3A")
        << "TX_Power_setting_TAV5A.xls"
        << "TAV3A" << false
        << "The file name \"TX_Power_setting_TAV5A.xls\" names the chip TAV5A, not TAV3A: a workbook for "
           "TAV3A must carry \"TAV3A\" in its file name (such as TX_Power_setting_TAV3A.xls), or choose the "
           "chip TAV5A.";
    // Without a chip in the name there is none to suggest, so the reason only says what the name
    // must carry.
    QTest::newRow("no chip in the name") << "power_limits.xls"
                                         << "TAV4A" << false
                                         << "The file name \"power_limits.xls\" names no chip: a workbook "
                                            "for TAV4A must carry \"TAV4A\" in its "
                                            "file name (such as TX_Power_setting_TAV4A.xls).";
    QTest::newRow("same chip") << "TX_Power_setting_TAV5A.xls"
                               << "TAV5A" << true << "";
}

void TestPowerLimitTool::selectTable()
{
    QFETCH(QString, file);
    QFETCH(QString, chip);
    QFETCH(bool, matches);
    QFETCH(QString, reason);
    w->cbChipType->setCurrentText(chip);
    QCOMPARE(w->chip_type, chip);
    // Nothing is written to this path. Selecting judges the name alone, and the content matters
    // only at Open.
    const QString path = dir.filePath(file);
    w->answers << path;
    QTest::mouseClick(w->pbSelectTable, Qt::LeftButton);
    // The recorded dialog reads title, start path and filter, separated by bars.
    QCOMPARE(w->dialogs.value(0), QStringLiteral("Open Bin File|./Power_limit_table/TX_Power_setting|"
                                                 "PowerLimitTable(*.xls);;all(*.*)"));
    // The path and the name are taken over for a refused file too, so the user can see which file
    // the message is about.
    QCOMPARE(w->lePowerLimitTable->text(), path);
    QCOMPARE(w->power_limit_table, path);
    QCOMPARE(w->power_limit_table_name, file);
    const QStringList errors = logs->messages(QStringLiteral("ERROR"));
    if (matches) {
        QVERIFY(errors.isEmpty());
        // A matching name enables Open only; Save has to wait until the workbook has been read.
        QCOMPARE(buttonState(*w), QStringLiteral("select open+ save- generate- region-"));
    } else {
        // The system's own line, then why.
        QCOMPARE(errors,
                 (QStringList{"The selected power limit table is not correct,please check!", reason}));
        QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
        // A refusal leaves the single blank tab, with a table that exists but has no rows or
        // columns.
        QCOMPARE(w->twTableSheet->count(), 1);
        QCOMPARE(w->twTableSheet->tabText(0), QStringLiteral("Tab 1"));
        QVERIFY(w->table_of_tab(0));
        QCOMPARE(w->table_of_tab(0)->rowCount(), 0);
        QCOMPARE(w->table_of_tab(0)->columnCount(), 0);
    }
}

void TestPowerLimitTool::cancelledSelectChangesNothing()
{
    // A workbook is opened first, so that there are tabs and a path which a cancelled dialog could
    // disturb.
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    const int tabs = w->twTableSheet->count();
    const QString shown = w->lePowerLimitTable->text();
    // An empty answer stands for a cancelled dialog.
    w->answers << QString();
    QTest::mouseClick(w->pbSelectTable, Qt::LeftButton);
    // The stored selection is emptied, while the path on screen and the open tabs stay as they
    // were.
    QVERIFY(w->power_limit_table.isEmpty());
    QVERIFY(w->power_limit_table_name.isEmpty());
    QCOMPARE(w->lePowerLimitTable->text(), shown);
    QCOMPARE(w->twTableSheet->count(), tabs);
    QVERIFY(logs->messages(QStringLiteral("ERROR")).isEmpty());
}

void TestPowerLimitTool::openTav5a()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV5A")));
    // After an open, Save becomes available, but Generate and the region choice stay off until a
    // save has read the switches.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate- region-"));
    // Country_Table is never a tab; its regions join the accepted ones.
    QCOMPARE(tabTitles(*w), (QStringList{"Config_Switch", "PowerByRate_TargetPower", "Actual_Result",
                                         "Default", "SRRC_1", "FCC_2", "CE_3", "KCC_5", "MIC_6"}));
    // The sheet's "Default" is new and goes to the end. The regions that were already known keep
    // their places.
    QCOMPARE(w->country_code.keys(), (QStringList{"SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC",
                                                  "Multi Country Combine", "Default"}));
    QCOMPARE(w->country_code.value(QStringLiteral("Default")), 0);

    myQTableWidget *sw = w->table_of_tab(0);
    // The sheet's first row has become the header, so the two rows left are the two switches, with
    // their values in column 1.
    QCOMPARE(sw->rowCount(), 2);
    QCOMPARE(sw->horizontalHeaderItem(1)->text(), QStringLiteral("Enable"));
    QCOMPARE(sw->item(0, 1)->text(), QStringLiteral("Yes"));
    QVERIFY(!sw->verticalHeader()->isVisible());

    myQTableWidget *fcc = w->table_of_tab(5);
    QCOMPARE(w->twTableSheet->tabText(5), QStringLiteral("FCC_2"));
    // In the 2.4 GHz part the row is the channel less one: row 0 is channel 1, row 11 channel 12
    // and row 13 channel 14.
    QCOMPARE(fcc->rowCount(), 44);
    QCOMPARE(fcc->columnCount(), 6);
    QCOMPARE(fcc->horizontalHeaderItem(0)->text(), QStringLiteral("Channel"));
    QCOMPARE(fcc->item(0, 0)->text(), QStringLiteral("1.0"));  // numbers as "20.0"
    QCOMPARE(fcc->item(0, 1)->text(), QStringLiteral("17.0"));
    QCOMPARE(fcc->item(1, 1)->text(), QString());  // empty stays empty
    QCOMPARE(fcc->item(0, 1)->textAlignment(), int(Qt::AlignCenter));

    const Qt::ItemFlags editable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    // Each entry is a table position and whether it must be protected. Between them they cover the
    // labels, "NA" cells, channel 14, the title row and both bands.
    struct Cell {
        int row, col;
        bool prot;
    } cells[] = {
        {0, 0, true},                                   // channel labels
        {20, 0, true},  {0, 5, true},                   // "NA"
        {11, 5, true},                                  // "NA" on channel 12
        {13, 5, true},                                  // channel 14, column 5 is outside the channel 14 rule
        {13, 1, false},                                 // channel 14, 20 MHz columns 1..4 always editable
        {13, 4, false}, {1, 1, false},  {15, 2, true},  // 5 GHz title row
        {16, 4, true},                                  // column 4 of the 5 GHz part
        {30, 4, true},  {16, 5, false}, {16, 1, false},
    };
    for (const Cell &c : cells) {
        const Qt::ItemFlags f = fcc->item(c.row, c.col)->flags();
        // A protected cell must have no flags at all, so it can be neither edited nor selected. An
        // editable cell must have these three flags and may have others.
        QVERIFY2(c.prot ? f == Qt::NoItemFlags : (f & editable) == editable,
                 qPrintable(QStringLiteral("cell %1,%2").arg(c.row).arg(c.col)));
    }

    // Reference cells of the fill groups: 20 MHz green, 40 MHz yellow.
    const QColor green(169, 208, 142), yellow(255, 230, 153);
    auto bg = [&](int r, int c) { return fcc->item(r, c)->background().color(); };
    // Rows 0, 6 and 12 are channels 1, 7 and 13, and the four 20 MHz columns are green in each of
    // them.
    for (int r : {0, 6, 12})
        for (int c = 1; c <= 4; ++c) QCOMPARE(bg(r, c), green);
    // In the 5 GHz part the green stops at column 3, since column 4 is protected there.
    for (int r : {16, 24, 35})
        for (int c = 1; c <= 3; ++c) QCOMPARE(bg(r, c), green);
    // Column 5 holds the 40 MHz limits, and its yellow cells lie in other rows than the green ones
    // in the 2.4 GHz part.
    for (auto rc : {qMakePair(2, 5), qMakePair(6, 5), qMakePair(8, 5), qMakePair(16, 5), qMakePair(20, 5),
                    qMakePair(26, 5)})
        QCOMPARE(bg(rc.first, rc.second), yellow);
    // An unpainted cell is recognised by its brush style, because a default brush still reports a
    // colour, black.
    QVERIFY(fcc->item(1, 1)->background().style() == Qt::NoBrush);
    // The first two tabs get no reference colours.
    QVERIFY(w->table_of_tab(1)->item(0, 1)->background().style() == Qt::NoBrush);
    // Painting starts with the third tab, so Actual_Result is coloured like the region tabs.
    QVERIFY(w->table_of_tab(2)->item(0, 1)->background().color() == green);
}

void TestPowerLimitTool::openTav2aLevelByRate()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV2A")));
    myQTableWidget *pbr = w->table_of_tab(1);
    QVERIFY(w->twTableSheet->tabText(1).contains(QLatin1String("PowerByRate")));
    // The comparison works in both directions: rows 6 to 16 must be locked, and every other row
    // must not be.
    for (int r = 0; r < pbr->rowCount(); ++r)
        QCOMPARE(pbr->item(r, 1)->flags() == Qt::NoItemFlags, r >= 6 && r <= 16);
    // Opening leaves the last tab in front, so the test has to switch to the tab it wants to click
    // on.
    QCOMPARE(w->twTableSheet->currentIndex(), w->twTableSheet->count() - 1);

    // The protected level-by-rate cells cannot be selected with the mouse.
    w->twTableSheet->setCurrentIndex(1);
    // The click needs real coordinates, so the window must be on screen and laid out first.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    pbr->clearSelection();
    // The row is scrolled into view, because a click outside the visible part of the viewport
    // would not reach the cell and the check below would prove nothing.
    pbr->scrollToItem(pbr->item(8, 1));
    QTest::mouseClick(pbr->viewport(), Qt::LeftButton, Qt::NoModifier,
                      pbr->visualItemRect(pbr->item(8, 1)).center());
    QVERIFY(!pbr->item(8, 1)->isSelected());
    QVERIFY(pbr->selectedItems().isEmpty());

    // TAV2A colours: 20 MHz columns 1..2, 40 MHz column 3.
    myQTableWidget *def = w->table_of_tab(3);
    QCOMPARE(def->item(0, 2)->background().color(), QColor(169, 208, 142));
    QVERIFY(def->item(0, 3)->background().style() == Qt::NoBrush);
    QCOMPARE(def->item(2, 3)->background().color(), QColor(255, 230, 153));
    // Channel 14's "NA" in the 20 MHz columns stays editable.
    QCOMPARE(def->item(13, 1)->text(), QStringLiteral("NA"));
    QVERIFY(def->item(13, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(def->item(0, 3)->flags(), Qt::NoItemFlags);
}

void TestPowerLimitTool::chipTableDrivesTheRules_data()
{
    QTest::addColumn<QString>("chip");
    // The selector lists the chip table's power limit chips in the tool's own order.
    const QStringList menu = chip_table::power_limit_menu();
    // The expected order is written out, so a change to the chip table shows up here before any
    // chip's rules are tested.
    QCOMPARE(menu,
             (QStringList{"TAV2A", "TAV2B_ECO0", "TAV2B_ECO1", "TAV3A", "TAV3B", "TAV4B", "TAV4A", "TAV5A"}));
    // The rows come from the table itself, so each chip in the menu is opened with its own sample
    // workbook.
    for (const QString &chip : menu) QTest::newRow(qPrintable(chip)) << chip;
}

void TestPowerLimitTool::chipTableDrivesTheRules()
{
    QFETCH(QString, chip);
    QCOMPARE(w->support_chip, chip_table::power_limit_menu());
    QCOMPARE(w->cbChipType->findText(chip), w->support_chip.indexOf(chip));
    // The expected results below are taken from this row, which ties the window's rules to the
    // chip table and not to a second list of chips.
    const chip_table::Row row = chip_table::row_of_power_limit_name(chip);
    QVERIFY(openSample(*w, dir, chip));

    // The region tabs paint 40 MHz reference cells only for the chips whose sheets have them.
    const QColor yellow(255, 230, 153);
    bool any_40m = false;
    // The scan starts after the first three tabs and skips column 0, which holds the channel
    // labels. One yellow cell is enough.
    for (int t = 3; t < w->twTableSheet->count(); ++t) {
        myQTableWidget *table = w->table_of_tab(t);
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 1; c < table->columnCount(); ++c)
                if (const QTableWidgetItem *it = table->item(r, c))
                    any_40m = any_40m || it->background().color() == yellow;
    }
    // Both outcomes count: a chip with 40 MHz limits must show yellow somewhere, and a chip
    // without them nowhere.
    QCOMPARE(any_40m, row.phy_40m_limits);

    // Channel 14 is editable up to column 4 on a two-band sheet, up to column 3 elsewhere.
    myQTableWidget *last = w->table_of_tab(w->twTableSheet->count() - 1);
    const int last_col = row.phy_generator == chip_table::PhyGenerator::tav5a ? 4 : 3;
    for (int c = 1; c <= last_col; ++c)
        if (const QTableWidgetItem *it = last->item(13, c))
            QVERIFY2(it->flags() & Qt::ItemIsEditable, qPrintable(QStringLiteral("column %1").arg(c)));

    // Levels by rate are fixed only on a TAV2A layout.
    myQTableWidget *pbr = w->table_of_tab(1);
    // Row 8 lies inside the locked rows 6 to 16 of the TAV2A layout. The check applies only if the
    // second tab is the level-by-rate sheet and has that row.
    if (w->twTableSheet->tabText(1).contains(QLatin1String("PowerByRate")) && pbr->item(8, 1))
        QCOMPARE(pbr->item(8, 1)->flags() == Qt::NoItemFlags,
                 row.phy_generator == chip_table::PhyGenerator::tav2a);
}

void TestPowerLimitTool::chipChangeClearsTabs()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    // Makes sure that the tabs of a workbook are there to be cleared.
    QVERIFY(w->twTableSheet->count() > 1);
    w->cbChipType->setCurrentText(QStringLiteral("TAV3B"));
    // A chip change removes every tab, even the blank one, unlike a refused file or a failed open,
    // which leave "Tab 1".
    QCOMPARE(w->twTableSheet->count(), 0);
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
    QVERIFY(w->lePowerLimitTable->text().isEmpty());
    // Back and forth without a workbook shown: nothing else happens.
    w->cbChipType->setCurrentText(QStringLiteral("TAV3A"));
    QCOMPARE(w->chip_type, QStringLiteral("TAV3A"));
    QVERIFY(logs->messages(QStringLiteral("ERROR")).isEmpty());
}

void TestPowerLimitTool::fewerSheetsRemoveLeftoverTabs()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    // Nine tabs now and three later, so six have to go.
    QCOMPARE(w->twTableSheet->count(), 9);
    // A smaller workbook of the same chip: its sheets only, and Save writes only those.
    xls::BuildBook book;
    // Four sheets are built, but Country_Table gets no tab, which leaves three.
    for (const char *name : {"Config_Switch", "PowerByRate_TargetPower", "Country_Table", "Actual_Result"}) {
        xls::BuildSheet s;
        s.name = QLatin1String(name);
        // Row 0 becomes the header. On Config_Switch the next two rows are then the switches,
        // level by rate "Yes" and power limit "No".
        s.set(0, 0, xls::Value::ofText(QStringLiteral("Head")));
        s.set(0, 1, xls::Value::ofText(QStringLiteral("Value")));
        s.set(1, 0, xls::Value::ofText(QStringLiteral("Row")));
        s.set(1, 1, xls::Value::ofText(QStringLiteral("Yes")));
        s.set(2, 0, xls::Value::ofText(QStringLiteral("Row2")));
        s.set(2, 1, xls::Value::ofText(QStringLiteral("No")));
        book.sheets.push_back(s);
    }
    // The name has to carry TAV3A, or the file would be refused at selection.
    const QString small = dir.filePath(QStringLiteral("small_TAV3A.xls"));
    QVERIFY(writeFile(small, xls::buildWorkbook(book)));
    w->answers << small;
    QTest::mouseClick(w->pbSelectTable, Qt::LeftButton);
    QTest::mouseClick(w->pbOpenTable, Qt::LeftButton);
    QCOMPARE(tabTitles(*w), (QStringList{"Config_Switch", "PowerByRate_TargetPower", "Actual_Result"}));
    // A tab left over from the first workbook would name a sheet that this file lacks, and the
    // save would then log an error.
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs->messages(QStringLiteral("ERROR")), QStringList());
    // With level by rate on and the power limit off, there is something to generate but no region
    // to choose.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate+ region-"));
}

void TestPowerLimitTool::unreadableWorkbook()
{
    const QString bad = dir.filePath(QStringLiteral("TX_Power_setting_TAV2A.xls"));
    // The name is right and the content is not, so the file gets past the selection and fails at
    // Open.
    QVERIFY(writeFile(bad, QByteArray("this is not a workbook")));
    w->answers << bad;
    QTest::mouseClick(w->pbSelectTable, Qt::LeftButton);
    QCOMPARE(buttonState(*w), QStringLiteral("select open+ save- generate- region-"));
    QTest::mouseClick(w->pbOpenTable, Qt::LeftButton);
    // Only the presence of an error is checked, not its wording.
    QVERIFY(!logs->messages(QStringLiteral("ERROR")).isEmpty());
    QCOMPARE(tabTitles(*w), QStringList{"Tab 1"});
    // Nothing was opened: there is nothing to save.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
}

void TestPowerLimitTool::failedOpenClearsThePreviousWorkbook()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    QCOMPARE(w->twTableSheet->count(), 9);
    // A file of the same chip's name that is not a workbook.
    QTemporaryDir other;
    const QString bad = other.filePath(QStringLiteral("TX_Power_setting_TAV3A.xls"));
    // These first bytes mark a ZIP archive, the container of the newer .xlsx format, where an .xls
    // workbook is expected.
    QVERIFY(writeFile(bad, QByteArray("PK\x03\x04 not a legacy workbook")));
    w->answers << bad;
    QTest::mouseClick(w->pbSelectTable, Qt::LeftButton);
    QCOMPARE(w->lePowerLimitTable->text(), bad);
    QTest::mouseClick(w->pbOpenTable, Qt::LeftButton);
    QVERIFY(!logs->messages(QStringLiteral("ERROR")).isEmpty());
    QCOMPARE(tabTitles(*w), QStringList{"Tab 1"});
    QCOMPARE(w->table_of_tab(0)->rowCount(), 0);
    // The tableWidget pointer has to follow to the new blank table, or it would still refer to a
    // table of the closed workbook.
    QCOMPARE(w->tableWidget, w->table_of_tab(0));
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
    // With the old workbook gone, closing the window must not ask about edits to it.
    QVERIFY(!w->has_unsaved_edits());
}

void TestPowerLimitTool::unsavedEditsOnClose_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // The value a second window reads from the file afterwards: 17.0 is the old limit and 16.5 the
    // edited one.
    QTest::addColumn<QString>("inFile");
    QTest::newRow("cancel") << int(PowerLimitTool::UnsavedAnswer::Cancel) << false << "17.0";
    QTest::newRow("discard") << int(PowerLimitTool::UnsavedAnswer::Discard) << true << "17.0";
    QTest::newRow("save") << int(PowerLimitTool::UnsavedAnswer::Save) << true << "16.5";
}

void TestPowerLimitTool::unsavedEditsOnClose()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QString, inFile);
    const QString path = copySample(dir, QStringLiteral("TAV5A"));
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV5A")));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The signal brings back the main window, so it has to come once for each close that goes
    // through and not for a cancelled one.
    QSignalSpy spy(w.get(), &PowerLimitTool::show_main_win_signal);

    // Closing with nothing changed asks nothing.
    QVERIFY(w->close());
    QCOMPARE(w->unsaved_questions, 0);
    QCOMPARE(spy.count(), 1);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Shown again: what is on screen matches the path and Save.
    QCOMPARE(tabTitles(*w), QStringList{"Tab 1"});
    QVERIFY(w->lePowerLimitTable->text().isEmpty());
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));

    // The first close emptied the window, so the workbook has to be opened again before it can be
    // edited.
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV5A")));
    w->twTableSheet->setCurrentIndex(5);
    myQTableWidget *fcc = w->table_of_tab(5);
    QCOMPARE(fcc->item(0, 1)->text(), QStringLiteral("17.0"));
    // A paste is an edit like any other.
    QApplication::clipboard()->setText(QStringLiteral("16.5"));
    // The current cell is where the paste goes.
    fcc->setCurrentCell(0, 1);
    fcc->paste_data();
    QCOMPARE(fcc->item(0, 1)->text(), QStringLiteral("16.5"));
    QVERIFY(w->has_unsaved_edits());

    // The answer is queued before closing, because the question is asked inside close().
    w->unsaved_answers << PowerLimitTool::UnsavedAnswer(answer);
    // close() returns false when the window refuses to close, which is how Cancel shows.
    QCOMPARE(w->close(), closes);
    QCOMPARE(w->unsaved_questions, 1);
    // One signal came from the first close. A second is added only if this close goes through.
    QCOMPARE(spy.count(), closes ? 2 : 1);
    QCOMPARE(w->isVisible(), !closes);

    // A second window reads the workbook from disk, so the value cannot come from the first
    // window's memory.
    ToolUnderTest again;
    again.log.emplace(QStringLiteral("test"));
    QVERIFY(openWorkbook(again, path, QStringLiteral("TAV5A")));
    QCOMPARE(again.table_of_tab(5)->item(0, 1)->text(), inFile);
    if (!closes) {
        // Still there to be saved.
        QCOMPARE(fcc->item(0, 1)->text(), QStringLiteral("16.5"));
        QCOMPARE(w->lePowerLimitTable->text(), path);
        QVERIFY(w->pbSaveTable->isEnabled());
        QVERIFY(w->has_unsaved_edits());
        // After Cancel the window is still open. Discarding now brings it to the state of the
        // other two cases, so the checks below hold for all three.
        w->unsaved_answers << PowerLimitTool::UnsavedAnswer::Discard;
        QVERIFY(w->close());
    }
    QCOMPARE(tabTitles(*w), QStringList{"Tab 1"});
    QVERIFY(w->lePowerLimitTable->text().isEmpty());
    QVERIFY(!w->pbSaveTable->isEnabled());
}

void TestPowerLimitTool::saveStaysOnTheTabAndKeepsDumpsOut()
{
    const QString path = copySample(dir, QStringLiteral("TAV3A"));
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV3A")));
    // Dumps are recognised by length: a sheet written out in full makes one long message. The
    // capture keeps every message since the start of the case.
    const auto longest_debug = [this] {
        int n = 0;
        for (const QString &m : logs->messages(QStringLiteral("DEBUG"))) n = qMax(n, int(m.size()));
        return n;
    };
    // Whole sheets are not logged unless the user asks for debug output.
    QVERIFY2(longest_debug() < 200, qPrintable(QString::number(longest_debug())));
    // The tab is neither the first nor the last, so a save that walked through the tabs and
    // stopped at either end would be noticed.
    w->twTableSheet->setCurrentIndex(3);
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs->messages(QStringLiteral("ERROR")), QStringList());
    QCOMPARE(w->twTableSheet->currentIndex(), 3);
    QVERIFY(longest_debug() < 200);

    w->actionDebugOutput->setChecked(true);
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    // The same measure was below 200 just before, so the long message must come from this second
    // save.
    QVERIFY(longest_debug() > 200);
    QCOMPARE(w->twTableSheet->currentIndex(), 3);
}

void TestPowerLimitTool::fitsTheScreen()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV5A")));
    // A 1366x768 desktop with a 40-line panel and a 36-line window frame.
    QVERIFY2(w->minimumSizeHint().height() <= 768 - 40 - 36,
             qPrintable(QString::number(w->minimumSizeHint().height())));
    QVERIFY(w->height() <= 768 - 40 - 36);
    w->show();
    // The column widths are measured only once the window is laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Every header reads whole.
    for (int i = 0; i < w->twTableSheet->count(); ++i) {
        myQTableWidget *t = w->table_of_tab(i);
        for (int c = 0; c < t->columnCount(); ++c) {
            // A column without a header item counts as an empty text, which needs no width.
            const QString head = t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString();
            QVERIFY2(t->columnWidth(c) >= t->horizontalHeader()->fontMetrics().horizontalAdvance(head),
                     qPrintable(w->twTableSheet->tabText(i) + QStringLiteral(": ") + head));
        }
    }
}

void TestPowerLimitTool::editSaveReopen()
{
    const QString path = copySample(dir, QStringLiteral("TAV5A"));
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV5A")));
    // The formats are recorded before the edit, and the check that they are not empty keeps the
    // comparison at the end from passing on two empty maps.
    const FormatMap before = formatsOf(path);
    QVERIFY(!before.isEmpty());

    // Type a new limit into FCC_2, channel 7, 11b (a green reference cell).
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->twTableSheet->setCurrentIndex(5);
    myQTableWidget *fcc = w->table_of_tab(5);
    // The table needs the keyboard focus before F2 can open the cell editor.
    fcc->setFocus();
    fcc->setCurrentCell(6, 1);
    QTest::keyClick(fcc, Qt::Key_F2);
    // The editor takes the focus when it opens. If the table still has it, no editor was opened.
    QWidget *ed = QApplication::focusWidget();
    QVERIFY(ed && ed != fcc);
    // Everything is selected first, so the typed number replaces the old one and is not added to
    // it.
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ed, QStringLiteral("18.25"));
    QTest::keyClick(ed, Qt::Key_Return);
    // Waits and tries again, since the editor's text may reach the cell only after further events
    // are handled.
    QTRY_COMPARE(fcc->item(6, 1)->text(), QStringLiteral("18.25"));

    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs->messages(QStringLiteral("ERROR")), QStringList());
    // Save has read both switches as on, so Generate and the region choice become available.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate+ region+"));
    QCOMPARE(w->en_power_by_rate, 1);
    QCOMPARE(w->en_power_limit, 1);

    ToolUnderTest again;
    again.log.emplace(QStringLiteral("test"));
    QVERIFY(openWorkbook(again, path, QStringLiteral("TAV5A")));
    QCOMPARE(again.table_of_tab(5)->item(6, 1)->text(), QStringLiteral("18.25"));
    // A neighbouring limit is read as well, to show that the edit changed its own cell and not the
    // rest of the column.
    QCOMPARE(again.table_of_tab(5)->item(0, 1)->text(), QStringLiteral("17.0"));
    QCOMPARE(tabTitles(again), tabTitles(*w));
    // Every written cell kept its format record.
    QCOMPARE(formatsOf(path), before);
}

void TestPowerLimitTool::saveSwitches_data()
{
    QTest::addColumn<QString>("byRate");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("state");
    // The rows mix "Yes", "YES" and "yes", because the switches are read without regard to case.
    QTest::newRow("both on") << "Yes"
                             << "YES"
                             << "select open- save+ generate+ region+";
    QTest::newRow("limit off: Default, region fixed") << "yes"
                                                      << "No"
                                                      << "select open- save+ generate+ region-";
    QTest::newRow("limit only") << "No"
                                << "Yes"
                                << "select open- save+ generate+ region+";
    // Save itself stays enabled, so the user can turn a switch back on.
    QTest::newRow("both off: nothing to generate") << "No"
                                                   << "No"
                                                   << "select open- save+ generate- region-";
}

void TestPowerLimitTool::saveSwitches()
{
    QFETCH(QString, byRate);
    QFETCH(QString, limit);
    QFETCH(QString, state);
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    // Opening leaves the region choice disabled. It is enabled and set to FCC here so that a reset
    // to Default can be seen after the save.
    w->cbCountrySelect->setEnabled(true);
    w->cbCountrySelect->setCurrentText(QStringLiteral("FCC"));
    myQTableWidget *sw = w->table_of_tab(0);
    // Row 0 is the level-by-rate switch and row 1 the power limit switch.
    sw->item(0, 1)->setText(byRate);
    sw->item(1, 1)->setText(limit);
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs->messages(QStringLiteral("ERROR")), QStringList());
    QCOMPARE(buttonState(*w), state);
    const bool limitOn = limit.toLower() == QLatin1String("yes");
    QCOMPARE(w->en_power_limit, limitOn ? 1 : 0);
    QCOMPARE(w->en_power_by_rate, byRate.toLower() == QLatin1String("yes") ? 1 : 0);
    // Without power limits no region applies, so the choice goes back to Default; with them the
    // user's FCC must survive the save.
    QCOMPARE(w->cbCountrySelect->currentText(), limitOn ? QStringLiteral("FCC") : QStringLiteral("Default"));
    QVERIFY(logs->messages(QStringLiteral("DEBUG"))
                .contains(QStringLiteral("en_power_limit:%1").arg(limitOn ? 1 : 0)));
}

void TestPowerLimitTool::saveFailureLeavesWorkbook_data()
{
    QTest::addColumn<QString>("fault");
    // The three rows break the save at different points: the file may not be written, a tab has no
    // matching sheet, or the file is not there.
    QTest::newRow("read-only file") << "readonly";
    QTest::newRow("sheet missing at save") << "sheet";
    QTest::newRow("workbook gone") << "gone";
}

void TestPowerLimitTool::saveFailureLeavesWorkbook()
{
    QFETCH(QString, fault);
    QTemporaryDir own;  // nothing else in it: a half-written temporary file would show
    const QString path = copySample(own, QStringLiteral("TAV4A"));
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV4A")));
    // Edits on the first and the last tab: neither may reach the file.
    w->table_of_tab(0)->item(0, 1)->setText(QStringLiteral("No"));
    w->table_of_tab(w->twTableSheet->count() - 1)->item(0, 1)->setText(QStringLiteral("1.5"));
    const QByteArray orig = readFile(path);
    if (fault == QLatin1String("readonly")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // An administrator account can write the file in spite of its permissions, and then there
        // is no fault to test.
        if (QFileInfo(path).isWritable()) QSKIP("this account may write read-only files");
    } else if (fault == QLatin1String("sheet"))
        w->twTableSheet->setTabText(w->twTableSheet->count() - 1, QStringLiteral("No_Such_Sheet"));
    else
        QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
    // The first switch was set to "No" above, but a failed save must not take that over, so the
    // value from before is kept for comparison.
    const int byRate = w->en_power_by_rate;

    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    QCOMPARE(logs->messages(QStringLiteral("ERROR")).size(), fault == QLatin1String("gone") ? 2 : 1);
    // The workbook goes back to its own name first, so that the byte and folder checks are the
    // same for all three faults.
    if (fault == QLatin1String("gone")) QVERIFY(QFile::rename(path + QStringLiteral(".away"), path));
    QCOMPARE(readFile(path), orig);
    // The folder must hold the workbook alone, which also shows that no temporary file was left
    // behind.
    QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(w->en_power_by_rate, byRate);
    // Save stays enabled, so the user can remove the cause and try again without losing the edits.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate- region-"));
    // The write permission is given back after the read-only case.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// A disk with a few KiB free: Save fails with the reason and the workbook stays byte-identical
// (before, it was cut to 4,096 bytes and nothing was said).
void TestPowerLimitTool::saveOnFullDisk()
{
    SmallDisk disk(1024);
    // Where such a disk cannot be set up, the case is skipped and the reason given.
    if (!disk.ok()) QSKIP(qPrintable(disk.reason()));
    const QString path = disk.path(QFileInfo(sampleWorkbook(QStringLiteral("TAV4A"))).fileName());
    QVERIFY(QFile::copy(sampleWorkbook(QStringLiteral("TAV4A")), path));
    // The copy is made writable, so that lack of space is the only thing that can stop the save.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(openWorkbook(*w, path, QStringLiteral("TAV4A")));
    w->table_of_tab(w->twTableSheet->count() - 1)->item(0, 1)->setText(QStringLiteral("1.5"));
    const QByteArray orig = readFile(path);
    // The disk is filled only after the workbook has been opened and its bytes read, so that Save
    // is the first step to run short.
    disk.fill_leaving(4096);
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    const QStringList errors = logs->messages(QStringLiteral("ERROR"));
    QCOMPARE(errors.size(), 1);
    // The system's own words have to reach the user, so a general "save failed" would not be
    // enough.
    QVERIFY2(errors.first().contains(QStringLiteral("No space left on device")), qPrintable(errors.first()));
    QCOMPARE(readFile(path), orig);
    // A temporary file left here would also go on using up the little space there is.
    QCOMPARE(disk.entries(), QStringList{QFileInfo(path).fileName()});
}

// A workbook of the chip's name whose sheet has 65,535 rows: refused at Open with a clear
// message instead of holding the window for seconds; nothing of it is shown.
void TestPowerLimitTool::hugeSheetRefused()
{
    xls::BuildBook book;
    xls::BuildSheet s;
    s.name = QStringLiteral("Config_Switch");
    // An .xls sheet holds at most 65,536 rows, so this one is valid and nearly full. One short
    // text per row keeps the file itself simple.
    for (int r = 0; r < 65535; ++r) s.set(r, 0, xls::Value::ofText(QStringLiteral("x")));
    book.sheets.push_back(s);
    const QString huge = dir.filePath(QStringLiteral("huge_TAV3A.xls"));
    QVERIFY(writeFile(huge, xls::buildWorkbook(book)));
    // The result is not checked, because this open is meant to fail; the log and the table below
    // show how it went.
    openWorkbook(*w, huge, QStringLiteral("TAV3A"));
    const QStringList errors = logs->messages(QStringLiteral("ERROR"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("65535 rows")) &&
                 errors.first().contains(QStringLiteral("not a power limit workbook")),
             qPrintable(errors.first()));
    // After the refusal the first tab must not have been filled from the sheet.
    QVERIFY(w->table_of_tab(0)->rowCount() < 100);
}

void TestPowerLimitTool::help_data()
{
    QTest::addColumn<QString>("listed");  // the document the help list names ("" = no list file)
    QTest::addColumn<bool>("exists");
    // The first document is in the help folder and the second is not, so the rows take the two
    // ways through the help action.
    QTest::newRow("listed document present") << "tav2a_datasheet_cn_2.pdf" << true;
    QTest::newRow("listed document missing") << "no_such_manual.pdf" << false;
}

void TestPowerLimitTool::help()
{
    QFETCH(QString, listed);
    QFETCH(bool, exists);
    // The runtime help folder beside the executables is the test's working directory.
    const QString list = QStringLiteral("./help/power_limit_setting_help_list.txt");
    // The shipped list is kept in memory, because the test writes its own list over it.
    const QByteArray shipped = readFile(list);
    QVERIFY(!shipped.isEmpty());
    QVERIFY(writeFile(list, "[help]\npowerlimit tool = " + listed.toUtf8() + "\n"));
    QSignalSpy spy(w.get(), &PowerLimitTool::open_power_limit_setting_signal);
    w->actionPower_Limit_Firmware->trigger();
    // The list is put back right after the action and before the checks, since a failed check
    // leaves the function at once and later cases would then find the wrong list.
    QVERIFY(writeFile(list, shipped));
    // The signal must come in both cases, with the name as listed, whether or not the document
    // exists.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), listed);
    QCOMPARE(w->help_type_dic.value(QStringLiteral("powerlimit tool")), listed);
    const QStringList warnings = logs->messages(QStringLiteral("WARNING"));
    if (exists) {
        // The listed name is resolved against the help folder, and the full path is what gets
        // opened.
        QCOMPARE(w->opened, QStringList{QDir(QStringLiteral("./help")).absoluteFilePath(listed)});
        QVERIFY(warnings.isEmpty());
        QVERIFY(logs->messages(QStringLiteral("DEBUG")).contains(QStringLiteral("Open help file success!")));
        QVERIFY(w->dialogs.isEmpty());
    } else {
        QVERIFY(w->opened.isEmpty());
        QCOMPARE(warnings, (QStringList{"help file is not existed!", "Open help file failed!"}));
        // When the document is missing, the window offers a file dialog that starts in the help
        // folder.
        QCOMPARE(w->dialogs, QStringList{"Help|./help|all(*.*)"});
    }
}

void TestPowerLimitTool::closeReturnsToIdle()
{
    QVERIFY(openSample(*w, dir, QStringLiteral("TAV3A")));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy spy(w.get(), &PowerLimitTool::show_main_win_signal);
    // Nothing was edited, so the window closes without a question.
    QVERIFY(w->close());
    QCOMPARE(spy.count(), 1);
    // The signal carries this text as its argument, so receivers can rely on the exact wording.
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("close powerlimit ui."));
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save- generate- region-"));
    QVERIFY(w->lePowerLimitTable->text().isEmpty());
    // No sheets are left that the empty path and the disabled Save would not match.
    QCOMPARE(tabTitles(*w), QStringList{"Tab 1"});
}

// Provides main() with a QApplication, which widgets need. The .moc include after it is required
// because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestPowerLimitTool)
#include "tst_power_limit_tool.moc"

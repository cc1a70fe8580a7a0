/*
 * Builds the main window's form in code: two rows of controls, a splitter with the sheet tabs
 * above the log, a note, the Help menu and the status bar. setupUi() creates the objects, then has
 * retranslateUi() fill in captions and tooltips, and connectSlots() comes last. The member
 * pointers hold nothing usable until setupUi() has run, and both helpers dereference them. The
 * objects belong to their Qt parents, in the end the window, so the form deletes none of them and
 * its pointers dangle once the window is gone.
 */
#include "power_limit/ui/Ui_TavPowerLimitTool.h"

#include "resource/widgets/myQTableWidget.h"

#include <QAction>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace {

// Hands the pointer back with its own type W, so an object is created, named and stored in its
// typed member in one expression.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The layout may pick a width from 80 to 100 pixels, so a caption has to fit into 100 whatever the
// font.
QPushButton *makeButton(QWidget *parent, const char *name)
{
    QPushButton *b = named(new QPushButton(parent), name);
    b->setMinimumWidth(80);
    b->setMaximumWidth(100);
    return b;
}

// Rich text makes Qt wrap a long tooltip, where plain text stays on one line. The sentence goes in
// unescaped, so a "<" or "&" in it would be read as markup.
QString richTip(const QString &sentence)
{
    return QStringLiteral("<html><head/><body><p>") + sentence + QStringLiteral("</p></body></html>");
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. The order sets the box's indexes: TAV2A is 0 and thus the first choice, and TAV4B (5)
// comes before TAV4A (6).
const QStringList &Ui_TavPowerLimitTool::form_chip_items()
{
    static const QStringList items{"TAV2A", "TAV2B_ECO0", "TAV2B_ECO1", "TAV3A",
                                   "TAV3B", "TAV4B",      "TAV4A",      "TAV5A"};
    return items;
}

// "CE,FCC" is a single entry, so the list must not be joined and split again at commas.
const QStringList &Ui_TavPowerLimitTool::form_country_items()
{
    static const QStringList items{"Default", "SRRC",   "FCC",           "CE",    "NCC", "KCC", "MIC",
                                   "IC",      "CE,FCC", "Multi Country", "custom"};
    return items;
}

// Meant to run once per form, on a live window: a second call would build a second set of widgets
// and overwrite the pointers to the first.
void Ui_TavPowerLimitTool::setupUi(QMainWindow *TavPowerLimitTool)
{
    // A name the caller has already given the window is kept.
    if (TavPowerLimitTool->objectName().isEmpty())
        TavPowerLimitTool->setObjectName(QStringLiteral("TavPowerLimitTool"));
    TavPowerLimitTool->resize(782, 876);

    actionPower_Limit_Firmware = named(new QAction(TavPowerLimitTool), "actionPower_Limit_Firmware");
    QFont small;
    small.setPointSize(8);
    actionPower_Limit_Firmware->setFont(small);
    actionDebugOutput = named(new QAction(TavPowerLimitTool), "actionDebugOutput");
    actionDebugOutput->setCheckable(true);
    actionDebugOutput->setChecked(false);
    actionDebugOutput->setFont(small);

    centralwidget = named(new QWidget(TavPowerLimitTool), "centralwidget");
    verticalLayout = named(new QVBoxLayout(centralwidget), "verticalLayout");

    // Chip and workbook row.
    horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    label_3 = named(new QLabel(centralwidget), "label_3");
    horizontalLayout->addWidget(label_3);
    cbChipType = named(new QComboBox(centralwidget), "cbChipType");
    cbChipType->setFixedWidth(100);
    // Filling the empty box makes item 0 current and emits currentTextChanged("TAV2A"). Nothing is
    // connected yet, so the window is not told of this first choice and has to read it from the
    // box.
    cbChipType->addItems(form_chip_items());
    horizontalLayout->addWidget(cbChipType);
    label = named(new QLabel(centralwidget), "label");
    horizontalLayout->addWidget(label);
    lePowerLimitTable = named(new QLineEdit(centralwidget), "lePowerLimitTable");
    horizontalLayout->addWidget(lePowerLimitTable);
    pbSelectTable = makeButton(centralwidget, "pbSelectTable");
    horizontalLayout->addWidget(pbSelectTable);
    pbOpenTable = makeButton(centralwidget, "pbOpenTable");
    horizontalLayout->addWidget(pbOpenTable);
    // The row was made without a parent; addLayout() makes it a child of verticalLayout, which
    // then owns it.
    verticalLayout->addLayout(horizontalLayout);

    // Region and action row, pushed to the right.
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_2 = named(new QLabel(centralwidget), "label_2");
    horizontalLayout_2->addWidget(label_2);
    cbCountrySelect = named(new QComboBox(centralwidget), "cbCountrySelect");
    // Being editable, the box can hold text that is not in the list, so code reading currentText()
    // must be ready for unknown regions.
    cbCountrySelect->setEditable(true);
    cbCountrySelect->addItems(form_country_items());
    cbCountrySelect->setMinimumWidth(120);
    horizontalLayout_2->addWidget(cbCountrySelect);
    pbSaveTable = makeButton(centralwidget, "pbSaveTable");
    horizontalLayout_2->addWidget(pbSaveTable);
    pbGenerateBin = makeButton(centralwidget, "pbGenerateBin");
    horizontalLayout_2->addWidget(pbGenerateBin);
    verticalLayout->addLayout(horizontalLayout_2);

    // Sheets above, log below, the border between them movable.
    splitter = named(new QSplitter(centralwidget), "splitter");
    splitter->setOrientation(Qt::Vertical);
    twTableSheet = named(new QTabWidget(splitter), "twTableSheet");
    // Low enough that the window, log and note included, fits a 1366x768 desktop with a panel;
    // the splitter gives the sheets every line the screen has beyond that.
    twTableSheet->setMinimumHeight(200);
    // Created without a parent; addTab() below hands the page to the tab widget.
    tab = named(new QWidget(), "tab");
    gridLayout = named(new QGridLayout(tab), "gridLayout");
    tableWidget = named(new myQTableWidget(tab), "tableWidget");
    tableWidget->setShowGrid(true);
    tableWidget->setGridStyle(Qt::SolidLine);
    tableWidget->horizontalHeader()->setVisible(true);
    gridLayout->addWidget(tableWidget, 0, 0);
    // The title stays empty here because retranslateUi() sets it, finding the page by its pointer.
    twTableSheet->addTab(tab, QString());
    splitter->addWidget(twTableSheet);

    groupBox = named(new QGroupBox(splitter), "groupBox");
    QSizePolicy fixedHeight(QSizePolicy::Preferred, QSizePolicy::Fixed);
    groupBox->setSizePolicy(fixedHeight);
    gridLayout_2 = named(new QGridLayout(groupBox), "gridLayout_2");
    tbSerialLog = named(new QTextBrowser(groupBox), "tbSerialLog");
    tbSerialLog->setReadOnly(true);
    // About seven lines (the pane adds 6 pixels between lines): the result and error lines of
    // Open, Save and Generate stay in sight.
    tbSerialLog->setFixedHeight(7 * (tbSerialLog->fontMetrics().lineSpacing() + 6) + 12);
    gridLayout_2->addWidget(tbSerialLog, 0, 0);
    splitter->addWidget(groupBox);
    // The splitter calls below go by pane index, 0 for the sheets and 1 for the log, so they must
    // follow both addWidget() calls and change with their order. Neither pane can be dragged shut.
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    // Height gained by enlarging the window goes to the sheets, as the log's factor is 0.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    verticalLayout->addWidget(splitter, 1);

    label_4 = named(new QLabel(centralwidget), "label_4");
    QFont note;
    note.setFamily(QStringLiteral("Arial"));
    note.setPointSize(8);
    note.setUnderline(true);
    label_4->setFont(note);
    verticalLayout->addWidget(label_4);

    TavPowerLimitTool->setCentralWidget(centralwidget);

    menubar = named(new QMenuBar(TavPowerLimitTool), "menubar");
    menubar->setGeometry(QRect(0, 0, 782, 23));
    menuHelp = named(new QMenu(menubar), "menuHelp");
    TavPowerLimitTool->setMenuBar(menubar);
    statusbar = named(new QStatusBar(TavPowerLimitTool), "statusbar");
    TavPowerLimitTool->setStatusBar(statusbar);
    // The menu's own action stands for it in the bar, so the title set later by retranslateUi()
    // shows up there too.
    menubar->addAction(menuHelp->menuAction());
    menuHelp->addAction(actionPower_Limit_Firmware);
    menuHelp->addAction(actionDebugOutput);

    // Needs every widget above to exist and the page to be in twTableSheet already.
    retranslateUi(TavPowerLimitTool);
    twTableSheet->setCurrentIndex(0);
    connectSlots(TavPowerLimitTool);
}

// The texts are fixed literals, not passed through tr(). Another call puts the start-up captions
// back, including the window title and "Tab 1", but leaves the lists, the path field and the
// current choices alone.
void Ui_TavPowerLimitTool::retranslateUi(QMainWindow *TavPowerLimitTool)
{
    TavPowerLimitTool->setWindowTitle(QStringLiteral("TavPowerLimitTool"));
    actionPower_Limit_Firmware->setText(QStringLiteral("Power Limit Tool"));
    actionDebugOutput->setText(QStringLiteral("Debug Output"));
    actionDebugOutput->setToolTip(
        QStringLiteral("Also log the sheets' data and the generators' working values."));
    label_3->setText(QStringLiteral("Chip:"));
    cbChipType->setToolTip(richTip(QStringLiteral("Select the chip,will support chips after TAV1A")));
    label->setText(QStringLiteral("Power Limit Table:"));
    lePowerLimitTable->setToolTip(richTip(QStringLiteral("Display the selected power limit table path.")));
    pbSelectTable->setToolTip(richTip(QStringLiteral("select power limit table.")));
    pbSelectTable->setText(QStringLiteral("Select Table"));
    pbOpenTable->setToolTip(
        richTip(QStringLiteral("Open the power limit table, display in the tablewidget.")));
    pbOpenTable->setText(QStringLiteral("Open Table"));
    label_2->setText(QStringLiteral("Certification Code:"));
    cbCountrySelect->setToolTip(
        richTip(QStringLiteral("Choose which country's power limit firmware to generate.")));
    pbSaveTable->setToolTip(richTip(QStringLiteral("Save changes to the power limit table.")));
    pbSaveTable->setText(QStringLiteral("Save Table"));
    pbGenerateBin->setToolTip(richTip(QStringLiteral("Generate power limit firmware.")));
    pbGenerateBin->setText(QStringLiteral("Generate"));
    // indexOf() gives -1 if the page has been taken out of the tab widget, and setTabText() then
    // changes nothing.
    twTableSheet->setTabText(twTableSheet->indexOf(tab), QStringLiteral("Tab 1"));
    groupBox->setTitle(QStringLiteral("Log"));
    label_4->setText(QStringLiteral("Note:1.The channel with special color must be filled; 2.Recommend to "
                                    "use the tool for table editing first. "));
    menuHelp->setTitle(QStringLiteral("Help"));
}

// To be called once per window: a second call would double the connections and run each slot twice
// per click.
void Ui_TavPowerLimitTool::connectSlots(QMainWindow *w)
{
    // The names are looked up at run time, so a renamed or misspelled slot still compiles; Qt then
    // only logs a warning and the button does nothing.
    QObject::connect(pbSelectTable, SIGNAL(clicked()), w, SLOT(slot_select_power_limit_table()));
    QObject::connect(pbOpenTable, SIGNAL(clicked()), w, SLOT(slot_open_power_limit_table()));
    QObject::connect(pbSaveTable, SIGNAL(clicked()), w, SLOT(slot_save_power_limit_table()));
    QObject::connect(pbGenerateBin, SIGNAL(clicked()), w, SLOT(slot_generate_power_limit_firmware()));
    // Also fires when code refills the list: clear() on a filled box sends an empty text before
    // the new first item's, so the slot must cope with an empty chip name.
    QObject::connect(cbChipType, SIGNAL(currentTextChanged(QString)), w,
                     SLOT(slot_select_chip_type(QString)));
}

/*
 * Builds the console window's form: widgets, layouts, menus, captions and the connections from
 * widget signals to the window's slots. setupUi makes the frame and the WiFi page and adds four
 * empty test pages; fillTestPage completes one of those when it is first selected, running its
 * setup, caption and connection steps in that order. `filledPages_` records the completed ones, so
 * a page is built once and retranslateUi skips widgets that do not exist yet. Start values and
 * captions are set before the connections are made, so building the form does not look like user
 * input to the window.
 */
#include "console/forms/Ui_TavRFtestTool.h"

#include "resource/widgets/combo_text.h"
#include "resource/widgets/myQComboBox.h"

#include <QAction>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// A pixel size does not follow the screen's logical DPI as a point size does, which matters beside
// the fixed heights and widths this form sets.
QFont pixelFont(const char *family, int px)
{
    QFont f;
    f.setFamily(QString::fromLatin1(family));
    f.setPixelSize(px);
    return f;
}

// Returns the same pointer with its static type kept, so an object can be created, named and
// stored in one expression. It serves widgets, layouts and actions alike. Style sheets and
// findChild() look objects up by these names, so changing one can have an effect far from here.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The label stays blank until retranslateUi or retranslatePage gives it its caption; the same goes
// for makeButton.
QLabel *makeLabel(QWidget *parent, const char *name) { return named(new QLabel(parent), name); }

// The first item added to an empty box becomes the current one, so a selector starts at the first
// entry of `items`. An empty list, as cbAddCmd gets, leaves the index at -1. The box is not
// connected to the window yet at this point, so no slot runs for the start entry.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items, bool editable = false)
{
    QComboBox *cb = named(new QComboBox(parent), name);
    // An editable box gets its line edit directly: setEditable() would also build the drop-down
    // list's container at once, a costly part of start-up, which the box otherwise makes when
    // its list is first opened. The box behaves and looks the same either way.
    if (editable) cb->setLineEdit(new QLineEdit(cb));
    cb->addItems(items);
    return cb;
}

QPushButton *makeButton(QWidget *parent, const char *name) { return named(new QPushButton(parent), name); }

// `text` is a start value, not a caption. It is set once at build time, so a later call of the
// retranslate methods does not overwrite what the user has typed.
QLineEdit *makeLineEdit(QWidget *parent, const char *name, const QString &text = QString())
{
    QLineEdit *le = named(new QLineEdit(parent), name);
    le->setText(text);
    return le;
}

// Grids of the test pages are kept tight: the test tab widget has a fixed height.
void compactGrid(QGridLayout *g)
{
    // Left, top, right, bottom. Each spared pixel counts: the pages share a tab widget fixed at
    // 190 pixels, and the WiFi page alone has six rows.
    g->setContentsMargins(6, 4, 6, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
}

// The four-column test pages share the width evenly.
void evenColumns(QGridLayout *g)
{
    // Equal stretch factors share out the width equally, but a widget's minimum width still wins
    // over its share.
    for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
}

// Both ends are included: numberTexts(0, 8) gives the nine texts "0" to "8". With `last` below
// `first` the list is empty.
QStringList numberTexts(int first, int last)
{
    QStringList l;
    for (int i = first; i <= last; ++i) l << QString::number(i);
    return l;
}

// "Start" and "stop" buttons pushed to the right end of their cell.
QHBoxLayout *rightAligned(const char *name, QPushButton *a, QPushButton *b)
{
    // The layout has no parent here. The caller has to pass it to addLayout(), which takes
    // ownership of it; the buttons already belong to their page.
    QHBoxLayout *h = named(new QHBoxLayout(), name);
    h->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    h->addWidget(a);
    h->addWidget(b);
    return h;
}

// An empty page of a tab widget, filled later.
QWidget *addPageShell(QTabWidget *tabs, const char *name)
{
    // The page gets no layout here, because the setup method that fills it creates one with the
    // page as parent. The tab text stays empty until retranslateUi sets it.
    QWidget *page = named(new QWidget(tabs), name);
    tabs->addTab(page, QString());
    return page;
}

// Puts the page's controls in the keyboard (Tab) order right after `after`, as if the page had
// been built in its place: widgets made later would otherwise come after everything else in the
// window, and Tab would reach the log area before the page. A control that holds others (the
// adaptivity tabs) moves with them; an editable box's own line edit stays where it is, Tab never
// stops on it.
void placeInFocusChain(QWidget *page, QWidget *after)
{
    // The controls are collected first and moved afterwards, because setTabOrder() rewrites the
    // very chain that the loop below walks.
    QList<QWidget *> controls;
    QWidget *const window = page->window();
    // The focus chain is a ring through the window and its descendants: starting behind the window
    // and stopping when it comes round again visits each widget once.
    for (QWidget *x = window->nextInFocusChain(); x != window; x = x->nextInFocusChain()) {
        // Labels and other widgets that take no focus are no Tab stops and need no place in the
        // order.
        if (x == page || !page->isAncestorOf(x) || x->focusPolicy() == Qt::NoFocus) continue;
        // Drops a widget that sits inside a control already collected, such as a field within
        // twAdaptivity or the line edit of an editable box. This relies on the chain meeting a
        // container before its contents, which holds because a parent is created before its
        // children.
        const bool inner = std::any_of(controls.cbegin(), controls.cend(),
                                       [x](const QWidget *c) { return c->isAncestorOf(x); });
        if (!inner) controls << x;
    }
    // Each moved control becomes the anchor of the next, which keeps the page's own order. With
    // `after` = P and controls A and B, the chain becomes P, A, B; anchoring both to P would give
    // P, B, A.
    for (QWidget *x : controls) {
        QWidget::setTabOrder(after, x);
        after = x;
    }
}

}  // namespace

// The markup makes Qt treat the tip as rich text, which it wraps over several lines when long.
// `sentence` goes in as it stands, so characters special to HTML must already be escaped by the
// caller, as the quotation marks in lePhyInitAddr's tip are.
QString Ui_TavRFtestTool::richTip(const QString &sentence)
{
    return QStringLiteral("<html><head/><body><p>") + sentence + QStringLiteral("</p></body></html>");
}

// The order of the steps matters. `tab` and its grid must exist before the port and download rows,
// which use both; the menus and the log area must exist before retranslateUi, which sets their
// texts; and the current tabs are chosen before the window's slots are connected.
void Ui_TavRFtestTool::setupUi(QMainWindow *TavRFtestTool)
{
    // Kept because connectPage needs the window as receiver long after this method has returned.
    window_ = TavRFtestTool;
    // Page pointers of an earlier setup would otherwise stay in the list that retranslateUi walks
    // and testPageFilled searches.
    filledPages_.clear();
    // A name given to the window beforehand is respected, so lookups and style rules that use it
    // go on working.
    if (TavRFtestTool->objectName().isEmpty()) TavRFtestTool->setObjectName(QStringLiteral("TavRFtestTool"));
    TavRFtestTool->resize(714, 772);

    centralwidget = named(new QWidget(TavRFtestTool), "centralwidget");
    vlCentral = named(new QVBoxLayout(centralwidget), "vlCentral");

    twTestMode = named(new QTabWidget(centralwidget), "twTestMode");
    // With this height fixed, the log area below receives all the extra height when the window is
    // enlarged.
    twTestMode->setFixedHeight(326);
    twTestMode->setFont(pixelFont("Calibri", 11));

    // Every page joins its tab widget while still empty: moving a filled page into the tab
    // widget's stack re-resolves the font and palette of each child, a large part of start-up.
    tab = named(new QWidget(twTestMode), "tab");
    twTestMode->addTab(tab, QString());
    tab->setFont(pixelFont("Arial", 11));
    // Row 0 of this grid takes the port row, row 1 the download row and row 2 the test tabs.
    glManualTest = named(new QGridLayout(tab), "glManualTest");
    glManualTest->setContentsMargins(6, 6, 6, 6);
    glManualTest->setVerticalSpacing(4);

    setupPortRow();
    setupDownloadRow();

    tabWidget = named(new QTabWidget(tab), "tabWidget");
    tabWidget->setFixedHeight(190);
    glManualTest->addWidget(tabWidget, 2, 0);

    // The WiFi page is the tab shown at start, so deferring it would gain nothing. Its
    // pbWFTestStop is also the anchor that fillTestPage uses to place the other pages in the Tab
    // order, so it must exist before any of them is filled.
    setupWiFiPage();
    // The other test pages join as empty shells and are filled at their first show (see
    // fillTestPage): their widgets are more than half of the form and were most of the time the
    // window took to come up; a session that never opens a page never pays for it.
    tab_4 = addPageShell(tabWidget, "tab_4");
    // The order of these calls is the order of the tabs. Pages are later recognised by pointer and
    // not by index, so they can change places here; just the WiFi page has to stay first, for
    // setCurrentIndex(0) below.
    tab_14 = addPageShell(tabWidget, "tab_14");
    tab_2 = addPageShell(tabWidget, "tab_2");
    tab_5 = addPageShell(tabWidget, "tab_5");
    // The connection ends with tabWidget, its context object, but the lambda holds a plain pointer
    // to this form, which therefore has to live as long as the tabs can change. Coming back to a
    // filled page costs little, since fillTestPage returns at once.
    QObject::connect(tabWidget, &QTabWidget::currentChanged, tabWidget,
                     [this](int index) { fillTestPage(tabWidget->widget(index)); });

    vlCentral->addWidget(twTestMode);

    setupLogArea();
    vlCentral->addWidget(groupBox_2);

    TavRFtestTool->setCentralWidget(centralwidget);

    setupMenus(TavRFtestTool);

    statusbar = named(new QStatusBar(TavRFtestTool), "statusbar");
    TavRFtestTool->setStatusBar(statusbar);

    // Needs the menus, both rows, the WiFi page and the log area, as it sets texts on widgets of
    // all of them.
    retranslateUi(TavRFtestTool);

    twTestMode->setCurrentIndex(0);
    // Index 0 is the WiFi page, current already because it was added first, so this fills no other
    // page.
    tabWidget->setCurrentIndex(0);

    // Last: from here on every change of a connected widget reaches the window.
    connectSlots(TavRFtestTool);
}

// Creates the widgets from left to right, then adds them in one loop whose list sets the order on
// screen. The Tab key follows the order of creation, so a widget moved in the list should be
// created in the matching place too.
void Ui_TavRFtestTool::setupPortRow()
{
    hlPortRow = named(new QHBoxLayout(), "hlPortRow");

    label = makeLabel(tab, "label");
    // slot_chip_type_select receives the entry's text itself, so changing a name here changes the
    // value the window works with and not just the display.
    cbChipType =
        makeCombo(tab, "cbChipType",
                  {"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A", "TAV3B", "TAV4A", "TAV7A", "TAV4B", "TAV5A"});
    cbChipType->setFixedSize(90, 20);

    label_2 = makeLabel(tab, "label_2");
    // Has to be a myQComboBox: connectSlots uses its myclicked(QString) signal to ask the window
    // for a port update. A plain QComboBox has no such signal, and the string-based connect would
    // fail with no more than a run-time message.
    cbComPort = named(new myQComboBox(tab), "cbComPort");
    // Editable: a network port's address (rfc2217://HOST:PORT, socket://HOST:PORT) can be typed.
    cbComPort->setLineEdit(new QLineEdit(cbComPort));
    // Typed text is not added to the list, yet currentText() returns it, and that is what the
    // download pane takes as its port.
    cbComPort->setInsertPolicy(QComboBox::NoInsert);
    cbComPort->addItem(QStringLiteral("--"));
    cbComPort->setMinimumWidth(90);

    label_3 = makeLabel(tab, "label_3");
    // The download pane reads this box as decimal text and starts a load just for a positive
    // number: "115200" or a typed rate such as "921600" passes, while the entry "custom" is
    // refused with an error message.
    cbComBaud = makeCombo(tab, "cbComBaud", {"9600", "74880", "115200", "custom"}, true);
    // A rate confirmed with Enter is appended behind "custom", so the indexes of the four built-in
    // entries stay the same for slot_com_baud_select, which is given an index.
    cbComBaud->setInsertPolicy(QComboBox::InsertAtBottom);

    lbBand = makeLabel(tab, "lbBand");
    lbBand->setFixedWidth(40);
    cbBand = makeCombo(tab, "cbBand", {"2.4G", "5G"});
    cbBand->setFixedWidth(50);

    lbChanSel = makeLabel(tab, "lbChanSel");
    cbChanSel = makeCombo(tab, "cbChanSel", {"C0", "C1"});
    cbChanSel->setMaximumWidth(40);

    pbOpenCom = makeButton(tab, "pbOpenCom");
    pbOpenCom->setFixedSize(40, 22);
    pbCloseCom = makeButton(tab, "pbCloseCom");
    pbCloseCom->setFixedSize(40, 22);

    const std::initializer_list<QWidget *> row = {label,     cbChipType, label_2,   cbComPort,
                                                  label_3,   cbComBaud,  lbBand,    cbBand,
                                                  lbChanSel, cbChanSel,  pbOpenCom, pbCloseCom};
    for (QWidget *w : row) hlPortRow->addWidget(w);

    glManualTest->addLayout(hlPortRow, 0, 0);
}

// A grid of two rows and six columns. The status and MAC fields span both rows on the left. To
// their right, the image path, the two selectors and the file button lie above the progress bar,
// which spans three columns, and the load button.
void Ui_TavRFtestTool::setupDownloadRow()
{
    glDownloadRow = named(new QGridLayout(), "glDownloadRow");

    leStatus = makeLineEdit(tab, "leStatus");
    // The user cannot type here. The download pane writes the state and colours the field through
    // its style sheet, which works on a disabled field as well.
    leStatus->setEnabled(false);
    leStatus->setFixedSize(60, 50);
    leStatus->setAlignment(Qt::AlignCenter);
    leStatus->setFont(pixelFont("Calibri", 19));
    glDownloadRow->addWidget(leStatus, 0, 0, 2, 1);

    // For all its general name, this field shows the DUT's MAC: the download pane's write_mac
    // fills it and forget_dut clears it.
    textEdit = named(new QTextEdit(tab), "textEdit");
    textEdit->setMaximumSize(130, 50);
    glDownloadRow->addWidget(textEdit, 0, 1, 2, 1);

    leBinFile = makeLineEdit(tab, "leBinFile");
    // Disabled, so the path comes from slot_select_test_bin and not from typing. The field is also
    // where the choice is kept: start_load reads the path back from here.
    leBinFile->setEnabled(false);
    glDownloadRow->addWidget(leBinFile, 0, 2);

    // The download pane compares the text with "USB" to choose usb_reset before the load; any
    // other text gives default_reset. The spelling is thus part of the logic.
    cbSerialMode = makeCombo(tab, "cbSerialMode", {"UART", "USB"});
    cbSerialMode->setMaximumWidth(50);
    glDownloadRow->addWidget(cbSerialMode, 0, 3);

    // The download pane takes a text that contains "RAM" as a RAM load and any other as a flash
    // load. "RAM" has to stay first: the start entry sends no signal, and the pane's
    // `download_mode` starts as "RAM" too.
    cbLoadType = makeCombo(tab, "cbLoadType", {"RAM", "Flash"});
    cbLoadType->setMaximumWidth(50);
    glDownloadRow->addWidget(cbLoadType, 0, 4);

    pbOpenFile = makeButton(tab, "pbOpenFile");
    glDownloadRow->addWidget(pbOpenFile, 0, 5);

    progressBar = named(new QProgressBar(tab), "progressBar");
    // A new progress bar stands below its minimum and shows no percentage; setting 0 makes it read
    // as started at 0 %.
    progressBar->setValue(0);
    glDownloadRow->addWidget(progressBar, 1, 2, 1, 3);

    pbLoadBin = makeButton(tab, "pbLoadBin");
    glDownloadRow->addWidget(pbLoadBin, 1, 5);

    glManualTest->addLayout(glDownloadRow, 1, 0);
}

// Caption rows 0, 2 and 4 alternate with control rows 1, 3 and 5, so each caption stands above its
// control. The exception is column 2 of row 2, where the certification check box takes the place
// of a caption above the address field.
void Ui_TavRFtestTool::setupWiFiPage()
{
    tab_3 = named(new QWidget(tabWidget), "tab_3");
    tabWidget->addTab(tab_3, QString());
    glWiFiTest = named(new QGridLayout(tab_3), "glWiFiTest");
    compactGrid(glWiFiTest);
    evenColumns(glWiFiTest);

    // The label numbers do not follow the columns: label_7 captions the rate in column 1 and
    // label_5 the channel in column 3.
    label_4 = makeLabel(tab_3, "label_4");
    label_7 = makeLabel(tab_3, "label_7");
    label_6 = makeLabel(tab_3, "label_6");
    label_5 = makeLabel(tab_3, "label_5");
    glWiFiTest->addWidget(label_4, 0, 0);
    glWiFiTest->addWidget(label_7, 0, 1);
    glWiFiTest->addWidget(label_6, 0, 2);
    glWiFiTest->addWidget(label_5, 0, 3);

    cbWFTestMode = makeCombo(tab_3, "cbWFTestMode", {"TX continues", "TX packet", "RX packet", "TX Tone"});
    // The 4 entries for 11b and 8 for 11g are followed by the 8 that the loop adds, 20 in all.
    // "11n Mcs0" therefore has index 12 and "11n Mcs7" index 19.
    QStringList rates = {"11b 1M",  "11b 2M",  "11b 5.5M", "11b 11M", "11g 6M",  "11g 9M",
                         "11g 12M", "11g 18M", "11g 24M",  "11g 36M", "11g 48M", "11g 54M"};
    for (int mcs = 0; mcs <= 7; ++mcs) rates << QStringLiteral("11n Mcs%1").arg(mcs);
    cbWFDataRate = makeCombo(tab_3, "cbWFDataRate", rates);
    cbWFBandWidth = makeCombo(tab_3, "cbWFBandWidth", {"20M", "40M"});
    QStringList channels;
    // Each text is the channel number and its centre frequency in MHz. The channels lie 5 MHz
    // apart: 1 gives 2407 + 5 = 2412 and 13 gives 2407 + 65 = 2472.
    for (int ch = 1; ch <= 13; ++ch) channels << QStringLiteral("%1/%2").arg(ch).arg(2407 + 5 * ch);
    // Channel 14 lies off that raster, where the formula would give 2477, so its entry is written
    // out.
    channels << QStringLiteral("14/2484");
    cbWFChannel = makeCombo(tab_3, "cbWFChannel", channels);
    glWiFiTest->addWidget(cbWFTestMode, 1, 0);
    glWiFiTest->addWidget(cbWFDataRate, 1, 1);
    glWiFiTest->addWidget(cbWFBandWidth, 1, 2);
    glWiFiTest->addWidget(cbWFChannel, 1, 3);

    label_8 = makeLabel(tab_3, "label_8");
    label_26 = makeLabel(tab_3, "label_26");
    ckbCertificationEn = named(new QCheckBox(tab_3), "ckbCertificationEn");
    label_37 = makeLabel(tab_3, "label_37");
    glWiFiTest->addWidget(label_8, 2, 0);
    glWiFiTest->addWidget(label_26, 2, 1);
    glWiFiTest->addWidget(ckbCertificationEn, 2, 2);
    glWiFiTest->addWidget(label_37, 2, 3);

    // Counted in steps of 0.25 dB: "4" stands for 1 dB less power, and the start value "0" for no
    // reduction.
    leWFAtten = makeLineEdit(tab_3, "leWFAtten", QStringLiteral("0"));
    label_8->setBuddy(leWFAtten);
    cbWFDutyCycle = makeCombo(tab_3, "cbWFDutyCycle", {"default", "10%", "50%", "90%"});
    lePhyInitAddr = makeLineEdit(tab_3, "lePhyInitAddr", QStringLiteral("0x1fc000"));
    cbCertificationCode =
        makeCombo(tab_3, "cbCertificationCode", {"SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC", "Default"});
    glWiFiTest->addWidget(leWFAtten, 3, 0);
    glWiFiTest->addWidget(cbWFDutyCycle, 3, 1);
    glWiFiTest->addWidget(lePhyInitAddr, 3, 2);
    glWiFiTest->addWidget(cbCertificationCode, 3, 3);

    lb11axSetWave = makeLabel(tab_3, "lb11axSetWave");
    lbStionID = makeLabel(tab_3, "lbStionID");
    glWiFiTest->addWidget(lb11axSetWave, 4, 0);
    glWiFiTest->addWidget(lbStionID, 4, 1);

    pb11axSetWave = makeButton(tab_3, "pb11axSetWave");
    cbStionID = makeCombo(tab_3, "cbStionID", numberTexts(1, 9));
    pbWFTestStart = makeButton(tab_3, "pbWFTestStart");
    pbWFTestStop = makeButton(tab_3, "pbWFTestStop");
    hlWFButtons = rightAligned("hlWFButtons", pbWFTestStart, pbWFTestStop);
    glWiFiTest->addWidget(pb11axSetWave, 5, 0);
    glWiFiTest->addWidget(cbStionID, 5, 1);
    // The buttons span columns 2 and 3, whose cells in the caption row above stay empty.
    glWiFiTest->addLayout(hlWFButtons, 5, 2, 1, 2);
}

// Called from fillTestPage when the page is first needed. Until then none of the widgets made here
// exist, so other code has to ask testPageFilled(tab_4) before it touches them. The layout is that
// of the WiFi page: caption rows with the controls below.
void Ui_TavRFtestTool::setupBTPage()
{
    glBTTest = named(new QGridLayout(tab_4), "glBTTest");
    compactGrid(glBTTest);
    evenColumns(glBTTest);

    label_9 = makeLabel(tab_4, "label_9");
    label_PowerLevel = makeLabel(tab_4, "label_PowerLevel");
    label_19 = makeLabel(tab_4, "label_19");
    label_20 = makeLabel(tab_4, "label_20");
    glBTTest->addWidget(label_9, 0, 0);
    glBTTest->addWidget(label_PowerLevel, 0, 1);
    glBTTest->addWidget(label_19, 0, 2);
    glBTTest->addWidget(label_20, 0, 3);

    cbBTTestMode = makeCombo(tab_4, "cbBTTestMode", {"BT TX", "BT RX", "BLE TX", "BLE RX", "TX tone"});
    // Levels "0" to "8"; as the box is editable, currentText() may return something outside this
    // list.
    cbBTPowerLevel = makeCombo(tab_4, "cbBTPowerLevel", numberTexts(0, 8), true);
    QStringList btChannels;
    // 79 channels, 1 MHz apart, written as number and frequency in MHz: n = 0 gives "0/2402" and n
    // = 78 gives "78/2480".
    for (int n = 0; n <= 78; ++n) btChannels << QStringLiteral("%1/%2").arg(n).arg(2402 + n);
    cbBTChannel = makeCombo(tab_4, "cbBTChannel", btChannels);
    cbBTHoppe = makeCombo(tab_4, "cbBTHoppe", {"No", "Yes"});
    glBTTest->addWidget(cbBTTestMode, 1, 0);
    glBTTest->addWidget(cbBTPowerLevel, 1, 1);
    glBTTest->addWidget(cbBTChannel, 1, 2);
    glBTTest->addWidget(cbBTHoppe, 1, 3);

    label_21 = makeLabel(tab_4, "label_21");
    label_22 = makeLabel(tab_4, "label_22");
    label_23 = makeLabel(tab_4, "label_23");
    label_24 = makeLabel(tab_4, "label_24");
    glBTTest->addWidget(label_21, 2, 0);
    glBTTest->addWidget(label_22, 2, 1);
    glBTTest->addWidget(label_23, 2, 2);
    glBTTest->addWidget(label_24, 2, 3);

    // This box and the next two report to the window when their index changes. Typing alone
    // changes no index, so code that needs the present value has to read currentText() and not
    // rely on the slot having run.
    cbBTUlap = makeCombo(tab_4, "cbBTUlap", {"0x6BC6967e", "custom"}, true);
    cbBTItaddr = makeCombo(tab_4, "cbBTItaddr", {"0x0", "custom"}, true);
    cbBTSyncw = makeCombo(tab_4, "cbBTSyncw", {"0x0", "0x71764129", "custom"}, true);
    leBTPayloadLength = makeLineEdit(tab_4, "leBTPayloadLength", QStringLiteral("250"));
    glBTTest->addWidget(cbBTUlap, 3, 0);
    glBTTest->addWidget(cbBTItaddr, 3, 1);
    glBTTest->addWidget(cbBTSyncw, 3, 2);
    glBTTest->addWidget(leBTPayloadLength, 3, 3);

    label_25 = makeLabel(tab_4, "label_25");
    glBTTest->addWidget(label_25, 4, 0);

    QStringList btRates;
    // Three rates, three packet types and three patterns give 27 texts, with the pattern changing
    // fastest: "1M_DH1_1010", "1M_DH1_00001111", "1M_DH1_prbs9", "1M_DH3_1010" and so on to
    // "3M_DH5_prbs9". The three LE entries after them bring the list to 30.
    for (const char *rate : {"1M", "2M", "3M"})
        for (const char *packet : {"DH1", "DH3", "DH5"})
            for (const char *pattern : {"1010", "00001111", "prbs9"})
                btRates << QStringLiteral("%1_%2_%3").arg(rate, packet, pattern);
    btRates << QStringLiteral("LE_1010") << QStringLiteral("LE_00001111") << QStringLiteral("LE_prbs9");
    cbBTDateRate = makeCombo(tab_4, "cbBTDateRate", btRates);
    pbBTTestStart = makeButton(tab_4, "pbBTTestStart");
    pbBTTestStop = makeButton(tab_4, "pbBTTestStop");
    hlBTButtons = rightAligned("hlBTButtons", pbBTTestStart, pbBTTestStop);
    glBTTest->addWidget(cbBTDateRate, 5, 0);
    glBTTest->addLayout(hlBTButtons, 5, 2, 1, 2);
}

// Builds the inner AP and STA tabs together when the outer page is first opened. Both have fields
// for ssid, pass phrase, server and packets that exist side by side, which is why the members
// carry an AP_ or STA_ prefix.
void Ui_TavRFtestTool::setupAdaptivityPage()
{
    hlWiFiAdaptivity = named(new QHBoxLayout(tab_14), "hlWiFiAdaptivity");
    hlWiFiAdaptivity->setContentsMargins(2, 2, 2, 2);
    twAdaptivity = named(new QTabWidget(tab_14), "twAdaptivity");
    // With the tabs at the side, they take up width and not the page's scarce height.
    twAdaptivity->setTabPosition(QTabWidget::West);
    hlWiFiAdaptivity->addWidget(twAdaptivity);

    // The pass phrases and server addresses start empty: the window fills them from its
    // setting file (the pass phrases shown masked).
    const QString serverIp;

    // AP
    tab_16 = named(new QWidget(twAdaptivity), "tab_16");
    twAdaptivity->addTab(tab_16, QString());
    hlAP = named(new QHBoxLayout(tab_16), "hlAP");
    hlAP->setContentsMargins(4, 2, 4, 2);
    glAP = named(new QGridLayout(), "glAP");
    compactGrid(glAP);
    // Undoes the margins that compactGrid has just set: this grid is nested in hlAP, which has
    // margins of its own, and the two would add up.
    glAP->setContentsMargins(0, 0, 0, 0);

    label_40 = makeLabel(tab_16, "label_40");
    AP_leAPssid = makeLineEdit(tab_16, "AP_leAPssid", QStringLiteral("tav"));
    label_46 = makeLabel(tab_16, "label_46");
    AP_leAPchan = makeLineEdit(tab_16, "AP_leAPchan", QStringLiteral("6"));
    label_45 = makeLabel(tab_16, "label_45");
    AP_leAPpassword = makeLineEdit(tab_16, "AP_leAPpassword");
    // Masks the display alone; text() still returns the phrase as typed.
    AP_leAPpassword->setEchoMode(QLineEdit::Password);
    label_55 = makeLabel(tab_16, "label_55");
    AP_leAPmode = makeLineEdit(tab_16, "AP_leAPmode", QStringLiteral("n"));
    label_43 = makeLabel(tab_16, "label_43");
    AP_leServerIP = makeLineEdit(tab_16, "AP_leServerIP", serverIp);
    label_42 = makeLabel(tab_16, "label_42");
    AP_lePacketNum = makeLineEdit(tab_16, "AP_lePacketNum", QStringLiteral("2000"));
    label_41 = makeLabel(tab_16, "label_41");
    AP_leServerPORT = makeLineEdit(tab_16, "AP_leServerPORT", QStringLiteral("10004"));
    label_39 = makeLabel(tab_16, "label_39");
    AP_lePacketLen = makeLineEdit(tab_16, "AP_lePacketLen", QStringLiteral("1000"));
    label_44 = makeLabel(tab_16, "label_44");
    AP_leSocketID = makeLineEdit(tab_16, "AP_leSocketID", QStringLiteral("0"));
    label_38 = makeLabel(tab_16, "label_38");
    AP_lePacketDelay = makeLineEdit(tab_16, "AP_lePacketDelay", QStringLiteral("1"));

    // Laid out like the page itself: each line holds two pairs of caption and field. The widgets
    // have tab_16 as parent already, so the array serves just to place them.
    QWidget *const apRows[5][4] = {
        {label_40, AP_leAPssid, label_46, AP_leAPchan},
        {label_45, AP_leAPpassword, label_55, AP_leAPmode},
        {label_43, AP_leServerIP, label_42, AP_lePacketNum},
        {label_41, AP_leServerPORT, label_39, AP_lePacketLen},
        {label_44, AP_leSocketID, label_38, AP_lePacketDelay},
    };
    // The bounds repeat the array's size, so an added row needs the 5 raised here as well as in
    // the declaration.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) glAP->addWidget(apRows[r][c], r, c);
    hlAP->addLayout(glAP);

    vlAPButtons = named(new QVBoxLayout(), "vlAPButtons");
    AP_pbCreateAP = makeButton(tab_16, "AP_pbCreateAP");
    AP_pbSendData = makeButton(tab_16, "AP_pbSendData");
    vlAPButtons->addWidget(AP_pbCreateAP);
    vlAPButtons->addWidget(AP_pbSendData);
    // Takes the spare height below the buttons and so keeps them at the top.
    vlAPButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    hlAP->addLayout(vlAPButtons);

    // STA
    tab_15 = named(new QWidget(twAdaptivity), "tab_15");
    twAdaptivity->addTab(tab_15, QString());
    glSTA = named(new QGridLayout(tab_15), "glSTA");
    compactGrid(glSTA);

    label_47 = makeLabel(tab_15, "label_47");
    STA_leAPssid = makeLineEdit(tab_15, "STA_leAPssid", QStringLiteral("CMW-AP"));
    label_48 = makeLabel(tab_15, "label_48");
    STA_leAPpassword = makeLineEdit(tab_15, "STA_leAPpassword");
    STA_leAPpassword->setEchoMode(QLineEdit::Password);
    label_49 = makeLabel(tab_15, "label_49");
    STA_leServerIP = makeLineEdit(tab_15, "STA_leServerIP", serverIp);
    label_52 = makeLabel(tab_15, "label_52");
    STA_lePacketNum = makeLineEdit(tab_15, "STA_lePacketNum", QStringLiteral("2000"));
    label_50 = makeLabel(tab_15, "label_50");
    // The STA start values are not those of the AP tab: the port is 8080 where that has 10004, and
    // the packet delay is 10 where that has 1.
    STA_leServerPORT = makeLineEdit(tab_15, "STA_leServerPORT", QStringLiteral("8080"));
    label_53 = makeLabel(tab_15, "label_53");
    STA_lePacketLen = makeLineEdit(tab_15, "STA_lePacketLen", QStringLiteral("1000"));
    label_51 = makeLabel(tab_15, "label_51");
    STA_leSocketID = makeLineEdit(tab_15, "STA_leSocketID", QStringLiteral("0"));
    label_54 = makeLabel(tab_15, "label_54");
    STA_lePacketDelay = makeLineEdit(tab_15, "STA_lePacketDelay", QStringLiteral("10"));
    STA_pbConnectAP = makeButton(tab_15, "STA_pbConnectAP");
    STA_pbSendData = makeButton(tab_15, "STA_pbSendData");
    STA_pbDisConnectAP = makeButton(tab_15, "STA_pbDisConnectAP");

    // Rows 0 and 1 are placed one by one because they hold a single pair of caption and field
    // each, with the buttons in columns 4 and 5, to the right of the four columns that the regular
    // rows use.
    glSTA->addWidget(label_47, 0, 0);
    glSTA->addWidget(STA_leAPssid, 0, 1);
    glSTA->addWidget(STA_pbConnectAP, 0, 4);
    glSTA->addWidget(STA_pbSendData, 0, 5);
    glSTA->addWidget(label_48, 1, 0);
    glSTA->addWidget(STA_leAPpassword, 1, 1);
    glSTA->addWidget(STA_pbDisConnectAP, 1, 4);
    QWidget *const staRows[3][4] = {
        {label_49, STA_leServerIP, label_52, STA_lePacketNum},
        {label_50, STA_leServerPORT, label_53, STA_lePacketLen},
        {label_51, STA_leSocketID, label_54, STA_lePacketDelay},
    };
    // The offset of 2 skips the rows placed by hand: r = 0 lands in grid row 2 and r = 2 in row 4.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) glSTA->addWidget(staRows[r][c], r + 2, c);

    // Index 1 is tab_15, since tab_16 was added before it; exchanging the two blocks above would
    // turn this choice round.
    twAdaptivity->setCurrentIndex(1);  // "STA" first
}

// Filled on demand like the BT page. Captions and selectors take rows 0 and 1, a stretching spacer
// takes row 2 and the buttons take row 3, so the selectors stay at the top and the buttons at the
// bottom.
void Ui_TavRFtestTool::setupZigbeePage()
{
    glZigbeeTest = named(new QGridLayout(tab_2), "glZigbeeTest");
    compactGrid(glZigbeeTest);
    evenColumns(glZigbeeTest);

    label_10 = makeLabel(tab_2, "label_10");
    label_PowerLevel_Zigbee = makeLabel(tab_2, "label_PowerLevel_Zigbee");
    label_27 = makeLabel(tab_2, "label_27");
    label_28 = makeLabel(tab_2, "label_28");
    glZigbeeTest->addWidget(label_10, 0, 0);
    glZigbeeTest->addWidget(label_PowerLevel_Zigbee, 0, 1);
    glZigbeeTest->addWidget(label_27, 0, 2);
    glZigbeeTest->addWidget(label_28, 0, 3);

    cbZigbeeTestMode =
        makeCombo(tab_2, "cbZigbeeTestMode", {"ZB TX continue", "ZB TX packet", "ZB RX", "TX tone"});
    cbZigbeePowerLevel = makeCombo(tab_2, "cbZigbeePowerLevel", numberTexts(0, 15), true);
    QStringList zbChannels;
    // Channels lie 5 MHz apart and start at number 11, hence the n - 11: channel 11 gives 2405 and
    // channel 26 gives 2405 + 5 * 15 = 2480.
    for (int n = 11; n <= 26; ++n) zbChannels << QStringLiteral("%1/%2").arg(n).arg(2405 + 5 * (n - 11));
    // This entry has no slash and no frequency, so code that splits the "number/frequency" texts
    // has to treat it separately.
    zbChannels << QStringLiteral("custom");
    cbZigbeeChannel = makeCombo(tab_2, "cbZigbeeChannel", zbChannels, true);
    // "3" and "128" are the ends of the range that the tool tip names; lengths in between can be
    // typed.
    cbZigbeePacketLength = makeCombo(tab_2, "cbZigbeePacketLength", {"3", "50", "128"}, true);
    glZigbeeTest->addWidget(cbZigbeeTestMode, 1, 0);
    glZigbeeTest->addWidget(cbZigbeePowerLevel, 1, 1);
    glZigbeeTest->addWidget(cbZigbeeChannel, 1, 2);
    glZigbeeTest->addWidget(cbZigbeePacketLength, 1, 3);

    // Row 2 is free space between the selectors and the buttons.
    glZigbeeTest->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);

    pbZBTestStart = makeButton(tab_2, "pbZBTestStart");
    pbZBTestStop = makeButton(tab_2, "pbZBTestStop");
    hlZBButtons = rightAligned("hlZBButtons", pbZBTestStart, pbZBTestStop);
    glZigbeeTest->addLayout(hlZBButtons, 3, 2, 1, 2);
}

// A group box with the command text above the command list takes the left side; the send button
// stands at the lower right, pushed down by a spacer.
void Ui_TavRFtestTool::setupManualPage()
{
    hlManual = named(new QHBoxLayout(tab_5), "hlManual");
    hlManual->setContentsMargins(6, 4, 6, 4);

    groupBox = named(new QGroupBox(tab_5), "groupBox");
    vlDataSendArea = named(new QVBoxLayout(groupBox), "vlDataSendArea");
    vlDataSendArea->setContentsMargins(4, 4, 4, 4);
    vlDataSendArea->setSpacing(2);
    teManualSend = named(new QTextEdit(groupBox), "teManualSend");
    // Sized in points, unlike the fonts from pixelFont, so this editor's text follows the screen's
    // DPI.
    QFont arial8;
    arial8.setFamily(QStringLiteral("Arial"));
    arial8.setPointSize(8);
    teManualSend->setFont(arial8);
    vlDataSendArea->addWidget(teManualSend);
    // Starts without entries. Once connectPage has run, adding the first item moves the index from
    // -1 to 0 and so calls slot_select_manual_cmd, unless the box's signals are blocked meanwhile.
    cbAddCmd = makeCombo(groupBox, "cbAddCmd", {});
    vlDataSendArea->addWidget(cbAddCmd);
    hlManual->addWidget(groupBox);

    vlManualButtons = named(new QVBoxLayout(), "vlManualButtons");
    vlManualButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    pbManualSend = makeButton(tab_5, "pbManualSend");
    vlManualButtons->addWidget(pbManualSend);
    hlManual->addLayout(vlManualButtons);
}

// The group box belongs to `centralwidget` and not to a tab, so the log stays in view whichever
// test page is open.
void Ui_TavRFtestTool::setupLogArea()
{
    groupBox_2 = named(new QGroupBox(centralwidget), "groupBox_2");
    groupBox_2->setFont(pixelFont("Arial", 11));
    hlLog = named(new QHBoxLayout(groupBox_2), "hlLog");

    // The pane that Total_pane::std_RFTool hands to the output redirection.
    tbSerial = named(new QTextBrowser(groupBox_2), "tbSerial");
    hlLog->addWidget(tbSerial);

    vlLogButtons = named(new QVBoxLayout(), "vlLogButtons");
    vlLogButtons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ckbShowSend = named(new QCheckBox(groupBox_2), "ckbShowSend");
    // Set before connectSlots, so slot_show_flag does not run for it. Whatever filters the log has
    // to start from the same state: sent commands shown, time not shown.
    ckbShowSend->setChecked(true);
    ckbTimeFlag = named(new QCheckBox(groupBox_2), "ckbTimeFlag");
    ckbTimeFlag->setChecked(false);
    pbClearLog = makeButton(groupBox_2, "pbClearLog");
    pbSaveLog = makeButton(groupBox_2, "pbSaveLog");
    vlLogButtons->addWidget(ckbShowSend);
    vlLogButtons->addWidget(ckbTimeFlag);
    vlLogButtons->addWidget(pbClearLog);
    vlLogButtons->addWidget(pbSaveLog);
    hlLog->addLayout(vlLogButtons);
}

// The actions are children of the window and are deleted with it, whether a menu shows them or
// not. connectSlots wires none of them, so what a click does is not decided in this form.
void Ui_TavRFtestTool::setupMenus(QMainWindow *w)
{
    auto action = [w](const char *name) { return named(new QAction(w), name); };
    actiondownload_tool = action("actiondownload_tool");
    actionPowerLimit_Tool = action("actionPowerLimit_Tool");
    actionRF_Test_help = action("actionRF_Test_help");
    actionUpdate_Help = action("actionUpdate_Help");
    actionRF_Tool_help = action("actionRF_Tool_help");
    actionDownload_Tool_help = action("actionDownload_Tool_help");
    actionPowerLimit_Tool_Help = action("actionPowerLimit_Tool_Help");
    actionPSD_Tool_Help = action("actionPSD_Tool_Help");
    actionFCC_Certification = action("actionFCC_Certification");
    actionCE_Certification = action("actionCE_Certification");
    actionSRRC_Certification = action("actionSRRC_Certification");
    actionPSD_Tool = action("actionPSD_Tool");
    actionClibrationSB_Tool = action("actionClibrationSB_Tool");
    actionTempConfigTool = action("actionTempConfigTool");
    actionXtalFreqOffsetTool = action("actionXtalFreqOffsetTool");

    menubar = named(new QMenuBar(w), "menubar");
    menubar->setGeometry(QRect(0, 0, 714, 23));
    menuFile = named(new QMenu(menubar), "menuFile");
    menuHelp = named(new QMenu(menubar), "menuHelp");
    // The parent gives a submenu its owner but does not make it appear; for that its menuAction()
    // has to be added to the menu above it, as is done below.
    menuTool_Help = named(new QMenu(menuHelp), "menuTool_Help");
    menuRF_Certification_help = named(new QMenu(menuHelp), "menuRF_Certification_help");
    w->setMenuBar(menubar);

    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuHelp->menuAction());

    menuFile->addAction(actiondownload_tool);
    menuFile->addAction(actionPowerLimit_Tool);

    // Entries appear in the order of these calls, so the two submenus stand first and third in the
    // Help menu.
    menuHelp->addAction(menuTool_Help->menuAction());
    menuHelp->addAction(actionRF_Test_help);
    menuHelp->addAction(menuRF_Certification_help->menuAction());
    menuHelp->addAction(actionUpdate_Help);

    menuTool_Help->addAction(actionRF_Tool_help);
    menuTool_Help->addAction(actionDownload_Tool_help);
    menuTool_Help->addAction(actionPowerLimit_Tool_Help);
    menuTool_Help->addAction(actionPSD_Tool_Help);

    menuRF_Certification_help->addAction(actionFCC_Certification);
    menuRF_Certification_help->addAction(actionCE_Certification);
    menuRF_Certification_help->addAction(actionSRRC_Certification);
}

// Sets titles, captions and tool tips. The item texts of the selectors are left out, because other
// code reads them as values. The frame and the WiFi page must have been built, while test pages
// not filled yet are passed over and get their texts from fillTestPage.
void Ui_TavRFtestTool::retranslateUi(QMainWindow *TavRFtestTool)
{
    TavRFtestTool->setWindowTitle(QStringLiteral("TavRFTestTool"));

    actiondownload_tool->setText(QStringLiteral("DownloadTool"));
    actionPowerLimit_Tool->setText(QStringLiteral("PowerLimitTool"));
    actionRF_Test_help->setText(QStringLiteral("RF Test Help"));
    actionUpdate_Help->setText(QStringLiteral("Update Help"));
    actionRF_Tool_help->setText(QStringLiteral("TavRFTestTool Help"));
    actionDownload_Tool_help->setText(QStringLiteral("DownloadTool Help"));
    actionPowerLimit_Tool_Help->setText(QStringLiteral("PowerLimitTool Help"));
    actionPSD_Tool_Help->setText(QStringLiteral("PsdTool Help"));
    actionFCC_Certification->setText(QStringLiteral("FCC Certification"));
    actionCE_Certification->setText(QStringLiteral("CE Certification"));
    actionSRRC_Certification->setText(QStringLiteral("SRRC Certification"));
    actionPSD_Tool->setText(QStringLiteral("PsdTool"));
    actionClibrationSB_Tool->setText(QStringLiteral("CalibrationSBTool"));
    actionTempConfigTool->setText(QStringLiteral("TempConfigTool"));
    actionXtalFreqOffsetTool->setText(QStringLiteral("XtalFreqOffsetTool"));

    menuFile->setTitle(QStringLiteral("Tool"));
    menuHelp->setTitle(QStringLiteral("Help"));
    menuTool_Help->setTitle(QStringLiteral("Tool Help"));
    menuRF_Certification_help->setTitle(QStringLiteral("RF Certification Help"));

    // The tab is looked up by its page and not by a fixed number, so the caption still fits after
    // the tabs change places.
    twTestMode->setTabText(twTestMode->indexOf(tab), QStringLiteral("Manual Test"));

    // Port row
    label->setText(QStringLiteral("ChipType"));
    cbChipType->setToolTip(richTip(QStringLiteral("select chip type.")));
    label_2->setText(QStringLiteral("COM"));
    cbComPort->setToolTip(richTip(QStringLiteral("select com port.")));
    label_3->setText(QStringLiteral("BaudRate"));
    cbComBaud->setToolTip(richTip(QStringLiteral("select baud rate.")));
    lbBand->setText(QStringLiteral("Band"));
    lbChanSel->setText(QStringLiteral("Chan"));
    pbOpenCom->setText(QStringLiteral("open"));
    pbOpenCom->setToolTip(richTip(QStringLiteral("open com.")));
    pbCloseCom->setText(QStringLiteral("close"));
    pbCloseCom->setToolTip(richTip(QStringLiteral("close com.")));

    // Download row
    leStatus->setText(QStringLiteral("IDLE"));
    cbSerialMode->setToolTip(
        richTip(QStringLiteral("If select uart, use uart to download. If select usb, use usb to download.")));
    cbLoadType->setToolTip(richTip(QStringLiteral("select download mode.")));
    pbOpenFile->setText(QStringLiteral("Select Bin"));
    pbOpenFile->setToolTip(richTip(QStringLiteral("select download bin.")));
    pbLoadBin->setText(QStringLiteral("Load Bin"));
    pbLoadBin->setToolTip(richTip(QStringLiteral("load bin.")));

    tabWidget->setTabText(tabWidget->indexOf(tab_3), QStringLiteral("WiFi Test"));
    // Tabs get their titles even while their pages are empty, since the tab bar shows all five
    // from the start.
    tabWidget->setTabText(tabWidget->indexOf(tab_4), QStringLiteral("BT Test"));
    tabWidget->setTabText(tabWidget->indexOf(tab_14), QStringLiteral("WiFi Adaptivity"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), QStringLiteral("Zigbee Test"));
    tabWidget->setTabText(tabWidget->indexOf(tab_5), QStringLiteral("Manual"));

    // WiFi Test (the row-0 captions end in a full-width colon)
    label_4->setText(QStringLiteral("Test Mode") + QChar(0xFF1A));
    // The code point spells the colon without a non-ASCII character in the source, so it does not
    // depend on the encoding the compiler assumes.
    label_7->setText(QStringLiteral("WiFi Rate") + QChar(0xFF1A));
    label_6->setText(QStringLiteral("BandWdith") + QChar(0xFF1A));
    label_5->setText(QStringLiteral("Channel") + QChar(0xFF1A));
    cbWFTestMode->setToolTip(richTip(QStringLiteral("select wifi test mode.")));
    cbWFDataRate->setToolTip(richTip(QStringLiteral("select wifi rate.")));
    cbWFBandWidth->setToolTip(richTip(QStringLiteral("select channel bandwidth.")));
    cbWFChannel->setToolTip(richTip(QStringLiteral("select channel.")));
    label_8->setText(QStringLiteral("Attenuation(0.25dB)"));
    label_26->setText(QStringLiteral("Duty Cycle:"));
    ckbCertificationEn->setText(QStringLiteral("Certification EN"));
    ckbCertificationEn->setToolTip(richTip(QStringLiteral("enable the power limit table.")));
    label_37->setText(QStringLiteral("Certification Code:"));
    leWFAtten->setToolTip(richTip(QStringLiteral("used to reduce power, 1 means reduce 0.25dB.")));
    cbWFDutyCycle->setToolTip(richTip(QStringLiteral("select tx duty cycle.")));
    lePhyInitAddr->setToolTip(richTip(QStringLiteral("Input the address of &quot;phy init data bin&quot;.")));
    cbCertificationCode->setToolTip(richTip(QStringLiteral("select country code.")));
    lb11axSetWave->setText(QStringLiteral("Set 11ax Wave:"));
    lbStionID->setText(QStringLiteral("Station ID:"));
    pb11axSetWave->setText(QStringLiteral("11ax wave set"));
    cbStionID->setToolTip(richTip(QStringLiteral("select station id, used for 11ax hemu receive test.")));
    pbWFTestStart->setText(QStringLiteral("start"));
    pbWFTestStart->setToolTip(richTip(QStringLiteral("start wifi test.")));
    pbWFTestStop->setText(QStringLiteral("stop"));
    pbWFTestStop->setToolTip(richTip(QStringLiteral("stop wifi test.")));

    // The list is empty when setupUi makes its call; on a later call this refreshes the pages
    // opened so far.
    for (QWidget *page : filledPages_) retranslatePage(page);

    // Log area
    groupBox_2->setTitle(QStringLiteral("Log"));
    ckbShowSend->setText(QStringLiteral("Show Send"));
    ckbTimeFlag->setText(QStringLiteral("Show Time"));
    pbClearLog->setText(QStringLiteral("Log Clear"));
    pbClearLog->setToolTip(richTip(QStringLiteral("clear the log window.")));
    pbSaveLog->setText(QStringLiteral("Log Save"));
    pbSaveLog->setToolTip(richTip(QStringLiteral("save the log.")));
}

// Wires the frame and the WiFi page; connectPage does the same for the pages filled later. The
// slots are found by name in the window's meta-object, so each must be declared there with
// matching parameter types. A renamed slot still compiles here, but leaves its control without
// effect at run time.
void Ui_TavRFtestTool::connectSlots(QMainWindow *w)
{
    // The selectors' slots get the new item's text at the moment the index changes.
    combo_text::connect_index_text(cbChipType, w, "slot_chip_type_select");
    QObject::connect(cbComPort, SIGNAL(myclicked(QString)), w, SLOT(slot_com_port_update(QString)));
    // The window gets the index here and not the text: "custom" is 3, and the first rate typed and
    // confirmed gets 4.
    QObject::connect(cbComBaud, SIGNAL(currentIndexChanged(int)), w, SLOT(slot_com_baud_select(int)));
    combo_text::connect_index_text(cbBand, w, "slot_freq_band_select");
    QObject::connect(pbOpenCom, SIGNAL(clicked()), w, SLOT(slot_open_serial()));
    QObject::connect(pbCloseCom, SIGNAL(clicked()), w, SLOT(slot_close_serial()));
    QObject::connect(pbOpenFile, SIGNAL(clicked()), w, SLOT(slot_select_test_bin()));
    QObject::connect(pbLoadBin, SIGNAL(clicked()), w, SLOT(slot_load_test_bin()));
    combo_text::connect_index_text(cbLoadType, w, "slot_download_mode_select");
    combo_text::connect_index_text(cbWFBandWidth, w, "slot_wifi_channel_update");
    QObject::connect(pbWFTestStart, SIGNAL(clicked()), w, SLOT(slot_start_wifi_test()));
    QObject::connect(pbWFTestStop, SIGNAL(clicked()), w, SLOT(slot_stop_wifi_test()));
    QObject::connect(pb11axSetWave, SIGNAL(clicked()), w, SLOT(slot_config_11ax_wave()));
    // clicked() is not emitted by setChecked(), so the window can tick this box from code without
    // running the slot. The two log check boxes below use toggled(), which is emitted in both
    // cases.
    QObject::connect(ckbCertificationEn, SIGNAL(clicked(bool)), w,
                     SLOT(slot_enable_certification_setting_test(bool)));
    // The handle is kept so that this one connection can be undone on its own, for instance while
    // the codes are refilled.
    certification_code_connection =
        combo_text::connect_index_text(cbCertificationCode, w, "slot_certification_code_update");
    // Both boxes share one slot, and its bool does not tell which of them changed; the slot has to
    // look at the boxes themselves.
    QObject::connect(ckbShowSend, SIGNAL(toggled(bool)), w, SLOT(slot_show_flag(bool)));
    QObject::connect(ckbTimeFlag, SIGNAL(toggled(bool)), w, SLOT(slot_show_flag(bool)));
    QObject::connect(pbClearLog, SIGNAL(clicked()), w, SLOT(slot_clear_uart_log()));
    QObject::connect(pbSaveLog, SIGNAL(clicked()), w, SLOT(slot_save_uart_log()));
    // Reports the outer tab widget; a change of the inner test tabs goes to fillTestPage, through
    // the connection made in setupUi.
    QObject::connect(twTestMode, SIGNAL(currentChanged(int)), w, SLOT(slot_current_tab_changed(int)));
}

// Recognises the page by pointer and uses its widgets at once, so its setup method must have run
// before. A page that matches no branch is left unchanged; tab_3 is such a page, as retranslateUi
// sets the WiFi texts itself.
void Ui_TavRFtestTool::retranslatePage(QWidget *page)
{
    if (page == tab_4) {
        label_9->setText(QStringLiteral("Test Mode:"));
        label_PowerLevel->setText(QStringLiteral("Power Level:"));
        label_19->setText(QStringLiteral("Channel:"));
        label_20->setText(QStringLiteral("Hoppe:"));
        cbBTTestMode->setToolTip(richTip(QStringLiteral("select BT test mode.")));
        cbBTPowerLevel->setToolTip(richTip(QStringLiteral("select BT tx power level.")));
        cbBTChannel->setToolTip(richTip(QStringLiteral("select BT channel.")));
        cbBTHoppe->setToolTip(richTip(QStringLiteral("hope on or hope off.")));
        label_21->setText(QStringLiteral("Ulap:"));
        label_22->setText(QStringLiteral("Itaddr:"));
        label_23->setText(QStringLiteral("Syncw:"));
        label_24->setText(QStringLiteral("Payload length:"));
        leBTPayloadLength->setToolTip(richTip(QStringLiteral("set the tx payload length.")));
        label_25->setText(QStringLiteral("Data Rate:"));
        cbBTDateRate->setToolTip(richTip(QStringLiteral("select BT data rate.")));
        pbBTTestStart->setText(QStringLiteral("start"));
        pbBTTestStart->setToolTip(richTip(QStringLiteral("start BT test.")));
        pbBTTestStop->setText(QStringLiteral("stop"));
        pbBTTestStop->setToolTip(richTip(QStringLiteral("stop BT test.")));
    } else if (page == tab_14) {
        // The tab numbers run against the order on screen: tab_16 is the AP tab on top and tab_15
        // the STA tab.
        twAdaptivity->setTabText(twAdaptivity->indexOf(tab_16), QStringLiteral("AP"));
        twAdaptivity->setTabText(twAdaptivity->indexOf(tab_15), QStringLiteral("STA"));

        label_40->setText(QStringLiteral("ssid:"));
        label_46->setText(QStringLiteral("chan:"));
        label_45->setText(QStringLiteral("pwd:"));
        label_55->setText(QStringLiteral("mode:"));
        label_43->setText(QStringLiteral("Server IP:"));
        label_42->setText(QStringLiteral("Packet Num:"));
        label_41->setText(QStringLiteral("Server PORT:"));
        label_39->setText(QStringLiteral("Packet Len:"));
        label_44->setText(QStringLiteral("Socke ID:"));
        label_38->setText(QStringLiteral("Packet Delay:"));
        AP_leAPssid->setToolTip(richTip(QStringLiteral("input the ssid of the AP to be created.")));
        AP_leAPchan->setToolTip(richTip(QStringLiteral("input the channel that ap support.")));
        AP_leAPpassword->setToolTip(richTip(QStringLiteral("input the AP password.")));
        AP_leAPmode->setToolTip(richTip(QStringLiteral("input the B/G/N mode that ap support.")));
        AP_leServerIP->setToolTip(richTip(QStringLiteral("input the server ip.")));
        AP_lePacketNum->setToolTip(richTip(QStringLiteral("input the packet number.")));
        AP_leServerPORT->setToolTip(richTip(QStringLiteral("input the server port.")));
        AP_lePacketLen->setToolTip(richTip(QStringLiteral("input the packet length.")));
        AP_leSocketID->setToolTip(richTip(QStringLiteral("input the socket id.")));
        AP_lePacketDelay->setToolTip(richTip(QStringLiteral("input the packet delay.")));
        AP_pbCreateAP->setText(QStringLiteral("Create AP"));
        AP_pbCreateAP->setToolTip(richTip(QStringLiteral("create AP.")));
        AP_pbSendData->setText(QStringLiteral("Send Data"));
        AP_pbSendData->setToolTip(richTip(QStringLiteral("start send data.")));

        label_47->setText(QStringLiteral("AP ssid:"));
        label_48->setText(QStringLiteral("AP pwd:"));
        label_49->setText(QStringLiteral("Server IP:"));
        label_52->setText(QStringLiteral("Packet Num:"));
        label_50->setText(QStringLiteral("Server PORT:"));
        label_53->setText(QStringLiteral("Packet Len:"));
        label_51->setText(QStringLiteral("Socke ID:"));
        label_54->setText(QStringLiteral("Packet Delay:"));
        STA_leAPssid->setToolTip(richTip(QStringLiteral("input the AP ssid.")));
        STA_leAPpassword->setToolTip(richTip(QStringLiteral("input the AP password.")));
        STA_leServerIP->setToolTip(richTip(QStringLiteral("input the server ip.")));
        STA_lePacketNum->setToolTip(richTip(QStringLiteral("input the packet num.")));
        STA_leServerPORT->setToolTip(richTip(QStringLiteral("input the server port.")));
        STA_lePacketLen->setToolTip(richTip(QStringLiteral("input the packet length.")));
        STA_leSocketID->setToolTip(richTip(QStringLiteral("input the socket id.")));
        STA_lePacketDelay->setToolTip(richTip(QStringLiteral("input the packet delay.")));
        STA_pbConnectAP->setText(QStringLiteral("Connect AP"));
        STA_pbConnectAP->setToolTip(richTip(QStringLiteral("connect the AP.")));
        STA_pbSendData->setText(QStringLiteral("Send Data"));
        STA_pbSendData->setToolTip(richTip(QStringLiteral("start send data.")));
        STA_pbDisConnectAP->setText(QStringLiteral("DisConnect"));
        STA_pbDisConnectAP->setToolTip(richTip(QStringLiteral("disconnect the AP.")));
    } else if (page == tab_2) {
        label_10->setText(QStringLiteral("Test Mode:"));
        label_PowerLevel_Zigbee->setText(QStringLiteral("Power Level:"));
        label_27->setText(QStringLiteral("Channel:"));
        label_28->setText(QStringLiteral("Payload Length:"));
        cbZigbeeTestMode->setToolTip(richTip(QStringLiteral("Select Zigbee test mode.")));
        cbZigbeePowerLevel->setToolTip(richTip(QStringLiteral("Select Zigbee tx power level.")));
        cbZigbeeChannel->setToolTip(richTip(QStringLiteral("Select Zigbee channel.")));
        cbZigbeePacketLength->setToolTip(richTip(QStringLiteral("Set tx payload Length: 3~128 byte")));
        pbZBTestStart->setText(QStringLiteral("start"));
        pbZBTestStart->setToolTip(richTip(QStringLiteral("Start Zigbee test.")));
        pbZBTestStop->setText(QStringLiteral("stop"));
        pbZBTestStop->setToolTip(richTip(QStringLiteral("Stop Zigbee test.")));
    } else if (page == tab_5) {
        groupBox->setTitle(QStringLiteral("Data Send Area"));
        pbManualSend->setText(QStringLiteral("Send"));
        pbManualSend->setToolTip(richTip(QStringLiteral("start send manual command.")));
    }
}

// Must run once per page. A second call would double every connection it makes, and a single click
// would then start a test twice; the check at the top of fillTestPage prevents that.
void Ui_TavRFtestTool::connectPage(QWidget *page)
{
    QMainWindow *const w = window_;
    if (page == tab_4) {
        // The start entry was set before this connection and is not reported, so a page's start
        // state has to be prepared separately, which `onTestPageFilled` gives an occasion for.
        combo_text::connect_index_text(cbBTTestMode, w, "slot_bt_widget_update");
        combo_text::connect_index_text(cbBTUlap, w, "slot_BTUlap_update");
        combo_text::connect_index_text(cbBTItaddr, w, "slot_BTItaddr_update");
        combo_text::connect_index_text(cbBTSyncw, w, "slot_BTSyncw_update");
        QObject::connect(pbBTTestStart, SIGNAL(clicked()), w, SLOT(slot_start_bt_test()));
        QObject::connect(pbBTTestStop, SIGNAL(clicked()), w, SLOT(slot_stop_bt_test()));
    } else if (page == tab_14) {
        QObject::connect(STA_pbConnectAP, SIGNAL(clicked()), w, SLOT(slot_sta_connect_ap()));
        QObject::connect(STA_pbDisConnectAP, SIGNAL(clicked()), w, SLOT(slot_sta_disconnect_ap()));
        QObject::connect(STA_pbSendData, SIGNAL(clicked()), w, SLOT(slot_sta_send_data()));
        QObject::connect(AP_pbCreateAP, SIGNAL(clicked()), w, SLOT(slot_ap_create_ap()));
        QObject::connect(AP_pbSendData, SIGNAL(clicked()), w, SLOT(slot_ap_send_data()));
    } else if (page == tab_2) {
        combo_text::connect_index_text(cbZigbeeTestMode, w, "slot_zigbee_widget_update");
        QObject::connect(pbZBTestStart, SIGNAL(clicked()), w, SLOT(slot_start_zigbee_test()));
        QObject::connect(pbZBTestStop, SIGNAL(clicked()), w, SLOT(slot_stop_zigbee_test()));
    } else if (page == tab_5) {
        QObject::connect(pbManualSend, SIGNAL(clicked()), w, SLOT(slot_manual_cmd_send()));
        combo_text::connect_index_text(cbAddCmd, w, "slot_select_manual_cmd");
    }
}

// Tells whether a page's widgets may be used. tab_3 is compared directly because setupUi builds it
// without entering it in the list. The const_cast just matches the list's element type; the page
// is not modified.
bool Ui_TavRFtestTool::testPageFilled(const QWidget *page) const
{
    return page == tab_3 || filledPages_.contains(const_cast<QWidget *>(page));
}

// Completes an empty test page, then tells the window. The steps build on each other: captions,
// connections and focus order need the widgets, and the callback at the end expects a finished
// page. It may be called at any time after setupUi and as often as wanted, since a filled page is
// left alone.
void Ui_TavRFtestTool::fillTestPage(QWidget *page)
{
    // The page is null when no tab is current, because widget(-1) returns null.
    if (!page || testPageFilled(page)) return;
    if (page == tab_4)
        setupBTPage();
    else if (page == tab_14)
        setupAdaptivityPage();
    else if (page == tab_2)
        setupZigbeePage();
    else if (page == tab_5)
        setupManualPage();
    else
        return;  // not a test page of this form
    // Entered right after the setup, so that a nested call for the same page from one of the steps
    // below returns early and does not build it twice.
    filledPages_ << page;
    retranslatePage(page);
    connectPage(page);
    // pbWFTestStop is the last control of the WiFi page, so the new controls go in behind it and
    // ahead of the log area. A page filled later comes before one filled earlier, which does not
    // show, as Tab passes over the controls of hidden pages.
    placeInFocusChain(page, pbWFTestStop);

    // Filled while on screen (the tab was just chosen): the new widgets are shown and laid out
    // now, so the page's first paint already has them in place. Left to the layout, they would
    // appear one event-loop turn later, after a paint of the empty page.
    if (page->isVisible()) {
        // Widgets added to a parent already on screen stay hidden until shown. Direct children are
        // enough, because show() brings their own contents along. A child whose visibility was set
        // explicitly, say by setVisible(false), keeps it.
        for (QWidget *child : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide)) child->show();
        // Does the pending layout now and not when its posted event arrives. The setup method has
        // given the page a layout, so the pointer is not null.
        page->layout()->activate();
    }
    // May be left unset. The connections are in place by now, so selector changes made in the
    // callback reach the window's slots like those of a user.
    if (onTestPageFilled) onTestPageFilled(page);
}

// Builds the pages not opened so far, for callers that need all the widgets to exist. setupUi must
// have run, as it creates the four shells; the WiFi page is not listed because setupUi fills it
// too.
void Ui_TavRFtestTool::fillTestPages()
{
    for (QWidget *page : {tab_4, tab_14, tab_2, tab_5}) fillTestPage(page);
}

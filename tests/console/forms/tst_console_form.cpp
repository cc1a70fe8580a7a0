// The console's main window form: widgets, start values, layout places, menus
// and the connections to the window's slots.

#include "console/forms/Ui_TavRFtestTool.h"
#include "console/forms/form_test_window.h"
#include "resource/widgets/myQComboBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Global because a Qt message handler is a plain function and cannot carry a reference to the test
// object. Whoever installs the handler clears the list first.
QStringList g_messages;

// Message handler that gathers warnings and worse in g_messages. It passes nothing on, so while it
// is installed these messages do not appear in the test output.
void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg) g_messages << msg;
}

// Objects Qt makes inside its own widgets (tab bar scroll buttons and the like).
bool qtInternal(const QObject *o)
{
    // The tab bar rule looks at the direct parent only. Objects matched here are left out of the
    // name and enabled checks, because their names and states are Qt's business and not the
    // form's.
    return o->objectName().startsWith(QLatin1String("qt_")) ||
           (o->parent() && o->parent()->inherits("QTabBar"));
}

// Reads a tooltip as the user sees it, with the markup removed; a widget without a tooltip gives
// an empty string.
QString plainTip(const QWidget *w) { return QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText(); }

// Entry texts in list order; an empty combo box gives an empty list.
QStringList comboItems(const QComboBox *cb)
{
    QStringList l;
    for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
    return l;
}

// Both ends are included: range(0, 8) gives the nine texts "0" to "8". If first is greater than
// last the list is empty.
QStringList range(int first, int last)
{
    QStringList l;
    for (int i = first; i <= last; ++i) l << QString::number(i);
    return l;
}

// Searches nested layouts to any depth, but does not enter a widget to look at that widget's own
// layout. A control on a tab page is therefore not found from the layout that holds the tab
// widget.
bool layoutHolds(QLayout *layout, QWidget *w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w) return true;
        if (item->layout() && layoutHolds(item->layout(), w)) return true;
    }
    return false;
}

// Place of a widget in a grid: the cell holding it directly or through a nested layout.
bool gridPlace(QGridLayout *g, QWidget *w, int *row, int *col, int *rowSpan, int *colSpan)
{
    // The position returned is that of this grid's own cell, however deep the widget lies in it.
    // So leStatus is at row 1, column 0 of glManualTest, where the whole download row is one cell,
    // and at row 0, column 0 of glDownloadRow. The four outputs are written only when true is
    // returned.
    for (int i = 0; i < g->count(); ++i) {
        QLayoutItem *item = g->itemAt(i);
        if (item->widget() == w || (item->layout() && layoutHolds(item->layout(), w))) {
            g->getItemPosition(i, row, col, rowSpan, colSpan);
            return true;
        }
    }
    return false;
}

// Widgets (not spacers) of a box layout, in order; a spacer is listed as "<stretch>".
QStringList boxContents(QLayout *l)
{
    // A nested layout is listed by its own name and not opened: hlAP reads as "glAP",
    // "vlAPButtons". A widget or layout without a name would show as an empty entry.
    QStringList out;
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *item = l->itemAt(i);
        if (item->widget())
            out << item->widget()->objectName();
        else if (item->spacerItem())
            out << QStringLiteral("<stretch>");
        else if (item->layout())
            out << item->layout()->objectName();
    }
    return out;
}

}  // namespace

// Builds the form on a recording window and checks it piece by piece. Qt Test calls init() and
// cleanup() around each test function and each of its data rows, so every row works on a fresh
// window and may change it freely. In several tables the row's tag is the object name of the
// widget to check, so a tag there must not be reworded.
class TestConsoleForm : public QObject {
    Q_OBJECT

    std::unique_ptr<FormTestWindow> win;
    // Holds pointers into the current window's widgets and owns none of them. They are valid from
    // setupUi() in init() until cleanup() deletes the window.
    Ui_TavRFtestTool ui;
    // Warnings from building the form in init(), kept apart from anything that is logged later in
    // the test.
    QStringList setupMessages;

    // Looks through all descendants of the window by object name. The result is null when no
    // object has that name or it is not a T, so callers check it before use.
    template <typename T = QWidget> T *w(const QString &name) { return win->findChild<T *>(name); }

private slots:
    void init();
    void cleanup();

    void constructionRunsNoSlotAndResolvesEveryConnection();
    void windowFrame();
    void widgets_data();
    void widgets();
    void objectNamesAreUnique();
    void enabledAndChecked();
    void editableCombos_data();
    void editableCombos();
    void sizes_data();
    void sizes();
    void fonts_data();
    void fonts();
    void portRowLeftToRight();
    void gridPlaces_data();
    void gridPlaces();
    void rightAlignedButtons_data();
    void rightAlignedButtons();
    void sideColumns();
    void tabPages();
    void laterPagesFilledAtFirstShow();
    void pageFilledOnScreenLooksTheSame_data();
    void pageFilledOnScreenLooksTheSame();
    void pageFilledLaterKeepsTabOrder_data();
    void pageFilledLaterKeepsTabOrder();
    void passPhraseFieldsMaskedAndEmpty();
    void menus();
    void actionsOutsideMenus();
    void signalsReachSlots_data();
    void signalsReachSlots();
    void comPortPressDoesNotOpenList();
    void renderedForm();
};

// Builds the complete form for one test or data row, with the message handler in place only while
// the form is being built.
void TestConsoleForm::init()
{
    // Drops what an earlier test collected, so the messages belong to this form alone.
    g_messages.clear();
    win.reset(new FormTestWindow);
    QtMessageHandler old = qInstallMessageHandler(collectMessages);
    // Connections are made during this call and the page filling after it, so the handler has to
    // be in place before both; a warning given earlier would be lost.
    ui.setupUi(win.get());
    // The whole form: the pages filled at their first show too.
    ui.fillTestPages();
    // Put back straight away, so that messages from the test body reach the usual output again.
    qInstallMessageHandler(old);
    setupMessages = g_messages;
}

// Also runs after a failed test, so a half-changed window never reaches the next row.
void TestConsoleForm::cleanup() { win.reset(); }

void TestConsoleForm::constructionRunsNoSlotAndResolvesEveryConnection()
{
    // A failed string connection would show up as a "No such slot/signal" warning.
    QCOMPARE(setupMessages, QStringList());
    // Setting the start values, such as the first entries of the combo boxes, must not reach the
    // window's slots, neither in setupUi() nor while the later pages are filled.
    QCOMPARE(win->calls, QStringList());
}

void TestConsoleForm::windowFrame()
{
    QCOMPARE(win->objectName(), QStringLiteral("TavRFtestTool"));
    QCOMPARE(win->windowTitle(), QStringLiteral("TavRFTestTool"));
    // Read before the window is shown, so this is the size the form itself sets; renderedForm()
    // checks the same size on screen.
    QCOMPARE(win->size(), QSize(714, 772));
    QCOMPARE(win->menuBar(), ui.menubar);
    QCOMPARE(ui.menubar->objectName(), QStringLiteral("menubar"));
    QCOMPARE(ui.menubar->geometry().size(), QSize(714, 23));
    QCOMPARE(win->statusBar(), ui.statusbar);
    QCOMPARE(ui.statusbar->objectName(), QStringLiteral("statusbar"));
    QCOMPARE(win->centralWidget(), ui.centralwidget);
    // The central column holds just the outer tab widget and the log group below it.
    QCOMPARE(boxContents(ui.vlCentral), QStringList({"twTestMode", "groupBox_2"}));
}

// One row for each widget, tagged with its object name: exact class, caption, plain tooltip and,
// for combo boxes, the entries. What the caption means depends on the class; widgets() picks the
// matching property. A widget added to the form needs a row here to be covered.
void TestConsoleForm::widgets_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QStringList>("items");

    // The tip and the entries may be left out; an omitted tip means that the widget must have no
    // tooltip at all.
    auto row = [](const char *name, const char *cls, const QString &caption, const QString &tip = QString(),
                  const QStringList &items = {}) {
        QTest::newRow(name) << QString::fromLatin1(cls) << caption << tip << items;
    };
    // The first entry doubles as the caption, because a combo box starts on index 0. value(0)
    // gives an empty string for an empty list, so cbAddCmd can go through here as well.
    auto combo = [&](const char *name, const QStringList &items, const QString &tip = QString(),
                     const char *cls = "QComboBox") { row(name, cls, items.value(0), tip, items); };
    // Full-width colon, U+FF1A. The first four Wi-Fi labels end in it, while label_9 on the BT
    // page has the same words "Test Mode" with an ordinary colon, so the two captions look alike
    // but are not equal.
    const QString fwColon(QChar(0xFF1A));

    // Port row
    row("label", "QLabel", "ChipType");
    combo("cbChipType",
          {"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A", "TAV3B", "TAV4A", "TAV7A", "TAV4B", "TAV5A"},
          "select chip type.");
    row("label_2", "QLabel", "COM");
    // The class is given because widgets() compares the exact class name; plain "QComboBox" would
    // fail here.
    combo("cbComPort", {"--"}, "select com port.", "myQComboBox");
    row("label_3", "QLabel", "BaudRate");
    combo("cbComBaud", {"9600", "74880", "115200", "custom"}, "select baud rate.");
    row("lbBand", "QLabel", "Band");
    combo("cbBand", {"2.4G", "5G"});
    row("lbChanSel", "QLabel", "Chan");
    combo("cbChanSel", {"C0", "C1"});
    row("pbOpenCom", "QPushButton", "open", "open com.");
    row("pbCloseCom", "QPushButton", "close", "close com.");

    // Download row
    row("leStatus", "QLineEdit", "IDLE");
    row("textEdit", "QTextEdit", "");
    row("leBinFile", "QLineEdit", "");
    combo("cbSerialMode", {"UART", "USB"},
          "If select uart, use uart to download. If select usb, use usb to download.");
    combo("cbLoadType", {"RAM", "Flash"}, "select download mode.");
    row("pbOpenFile", "QPushButton", "Select Bin", "select download bin.");
    // A progress bar's caption is its value written as text, so this row expects a start value of
    // 0.
    row("progressBar", "QProgressBar", "0");
    row("pbLoadBin", "QPushButton", "Load Bin", "load bin.");

    // WiFi Test
    row("label_4", "QLabel", "Test Mode" + fwColon);
    row("label_7", "QLabel", "WiFi Rate" + fwColon);
    row("label_6", "QLabel", "BandWdith" + fwColon);
    row("label_5", "QLabel", "Channel" + fwColon);
    combo("cbWFTestMode", {"TX continues", "TX packet", "RX packet", "TX Tone"}, "select wifi test mode.");
    QStringList rates = {"11b 1M",   "11b 2M",   "11b 5.5M", "11b 11M",  "11g 6M",   "11g 9M",   "11g 12M",
                         "11g 18M",  "11g 24M",  "11g 36M",  "11g 48M",  "11g 54M",  "11n Mcs0", "11n Mcs1",
                         "11n Mcs2", "11n Mcs3", "11n Mcs4", "11n Mcs5", "11n Mcs6", "11n Mcs7"};
    combo("cbWFDataRate", rates, "select wifi rate.");
    combo("cbWFBandWidth", {"20M", "40M"}, "select channel bandwidth.");
    combo("cbWFChannel",
          {"1/2412", "2/2417", "3/2422", "4/2427", "5/2432", "6/2437", "7/2442", "8/2447", "9/2452",
           "10/2457", "11/2462", "12/2467", "13/2472", "14/2484"},
          "select channel.");
    row("label_8", "QLabel", "Attenuation(0.25dB)");
    row("label_26", "QLabel", "Duty Cycle:");
    row("ckbCertificationEn", "QCheckBox", "Certification EN", "enable the power limit table.");
    row("label_37", "QLabel", "Certification Code:");
    row("leWFAtten", "QLineEdit", "0", "used to reduce power, 1 means reduce 0.25dB.");
    combo("cbWFDutyCycle", {"default", "10%", "50%", "90%"}, "select tx duty cycle.");
    row("lePhyInitAddr", "QLineEdit", "0x1fc000", "Input the address of \"phy init data bin\".");
    combo("cbCertificationCode", {"SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC", "Default"},
          "select country code.");
    row("lb11axSetWave", "QLabel", "Set 11ax Wave:");
    row("lbStionID", "QLabel", "Station ID:");
    row("pb11axSetWave", "QPushButton", "11ax wave set");
    combo("cbStionID", range(1, 9), "select station id, used for 11ax hemu receive test.");
    row("pbWFTestStart", "QPushButton", "start", "start wifi test.");
    row("pbWFTestStop", "QPushButton", "stop", "stop wifi test.");

    // BT Test
    row("label_9", "QLabel", "Test Mode:");
    row("label_PowerLevel", "QLabel", "Power Level:");
    row("label_19", "QLabel", "Channel:");
    row("label_20", "QLabel", "Hoppe:");
    combo("cbBTTestMode", {"BT TX", "BT RX", "BLE TX", "BLE RX", "TX tone"}, "select BT test mode.");
    combo("cbBTPowerLevel", range(0, 8), "select BT tx power level.");
    QStringList btChannels;
    // Channel n is listed with 2402 + n after the slash: "0/2402" first, "1/2403" next, 79 entries
    // in all.
    for (int n = 0; n <= 78; ++n) btChannels << QString::number(n) + "/" + QString::number(2402 + n);
    // Checks the computed list itself: 2402 + 78 = 2480. A wrong bound in the loop is caught here
    // and not blamed on the form.
    QCOMPARE(btChannels.last(), QStringLiteral("78/2480"));
    combo("cbBTChannel", btChannels, "select BT channel.");
    combo("cbBTHoppe", {"No", "Yes"}, "hope on or hope off.");
    row("label_21", "QLabel", "Ulap:");
    row("label_22", "QLabel", "Itaddr:");
    row("label_23", "QLabel", "Syncw:");
    row("label_24", "QLabel", "Payload length:");
    combo("cbBTUlap", {"0x6BC6967e", "custom"});
    combo("cbBTItaddr", {"0x0", "custom"});
    combo("cbBTSyncw", {"0x0", "0x71764129", "custom"});
    row("leBTPayloadLength", "QLineEdit", "250", "set the tx payload length.");
    row("label_25", "QLabel", "Data Rate:");
    // The pattern changes fastest and the rate slowest, so the list starts "1M_DH1_1010",
    // "1M_DH1_00001111", "1M_DH1_prbs9", "1M_DH3_1010". The order matters, because widgets()
    // compares the entries position by position.
    QStringList btRates;
    for (const QString rate : {"1M", "2M", "3M"})
        for (const QString packet : {"DH1", "DH3", "DH5"})
            for (const QString pattern : {"1010", "00001111", "prbs9"})
                btRates << rate + "_" + packet + "_" + pattern;
    btRates << "LE_1010"
            << "LE_00001111"
            << "LE_prbs9";
    // 3 rates x 3 packet types x 3 patterns = 27, and the three LE entries make 30.
    QCOMPARE(btRates.size(), 30);
    QVERIFY(btRates.contains("1M_DH1_1010") && btRates.contains("3M_DH5_prbs9"));
    combo("cbBTDateRate", btRates, "select BT data rate.");
    row("pbBTTestStart", "QPushButton", "start", "start BT test.");
    row("pbBTTestStop", "QPushButton", "stop", "stop BT test.");

    // WiFi Adaptivity: AP
    row("label_40", "QLabel", "ssid:");
    row("AP_leAPssid", "QLineEdit", "tav", "input the ssid of the AP to be created.");
    row("label_46", "QLabel", "chan:");
    row("AP_leAPchan", "QLineEdit", "6", "input the channel that ap support.");
    row("label_45", "QLabel", "pwd:");
    row("AP_leAPpassword", "QLineEdit", "", "input the AP password.");
    row("label_55", "QLabel", "mode:");
    row("AP_leAPmode", "QLineEdit", "n", "input the B/G/N mode that ap support.");
    row("label_43", "QLabel", "Server IP:");
    row("AP_leServerIP", "QLineEdit", "", "input the server ip.");
    row("label_42", "QLabel", "Packet Num:");
    row("AP_lePacketNum", "QLineEdit", "2000", "input the packet number.");
    row("label_41", "QLabel", "Server PORT:");
    row("AP_leServerPORT", "QLineEdit", "10004", "input the server port.");
    row("label_39", "QLabel", "Packet Len:");
    row("AP_lePacketLen", "QLineEdit", "1000", "input the packet length.");
    row("label_44", "QLabel", "Socke ID:");
    row("AP_leSocketID", "QLineEdit", "0", "input the socket id.");
    row("label_38", "QLabel", "Packet Delay:");
    row("AP_lePacketDelay", "QLineEdit", "1", "input the packet delay.");
    row("AP_pbCreateAP", "QPushButton", "Create AP", "create AP.");
    row("AP_pbSendData", "QPushButton", "Send Data", "start send data.");

    // WiFi Adaptivity: STA
    row("label_47", "QLabel", "AP ssid:");
    row("STA_leAPssid", "QLineEdit", "CMW-AP", "input the AP ssid.");
    row("label_48", "QLabel", "AP pwd:");
    row("STA_leAPpassword", "QLineEdit", "", "input the AP password.");
    row("label_49", "QLabel", "Server IP:");
    row("STA_leServerIP", "QLineEdit", "", "input the server ip.");
    row("label_52", "QLabel", "Packet Num:");
    row("STA_lePacketNum", "QLineEdit", "2000", "input the packet num.");
    row("label_50", "QLabel", "Server PORT:");
    row("STA_leServerPORT", "QLineEdit", "8080", "input the server port.");
    row("label_53", "QLabel", "Packet Len:");
    row("STA_lePacketLen", "QLineEdit", "1000", "input the packet length.");
    row("label_51", "QLabel", "Socke ID:");
    row("STA_leSocketID", "QLineEdit", "0", "input the socket id.");
    row("label_54", "QLabel", "Packet Delay:");
    row("STA_lePacketDelay", "QLineEdit", "10", "input the packet delay.");
    row("STA_pbConnectAP", "QPushButton", "Connect AP", "connect the AP.");
    row("STA_pbSendData", "QPushButton", "Send Data", "start send data.");
    row("STA_pbDisConnectAP", "QPushButton", "DisConnect", "disconnect the AP.");

    // Zigbee Test
    row("label_10", "QLabel", "Test Mode:");
    row("label_PowerLevel_Zigbee", "QLabel", "Power Level:");
    row("label_27", "QLabel", "Channel:");
    row("label_28", "QLabel", "Payload Length:");
    combo("cbZigbeeTestMode", {"ZB TX continue", "ZB TX packet", "ZB RX", "TX tone"},
          "Select Zigbee test mode.");
    combo("cbZigbeePowerLevel", range(0, 15), "Select Zigbee tx power level.");
    combo("cbZigbeeChannel",
          {"11/2405", "12/2410", "13/2415", "14/2420", "15/2425", "16/2430", "17/2435", "18/2440", "19/2445",
           "20/2450", "21/2455", "22/2460", "23/2465", "24/2470", "25/2475", "26/2480", "custom"},
          "Select Zigbee channel.");
    combo("cbZigbeePacketLength", {"3", "50", "128"}, "Set tx payload Length: 3~128 byte");
    row("pbZBTestStart", "QPushButton", "start", "Start Zigbee test.");
    row("pbZBTestStop", "QPushButton", "stop", "Stop Zigbee test.");

    // Manual
    row("groupBox", "QGroupBox", "Data Send Area");
    row("teManualSend", "QTextEdit", "");
    // Starts without entries, so widgets() expects index -1 and an empty current text.
    combo("cbAddCmd", {});
    row("pbManualSend", "QPushButton", "Send", "start send manual command.");

    // Log area
    row("groupBox_2", "QGroupBox", "Log");
    row("tbSerial", "QTextBrowser", "");
    row("ckbShowSend", "QCheckBox", "Show Send");
    row("ckbTimeFlag", "QCheckBox", "Show Time");
    row("pbClearLog", "QPushButton", "Log Clear", "clear the log window.");
    row("pbSaveLog", "QPushButton", "Log Save", "save the log.");
}

// Checks one row of widgets_data(): first that the widget exists and has the exact class, then the
// tooltip, then the caption through the property that fits its class.
void TestConsoleForm::widgets()
{
    QFETCH(QString, cls);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    QFETCH(QStringList, items);

    QWidget *x = w(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(x, "no widget with this object name");
    // className() names the most derived class that has its own meta-object. A control swapped for
    // a subclass, or a subclass swapped for its base, therefore fails even if it behaves the same.
    QCOMPARE(QString::fromLatin1(x->metaObject()->className()), cls);

    // Tooltips are stored as rich text and read as the plain sentence.
    QCOMPARE(plainTip(x), tip);
    // Comparing the plain text alone would also pass for an unformatted tooltip, so the markup is
    // checked separately; an empty tooltip is exempt.
    if (!tip.isEmpty()) QVERIFY(Qt::mightBeRichText(x->toolTip()));

    // The casts accept subclasses, so one branch serves several classes: myQComboBox is read here,
    // push buttons and check boxes as QAbstractButton, and the QTextBrowser of the log as
    // QTextEdit.
    if (auto cb = qobject_cast<QComboBox *>(x)) {
        QCOMPARE(comboItems(cb), items);
        // With entries the first one is chosen; without any, Qt reports index -1.
        QCOMPARE(cb->currentIndex(), items.isEmpty() ? -1 : 0);
        QCOMPARE(cb->currentText(), caption);
    } else if (auto lb = qobject_cast<QLabel *>(x)) {
        QCOMPARE(lb->text(), caption);
    } else if (auto bt = qobject_cast<QAbstractButton *>(x)) {
        QCOMPARE(bt->text(), caption);
    } else if (auto le = qobject_cast<QLineEdit *>(x)) {
        QCOMPARE(le->text(), caption);
    } else if (auto gb = qobject_cast<QGroupBox *>(x)) {
        QCOMPARE(gb->title(), caption);
    } else if (auto te = qobject_cast<QTextEdit *>(x)) {
        QCOMPARE(te->toPlainText(), caption);
    } else if (auto pb = qobject_cast<QProgressBar *>(x)) {
        QCOMPARE(QString::number(pb->value()), caption);
    } else {
        // A row with a class that no branch reads must fail, or its caption would go unchecked
        // without anyone noticing.
        QFAIL("kind not covered by this test");
    }
}

// Names have to be unique because findChild() returns a single match: with two objects of one
// name, the tests that look widgets up by name could check the wrong one.
void TestConsoleForm::objectNamesAreUnique()
{
    QHash<QString, int> seen;
    const auto all = win->findChildren<QObject *>();
    for (QObject *o : all)
        if (!o->objectName().isEmpty() && !qtInternal(o)) ++seen[o->objectName()];
    // The failure message is the repeated name itself.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(it.key()));
    // Every widget and layout the form places carries a name.
    QSet<QString> placed;
    // A std::function, since the lambda calls itself. A failed check inside returns from the
    // current call only: the test is marked as failed, while the outer levels go on walking.
    std::function<void(QLayout *)> walk = [&](QLayout *l) {
        QVERIFY2(!l->objectName().isEmpty(), "unnamed layout");
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *item = l->itemAt(i);
            if (item->layout()) walk(item->layout());
            QWidget *x = item->widget();
            // Spacers and nested layouts have no widget; the nested layouts were walked just
            // above.
            if (!x) continue;
            placed << x->objectName();
            QVERIFY2(!x->objectName().isEmpty(),
                     qPrintable(QStringLiteral("unnamed %1").arg(x->metaObject()->className())));
            // The pages of a tab widget are fetched by index, as they are not items of a layout
            // that this walk passes through.
            if (auto tw = qobject_cast<QTabWidget *>(x)) {
                for (int p = 0; p < tw->count(); ++p) {
                    QVERIFY(!tw->widget(p)->objectName().isEmpty());
                    if (tw->widget(p)->layout()) walk(tw->widget(p)->layout());
                }
            } else if (!qobject_cast<QComboBox *>(x) && x->layout()) {
                // Groups and other containers are entered through their own layout. Combo boxes
                // are left out, because what lies inside them is Qt's and need not carry a name.
                walk(x->layout());
            }
        }
    };
    // Starts at the central column, so the menu bar and the status bar are not walked. The names
    // looked up afterwards prove that the walk did not stop early; they include controls on pages
    // that init() had to fill first.
    walk(ui.vlCentral);
    // The walk reaches into every page and group.
    for (const char *deep : {"cbChipType", "leStatus", "pbWFTestStop", "cbBTDateRate", "AP_pbSendData",
                             "STA_lePacketDelay", "pbZBTestStop", "cbAddCmd", "pbSaveLog"})
        QVERIFY2(placed.contains(deep), deep);
}

void TestConsoleForm::enabledAndChecked()
{
    // These two fields only display something, so they start disabled; the loop below exempts
    // exactly these two.
    QVERIFY(!ui.leStatus->isEnabled());
    QVERIFY(!ui.leBinFile->isEnabled());
    // Tests the one flag, so a vertical alignment set along with it does no harm.
    QVERIFY(ui.leStatus->alignment() & Qt::AlignHCenter);
    // Everything else starts usable; the behaviour code disables what it needs.
    for (QWidget *x : win->findChildren<QWidget *>())
        if (x != ui.leStatus && x != ui.leBinFile && !x->objectName().isEmpty() && !qtInternal(x))
            QVERIFY2(x->isEnabled(), qPrintable(x->objectName()));
    // The pane shows the command echo from the start.
    QVERIFY(ui.ckbShowSend->isChecked());
    QVERIFY(!ui.ckbTimeFlag->isChecked());
    QVERIFY(!ui.ckbCertificationEn->isChecked());
    // The cast is needed because QCOMPARE wants the same type on both sides and buddy() returns a
    // plain QWidget pointer.
    QCOMPARE(ui.label_8->buddy(), static_cast<QWidget *>(ui.leWFAtten));
}

// The two lists together name the 27 combo boxes of widgets_data(), 9 editable and 18 not, so a
// new combo box belongs in one of them. Each box that offers a "custom" entry is on the editable
// side.
void TestConsoleForm::editableCombos_data()
{
    QTest::addColumn<bool>("editable");
    // cbComPort takes a typed network port address (rfc2217://HOST:PORT, socket://HOST:PORT).
    for (const char *name : {"cbComBaud", "cbBTPowerLevel", "cbBTUlap", "cbBTItaddr", "cbBTSyncw",
                             "cbZigbeePowerLevel", "cbZigbeeChannel", "cbZigbeePacketLength", "cbComPort"})
        QTest::newRow(name) << true;
    for (const char *name :
         {"cbChipType", "cbBand", "cbChanSel", "cbSerialMode", "cbLoadType", "cbWFTestMode", "cbWFDataRate",
          "cbWFBandWidth", "cbWFChannel", "cbWFDutyCycle", "cbCertificationCode", "cbStionID", "cbBTTestMode",
          "cbBTChannel", "cbBTHoppe", "cbBTDateRate", "cbZigbeeTestMode", "cbAddCmd"})
        QTest::newRow(name) << false;
}

void TestConsoleForm::editableCombos()
{
    QFETCH(bool, editable);
    // The lookup accepts subclasses, so cbComPort is found as a QComboBox too.
    auto cb = w<QComboBox>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(cb);
    QCOMPARE(cb->isEditable(), editable);
}

void TestConsoleForm::sizes_data()
{
    QTest::addColumn<QSize>("minSize");
    QTest::addColumn<QSize>("maxSize");
    // Qt's default maximum, meaning no upper limit; a minimum of 0 likewise means that none was
    // set.
    const int M = QWIDGETSIZE_MAX;
    // Equal minimum and maximum fix a size. Here both directions are fixed, while lbBand has a
    // fixed width of 40 and a free height.
    QTest::newRow("cbChipType") << QSize(90, 20) << QSize(90, 20);
    QTest::newRow("cbComPort") << QSize(90, 0) << QSize(M, M);
    QTest::newRow("lbBand") << QSize(40, 0) << QSize(40, M);
    QTest::newRow("cbBand") << QSize(50, 0) << QSize(50, M);
    QTest::newRow("cbChanSel") << QSize(0, 0) << QSize(40, M);
    QTest::newRow("pbOpenCom") << QSize(40, 22) << QSize(40, 22);
    QTest::newRow("pbCloseCom") << QSize(40, 22) << QSize(40, 22);
    QTest::newRow("leStatus") << QSize(60, 50) << QSize(60, 50);
    QTest::newRow("textEdit") << QSize(0, 0) << QSize(130, 50);
    QTest::newRow("cbSerialMode") << QSize(0, 0) << QSize(50, M);
    QTest::newRow("cbLoadType") << QSize(0, 0) << QSize(50, M);
    // The outer tabs have a fixed height of 326 and the test tabs inside them 190, with the width
    // free in both. A control added to a test page has to fit into that height; renderedForm()
    // checks this for the Wi-Fi page.
    QTest::newRow("twTestMode") << QSize(0, 326) << QSize(M, 326);
    QTest::newRow("tabWidget") << QSize(0, 190) << QSize(M, 190);
}

void TestConsoleForm::sizes()
{
    QFETCH(QSize, minSize);
    QFETCH(QSize, maxSize);
    QWidget *x = w(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(x);
    QCOMPARE(x->minimumSize(), minSize);
    QCOMPARE(x->maximumSize(), maxSize);
}

// A font is set either in pixels or in points, and Qt reports -1 for the one not used. In this
// table -1 stands for a size that fonts() does not compare.
void TestConsoleForm::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("twTestMode") << "Calibri" << 11 << -1;
    QTest::newRow("leStatus") << "Calibri" << 19 << -1;
    // The one row sized in points; the others are sized in pixels.
    QTest::newRow("teManualSend") << "Arial" << -1 << 8;
    for (const char *name : {"label", "cbChipType", "pbOpenCom", "leBinFile", "label_4", "cbWFChannel",
                             "cbBTDateRate", "AP_leAPssid", "STA_pbConnectAP", "cbZigbeeChannel",
                             "pbManualSend", "groupBox_2", "tbSerial", "pbSaveLog"})
        QTest::newRow(name) << "Arial" << 11 << -1;
}

void TestConsoleForm::fonts()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(int, pointSize);
    QWidget *x = w(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(x);
    // family() returns the family that was asked for, not the one found on the machine, so this
    // holds where Arial or Calibri is not installed.
    QCOMPARE(x->font().family(), family);
    if (pixelSize > 0) QCOMPARE(x->font().pixelSize(), pixelSize);
    if (pointSize > 0) QCOMPARE(x->font().pointSize(), pointSize);
}

// Checks the order of the port row. The captions count as entries too, so a label moved away from
// its field fails here.
void TestConsoleForm::portRowLeftToRight()
{
    QCOMPARE(boxContents(ui.hlPortRow),
             QStringList({"label", "cbChipType", "label_2", "cbComPort", "label_3", "cbComBaud", "lbBand",
                          "cbBand", "lbChanSel", "cbChanSel", "pbOpenCom", "pbCloseCom"}));
    // A typed baud rate is added after the existing entries, so their indexes stay as they were.
    // That matters because this box reports an index and not a text to its slot.
    QCOMPARE(ui.cbComBaud->insertPolicy(), QComboBox::InsertAtBottom);
}

// Expected cells, written as grid, object, row, column and spans; a span left out is 1.
// gridPlaces() also accepts a widget that sits in a nested layout of the cell.
void TestConsoleForm::gridPlaces_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("rowSpan");
    QTest::addColumn<int>("colSpan");

    // The tag joins grid and object, since one object may be looked up in two grids, as leStatus
    // is.
    auto place = [](const char *grid, const char *object, int r, int c, int rs = 1, int cs = 1) {
        QTest::addRow("%s %s", grid, object) << QString(grid) << QString(object) << r << c << rs << cs;
    };
    // "Manual Test" page: port row, download row, test tabs
    place("glManualTest", "cbChipType", 0, 0);
    // One control stands for the whole row it belongs to: leStatus for the nested download row
    // here, cbChipType for the port row above.
    place("glManualTest", "leStatus", 1, 0);
    place("glManualTest", "tabWidget", 2, 0);
    // Download row
    place("glDownloadRow", "leStatus", 0, 0, 2, 1);
    place("glDownloadRow", "textEdit", 0, 1, 2, 1);
    place("glDownloadRow", "leBinFile", 0, 2);
    place("glDownloadRow", "cbSerialMode", 0, 3);
    place("glDownloadRow", "cbLoadType", 0, 4);
    place("glDownloadRow", "pbOpenFile", 0, 5);
    // Column 2 with a span of 3 covers columns 2 to 4, below the file name and the two selectors;
    // pbLoadBin follows in column 5.
    place("glDownloadRow", "progressBar", 1, 2, 1, 3);
    place("glDownloadRow", "pbLoadBin", 1, 5);
    // WiFi Test
    const char *wifi[6][4] = {
        {"label_4", "label_7", "label_6", "label_5"},
        {"cbWFTestMode", "cbWFDataRate", "cbWFBandWidth", "cbWFChannel"},
        {"label_8", "label_26", "ckbCertificationEn", "label_37"},
        {"leWFAtten", "cbWFDutyCycle", "lePhyInitAddr", "cbCertificationCode"},
        {"lb11axSetWave", "lbStionID", nullptr, nullptr},
        {"pb11axSetWave", "cbStionID", nullptr, nullptr},
    };
    // The position in the array is the expected cell, so wifi[2][1], label_26, is looked for at
    // row 2, column 1. A nullptr marks a cell without a control of its own.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            if (wifi[r][c]) place("glWiFiTest", wifi[r][c], r, c);
    // Both buttons are expected in the same cell because they share the nested box hlWFButtons. It
    // spans columns 2 and 3 of row 5, the two places left empty in the array;
    // rightAlignedButtons() checks the order inside it.
    place("glWiFiTest", "pbWFTestStart", 5, 2, 1, 2);
    place("glWiFiTest", "pbWFTestStop", 5, 2, 1, 2);
    // BT Test
    const char *bt[5][4] = {
        {"label_9", "label_PowerLevel", "label_19", "label_20"},
        {"cbBTTestMode", "cbBTPowerLevel", "cbBTChannel", "cbBTHoppe"},
        {"label_21", "label_22", "label_23", "label_24"},
        {"cbBTUlap", "cbBTItaddr", "cbBTSyncw", "leBTPayloadLength"},
        {"label_25", nullptr, nullptr, nullptr},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            if (bt[r][c]) place("glBTTest", bt[r][c], r, c);
    // The data rate box stands in row 5 under its caption label_25 in row 4, on the same row as
    // the start and stop buttons.
    place("glBTTest", "cbBTDateRate", 5, 0);
    place("glBTTest", "pbBTTestStart", 5, 2, 1, 2);
    place("glBTTest", "pbBTTestStop", 5, 2, 1, 2);
    // AP: caption/field pairs
    const char *ap[5][4] = {
        {"label_40", "AP_leAPssid", "label_46", "AP_leAPchan"},
        {"label_45", "AP_leAPpassword", "label_55", "AP_leAPmode"},
        {"label_43", "AP_leServerIP", "label_42", "AP_lePacketNum"},
        {"label_41", "AP_leServerPORT", "label_39", "AP_lePacketLen"},
        {"label_44", "AP_leSocketID", "label_38", "AP_lePacketDelay"},
    };
    // This table has no empty cells, so no check for nullptr is needed; one added later would need
    // it.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) place("glAP", ap[r][c], r, c);
    // STA
    place("glSTA", "label_47", 0, 0);
    place("glSTA", "STA_leAPssid", 0, 1);
    place("glSTA", "label_48", 1, 0);
    place("glSTA", "STA_leAPpassword", 1, 1);
    // Each row holds two pairs of caption and field, which fill columns 0 to 3.
    const char *sta[3][4] = {
        {"label_49", "STA_leServerIP", "label_52", "STA_lePacketNum"},
        {"label_50", "STA_leServerPORT", "label_53", "STA_lePacketLen"},
        {"label_51", "STA_leSocketID", "label_54", "STA_lePacketDelay"},
    };
    // Rows 0 and 1 are taken by the AP name and pass phrase, hence r + 2: label_51 in sta[2][0] is
    // expected at row 4, column 0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) place("glSTA", sta[r][c], r + 2, c);
    // Zigbee Test
    const char *zb[2][4] = {
        {"label_10", "label_PowerLevel_Zigbee", "label_27", "label_28"},
        {"cbZigbeeTestMode", "cbZigbeePowerLevel", "cbZigbeeChannel", "cbZigbeePacketLength"},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) place("glZigbeeTest", zb[r][c], r, c);
    // The controls end at row 1 and the buttons stand in row 3; no widget is listed for row 2.
    place("glZigbeeTest", "pbZBTestStart", 3, 2, 1, 2);
    place("glZigbeeTest", "pbZBTestStop", 3, 2, 1, 2);
}

void TestConsoleForm::gridPlaces()
{
    QFETCH(QString, grid);
    QFETCH(QString, object);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, rowSpan);
    QFETCH(int, colSpan);
    auto g = win->findChild<QGridLayout *>(grid);
    QVERIFY(g);
    QWidget *x = w(object);
    QVERIFY(x);
    // Set to -1 so they never hold a chance value; gridPlace() fills them only when it finds the
    // widget.
    int r = -1, c = -1, rs = -1, cs = -1;
    QVERIFY2(gridPlace(g, x, &r, &c, &rs, &cs), "not in this grid");
    // Compared as one list, so a failure names the first index that differs: 0 row, 1 column, 2
    // row span, 3 column span.
    QCOMPARE(QList<int>({r, c, rs, cs}), QList<int>({row, col, rowSpan, colSpan}));
}

// The stretch has to come first: it takes the spare width and so pushes both buttons to the right
// edge.
void TestConsoleForm::rightAlignedButtons_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("contents");
    QTest::newRow("wifi") << "hlWFButtons" << QStringList({"<stretch>", "pbWFTestStart", "pbWFTestStop"});
    QTest::newRow("bt") << "hlBTButtons" << QStringList({"<stretch>", "pbBTTestStart", "pbBTTestStop"});
    QTest::newRow("zigbee") << "hlZBButtons" << QStringList({"<stretch>", "pbZBTestStart", "pbZBTestStop"});
}

void TestConsoleForm::rightAlignedButtons()
{
    QFETCH(QString, box);
    QFETCH(QStringList, contents);
    auto l = win->findChild<QHBoxLayout *>(box);
    QVERIFY(l);
    QCOMPARE(boxContents(l), contents);
}

// Checks the button columns beside the grids and the way the manual and log areas are divided,
// which the cell table in gridPlaces_data() does not cover.
void TestConsoleForm::sideColumns()
{
    // AP: the buttons stand in a column right of the grid, above a stretch.
    QCOMPARE(boxContents(ui.hlAP), QStringList({"glAP", "vlAPButtons"}));
    QCOMPARE(boxContents(ui.vlAPButtons), QStringList({"AP_pbCreateAP", "AP_pbSendData", "<stretch>"}));
    // STA: connect and send right of row 0, disconnect right of row 1.
    int r, c, rs, cs;
    // The outputs may stay unset up to here, because a false result ends the test before they are
    // read.
    QVERIFY(gridPlace(ui.glSTA, ui.STA_pbConnectAP, &r, &c, &rs, &cs));
    QCOMPARE(r, 0);
    // Columns 0 to 3 belong to the captions and fields, so a button to their right is in column 4
    // or later. The exact column is left open, so a spacer column between them is allowed.
    QVERIFY(c >= 4);
    int c2;
    QVERIFY(gridPlace(ui.glSTA, ui.STA_pbSendData, &r, &c2, &rs, &cs));
    QCOMPARE(r, 0);
    // c still holds the column of the connect button, so this puts "Send Data" to its right.
    QVERIFY(c2 > c);
    QVERIFY(gridPlace(ui.glSTA, ui.STA_pbDisConnectAP, &r, &c2, &rs, &cs));
    QCOMPARE(r, 1);
    QVERIFY(c2 >= 4);
    // Manual: edit above the history, the send button at the bottom on the right.
    QCOMPARE(boxContents(ui.hlManual), QStringList({"groupBox", "vlManualButtons"}));
    QCOMPARE(boxContents(ui.vlDataSendArea), QStringList({"teManualSend", "cbAddCmd"}));
    QCOMPARE(boxContents(ui.vlManualButtons), QStringList({"<stretch>", "pbManualSend"}));
    // Log: pane on the left, the tools below a stretch on the right.
    QCOMPARE(boxContents(ui.hlLog), QStringList({"tbSerial", "vlLogButtons"}));
    QCOMPARE(boxContents(ui.vlLogButtons),
             QStringList({"<stretch>", "ckbShowSend", "ckbTimeFlag", "pbClearLog", "pbSaveLog"}));
}

void TestConsoleForm::tabPages()
{
    QCOMPARE(ui.twTestMode->count(), 1);
    QCOMPARE(ui.twTestMode->widget(0)->objectName(), QStringLiteral("tab"));
    QCOMPARE(ui.twTestMode->tabText(0), QStringLiteral("Manual Test"));
    QCOMPARE(ui.twTestMode->currentIndex(), 0);

    // The object names do not follow the tab order: tab_2 is at index 3 and tab_14 at index 2.
    // Tests that choose a page by index rely on this order.
    const QStringList pages = {"tab_3", "tab_4", "tab_14", "tab_2", "tab_5"};
    const QStringList titles = {"WiFi Test", "BT Test", "WiFi Adaptivity", "Zigbee Test", "Manual"};
    QCOMPARE(ui.tabWidget->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        QCOMPARE(ui.tabWidget->widget(i)->objectName(), pages[i]);
        QCOMPARE(ui.tabWidget->tabText(i), titles[i]);
    }
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QCOMPARE(ui.tabWidget->currentWidget(), ui.tab_3);

    QCOMPARE(ui.twAdaptivity->tabPosition(), QTabWidget::West);
    QCOMPARE(ui.twAdaptivity->count(), 2);
    // Here too the numbers run against the order: tab_16 is the AP page at index 0, and tab_15 is
    // the STA page at index 1, the one chosen at the start.
    QCOMPARE(ui.twAdaptivity->widget(0), ui.tab_16);
    QCOMPARE(ui.twAdaptivity->tabText(0), QStringLiteral("AP"));
    QCOMPARE(ui.twAdaptivity->widget(1), ui.tab_15);
    QCOMPARE(ui.twAdaptivity->tabText(1), QStringLiteral("STA"));
    QCOMPARE(ui.twAdaptivity->currentIndex(), 1);
    QCOMPARE(ui.twAdaptivity->parentWidget(), ui.tab_14);
}

// Builds its own window with setupUi() alone, since init() has already filled every page of the
// shared one. It then follows the filling from an empty page, through being chosen on screen, to
// the call that fills all the rest.
void TestConsoleForm::laterPagesFilledAtFirstShow()
{
    FormTestWindow window;
    Ui_TavRFtestTool form;
    // Pages in the order in which the form reports them as filled; a page filled twice would be
    // listed twice.
    QList<QWidget *> filled;
    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(collectMessages);
    form.setupUi(&window);
    // Set only after setupUi(), which builds the Wi-Fi page itself, so tab_3 is never in the list.
    form.onTestPageFilled = [&filled](QWidget *page) { filled << page; };

    // Built: the Wi-Fi page. Empty: the others, their tabs and captions in place.
    QVERIFY(form.testPageFilled(form.tab_3));
    QVERIFY(form.cbWFTestMode);
    for (QWidget *page : {form.tab_4, form.tab_14, form.tab_2, form.tab_5}) {
        QVERIFY(!form.testPageFilled(page));
        QVERIFY2(page->children().isEmpty(), qPrintable(page->objectName()));
    }
    // The pointers to a page's controls stay null until the page is filled. Code that touches such
    // a control has to make sure of that first, for example with fillTestPage().
    QVERIFY(!form.cbBTTestMode && !form.twAdaptivity && !form.cbZigbeeTestMode && !form.cbAddCmd);
    QCOMPARE(form.tabWidget->tabText(1), QStringLiteral("BT Test"));
    QCOMPARE(form.tabWidget->count(), 5);

    window.show();
    // The checks on visibility and geometry below only mean something once the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Chosen on screen: filled at once, shown and laid out before the page's first paint.
    form.tabWidget->setCurrentWidget(form.tab_4);
    // No event loop runs between choosing the page and this check, so the page must be filled
    // within the call itself.
    QCOMPARE(filled, QList<QWidget *>({form.tab_4}));
    QVERIFY(form.testPageFilled(form.tab_4));
    for (QWidget *x : {static_cast<QWidget *>(form.cbBTTestMode), static_cast<QWidget *>(form.pbBTTestStop),
                       static_cast<QWidget *>(form.cbBTDateRate)}) {
        QVERIFY2(x->isVisible(), qPrintable(x->objectName()));
        // geometry() is in the parent's coordinates, so comparing it with the page's rectangle
        // takes these three controls to be direct children of the page. A width above 20 together
        // with a place inside the page shows that the layout has run.
        QVERIFY2(x->width() > 20 && form.tab_4->rect().contains(x->geometry()), qPrintable(x->objectName()));
    }
    QCOMPARE(form.label_9->text(), QStringLiteral("Test Mode:"));
    QCOMPARE(form.cbBTTestMode->count(), 5);

    // Filled once: choosing it again or filling all leaves it as it is.
    QComboBox *const mode = form.cbBTTestMode;
    // Goes away and comes back, so the page is chosen a second time; the two fill calls after it
    // name pages that are already built.
    form.tabWidget->setCurrentWidget(form.tab_3);
    form.tabWidget->setCurrentWidget(form.tab_4);
    form.fillTestPage(form.tab_4);
    form.fillTestPage(form.tab_3);
    // A null page is accepted and changes nothing.
    form.fillTestPage(nullptr);
    QCOMPARE(filled, QList<QWidget *>({form.tab_4}));
    // The same pointer as before, so the controls were not built anew and whatever the user had
    // set in them is kept.
    QCOMPARE(form.cbBTTestMode, mode);

    // Filling runs no slot; the new page's connections reach the window.
    QCOMPARE(window.calls, QStringList());
    // The list was empty just before, so the single call recorded now can come only from this
    // click.
    form.pbBTTestStart->click();
    QCOMPARE(window.calls, QStringList({"slot_start_bt_test()"}));

    // The adaptivity page comes with "STA" chosen; the rest in tab order.
    form.tabWidget->setCurrentWidget(form.tab_14);
    QCOMPARE(form.twAdaptivity->currentWidget(), form.tab_15);
    QVERIFY(form.STA_leAPssid->isVisible());
    // The AP page is built along with its tab widget but stays hidden while "STA" is chosen.
    QVERIFY(!form.AP_leAPssid->isVisible());
    // Only the Zigbee and manual pages are still empty, so just tab_2 and tab_5 join the list, in
    // that order.
    form.fillTestPages();
    QCOMPARE(filled, QList<QWidget *>({form.tab_4, form.tab_14, form.tab_2, form.tab_5}));
    qInstallMessageHandler(old);
    // (The offscreen platform says it cannot pass size hints on; that is not the form's.)
    const QStringList faults = g_messages.filter(QRegularExpression("^(?!.*propagateSizeHints)"));
    // The pattern keeps the messages that do not contain propagateSizeHints. A failed connection
    // on a page filled late would show up here, as it would in setupMessages for the shared form.
    QCOMPARE(faults, QStringList());
}

void TestConsoleForm::pageFilledOnScreenLooksTheSame_data()
{
    QTest::addColumn<int>("tab");
    // Starts at 1, because setupUi() builds page 0 in both cases and there would be nothing to
    // compare.
    for (int i = 1; i < 5; ++i) QTest::addRow("tab %d", i) << i;
}

void TestConsoleForm::pageFilledOnScreenLooksTheSame()
{
    // One window fills the page when it is chosen on screen, the other before it is shown:
    // their first pictures of the page are the same.
    QFETCH(int, tab);
    // Builds, shows and grabs one window; only the moment of filling depends on the flag. If the
    // window never appears, a null image is returned.
    auto picture = [tab](bool fillFirst) {
        FormTestWindow window;
        Ui_TavRFtestTool form;
        form.setupUi(&window);
        if (fillFirst) form.fillTestPages();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return QImage();
        // With fillFirst false, this is the step that fills the page, on a window already shown.
        form.tabWidget->setCurrentIndex(tab);
        return window.grab().toImage();
    };
    const QImage onScreen = picture(false);
    const QImage before = picture(true);
    // Two null images would count as equal, so one of them is checked. If only the other is null,
    // the comparison below fails anyway.
    QVERIFY(!onScreen.isNull());
    QCOMPARE(onScreen, before);
}

// Uses the same rows, pages 1 to 4, for the same reason: the Wi-Fi page is never filled late.
void TestConsoleForm::pageFilledLaterKeepsTabOrder_data() { pageFilledOnScreenLooksTheSame_data(); }

void TestConsoleForm::pageFilledLaterKeepsTabOrder()
{
    // Tab goes from a test page's controls to the log area, whenever the page was filled: its
    // controls stand between the Wi-Fi page's and the log area's in the keyboard order.
    QFETCH(int, tab);
    FormTestWindow window;
    Ui_TavRFtestTool form;
    form.setupUi(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Fills the page after the window is shown, the case in which its new controls could end up
    // behind the log area in the focus chain.
    form.tabWidget->setCurrentIndex(tab);
    QWidget *const page = form.tabWidget->widget(tab);

    QList<QWidget *> between;
    // The focus chain is a ring. The walk starts after the last Wi-Fi button and collects
    // everything up to the log pane.
    for (QWidget *x = form.pbWFTestStop->nextInFocusChain(); x != form.tbSerial; x = x->nextInFocusChain()) {
        // Back at the start without meeting the log pane: without this check the loop would never
        // end.
        QVERIFY2(x != form.pbWFTestStop, "the log area is not after the Wi-Fi page");
        between << x;
    }
    int controls = 0;
    for (QWidget *x : page->findChildren<QWidget *>()) {
        // Widgets that take no focus, or hand it on to another widget, have no place of their own
        // in the keyboard order and are not required here.
        if (x->focusPolicy() == Qt::NoFocus || x->focusProxy()) continue;
        ++controls;
        QVERIFY2(between.contains(x), qPrintable(x->objectName()));
    }
    // Without this, a page left empty would pass, because the loop above would have checked
    // nothing.
    QVERIFY(controls > 0);

    // Pressing Tab from the page's last control reaches the log area.
    const QList<QWidget *> order = between;
    QWidget *last = nullptr;
    // Goes through the chain in order, so the last match wins. Hidden controls are skipped, such
    // as the AP fields while "STA" is chosen. Text edits are skipped as well, because by default
    // they take Tab as a character instead of passing the focus on.
    for (QWidget *x : order)
        if (page->isAncestorOf(x) && x->isVisible() && x->focusPolicy() & Qt::TabFocus && !x->focusProxy() &&
            !qobject_cast<QTextEdit *>(x))
            last = x;
    QVERIFY(last);
    // Keyboard focus is given only within the active window, so this has to come before
    // setFocus().
    QApplication::setActiveWindow(&window);
    last->setFocus();
    // Makes sure the key press starts from the right control; otherwise a failure below could not
    // be blamed on the order.
    QCOMPARE(QApplication::focusWidget(), last);
    QTest::keyClick(last, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.tbSerial);
}

void TestConsoleForm::passPhraseFieldsMaskedAndEmpty()
{
    for (QLineEdit *le : {ui.AP_leAPpassword, ui.STA_leAPpassword}) {
        // The typed text must show as mask characters in both fields.
        QCOMPARE(le->echoMode(), QLineEdit::Password);
        QVERIFY2(le->text().isEmpty(), "the form must not carry a pass phrase");
    }
}

void TestConsoleForm::menus()
{
    // Lists a menu or menu bar as "object name:text", in order. A submenu is listed under the name
    // of the menu and not of the action that opens it, for example "menuTool_Help:Tool Help". A
    // separator would appear as a bare ":" and break the comparison.
    auto texts = [](QWidget *m) {
        QStringList l;
        for (QAction *a : m->actions())
            l << (a->menu() ? a->menu()->objectName() + ":" + a->text() : a->objectName() + ":" + a->text());
        return l;
    };
    QCOMPARE(texts(ui.menubar), QStringList({"menuFile:Tool", "menuHelp:Help"}));
    QCOMPARE(texts(ui.menuFile),
             QStringList({"actiondownload_tool:DownloadTool", "actionPowerLimit_Tool:PowerLimitTool"}));
    QCOMPARE(texts(ui.menuHelp), QStringList({"menuTool_Help:Tool Help", "actionRF_Test_help:RF Test Help",
                                              "menuRF_Certification_help:RF Certification Help",
                                              "actionUpdate_Help:Update Help"}));
    QCOMPARE(
        texts(ui.menuTool_Help),
        QStringList({"actionRF_Tool_help:TavRFTestTool Help", "actionDownload_Tool_help:DownloadTool Help",
                     "actionPowerLimit_Tool_Help:PowerLimitTool Help", "actionPSD_Tool_Help:PsdTool Help"}));
    QCOMPARE(
        texts(ui.menuRF_Certification_help),
        QStringList({"actionFCC_Certification:FCC Certification", "actionCE_Certification:CE Certification",
                     "actionSRRC_Certification:SRRC Certification"}));
}

// These actions exist in the window with their texts but must not be offered in a menu. Finding
// them first matters: a missing action would pass the check that no menu contains it.
void TestConsoleForm::actionsOutsideMenus()
{
    const QList<QPair<QString, QString>> tools = {
        {"actionPSD_Tool", "PsdTool"},
        {"actionClibrationSB_Tool", "CalibrationSBTool"},
        {"actionTempConfigTool", "TempConfigTool"},
        {"actionXtalFreqOffsetTool", "XtalFreqOffsetTool"},
    };
    // Takes in the submenus too, since the search covers all descendants.
    const auto menus = win->findChildren<QMenu *>();
    for (const auto &t : tools) {
        auto a = win->findChild<QAction *>(t.first);
        QVERIFY2(a, qPrintable(t.first));
        QCOMPARE(a->text(), t.second);
        for (QMenu *m : menus)
            QVERIFY2(!m->actions().contains(a), qPrintable(t.first + " in " + m->objectName()));
        // Asked separately because a menu bar is not a QMenu and so is not in the list above.
        QVERIFY(!ui.menubar->actions().contains(a));
    }
}

// One row for each control: what to do to it and the exact calls the window must record. The names
// in the "how" column are the ones signalsReachSlots() knows; any other fails there.
void TestConsoleForm::signalsReachSlots_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");

    // For slots without an argument, which are recorded with empty brackets.
    auto click = [](const char *sender, const char *slot) {
        QTest::newRow(sender) << QString(sender) << "click" << QStringList(QString(slot) + "()");
    };
    // Chooses the second entry, since choosing index 0 again would change nothing and send no
    // signal. The expected argument is that entry's text: "5G" for cbBand.
    auto pick = [](const char *sender, const char *call) {
        QTest::newRow(sender) << QString(sender) << "index1" << QStringList(QString(call));
    };
    pick("cbChipType", "slot_chip_type_select(TAV1B)");
    // The argument is asked from the class itself, so this row follows if the note's text changes.
    QTest::newRow("cbComPort") << "cbComPort"
                               << "press"
                               << QStringList("slot_com_port_update(" + myQComboBox::clickNote() + ")");
    // This slot takes the index, so (1) is expected and not the text "74880".
    pick("cbComBaud", "slot_com_baud_select(1)");
    pick("cbBand", "slot_freq_band_select(5G)");
    click("pbOpenCom", "slot_open_serial");
    click("pbCloseCom", "slot_close_serial");
    click("pbOpenFile", "slot_select_test_bin");
    click("pbLoadBin", "slot_load_test_bin");
    pick("cbLoadType", "slot_download_mode_select(Flash)");
    pick("cbWFBandWidth", "slot_wifi_channel_update(40M)");
    click("pbWFTestStart", "slot_start_wifi_test");
    click("pbWFTestStop", "slot_stop_wifi_test");
    click("pb11axSetWave", "slot_config_11ax_wave");
    // The box starts unchecked, so one click reports true.
    QTest::newRow("ckbCertificationEn")
        << "ckbCertificationEn"
        << "click" << QStringList("slot_enable_certification_setting_test(true)");
    pick("cbCertificationCode", "slot_certification_code_update(FCC)");
    pick("cbBTTestMode", "slot_bt_widget_update(BT RX)");
    pick("cbBTUlap", "slot_BTUlap_update(custom)");
    pick("cbBTItaddr", "slot_BTItaddr_update(custom)");
    pick("cbBTSyncw", "slot_BTSyncw_update(0x71764129)");
    click("pbBTTestStart", "slot_start_bt_test");
    click("pbBTTestStop", "slot_stop_bt_test");
    pick("cbZigbeeTestMode", "slot_zigbee_widget_update(ZB TX packet)");
    click("pbZBTestStart", "slot_start_zigbee_test");
    click("pbZBTestStop", "slot_stop_zigbee_test");
    click("STA_pbConnectAP", "slot_sta_connect_ap");
    click("STA_pbDisConnectAP", "slot_sta_disconnect_ap");
    click("STA_pbSendData", "slot_sta_send_data");
    click("AP_pbCreateAP", "slot_ap_create_ap");
    click("AP_pbSendData", "slot_ap_send_data");
    click("pbManualSend", "slot_manual_cmd_send");
    // The box starts empty, and Qt makes the first entry added to a non-editable combo box the
    // current one. That change from index -1 to 0 sends the signal without anyone choosing an
    // entry.
    QTest::newRow("cbAddCmd") << "cbAddCmd"
                              << "additem" << QStringList("slot_select_manual_cmd(cmdstop)");
    // Starts checked, so the first click gives false and the second true; ckbTimeFlag starts
    // unchecked and gives the opposite order. Both boxes share one slot, which receives only the
    // flag and not which box sent it.
    QTest::newRow("ckbShowSend") << "ckbShowSend"
                                 << "clicktwice"
                                 << QStringList({"slot_show_flag(false)", "slot_show_flag(true)"});
    QTest::newRow("ckbTimeFlag") << "ckbTimeFlag"
                                 << "clicktwice"
                                 << QStringList({"slot_show_flag(true)", "slot_show_flag(false)"});
    click("pbClearLog", "slot_clear_uart_log");
    click("pbSaveLog", "slot_save_uart_log");
    // twTestMode has a single page: its change arrives only once a page is added.
    QTest::newRow("twTestMode") << "twTestMode"
                                << "addpage" << QStringList("slot_current_tab_changed(1)");
    // Text edits, line edits and non-connected selectors reach nothing.
    QTest::newRow("cbWFChannel unconnected") << "cbWFChannel"
                                             << "index1" << QStringList();
    QTest::newRow("cbSerialMode unconnected") << "cbSerialMode"
                                              << "index1" << QStringList();
    // An empty list means that the change must leave the window's record untouched.
    QTest::newRow("leWFAtten unconnected") << "leWFAtten"
                                           << "type" << QStringList();
}

// Does one action on one control and compares everything the window recorded. The window need not
// be shown: clicks, index changes and events sent by Qt Test reach the widget directly.
void TestConsoleForm::signalsReachSlots()
{
    QFETCH(QString, sender);
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    QWidget *x = w(sender);
    QVERIFY(x);

    // The casts below are not checked, so a row's action has to fit the class of its sender:
    // "click" needs a button, "index1" a combo box.
    if (how == "click") {
        qobject_cast<QAbstractButton *>(x)->click();
    } else if (how == "clicktwice") {
        qobject_cast<QAbstractButton *>(x)->click();
        qobject_cast<QAbstractButton *>(x)->click();
    } else if (how == "index1") {
        qobject_cast<QComboBox *>(x)->setCurrentIndex(1);
    } else if (how == "additem") {
        qobject_cast<QComboBox *>(x)->addItem("cmdstop");
    } else if (how == "press") {
        // Only a press, with no release, so the call must come from the press itself.
        QTest::mousePress(x, Qt::LeftButton);
    } else if (how == "addpage") {
        auto tw = qobject_cast<QTabWidget *>(x);
        // The tab widget becomes the owner of the new page, which goes away with the window.
        tw->addTab(new QWidget, "extra");
        // Adding a page behind the current one must not count as a change of page; only the next
        // step may call the slot.
        QCOMPARE(win->calls, QStringList());
        tw->setCurrentIndex(1);
    } else if (how == "type") {
        qobject_cast<QLineEdit *>(x)->setText("12");
    } else {
        QFAIL("unknown action");
    }
    // Compares the whole list, so an extra call, a second call or a wrong order fails just as a
    // missing one does.
    QCOMPARE(win->calls, expected);
}

// Pressing the port box asks the window for an update instead of opening the list. The window is
// shown here, because a popup could not be visible otherwise and the check would prove nothing.
void TestConsoleForm::comPortPressDoesNotOpenList()
{
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    QTest::mouseClick(ui.cbComPort, Qt::LeftButton);
    QTest::mouseClick(ui.cbComPort, Qt::RightButton);
    // One call for each click, whichever button was used.
    QCOMPARE(win->calls.size(), 2);
    QVERIFY(!ui.cbComPort->view()->isVisible());
    // The recording window adds no ports, so the box must still hold just its placeholder: the
    // press alone changes no entries.
    QCOMPARE(comboItems(ui.cbComPort), QStringList({"--"}));
}

// Checks the shown form for size and for room in the fixed tabs and, when a folder is given, saves
// pictures of it.
void TestConsoleForm::renderedForm()
{
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    const QPixmap shot = win->grab();
    // A grabbed pixmap is measured in device pixels. At a ratio of 2 it is 1428 x 1544, and
    // dividing gives back the 714 x 772 of the form.
    QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(714, 772));

    // The Wi-Fi page holds six rows of controls in the fixed height of the test tabs.
    QVERIFY(ui.pb11axSetWave->geometry().bottom() < ui.tab_3->height());
    // The bottom row of the page has to end above the page's lower edge, or the buttons would be
    // cut off.
    QVERIFY(ui.pbWFTestStart->geometry().bottom() < ui.tab_3->height());
    // Nothing of the form is squeezed below its usable height.
    for (QWidget *x : {static_cast<QWidget *>(ui.cbWFTestMode), static_cast<QWidget *>(ui.leWFAtten),
                       static_cast<QWidget *>(ui.cbComBaud), static_cast<QWidget *>(ui.pbLoadBin)})
        QVERIFY2(x->height() >= qMin(x->sizeHint().height(), 20), qPrintable(x->objectName()));

    // Pictures for a person to look at: TAV_FORM_SNAPSHOT=<folder>.
    const QString dir = qEnvironmentVariable("TAV_FORM_SNAPSHOT");
    // Without a folder the test ends here as passed; everything after this only writes pictures.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QVERIFY(shot.save(dir + "/form.png"));
    // One picture for each test page, form_tab0.png to form_tab4.png, in the tab order checked by
    // tabPages().
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        ui.tabWidget->setCurrentIndex(i);
        QVERIFY(win->grab().save(dir + QStringLiteral("/form_tab%1.png").arg(i)));
    }
    // Index 2 is the adaptivity page. It starts on "STA", which form_tab2.png already shows, so
    // its AP side gets a picture of its own.
    ui.tabWidget->setCurrentIndex(2);
    ui.twAdaptivity->setCurrentIndex(0);
    QVERIFY(win->grab().save(dir + "/form_tab2_ap.png"));
}

// Creates a QApplication, which widgets need before the first of them is built, and then runs the
// test functions.
QTEST_MAIN(TestConsoleForm)
#include "tst_console_form.moc"

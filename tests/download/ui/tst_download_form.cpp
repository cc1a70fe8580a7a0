// The download tool's form (names, captions, lists, tooltips, sizes, where each widget sits and
// which slot each widget reaches) and the browse button class it uses.
#include "download/ui/Ui_DownloadTool.h"
#include "resource/widgets/myQComboBox.h"
#include "resource/widgets/myQPushButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

#include <functional>

// Stand-in for the window: records every slot call as "slot(argument)".
class FormHost : public QWidget, public Ui_DownloadTool {
    Q_OBJECT
public:
    // Filled in the order the slots run. connections() compares the whole list, so a second slot
    // reached by one action fails the row just as a missing one does.
    QStringList calls;
    // The form wires its widgets to the slots of the object it is given, so this class must offer
    // them all. `calls` is built before this body runs, so a slot that fired during set-up would
    // be recorded, which startUpContent() relies on.
    FormHost() { setupUi(this); }

private:
    // Slots without an argument leave `arg` empty and come out as "slot_open_com()". Both values
    // are put in by one arg() call, so a "%1" inside an argument would stay as it is.
    void rec(const char *slot, const QString &arg = QString())
    {
        calls << QStringLiteral("%1(%2)").arg(QLatin1String(slot), arg);
    }

public slots:
    void slot_chip_type_select(const QString &s) { rec("slot_chip_type_select", s); }
    // Drops its argument on purpose of the format: the "port" row emits "x" and still expects
    // empty brackets.
    void slot_com_port_select(const QString &) { rec("slot_com_port_select"); }
    void slot_baud_rate_select(const QString &s) { rec("slot_baud_rate_select", s); }
    void slot_open_com() { rec("slot_open_com"); }
    void slot_close_com() { rec("slot_close_com"); }
    void slot_load_bin() { rec("slot_load_bin"); }
    void slot_download_mode_select(const QString &s) { rec("slot_download_mode_select", s); }
    // One slot serves all the browse buttons, and the argument is the object name of the button
    // pressed, so the recorded call shows which row asked.
    void slot_select_bin(const QString &s) { rec("slot_select_bin", s); }
    void slot_log_clear() { rec("slot_log_clear"); }
    void slot_log_save() { rec("slot_log_save"); }
    void slot_stop_load_bin() { rec("slot_stop_load_bin"); }
    void slot_erase_flash() { rec("slot_erase_flash"); }
    void slot_combine_bin() { rec("slot_combine_bin"); }
};

using Action = std::function<void(FormHost &)>;
// Lets a test data column hold the function: addColumn, the row's stream operator and QFETCH all
// look the type up as a meta-type.
Q_DECLARE_METATYPE(Action)

namespace {
// Texts in index order, so comparing the result checks the order of the entries as well as their
// wording. An empty box gives an empty list.
QStringList items(const QComboBox *cb)
{
    QStringList l;
    for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
    return l;
}

// Row, column, row span and column span of `w` in `grid`.
QList<int> cell(QGridLayout *grid, QWidget *w)
{
    // `w` must sit directly in `grid`, because its position is looked up through its index there.
    int r, c, rs, cs;
    grid->getItemPosition(grid->indexOf(w), &r, &c, &rs, &cs);
    return {r, c, rs, cs};
}
}  // namespace

class TestDownloadForm : public QObject {
    Q_OBJECT

private slots:
    // The form is never shown here, so the values compared are the ones set-up gave, before a
    // window manager or a user has had a say.
    void startUpContent()
    {
        FormHost f;
        QCOMPARE(f.objectName(), QString("DownloadTool"));
        QCOMPARE(f.windowTitle(), QString("DownloadTool"));
        QCOMPARE(f.size(), QSize(692, 669));
        QVERIFY(f.calls.isEmpty());  // building the form runs no slot

        // The order matters beyond looks: connections_data() picks index 4 and expects TAV3A,
        // counting from TAV1A at 0.
        QCOMPARE(items(f.cbChipType), QStringList({"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A", "TAV3B",
                                                   "TAV4A", "TAV7A", "TAV4B", "TAV5A"}));
        QCOMPARE(items(f.cbBaudRate),
                 QStringList({"74880", "115200", "230400", "460800", "576000", "921600", "1152000"}));
        QCOMPARE(f.cbBaudRate->currentText(), QString("74880"));
        QVERIFY(f.cbBaudRate->isEditable());
        // The cast gives null for a plain QComboBox. The derived class is needed for its myclicked
        // signal, which the "port" row emits.
        QVERIFY(qobject_cast<myQComboBox *>(f.cbComPort));
        // The bare form lists both modes for every chip. Cutting the list down to UART for chips
        // such as TAV1A is the window's work and is tested with the window.
        QCOMPARE(items(f.cbSerialMode), QStringList({"UART", "USB"}));
        QCOMPARE(f.cbSerialMode->toolTip(),
                 QString("If select uart, use uart to download. If select usb, use usb to download."));
        QCOMPARE(items(f.cbLoadMode), QStringList({"RAM", "Flash"}));

        const QList<std::pair<QWidget *, QString>> captions = {
            {f.lbChipType, "Chip Type"}, {f.lbComPort, "Com Port"}, {f.lbBaudRate, "Baud Rate"},
            {f.pbOpenCom, "Open"},       {f.pbCloseCom, "Close"},   {f.pbLoadBin, "Start Load"},
            {f.pbStopLoad, "Stop Load"}, {f.pbErase, "Erase"},      {f.pbLogClear_2, "Combine Bin"},
            {f.pbLogClear, "Log Clear"}, {f.pbLogSave, "Log Save"}, {f.leDownloadStatus, "IDLE"},
            {f.leAddress_1, "0x1000"},   {f.leAddress_2, ""},       {f.leAddress_4, ""}};
        // The table holds plain QWidget pointers so that labels, buttons and line edits can share
        // it. QWidget has no text(), so each kind is tried in turn.
        for (const auto &[w, text] : captions) {
            QString got;
            if (auto *l = qobject_cast<QLabel *>(w))
                got = l->text();
            else if (auto *b = qobject_cast<QPushButton *>(w))
                got = b->text();
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                got = e->text();
            QCOMPARE(got, text);
        }
        const QList<std::pair<QWidget *, QString>> tips = {
            {f.pbLoadBin, "Start download bin."},
            {f.pbStopLoad, "Stop download bin."},
            {f.pbErase, "Erase the flash."},
            {f.pbLogClear_2, "Combine multi firmwares to one firmware."}};
        for (const auto &[w, tip] : tips) QCOMPARE(w->toolTip(), tip);
        QCOMPARE(f.groupBox->title(), QString("Log"));
        QCOMPARE(f.gpBoxConfig->title(), QString());

        QVERIFY(!f.leDownloadStatus->isEnabled());
        // Masked so that only the horizontal part is compared; the vertical flag may be anything.
        QCOMPARE(f.leDownloadStatus->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(f.leDownloadStatus->font().family(), QString("Calibri"));
        QCOMPARE(f.leDownloadStatus->font().pointSize(), 22);
        // Equal minimum and maximum fix the width, so the layout can neither stretch nor squeeze
        // the field.
        QCOMPARE(f.leDownloadStatus->minimumWidth(), 100);
        QCOMPARE(f.leDownloadStatus->maximumWidth(), 100);
        QCOMPARE(f.teMac->minimumSize(), QSize(100, 90));
        QCOMPARE(f.teMac->maximumSize(), QSize(100, 90));
        QCOMPARE(f.progressBar->value(), 0);
        QCOMPARE(f.progressBar->minimumWidth(), 352);
        QCOMPARE(f.cbLoadMode->maximumWidth(), 75);
        QCOMPARE(f.cbLoadMode->minimumWidth(), 75);

        // Listed by hand because the first button has no "_1", unlike the other widgets of its
        // row. There must be a name here for each image row.
        const char *browse[] = {"pbSelectBin", "pbSelectBin_2", "pbSelectBin_3", "pbSelectBin_4"};
        // Index and grid row count from 0 while object names count from 1: i = 2 is
        // "cbSelectBin_3" in grid row 2.
        for (int i = 0; i < Ui_DownloadTool::image_rows; ++i) {
            const QString n = QString::number(i + 1);
            QCOMPARE(f.selectBin[i]->objectName(), "cbSelectBin_" + n);
            QCOMPARE(f.selectBin[i]->text(), QString());
            QCOMPARE(f.selectBin[i]->maximumSize(), QSize(16, 16));
            QCOMPARE(f.binFile[i]->objectName(), "leBinFile_" + n);
            QCOMPARE(f.binFile[i]->minimumWidth(), 355);
            QCOMPARE(f.selectBinButton[i]->objectName(), QString(browse[i]));
            QCOMPARE(f.selectBinButton[i]->text(), QString("..."));
            QCOMPARE(f.selectBinButton[i]->maximumWidth(), 50);
            QCOMPARE(f.address[i]->objectName(), "leAddress_" + n);
            QCOMPARE(f.address[i]->maximumWidth(), 75);
            QCOMPARE(cell(f.glConfig, f.selectBin[i]), QList<int>({i, 1, 1, 1}));
            QCOMPARE(cell(f.glConfig, f.binFile[i]), QList<int>({i, 2, 1, 1}));
            QCOMPARE(cell(f.glConfig, f.selectBinButton[i]), QList<int>({i, 3, 1, 1}));
            QCOMPARE(cell(f.glConfig, f.address[i]), QList<int>({i, 4, 1, 1}));
        }
        // Column 0 is shared by two tall fields: the status takes rows 0 and 1, the MAC box rows 2
        // to 4. The progress bar and both mode boxes therefore start at column 1 or later in row
        // 4.
        QCOMPARE(cell(f.glConfig, f.leDownloadStatus), QList<int>({0, 0, 2, 1}));
        QCOMPARE(cell(f.glConfig, f.teMac), QList<int>({2, 0, 3, 1}));
        QCOMPARE(cell(f.glConfig, f.progressBar), QList<int>({4, 1, 1, 2}));
        QCOMPARE(cell(f.glConfig, f.cbSerialMode), QList<int>({4, 3, 1, 1}));
        QCOMPARE(cell(f.glConfig, f.cbLoadMode), QList<int>({4, 4, 1, 1}));
        // Every member is found under its own object name.
        QCOMPARE(f.findChild<QLineEdit *>("leBinFile_3"), f.leBinFile_3);
        // Despite its name this is the "Combine Bin" button, which reaches slot_combine_bin().
        // pbLogClear is the one that clears the log.
        QCOMPARE(f.findChild<QPushButton *>("pbLogClear_2"), f.pbLogClear_2);
    }

    void connections_data()
    {
        // Each lambda below is wrapped in Action because a row's value must have exactly the
        // column's type; a bare lambda has a type of its own.
        QTest::addColumn<Action>("act");
        QTest::addColumn<QString>("call");
        QTest::newRow("chip") << Action([](FormHost &f) { f.cbChipType->setCurrentIndex(4); })
                              << "slot_chip_type_select(TAV3A)";
        // The signal is emitted directly, so only the connection is tested and the box does not
        // have to be opened.
        QTest::newRow("port") << Action([](FormHost &f) { emit f.cbComPort->myclicked("x"); })
                              << "slot_com_port_select()";
        // Moves from index 0 (74880) to 2 (230400). Choosing the index that is already current
        // would emit no change signal and record nothing.
        QTest::newRow("baud") << Action([](FormHost &f) { f.cbBaudRate->setCurrentIndex(2); })
                              << "slot_baud_rate_select(230400)";
        QTest::newRow("open") << Action([](FormHost &f) { f.pbOpenCom->click(); }) << "slot_open_com()";
        QTest::newRow("close") << Action([](FormHost &f) { f.pbCloseCom->click(); }) << "slot_close_com()";
        QTest::newRow("start") << Action([](FormHost &f) { f.pbLoadBin->click(); }) << "slot_load_bin()";
        QTest::newRow("mode") << Action([](FormHost &f) { f.cbLoadMode->setCurrentIndex(1); })
                              << "slot_download_mode_select(Flash)";
        // A real mouse event is sent instead of calling click(), since this button names itself
        // while handling the press.
        QTest::newRow("browse 1") << Action([](FormHost &f) {
            QTest::mouseClick(f.pbSelectBin, Qt::LeftButton);
        }) << "slot_select_bin(pbSelectBin)";
        QTest::newRow("browse 4") << Action([](FormHost &f) {
            QTest::mouseClick(f.pbSelectBin_4, Qt::RightButton);
        }) << "slot_select_bin(pbSelectBin_4)";
        QTest::newRow("log clear") << Action([](FormHost &f) { f.pbLogClear->click(); })
                                   << "slot_log_clear()";
        QTest::newRow("log save") << Action([](FormHost &f) { f.pbLogSave->click(); }) << "slot_log_save()";
        QTest::newRow("stop") << Action([](FormHost &f) { f.pbStopLoad->click(); }) << "slot_stop_load_bin()";
        QTest::newRow("erase") << Action([](FormHost &f) { f.pbErase->click(); }) << "slot_erase_flash()";
        QTest::newRow("combine") << Action([](FormHost &f) { f.pbLogClear_2->click(); })
                                 << "slot_combine_bin()";
    }
    void connections()
    {
        QFETCH(Action, act);
        QFETCH(QString, call);
        // A new form for each row starts with an empty call list, so nothing carries over from the
        // row before.
        FormHost f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        act(f);
        // Exactly one record is allowed: the right slot, the right argument and nothing besides.
        QCOMPARE(f.calls, QStringList{call});
    }

    // The browse button names itself on a left or right press and never reports clicked().
    void browseButtonPress_data()
    {
        // The button travels as an int, so the column needs no meta-type for the enum, and is cast
        // back where it is used.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("named");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 1;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
    }
    void browseButtonPress()
    {
        QFETCH(int, button);
        QFETCH(int, named);
        QWidget host;
        auto *b = new myQPushButton(&host);
        b->setObjectName("pbSelectBin_3");
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy mine(b, &myQPushButton::myclicked);
        QSignalSpy plain(b, &QPushButton::clicked);
        // Press and release are sent apart so that isDown() can be read while the mouse button is
        // still held.
        QTest::mousePress(b, Qt::MouseButton(button));
        QVERIFY(!b->isDown());  // no pressed look
        QTest::mouseRelease(b, Qt::MouseButton(button));
        // Counted after the release, so a button that named itself on both press and release would
        // give 2 and fail.
        QCOMPARE(mine.count(), named);
        // The middle button sends no signal, so there is no first entry to read in that row.
        if (named) QCOMPARE(mine.at(0).at(0).toString(), QString("pbSelectBin_3"));
        QCOMPARE(plain.count(), 0);
    }

    void browseButtonKeyboard()
    {
        QWidget host;
        auto *b = new myQPushButton(&host);
        b->setObjectName("pbSelectBin");
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        b->setFocus();
        QSignalSpy mine(b, &myQPushButton::myclicked);
        // Space is how a focused button is pressed without a mouse. The name must arrive on this
        // path too, and only once for the key's press and release together.
        QTest::keyClick(b, Qt::Key_Space);
        QCOMPARE(mine.count(), 1);
        QCOMPARE(mine.at(0).at(0).toString(), QString("pbSelectBin"));
    }
};

// QTEST_MAIN creates the application object that widgets need before the test object is made. The
// moc file is included below because the classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestDownloadForm)
#include "tst_download_form.moc"

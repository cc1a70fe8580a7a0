// The download tool window: start-up state, chip and load-mode rules, row colours, status
// display, browse, log tools, combining from the window, the checks that stop a start, and
// opening and closing its port on a simulated device.
#include "download/ui/TavDownloadTool.h"

#include "download/ui/tool_window_support.h"
#include "dut_sim/pty_dut.h"
#include "resource/widgets/myQComboBox.h"
#include "resource/widgets/myQPushButton.h"
#include "resource/widgets/port_holder.h"
#include "support/image_files.h"
#include "support/small_disk.h"
#include "support/test_capture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QtTest>

namespace {

// The window with its dialogs answered by the test.
class ToolUnderTest : public TavDownloadTool {
public:
    // Set these before the action that asks, since the overrides below return them at once. An
    // empty string stands for a cancelled dialog.
    QString openAnswer, saveAnswer;
    QStringList asked;  // "open:<folder>", "save", "combined:<folder>"

protected:
    // Answers without opening a dialog, which would block the test. The folder is recorded so that
    // browse() can check where each dialog would have started.
    QString ask_open_bin(const QString &folder) override
    {
        asked << "open:" + folder;
        return openAnswer;
    }
    QString ask_save_log() override
    {
        asked << "save";
        return saveAnswer;
    }
    // Only records the call, so an entry in `asked` also shows that a combine got as far as
    // presenting its result.
    void show_combined(const QString &folder) override { asked << "combined:" + folder; }
};

// Compared with the widgets' style sheets as text, so the spelling must match the window's to the
// character, not just give the same colour.
const QString red = "background-color: rgb(255, 0, 0);";
const QString green = "background-color: rgb(0, 255, 0);";
const QString white = "background-color: rgb(255, 255, 255);";

QStringList items(const QComboBox *cb)
{
    QStringList l;
    for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
    return l;
}

}  // namespace

// One temporary folder serves the whole run and is also the working directory, so relative names
// such as "a.bin" in the test data resolve there. Windows and simulators are made anew in each
// test, so their state does not carry over.
class TestDownloadTool : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The working directory belongs to the whole process, so it is kept here from initTestCase()
    // until cleanupTestCase() puts it back.
    QString savedCwd;
    QString imageA, imageB;

    QString write(const QString &name, const QByteArray &data) { return write_image(tmp, name, data); }
    // Opens the window's port on a fresh simulator.
    static bool openOn(TavDownloadTool &w, PtyDut &dut)
    {
        // The simulator has to run first: its path is known and can be opened only once it has
        // started. The caller owns `dut` and must keep it alive for as long as the window uses the
        // port.
        if (!dut.start()) return false;
        w.cbComPort->addItem(dut.slave_path());
        // The new entry is the last one, whatever ports the box already lists. It must be current
        // before slot_open_com() runs, because the window opens the port the box shows.
        w.cbComPort->setCurrentIndex(w.cbComPort->count() - 1);
        w.slot_open_com();
        // The window's own state is the result, so false means that either the simulator did not
        // start or the port did not open.
        return w.state() == TavDownloadTool::State::PortOpen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        savedCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));  // the combiner writes into ./combin_bin
        // The sizes matter to combineFromWindow(): 0x20 bytes placed at 0x1000 end just before
        // 0x1020, which leaves a gap up to 0x1040 but collides with an image at 0x1010.
        imageA = write("a.bin", QByteArray(0x20, 'a'));
        imageB = write("b.bin", QByteArray(0x10, 'b'));
    }
    // Leaves the temporary folder before `tmp` is destroyed along with the test object, which is
    // when the folder is removed.
    void cleanupTestCase() { QDir::setCurrent(savedCwd); }

    void startUp()
    {
        ToolUnderTest w;
        QCOMPARE(w.download_mode, QString("RAM"));
        QCOMPARE(w.bin_path, QString("./Bin"));
        QCOMPARE(w.tav_params.port_baud, 115200);
        QCOMPARE(w.tav_params.chip_type, QString("TAV1A"));
        // With the port closed the whole configuration group is off; the row checks further down
        // have to allow for that.
        QCOMPARE(controls(w), portClosed);
        QCOMPARE(w.leDownloadStatus->text(), QString("IDLE"));
        QVERIFY(w.cbSelectBin_1->isChecked());
        QCOMPARE(w.leBinFile_1->styleSheet(), red);
        QCOMPARE(w.leAddress_1->styleSheet(), white);  // RAM takes no address: not recoloured
        for (int i = 0; i < Ui_DownloadTool::image_rows; ++i) {
            QCOMPARE(w.selectBin[i]->isChecked(), i == 0);
            // isEnabled() would be false for every row here, because the group around them is
            // disabled. isEnabledTo() ignores the group and gives the widget's own setting, which
            // is what takes effect once a port opens.
            QCOMPARE(w.selectBin[i]->isEnabledTo(w.gpBoxConfig), i == 0);
            QCOMPARE(w.binFile[i]->isEnabledTo(w.gpBoxConfig), i == 0);
            QCOMPARE(w.selectBinButton[i]->isEnabledTo(w.gpBoxConfig), i == 0);
            QVERIFY(!w.address[i]->isEnabledTo(w.gpBoxConfig));
        }
        // TAV1A is first in the list: UART only.
        QCOMPARE(items(w.cbSerialMode), QStringList{"UART"});
        QVERIFY(!w.cbSerialMode->isEnabledTo(w.gpBoxConfig));

        // Typing a path is enough to recolour the field; no tick or mode change is needed.
        w.leBinFile_1->setText(imageA);
        QCOMPARE(w.leBinFile_1->styleSheet(), green);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The picture is there to be looked at. The test itself only requires that it could be
        // written.
        QVERIFY(w.grab().save("/tmp/dt_download_tool_startup.png"));
    }

    // Port names, addresses and statuses in the desktop's font are wider than the form's widths.
    void fieldsShowWholeTexts()
    {
        // A large desktop font, whatever the platform's default (the offscreen platform gives
        // 17 px on Qt 5 and 12 px on Qt 6, where the addresses would fit the form's widths).
        const QFont before = QApplication::font();
        // Copied from the present font so that only the size changes. It is set before the window
        // is built, so the window starts out with the large font.
        QFont large = before;
        large.setPixelSize(17);
        QApplication::setFont(large);
        // The font belongs to the application, and a failing check returns from the test early.
        // The guard puts the old font back on every way out, so later tests do not run at 17
        // pixels.
        const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
        ToolUnderTest w;
        w.cbComPort->addItems({"/dev/pts/10", "/tmp/tav-dut-sim/ttyTAVSIM12"});
        w.cbComPort->setCurrentIndex(1);
        // Flash mode is the one that uses the address fields, so the long addresses are set under
        // it.
        w.cbLoadMode->setCurrentText("Flash");
        w.leAddress_1->setText("0x10000");
        w.leAddress_3->setText("0x3FF000");
        emit w.download_status(6);  // "Erasing", the longest status
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The width left for text: the field less its frame on both sides, a further 4 pixels and
        // its text margins. A field 100 wide with a 2 pixel frame and no margins has 100 - 4 - 4 =
        // 92.
        const auto room = [](const QLineEdit *e) {
            const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
            const QMargins m = e->textMargins();
            return e->width() - 2 * frame - 4 - m.left() - m.right();
        };
        for (const QLineEdit *e : {w.leAddress_1, w.leAddress_3, w.leDownloadStatus})
            QVERIFY2(room(e) >= e->fontMetrics().horizontalAdvance(e->text()),
                     qPrintable(QStringLiteral("%1 '%2': %3 < %4")
                                    .arg(e->objectName(), e->text())
                                    .arg(room(e))
                                    .arg(e->fontMetrics().horizontalAdvance(e->text()))));
        for (int i = 1; i < Ui_DownloadTool::image_rows; ++i)  // the address column stays aligned
            QCOMPARE(w.address[i]->width(), w.address[0]->width());
        // The cast gives the braced list a single element type; the port box is a myQComboBox and
        // the other two are plain combo boxes.
        for (const QComboBox *c : {static_cast<QComboBox *>(w.cbComPort), w.cbChipType, w.cbBaudRate})
            QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->objectName()));
        QVERIFY(w.grab().save("/tmp/dt_download_tool_fields.png"));

        // Shorter texts again: the status field keeps its width, the addresses go back.
        const int statusWidth = w.leDownloadStatus->width();
        // "LOAD" is shorter than "Erasing". The width was read just before, so the last check can
        // tell whether the field shrank with its text.
        emit w.download_status(2);
        w.leAddress_1->setText("0x1000");
        w.leAddress_3->clear();
        // Retried because the layout is worked out again through events, which have not run yet
        // when the texts change.
        QTRY_COMPARE(w.leAddress_1->width(), w.address[0]->maximumWidth());
        // Standing at its own maximum does not yet show that the field shrank. This bound does: it
        // must be narrower than the long address it held before, plus 8 pixels.
        QVERIFY(w.leAddress_1->width() < w.leAddress_1->fontMetrics().horizontalAdvance("0x3FF000") + 8);
        QCOMPARE(w.leDownloadStatus->width(), statusWidth);
    }

    void chipRule()
    {
        ToolUnderTest w;
        // The window starts on TAV1A with UART alone, so this step has to bring USB back into the
        // list and enable the box.
        w.cbChipType->setCurrentText("TAV3A");
        QCOMPARE(items(w.cbSerialMode), QStringList({"UART", "USB"}));
        QVERIFY(w.cbSerialMode->isEnabledTo(w.gpBoxConfig));
        w.cbSerialMode->setCurrentText("USB");
        w.cbChipType->setCurrentText("TAV3B");  // same kind: the choice survives
        QCOMPARE(w.cbSerialMode->currentText(), QString("USB"));
        // TAV2A has no USB entry, so the USB chosen above cannot survive this change.
        w.cbChipType->setCurrentText("TAV2A");
        QCOMPARE(items(w.cbSerialMode), QStringList{"UART"});
        QVERIFY(!w.cbSerialMode->isEnabledTo(w.gpBoxConfig));
        QCOMPARE(w.tav_params.chip_type, QString("TAV2A"));
        w.cbChipType->setCurrentText("TAV4A");
        QCOMPARE(items(w.cbSerialMode), QStringList({"UART", "USB"}));
        // The earlier USB choice is not remembered across a chip without USB: the box starts again
        // at UART.
        QCOMPARE(w.cbSerialMode->currentText(), QString("UART"));
        QVERIFY(w.cbSerialMode->isEnabledTo(w.gpBoxConfig));
    }

    void baudChoice()
    {
        ToolUnderTest w;
        // Index 5 of the form's list is 921600, counting 74880 as 0.
        w.cbBaudRate->setCurrentIndex(5);
        QCOMPARE(w.tav_params.port_baud, 921600);
        // The box is editable, so text that is no number can reach the slot. The last valid rate
        // must stay in the parameters.
        w.slot_baud_rate_select("fast");
        QCOMPARE(w.tav_params.port_baud, 921600);
    }

    // Codes 4 and 5 share their colours, as do 2 and 6, so for these pairs the text alone tells
    // the states apart.
    void statusDisplay_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::newRow("1") << 1 << "SYNC"
                           << "background-color: rgb(0, 0, 255); color: rgb(255, 170, 0);";
        QTest::newRow("2") << 2 << "LOAD"
                           << "background-color: rgb(55, 235, 61); color: rgb(251, 255, 12);";
        QTest::newRow("3") << 3 << "SUCC"
                           << "background-color: rgb(255, 255, 0); color: rgb(6, 18, 255);";
        QTest::newRow("4") << 4 << "FAIL"
                           << "background-color: rgb(255, 0, 0); color: rgb(255, 255, 255);";
        QTest::newRow("5") << 5 << "STOP"
                           << "background-color: rgb(255, 0, 0); color: rgb(255, 255, 255);";
        QTest::newRow("6") << 6 << "Erasing"
                           << "background-color: rgb(55, 235, 61); color: rgb(251, 255, 12);";
    }
    void statusDisplay()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, style);
        ToolUnderTest w;
        // Emitting the window's own signal tests the connection to the display as well as the
        // display itself.
        emit w.download_status(code);
        QCOMPARE(w.leDownloadStatus->text(), text);
        QCOMPARE(w.leDownloadStatus->styleSheet(), style);
        // 0 and 7 lie just outside the known range of 1 to 6, and -1 covers a negative code.
        for (int other : {0, 7, -1}) {  // unknown codes change nothing
            emit w.download_status(other);
            QCOMPARE(w.leDownloadStatus->text(), text);
            QCOMPARE(w.leDownloadStatus->styleSheet(), style);
        }
        // A value below 100 is shown as reported; the special handling of 100 is covered by
        // progressFullOnlyOnSuccess().
        emit w.download_progressBar(42);
        QCOMPARE(w.progressBar->value(), 42);
        emit w.get_mac("MAC:01:02:03:04:05:06");
        QCOMPARE(w.teMac->toPlainText(), QString("MAC:01:02:03:04:05:06"));
    }

    // A full bar means the run succeeded: the engine's last progress report comes while the
    // last block is still being written, and a run stopped or failed then must not look done.
    void progressFullOnlyOnSuccess_data()
    {
        QTest::addColumn<QList<int>>("statuses");  // after SYNC and a report of 100
        QTest::addColumn<int>("shown");
        QTest::newRow("still writing") << QList<int>{2} << 99;
        QTest::newRow("stopped") << QList<int>{2, 5} << 99;
        QTest::newRow("failed") << QList<int>{2, 4} << 99;
        QTest::newRow("succeeded") << QList<int>{2, 3} << 100;
    }
    // The bar follows the reports up to 99. A report of 100 shows as 99 until status 3 arrives,
    // and that status is what fills the bar.
    void progressFullOnlyOnSuccess()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, shown);
        ToolUnderTest w;
        emit w.download_status(1);
        emit w.download_progressBar(0);
        emit w.download_progressBar(50);
        QCOMPARE(w.progressBar->value(), 50);
        emit w.download_progressBar(100);
        // Statuses come after the report of 100, in order. With {2, 3} the bar stays at 99 through
        // the 2 and goes to 100 on the 3; with {2, 5} nothing ever fills it.
        for (int s : statuses) emit w.download_status(s);
        QCOMPARE(w.progressBar->value(), shown);
        // The next run starts from its own reports again.
        emit w.download_status(1);
        emit w.download_progressBar(100);
        // In the "succeeded" row the bar stood at 100 before this. Seeing 99 shows that the new
        // SYNC ended the earlier success, so a second run has to earn its full bar too.
        QCOMPARE(w.progressBar->value(), 99);
    }

    void loadModeRows()
    {
        // The window starts in RAM mode with only row 1 usable, so the switch to Flash has to
        // enable the other rows and all the addresses.
        ToolUnderTest w;
        w.cbLoadMode->setCurrentText("Flash");
        QCOMPARE(w.download_mode, QString("Flash"));
        for (int i = 0; i < Ui_DownloadTool::image_rows; ++i) {
            QVERIFY(w.selectBin[i]->isEnabledTo(w.gpBoxConfig));
            QVERIFY(w.binFile[i]->isEnabledTo(w.gpBoxConfig));
            QVERIFY(w.selectBinButton[i]->isEnabledTo(w.gpBoxConfig));
            QVERIFY(w.address[i]->isEnabledTo(w.gpBoxConfig));
        }
        QVERIFY(w.cbSelectBin_1->isChecked());  // ticks are left as they are
        // Row 1's address is coloured now that the mode is not RAM.
        w.cbSelectBin_1->setChecked(false);
        w.cbSelectBin_1->setChecked(true);
        QCOMPARE(w.leAddress_1->styleSheet(), green);
        // Leaves row 3 as the only ticked row, the opposite of what RAM allows. Going back to RAM
        // must then both tick row 1 and untick row 3.
        w.cbSelectBin_3->setChecked(true);
        w.cbSelectBin_1->setChecked(false);
        w.cbLoadMode->setCurrentText("RAM");
        QVERIFY(w.cbSelectBin_1->isChecked());
        QVERIFY(!w.cbSelectBin_3->isChecked());
        QCOMPARE(w.leBinFile_3->styleSheet(), white);
        QVERIFY(!w.leAddress_1->isEnabledTo(w.gpBoxConfig));
    }

    // Path and address are coloured separately by one rule: white while the row is unticked, red
    // when ticked and empty, green when ticked and filled.
    void rowColours()
    {
        ToolUnderTest w;
        w.cbLoadMode->setCurrentText("Flash");
        w.cbSelectBin_2->setChecked(true);
        QCOMPARE(w.leBinFile_2->styleSheet(), red);
        QCOMPARE(w.leAddress_2->styleSheet(), red);
        // No such file exists. The colour only says that something was entered; whether it can be
        // read is checked when a run starts.
        w.leBinFile_2->setText("x.bin");
        QCOMPARE(w.leBinFile_2->styleSheet(), green);
        QCOMPARE(w.leAddress_2->styleSheet(), red);  // a ticked row without address shows red
        w.leAddress_2->setText("2000");
        QCOMPARE(w.leAddress_2->styleSheet(), green);
        w.leBinFile_2->clear();
        QCOMPARE(w.leBinFile_2->styleSheet(), red);
        w.cbSelectBin_2->setChecked(false);
        QCOMPARE(w.leBinFile_2->styleSheet(), white);
        QCOMPARE(w.leAddress_2->styleSheet(), white);
        w.leAddress_2->setText("3000");  // an unticked row stays white whatever is typed
        QCOMPARE(w.leAddress_2->styleSheet(), white);
    }

    void browse()
    {
        ToolUnderTest w;
        // The group is off until a port opens, and widgets in a disabled group take no mouse
        // clicks.
        w.gpBoxConfig->setEnabled(true);  // as with the port open
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Row 3 and its button are enabled only in Flash mode.
        w.cbLoadMode->setCurrentText("Flash");
        w.openAnswer = imageB;
        QTest::mouseClick(w.pbSelectBin_3, Qt::LeftButton);
        QCOMPARE(w.leBinFile_3->text(), imageB);
        QCOMPARE(w.bin_path, QFileInfo(imageB).path());
        w.openAnswer = imageA;
        // Called by name from here on, as the button's signal would do. "pbSelectBin" without a
        // number is row 1.
        w.slot_select_bin("pbSelectBin");
        QCOMPARE(w.leBinFile_1->text(), imageA);
        w.openAnswer.clear();  // cancelled: the row keeps its image, the next dialog its folder
        w.slot_select_bin("pbSelectBin_3");
        QCOMPARE(w.leBinFile_3->text(), imageB);
        QCOMPARE(w.bin_path, QFileInfo(imageA).path());
        w.slot_select_bin("pbSelectBin");
        QCOMPARE(w.leBinFile_1->text(), imageA);
        // The first dialog starts in "./Bin", made absolute against the working directory. After
        // that each starts in the folder of the image picked last, and since a cancelled dialog
        // changes nothing, the last two are the same.
        QCOMPARE(w.asked,
                 QStringList({"open:" + tmp.path() + "/Bin", "open:" + QFileInfo(imageB).path(),
                              "open:" + QFileInfo(imageA).path(), "open:" + QFileInfo(imageA).path()}));
    }

    void logTools()
    {
        ToolUnderTest w;
        w.tbSerialDownload->setPlainText("line one\nline two");
        // The old content is longer than the log on purpose: writing over it without cutting the
        // file would leave a tail, and the comparison below would see it.
        const QString target = write("saved.txt", "old content that is longer than the log text");
        w.saveAnswer = target;
        w.pbLogSave->click();
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QString("line one\nline two"));
        // A name without a suffix under the text filter gets ".txt".
        w.saveAnswer = tmp.filePath("plain");
        w.pbLogSave->click();
        QVERIFY(QFile::exists(tmp.filePath("plain.txt")));
        // A full disk: the log saved before stays as it was, and the pane says why.
        SmallDisk disk(256);
        // The small disk cannot be had on every machine. Without it only this case is left out,
        // with the reason in the output, and the rest of the test goes on.
        if (disk.ok()) {
            w.saveAnswer = disk.path("saved.txt");
            QFile old_log(w.saveAnswer);
            QVERIFY(old_log.open(QIODevice::WriteOnly));
            old_log.write("older log");
            old_log.close();
            // Filled only after the older log is written, as that write needs space of its own.
            disk.fill_leaving(0);
            // Far more text than the 9 bytes of the older log, so it cannot simply take the place
            // of those on the full disk.
            w.tbSerialDownload->setPlainText(QString(20000, 'z'));
            // Has to exist before the click, because the message comes while the save is failing.
            CoutCapture out;
            w.pbLogSave->click();
            QVERIFY(old_log.open(QIODevice::ReadOnly));
            QCOMPARE(old_log.readAll(), QByteArray("older log"));
            QVERIFY2(out.text().contains("the log was not saved"), qPrintable(out.text()));
        } else {
            qInfo("full-disk case skipped: %s", qPrintable(disk.reason()));
        }
        // An empty answer is a cancelled dialog. The slot is called directly, and the log is still
        // there for the clear button to remove.
        w.saveAnswer.clear();
        w.slot_log_save();  // cancelled: nothing happens
        w.pbLogClear->click();
        QCOMPARE(w.tbSerialDownload->toPlainText(), QString());
    }

    void combineFromWindow()
    {
        ToolUnderTest w;
        // Messages pile up in here, so clear() comes before each step and the checks then see that
        // step alone.
        LogCapture records(w.logger());
        w.cbLoadMode->setCurrentText("Flash");
        w.cbChipType->setCurrentText("TAV3A");
        w.slot_combine_bin();  // row 1 ticked but empty path: nothing to combine
        QCOMPARE(
            records.messages("ERROR"),
            QStringList{"***************** the bin list is empty, please select bin! *****************"});
        QVERIFY(w.asked.isEmpty());

        records.clear();
        // Row 1 is ticked from the start, so filling in its path and address is enough to include
        // it. Row 4 has to be ticked as well.
        w.leBinFile_1->setText(imageA);
        w.leAddress_1->setText("0x1000");
        w.cbSelectBin_4->setChecked(true);
        w.leBinFile_4->setText(imageB);
        // Typed without "0x" but still read as hexadecimal, so it means 0x1040.
        w.leAddress_4->setText("1040");
        w.pbLogClear_2->click();
        // The list alternates path and address, with addresses as decimal text: 0x1000 is 4096 and
        // 0x1040 is 4160. Rows 2 and 3 are unticked and leave no entries.
        QCOMPARE(w._combine_bin_addr, QStringList({imageA, "4096", imageB, "4160"}));
        QCOMPARE(records.messages("ERROR"), QStringList());
        QCOMPARE(records.messages("DEBUG").last(),
                 QString("******************* combine multi bin successfully! *******************"));
        QCOMPARE(w.asked, QStringList{"combined:./combin_bin"});
        // Part of the file name varies, so it is found by pattern. Exactly one match also shows
        // that the attempt with an empty path wrote no file.
        const QStringList made = QDir("combin_bin").entryList({"TAV3A_combine_bin_*.bin"}, QDir::Files);
        QCOMPARE(made.size(), 1);
        QFile out(QDir("combin_bin").filePath(made.first()));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The file begins at the lowest address, not at 0: 0x20 bytes of 'a' for 0x1000 to 0x101F,
        // 0x20 bytes of 0xFF for the gap up to 0x103F, then 0x10 bytes of 'b', which makes 80
        // bytes.
        QCOMPARE(out.readAll(), QByteArray(0x20, 'a') + QByteArray(0x20, '\xff') + QByteArray(0x10, 'b'));

        // Overlap: refused with both rows named, the dialog is not shown.
        records.clear();
        // 0x1010 falls inside row 1, whose 0x20 bytes reach 0x101F.
        w.leAddress_4->setText("1010");
        w.slot_combine_bin();
        QCOMPARE(records.messages("ERROR").size(), 1);
        QVERIFY(records.messages("ERROR").first().contains("Row 1"));
        QVERIFY(records.messages("ERROR").first().contains("row 4"));
        // Still the single entry from the successful combine, so the refused one showed nothing.
        QCOMPARE(w.asked.size(), 1);
    }

    void openAndClose()
    {
        ToolUnderTest w;
        LogCapture records(w.logger());
        PtyDut dut;
        // The captured log is the failure text, so a port that does not open explains itself in
        // the test output.
        QVERIFY2(openOn(w, dut), qPrintable(records.records().join('\n')));
        QCOMPARE(controls(w), portOpen);
        QVERIFY(w._ser && w._ser->is_open());
        QCOMPARE(records.messages("DEBUG").last(), "Open " + dut.slave_path() + " success!");
        w.pbCloseCom->click();
        // Accepts both ways of letting go of the port: no transport left at all, or one that is
        // closed.
        QVERIFY(!(w._ser && w._ser->is_open()));
        QCOMPARE(controls(w), portClosed);
        QCOMPARE(records.messages("DEBUG").last(), "Close com" + dut.slave_path() + " success!");

        // Nothing exists at this path, so opening it fails. The window words that failure as
        // "occupied", just as for a port in use.
        w.cbComPort->addItem(tmp.filePath("ttyNONE"));
        w.cbComPort->setCurrentIndex(w.cbComPort->count() - 1);
        w.pbOpenCom->click();
        QCOMPARE(records.messages("WARNING").last(), "Access " + tmp.filePath("ttyNONE") + " is occupied!");
        QCOMPARE(controls(w), portClosed);

        // Held by another window of the program (the console, hidden while this one is shown):
        // the user is told where to close it.
        QWidget console;
        // The title is what the second warning uses to tell the user which window to go to.
        console.setWindowTitle("TavRFTestTool");
        // Only the program's own record of who holds which port is changed; the path still cannot
        // be opened. The record is what adds the second warning to the first.
        port_holder::set_held_port(&console, tmp.filePath("ttyNONE"));
        records.clear();
        w.pbOpenCom->click();
        QCOMPARE(
            records.messages("WARNING"),
            QStringList(
                {"Access " + tmp.filePath("ttyNONE") + " is occupied!",
                 tmp.filePath("ttyNONE") +
                     " is open in the TavRFTestTool window: close it there (Close), then open it here."}));
        // Its own port is not another window's.
        QVERIFY2(openOn(w, dut), qPrintable(records.records().join('\n')));
        QCOMPARE(port_holder::held_port(&w), dut.slave_path());
        // The second argument is the window that asks, and its own port does not count. Asked for
        // this window the answer is empty; asked for the console it is this window's title.
        QCOMPARE(port_holder::holder_of(dut.slave_path(), &w), QString());
        QCOMPARE(port_holder::holder_of(dut.slave_path(), &console), QString("DownloadTool"));
        w.pbCloseCom->click();
        // Closing must also clear the record, or other windows would go on being told that the
        // port is held here.
        QCOMPARE(port_holder::held_port(&w), QString());
    }

    // A start stopped by its checks keeps the port open and starts nothing.
    void startRefused_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("rows");  // path|address for rows 1-4, "-" = unticked
        QTest::addColumn<QString>("warning");
        // "|" is a ticked row with both path and address empty, unlike "-", which unticks the row.
        QTest::newRow("RAM without image") << "RAM" << QStringList{"|"} << "Please select correct bin!!";
        QTest::newRow("RAM not a .bin")
            << "RAM" << QStringList{"notes.txt|"} << "Please select correct bin!!";
        // The name ends in ".bin" and so passes the check that stops "notes.txt"; it is reading
        // the file that fails.
        QTest::newRow("RAM missing image")
            << "RAM" << QStringList{"gone.bin|"} << "Row 1: can not read bin file \"gone.bin\"!";
        QTest::newRow("flash nothing ticked")
            << "Flash" << QStringList{"-", "-", "-", "-"} << "Please select bin or enable bin!!";
        QTest::newRow("flash not a .bin")
            << "Flash" << QStringList{"-", "notes.txt|1000"} << "Please select correct bin!!";
        // The "k" is no hexadecimal digit. Row 1 is in order, so the check has to go on past good
        // rows, and the message counts rows from 1.
        QTest::newRow("flash bad address") << "Flash" << QStringList{"a.bin|1000", "-", "b.bin|20k0"}
                                           << "Row 3: address \"20k0\" is not a hexadecimal flash address!";
        QTest::newRow("flash ticked row without address")
            << "Flash" << QStringList{"a.bin|1000", "b.bin|"}
            << "Row 2 (b.bin) is ticked but has no flash address: enter its address or untick it!!";
        QTest::newRow("flash missing image")
            << "Flash" << QStringList{"-", "gone.bin|3000"} << "Row 2: can not read bin file \"gone.bin\"!";
    }
    void startRefused()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, rows);
        QFETCH(QString, warning);
        // The file really exists, so it is its suffix that gets it refused and not a failed read.
        // "gone.bin" is never written.
        write("notes.txt", "x");
        ToolUnderTest w;
        LogCapture records(w.logger());
        PtyDut dut;
        QVERIFY(openOn(w, dut));
        w.cbLoadMode->setCurrentText(mode);
        for (int i = 0; i < Ui_DownloadTool::image_rows; ++i) {
            // Rows left out at the end of the list count as unticked, so the data names only the
            // rows that matter.
            const QString row_text = i < rows.size() ? rows[i] : "-";
            w.selectBin[i]->setChecked(row_text != "-");
            if (row_text == "-") continue;
            // "a.bin|1000" splits into "a.bin" and "1000". "notes.txt|" gives an empty address,
            // which also wipes the 0x1000 the form puts in row 1.
            w.binFile[i]->setText(row_text.section('|', 0, 0));
            w.address[i]->setText(row_text.section('|', 1, 1));
        }
        // Opening the port and filling the rows may have logged something; from here on only the
        // start's own messages count.
        records.clear();
        w.pbLoadBin->click();
        QCOMPARE(records.messages("WARNING"), QStringList{warning});
        QCOMPARE(controls(w), portOpen);
        QVERIFY(w._ser && w._ser->is_open());
        // No image may stay queued from a refused start, not even the good row 1 that comes before
        // a bad row 3.
        QVERIFY(w.tav_params.addr_filename.empty());
    }

    void closeReturnsToConsole()
    {
        ToolUnderTest w;
        w.show();
        QSignalSpy back(&w, &TavDownloadTool::show_main_win_signal);
        // close() returns true only if the window accepts the close event.
        QVERIFY(w.close());
        // Exactly one signal, because the receiver is meant to bring the console back once per
        // close.
        QCOMPARE(back.count(), 1);
        QCOMPARE(back.at(0).at(0).toString(), QString("close download ui."));
    }

    // The window is only hidden when closed: the port it held must be free for the console.
    void closeReleasesPort()
    {
        ToolUnderTest w;
        LogCapture records(w.logger());
        PtyDut dut;
        QVERIFY2(openOn(w, dut), qPrintable(records.records().join('\n')));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // While the window holds the port, nobody else can open it.
        QVERIFY(!serial_link::make_transport(dut.slave_path(), 115200)->open());
        // The port is still open at this point, so closing the window has to do the work of the
        // Close button as well.
        QVERIFY(w.close());
        QVERIFY(!(w._ser && w._ser->is_open()));
        QCOMPARE(controls(w), portClosed);
        QCOMPARE(port_holder::held_port(&w), QString());
        QCOMPARE(records.messages("DEBUG").last(), "Close com" + dut.slave_path() + " success!");
        // Opens the device from outside the window, which shows that the port itself is free and
        // not just marked as closed. The simulator is still alive, so there is something to open.
        const auto other = serial_link::make_transport(dut.slave_path(), 115200);
        QVERIFY2(other->open(), qPrintable(other->error_string()));
        other->close();
    }

    // A network address typed into the port box is in no list of ports: a refill keeps it.
    void portRefillKeepsTypedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("kept");
        // The two addresses with a scheme are kept. The plain device path in the last row is
        // dropped, since a device missing from the refilled list is gone.
        QTest::newRow("rfc2217") << "rfc2217://lab-box:4001" << true;
        QTest::newRow("raw socket") << "socket://10.0.0.7:5000" << true;
        QTest::newRow("device gone") << "/dev/ttyTAV-gone" << false;
    }
    void portRefillKeepsTypedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(bool, kept);
        ToolUnderTest w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.cbComPort->setEditText(typed);
        QTest::mousePress(w.cbComPort, Qt::LeftButton);  // refills the list and opens it
        w.cbComPort->hidePopup();
        QCOMPARE(w.cbComPort->currentText() == typed, kept);
        // A kept address must also be an entry of the list, not just text left standing in the
        // edit line.
        QVERIFY(!kept || w.cbComPort->findText(typed) >= 0);
        QTest::mousePress(w.cbComPort, Qt::LeftButton);  // a second refill keeps it once
        w.cbComPort->hidePopup();
        QCOMPARE(w.cbComPort->currentText() == typed, kept);
        int copies = 0;
        for (int i = 0; i < w.cbComPort->count(); ++i) copies += w.cbComPort->itemText(i) == typed;
        // Each match adds 1. An address added anew at every refill would be there twice after the
        // two presses.
        QCOMPARE(copies, kept ? 1 : 0);
    }

    // What a run showed belongs to its DUT: Close clears it, another chip clears the images too.
    void staleStateCleared()
    {
        ToolUnderTest w;
        PtyDut dut;
        QVERIFY(openOn(w, dut));
        w.cbLoadMode->setCurrentText("Flash");
        w.leBinFile_1->setText(imageA);
        w.leBinFile_2->setText(imageB);
        // The display slots are called directly to leave the window as a finished run would,
        // without running one.
        w.download_status_update(3);
        w.download_progressBar_update(100);
        w.write_mac("MAC:02:00:00:00:00:01");
        w.pbCloseCom->click();
        QCOMPARE(w.leDownloadStatus->text(), QString("IDLE"));
        QCOMPARE(w.progressBar->value(), 0);
        QCOMPARE(w.teMac->toPlainText(), QString());
        QCOMPARE(w.leBinFile_1->text(), imageA);  // the same chip: its images stay

        // Close has already put the status back to IDLE. Setting it to FAIL again makes sure the
        // next check sees the chip change clear it.
        w.download_status_update(4);
        w.cbChipType->setCurrentText("TAV5A");
        QCOMPARE(w.leDownloadStatus->text(), QString("IDLE"));
        // Images are built for one chip, so a new chip empties the path in all rows, including the
        // unticked row 2 filled above.
        for (int i = 0; i < Ui_DownloadTool::image_rows; ++i) QCOMPARE(w.binFile[i]->text(), QString());
        QCOMPARE(w.leAddress_1->text(), QString("0x1000"));  // addresses are the user's layout
    }
};

QTEST_MAIN(TestDownloadTool)
#include "tst_download_tool.moc"

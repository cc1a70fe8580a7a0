// The download tool window driving real runs against the simulated boot loader over a pty:
// flash, RAM, erase, stop, failed runs and what the log pane receives.
#include "download/ui/TavDownloadTool.h"

#include "download/firmware_image.h"
#include "download/ui/tool_window_support.h"
#include "resource/widgets/myQComboBox.h"
#include "support/image_files.h"
#include "support/sim_chip.h"
#include "support/test_capture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Bytes that do not compress and do not look like a firmware image.
QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x >> 24);
    }
    if (!b.isEmpty()) b[0] = 0x11;
    return b;
}

QList<int> codes(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy) out << args.at(0).toInt();
    return out;
}

// The window with its erase question answered by the test.
class RunWindow : public TavDownloadTool {
public:
    bool eraseAnswer = true;
    int eraseAsked = 0;

protected:
    bool ask_erase_flash() override
    {
        ++eraseAsked;
        return eraseAnswer;
    }
};

// A window on a simulated chip, its port open, its output routed into its pane.
struct Rig : SimChip {
    explicit Rig(const QString &chip) : SimChip(chip) { w.cbChipType->setCurrentText(chip); }
    ~Rig() { WindowOutput::release(w.std); }
    bool open()
    {
        if (!start() || !tmp.isValid()) return false;
        w.std_DownloadTool();
        records = std::make_unique<LogCapture>(*w.log);
        w.cbComPort->addItem(port());
        w.cbComPort->setCurrentIndex(w.cbComPort->count() - 1);
        w.pbOpenCom->click();
        return w.state() == TavDownloadTool::State::PortOpen;
    }
    void row(int n, const QString &path, const QString &address)
    {
        w.selectBin[n - 1]->setChecked(true);
        w.binFile[n - 1]->setText(path);
        w.address[n - 1]->setText(address);
    }
    bool waitStatus(const QString &text, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (w.leDownloadStatus->text() != text && t.elapsed() < ms) QTest::qWait(10);
        return w.leDownloadStatus->text() == text;
    }

    QTemporaryDir tmp;
    RunWindow w;
    std::unique_ptr<LogCapture> records;
};

}  // namespace

class TestDownloadToolRun : public QObject {
    Q_OBJECT

private slots:
    void flashTwoImages()
    {
        Rig r("TAV3A");
        QVERIFY2(r.open(), qPrintable(r.dut.error()));
        r.rom().fill_flash(0x1000, QByteArray(0x3000, '\x5a'));  // old content in the gap
        const QByteArray a = noise(0x900, 1), b = noise(0x1234, 2);
        const QString pa = write_image(r.tmp, "a.bin", a), pb = write_image(r.tmp, "b.bin", b);
        r.w.cbLoadMode->setCurrentText("Flash");
        r.row(1, pa, "1000");
        r.row(3, pb, "0x3000");
        QSignalSpy status(&r.w, &TavDownloadTool::download_status);
        r.w.show();
        r.w.pbLoadBin->click();
        QCOMPARE(controls(r.w), runStarted);
        QVERIFY(r.waitStatus("SUCC"));
        QCOMPARE(codes(status), QList<int>({1, 2, 3}));
        QCOMPARE(controls(r.w), portOpen);  // download_done reopened the port
        QVERIFY(r.w._ser && r.w._ser->is_open());
        QCOMPARE(r.w.progressBar->value(), 100);
        QVERIFY(r.w.teMac->toPlainText().startsWith("MAC:"));
        QCOMPARE(r.rom().flash(0x1000, a.size()), a);
        QCOMPARE(r.rom().flash(0x3000, b.size()), b);
        QVERIFY(r.w.tav_params.addr_filename.empty());  // the file list is emptied after the start
        // Printed lines (the worker's too) and log records reach the window's pane.
        QTRY_VERIFY(r.w.tbSerialDownload->toPlainText().contains("Hash of data verified."));
        const QString pane = r.w.tbSerialDownload->toPlainText();
        QVERIFY(pane.contains(QStringLiteral("['%1', '%2']").arg(pa, pb)));
        QVERIFY(pane.contains("\n" + r.dut.slave_path() + "\n"));
        QVERIFY(pane.contains("DEBUG:Load flash..."));
        QVERIFY(r.w.grab().save("/tmp/dt_download_tool_succ.png"));
    }

    void ramDownload()
    {
        Rig r("TAV3A");
        QVERIFY(r.open());
        const QString image =
            write_image(r.tmp, "test_fw.bin", firmware_image::sample_test_firmware("TAV3A", 8 * 1024));
        r.w.leBinFile_1->setText(image);
        QSignalSpy status(&r.w, &TavDownloadTool::download_status);
        r.w.pbLoadBin->click();
        QVERIFY(r.waitStatus("SUCC"));
        QCOMPARE(codes(status), QList<int>({1, 2, 3}));
        QCOMPARE(controls(r.w), portOpen);
        QVERIFY(!r.rom().in_boot_mode());  // the image was started
    }

    void eraseIgnoresRows()
    {
        Rig r("TAV4A");
        QVERIFY(r.open());
        r.rom().fill_flash(0, QByteArray(0x4000, '\x00'));
        r.w.cbLoadMode->setCurrentText("Flash");
        r.row(1, r.tmp.filePath("gone.bin"), "zz");  // would stop a flash start
        r.row(2, "", "");
        QSignalSpy status(&r.w, &TavDownloadTool::download_status);
        // Erasing wipes the whole chip: the user is asked first, and a "no" leaves it alone.
        r.w.eraseAnswer = false;
        r.w.pbErase->click();
        QCOMPARE(r.w.eraseAsked, 1);
        QCOMPARE(controls(r.w), portOpen);
        QVERIFY(!r.w.thread_load);
        QVERIFY(r.records->records().contains("INFO:Erase cancelled: the flash is unchanged."));
        r.w.eraseAnswer = true;
        r.w.pbErase->click();
        QCOMPARE(r.w.eraseAsked, 2);
        QVERIFY(r.waitStatus("SUCC"));
        QCOMPARE(codes(status), QList<int>({1, 6, 3}));
        QCOMPARE(controls(r.w), portOpen);
        QCOMPARE(r.w.download_mode, QString("Flash"));  // the load mode is applied again
        QCOMPARE(r.rom().flash(0, 0x4000), QByteArray(0x4000, '\xff'));
    }

    void stopMidTransfer()
    {
        Rig r("TAV2A");  // written uncompressed from this window: a long transfer
        QVERIFY(r.open());
        r.rom().set_pacing(true);
        r.w.cbLoadMode->setCurrentText("Flash");
        r.row(1, write_image(r.tmp, "big.bin", noise(96 * 1024, 3)), "0x10000");
        r.w.show();
        r.w.pbLoadBin->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.w.leDownloadStatus->text() == "LOAD" && r.w.progressBar->value() > 0,
                                 20000);
        QVERIFY(r.w.grab().save("/tmp/dt_download_tool_load.png"));

        QSignalSpy status(&r.w, &TavDownloadTool::download_status);
        QSignalSpy progress(&r.w, &TavDownloadTool::download_progressBar);
        QSignalSpy done(&r.w, &TavDownloadTool::download_done);
        r.records->clear();
        r.w.pbStopLoad->click();
        QCOMPARE(r.w.leDownloadStatus->text(), QString("STOP"));
        // The user is told what the DUT holds now.
        QVERIFY2(r.records->records().contains("WARNING:" + TavDownloadTool::stopped_run_message("Flash")),
                 qPrintable(r.records->records().join('\n')));
        QVERIFY(TavDownloadTool::stopped_run_message("Flash").contains("partly written"));
        QVERIFY(r.w._ser && r.w._ser->is_open());  // reopened at once: the run let go of the port
        QCOMPARE(controls(r.w), portOpen);
        QVERIFY(r.w.thread_load->isFinished());
        QTest::qWait(500);
        QCOMPARE(codes(status), QList<int>{5});  // nothing from the engine after the stop
        QCOMPARE(progress.count(), 0);
        QCOMPARE(done.count(), 0);
        QCOMPARE(r.w.leDownloadStatus->text(), QString("STOP"));
        QVERIFY(r.w.grab().save("/tmp/dt_download_tool_stop.png"));

        r.records->clear();
        r.w.slot_stop_load_bin();  // again, with no run: still usable, and nothing was cut short
        QCOMPARE(r.w.leDownloadStatus->text(), QString("STOP"));
        QVERIFY(r.records->messages("WARNING").isEmpty());
        QCOMPARE(controls(r.w), portOpen);

        // The next run works on the same port once the chip is reset, as a user would. Answers
        // to the cancelled blocks were still due on the paced wire; the reset loses them, or they
        // would hold back the answers to every sync try of the erase.
        r.rom().set_pacing(false);
        r.rom().reset_to_firmware();
        r.rom().clear_requests();
        r.w.pbErase->click();
        QVERIFY2(r.waitStatus("SUCC"), qPrintable(r.rom().requests().join(',')));
        QCOMPARE(r.rom().flash(0x10000, 0x100), QByteArray(0x100, '\xff'));
    }

    // While a run owns the port the port row is off; closing the window during the run leaves
    // the port free when the run ends (the window does not take it back unseen).
    void closedDuringRunLeavesPortFree()
    {
        Rig r("TAV3A");
        QVERIFY(r.open());
        r.rom().set_pacing(true);
        r.w.cbLoadMode->setCurrentText("Flash");
        r.row(1, write_image(r.tmp, "a.bin", noise(24 * 1024, 5)), "0x10000");
        r.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.w));
        r.w.pbLoadBin->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.w.leDownloadStatus->text() == "LOAD" && r.w.progressBar->value() > 0,
                                 20000);
        QCOMPARE(controls(r.w), runStarted);
        QVERIFY(!r.w.pbOpenCom->isEnabled() && !r.w.cbChipType->isEnabled() && !r.w.cbComPort->isEnabled());
        QVERIFY(r.w.close());
        QVERIFY(r.waitStatus("SUCC", 60000));
        QTRY_VERIFY(r.w.thread_load->isFinished());
        QTest::qWait(100);
        QVERIFY(!(r.w._ser && r.w._ser->is_open()));
        QCOMPARE(controls(r.w), portClosed);
        const auto console = serial_link::make_transport(r.port(), 115200);
        QVERIFY2(console->open(), qPrintable(console->error_string()));
        console->close();
    }

    // Runs that fail give the port row back; "Open" continues.
    void failedRuns_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("record");
        QTest::newRow("no sync") << "nosync"
                                 << "WARNING:Sync fail...";
        QTest::newRow("rows without paths") << "empty"
                                            << "DEBUG:Bin file is empty!";
        QTest::newRow("line dies mid-transfer") << "drop"
                                                << "WARNING:Load bin fail...";
    }
    void failedRuns()
    {
        QFETCH(QString, fault);
        QFETCH(QString, record);
        Rig r("TAV3A");
        QVERIFY(r.open());
        r.w.cbLoadMode->setCurrentText("Flash");
        if (fault == "empty") {
            r.row(1, "", "1000");
            r.row(2, "", "");
        } else {
            r.row(1, write_image(r.tmp, "a.bin", noise(0x8000, 4)), "1000");
        }
        if (fault == "nosync") r.rom().faults().no_sync_answer = true;
        if (fault == "drop") r.rom().faults().drop_link_at_block = 1;
        r.w.pbLoadBin->click();
        QVERIFY(r.waitStatus("FAIL", 60000));
        QTRY_VERIFY(r.w.thread_load->isFinished());
        QVERIFY2(r.records->records().contains(record), qPrintable(r.records->records().join('\n')));
        // The run has let go of the port: the port row is back for "Open".
        QTRY_COMPARE(controls(r.w), portClosed);
        QVERIFY(!(r.w._ser && r.w._ser->is_open()));
        if (fault != "drop") {
            r.w.pbOpenCom->click();
            QCOMPARE(controls(r.w), portOpen);
        }
    }
};

QTEST_MAIN(TestDownloadToolRun)
#include "tst_download_tool_run.moc"

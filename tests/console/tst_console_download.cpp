// The console's test firmware download pane end to end: the real widgets, the download engine
// on its worker and the simulated chip (boot ROM and test firmware) on a pseudo-terminal.
#include "console/Manual_Total_Part.h"

#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_identity.h"
#include "link/chn.h"
#include "resource/widgets/myQComboBox.h"
#include "support/test_capture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <iostream>
#include <memory>

namespace {
class TestConsole : public Manual_Total_Part {
public:
    using Manual_Total_Part::Manual_Total_Part;
    QString next_file;
    QStringList asked;

protected:
    QString ask_bin_file(const QString &caption, const QString &folder, const QString &filter) override
    {
        asked << caption + "|" + folder + "|" + filter;
        return next_file;
    }
    bool open_document(const QString &) override { return true; }
};

void choose(QComboBox *box, const QString &text)
{
    int i = box->findText(text);
    if (i < 0) {
        box->addItem(text);
        i = box->findText(text);
    }
    box->setCurrentIndex(i);
}
}  // namespace

class TestConsoleDownload : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StreamCapture> out_, err_;
    std::unique_ptr<TestConsole> w;
    std::unique_ptr<PtyDut> dut;
    QStringList shown;  // leStatus texts in the order they were shown
    QTemporaryDir tmp;

    QString printed() { return out_->text(); }
    QString logged() { return err_->text(); }

    // A console on a simulated `chip`, its connection open at 115200.
    void open_console(const QString &chip)
    {
        PtyDutOptions o;
        o.chip = chip;
        dut = std::make_unique<PtyDut>(o);
        QVERIFY2(dut->start(), qPrintable(dut->error()));
        w = std::make_unique<TestConsole>();
        w->log.emplace(QStringLiteral("test"));
        shown.clear();
        connect(w->leStatus, &QLineEdit::textChanged, w.get(), [this](const QString &t) { shown << t; });
        w->show();
        choose(w->cbChipType, chip);
        choose(w->cbComPort, dut->slave_path());
        choose(w->cbComBaud, QStringLiteral("115200"));
        w->slot_open_serial();
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
    }
    QString write_file(const QString &name, const QByteArray &bytes)
    {
        QFile f(tmp.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return f.fileName();
    }
    void load(const QString &type, const QString &path)
    {
        choose(w->cbLoadType, type);
        w->leBinFile->setText(path);
        QTest::mouseClick(w->pbLoadBin, Qt::LeftButton);
    }
    static void shot(QWidget *wd, const char *name)
    {
        const QString dir = qEnvironmentVariable("TAV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) wd->grab().save(dir + "/" + name);
    }

private slots:
    void init()
    {
        out_ = std::make_unique<StreamCapture>(std::cout);
        err_ = std::make_unique<StreamCapture>(std::cerr);
    }
    void cleanup()
    {
        w.reset();
        dut.reset();
        err_.reset();
        out_.reset();
    }

    void ram_load_reopens_and_the_firmware_talks()
    {
        open_console(QStringLiteral("TAV3A"));
        const bool shots = qEnvironmentVariableIsSet("TAV_SCREENSHOT_DIR");
        sim_boot_loader(dut->sim()).set_pacing(shots);  // a visible load for the pictures
        bool shot_taken = false;
        connect(w->progressBar, &QProgressBar::valueChanged, w.get(), [&](int v) {
            if (v > 40 && !shot_taken) {
                shot_taken = true;
                shot(w.get(), "console_download_during.png");
            }
        });
        out_->clear();
        load(QStringLiteral("RAM"), QStringLiteral("Bin/TAV3A_rf_test.bin"));
        // The connection is closed for the load; the test tabs are off until it reopens.
        QVERIFY(!w->tabWidget->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w->leStatus->text(), QStringLiteral("SUCC"), shots ? 20000 : 8000);
        QCOMPARE(shown, QStringList({"SYNC", "LOAD", "SUCC"}));
        QCOMPARE(w->textEdit->toPlainText(), QStringLiteral("MAC:") + sim_mac(dut->sim()));
        QCOMPARE(w->progressBar->value(), 100);
        QCOMPARE(w->leStatus->styleSheet(),
                 QStringLiteral("background-color: rgb(255, 255, 0);color: rgb(6, 18, 255)"));
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
        // The started firmware's boot text arrives over the reopened connection.
        QTRY_VERIFY_WITH_TIMEOUT(printed().contains("Receive <- rf test mode ready"), 5000);
        QVERIFY(printed().contains("Receive <- TAV3A RF test firmware v1.0.0"));
        QVERIFY(logged().contains("DEBUG:Load bin success!"));
        shot(w.get(), "console_download_after.png");
        // And it answers test commands again.
        QString answer;
        w->session.dut
            .submit_future(
                [&](DutJob &j) { answer = j.chn().runcmd("get_ver", "com_thread").value_or(QString()); })
            .get();
        QCOMPARE(answer, QStringLiteral("OK"));
    }

    void flash_load_lands_at_the_chip_address_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<quint32>("address");
        QTest::newRow("TAV5A") << "TAV5A" << quint32(0x2000);
        QTest::newRow("TAV2A") << "TAV2A" << quint32(0x1000);
    }

    void flash_load_lands_at_the_chip_address()
    {
        QFETCH(QString, chip);
        QFETCH(quint32, address);
        open_console(chip);
        SimBootLoader &rom = sim_boot_loader(dut->sim());
        // Two loads in a row: each writes only its own file.
        const QByteArray first = firmware_image::sample_test_firmware(chip, 40000);
        const QByteArray second = firmware_image::sample_test_firmware(chip, 9000);
        for (const QByteArray &image : {first, second}) {
            shown.clear();
            load(QStringLiteral("Flash"), write_file(QStringLiteral("fw.bin"), image));
            QTRY_VERIFY_WITH_TIMEOUT(shown.contains("SUCC"), 8000);
            QCOMPARE(shown, QStringList({"SYNC", "LOAD", "SUCC"}));
            QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
            QCOMPARE(rom.flash(address, quint32(image.size())), image);
        }
        QVERIFY(w->tav_params.addr_filename.empty());
        QVERIFY(logged().contains(QStringLiteral("DEBUG:['%1']").arg(tmp.filePath("fw.bin"))));
    }

    void refused_starts_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("record");
        QTest::newRow("empty file field") << "TAV3A"
                                          << "RAM"
                                          << "115200"
                                          << ""
                                          << "WARNING:Please select correct bin!!";
        QTest::newRow("not a .bin path") << "TAV3A"
                                         << "Flash"
                                         << "115200"
                                         << "fw.img"
                                         << "WARNING:Please select correct bin!!";
        QTest::newRow("baud not a number")
            << "TAV3A"
            << "RAM"
            << "custom"
            << "Bin/TAV3A_rf_test.bin"
            << "ERROR:Load Bin Fail, Error is :baud rate 'custom' is not a number";
        QTest::newRow("TAV6A in flash mode")
            << "TAV6A"
            << "Flash"
            << "115200"
            << "Bin/TAV3A_rf_test.bin"
            << "ERROR:Load Bin Fail, Error is :TAV6A has no flash address for the test firmware";
        QTest::newRow("file cannot be opened")
            << "TAV3A"
            << "Flash"
            << "115200"
            << "/nonexistent/fw.bin"
            << "ERROR:Load Bin Fail, Error is :could not open /nonexistent/fw.bin: No such file or directory";
    }

    void refused_starts()
    {
        QFETCH(QString, chip);
        QFETCH(QString, type);
        QFETCH(QString, baud);
        QFETCH(QString, path);
        QFETCH(QString, record);
        open_console(chip);
        choose(w->cbComBaud, baud);
        err_->clear();
        load(type, path);
        QVERIFY2(logged().contains(record + "\n"), qPrintable(logged()));
        // Nothing else: the connection stays open, no run, nothing shown.
        QVERIFY(w->tabWidget->isEnabled());
        QCOMPARE(w->leStatus->text(), QStringLiteral("IDLE"));
        QVERIFY(!w->download_pane.load_running());
        QTest::qWait(100);
        QVERIFY(shown.isEmpty());
        QVERIFY(sim_boot_loader(dut->sim()).requests().isEmpty());
    }

    void one_load_at_a_time()
    {
        open_console(QStringLiteral("TAV3A"));
        sim_boot_loader(dut->sim()).set_pacing(true);  // about 5 s on the wire at 115200
        load(QStringLiteral("RAM"), QStringLiteral("Bin/TAV3A_rf_test.bin"));
        // The bounds are generous: the paced load alone takes 5 s on a quiet machine.
        QTRY_COMPARE_WITH_TIMEOUT(w->leStatus->text(), QStringLiteral("LOAD"), 30000);
        // While the load owns the port, neither a second load nor the connection can be asked
        // for: their buttons are off.
        QVERIFY(!w->pbLoadBin->isEnabled());
        QVERIFY(!w->pbOpenCom->isEnabled());
        shot(w.get(), "console_download_controls_off.png");
        err_->clear();
        w->slot_load_test_bin();  // reached some other way, still refused
        QVERIFY(logged().contains(
            QStringLiteral(
                "WARNING:A firmware load is still running on %1; Load Bin is refused until it ends")
                .arg(dut->slave_path())));
        w->slot_open_serial();
        QVERIFY(logged().contains("the connection opens when it ends"));
        QVERIFY(!w->tabWidget->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w->leStatus->text(), QStringLiteral("SUCC"), 60000);
        QCOMPARE(shown, QStringList({"SYNC", "LOAD", "SUCC"}));
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 30000);
        // One load ran: one chip identification, one image started. (The number of SYNCs says
        // nothing: the loader tries again when an answer is slow to come.)
        QCOMPARE(sim_boot_loader(dut->sim()).requests().filter("CHIP_INFO").size(), 1);
        QCOMPARE(sim_boot_loader(dut->sim()).requests().filter("MEM_END").size(), 1);
        QVERIFY(w->pbLoadBin->isEnabled());
        QVERIFY(!w->pbOpenCom->isEnabled());  // the reopened connection has it off
    }

    void engine_failure_leaves_the_window_usable()
    {
        open_console(QStringLiteral("TAV3A"));
        sim_boot_loader(dut->sim()).faults().no_sync_answer = true;
        load(QStringLiteral("RAM"), QStringLiteral("Bin/TAV3A_rf_test.bin"));
        QTRY_COMPARE_WITH_TIMEOUT(w->leStatus->text(), QStringLiteral("FAIL"), 8000);
        QVERIFY(logged().contains("WARNING:Sync fail...\n"));
        QCOMPARE(w->leStatus->styleSheet(),
                 QStringLiteral("background-color: rgb(255, 0, 0);color: rgb(255, 255, 255)"));
        QTest::qWait(200);
        QVERIFY(!w->tabWidget->isEnabled());  // a failed load does not reopen the connection
        QTRY_VERIFY_WITH_TIMEOUT(!w->download_pane.load_running(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(w->pbOpenCom->isEnabled() && w->pbLoadBin->isEnabled(), 3000);
        // The user opens it again.
        QTest::mouseClick(w->pbOpenCom, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->tabWidget->isEnabled(), 5000);
    }

    // What a load showed belongs to the DUT it ran on: a Close clears status, progress and MAC;
    // another chip clears the image as well (it was the other chip's).
    void previous_dut_state_cleared()
    {
        open_console(QStringLiteral("TAV3A"));
        w->leBinFile->setText(QStringLiteral("Bin/TAV3A_rf_test.bin"));
        w->download_status_update(3);
        w->download_progressBar_update(100);
        w->write_mac(QStringLiteral("MAC:02:00:00:00:00:01"));
        QTest::mouseClick(w->pbCloseCom, Qt::LeftButton);
        QCOMPARE(w->leStatus->text(), QStringLiteral("IDLE"));
        QCOMPARE(w->progressBar->value(), 0);
        QCOMPARE(w->textEdit->toPlainText(), QString());
        QCOMPARE(w->leBinFile->text(), QStringLiteral("Bin/TAV3A_rf_test.bin"));

        w->download_status_update(4);
        choose(w->cbChipType, QStringLiteral("TAV5A"));
        QCOMPARE(w->leStatus->text(), QStringLiteral("IDLE"));
        QCOMPARE(w->leBinFile->text(), QString());
        // The same chip again (the band or list refills) clears nothing.
        w->leBinFile->setText(QStringLiteral("Bin/TAV5A_rf_test.bin"));
        w->slot_freq_band_select();
        QCOMPARE(w->leBinFile->text(), QStringLiteral("Bin/TAV5A_rf_test.bin"));
    }

    void select_bin_dialog()
    {
        w = std::make_unique<TestConsole>();
        w->next_file = QStringLiteral("/data/images/fw.bin");
        w->slot_select_test_bin();
        // "./Bin" is the folder beside the working folder, handed to the dialog whole.
        QCOMPARE(w->asked.value(0),
                 QStringLiteral("Open Bin File|%1/Bin|firmware(*.bin);;all(*.*)").arg(QDir::currentPath()));
        QCOMPARE(w->leBinFile->text(), w->next_file);
        QCOMPARE(w->download_pane.bin_path, QStringLiteral("/data/images"));
        w->next_file.clear();  // cancelled: the chosen image and its folder stay
        w->slot_select_test_bin();
        QCOMPARE(w->leBinFile->text(), QStringLiteral("/data/images/fw.bin"));
        QCOMPARE(w->download_pane.bin_path, QStringLiteral("/data/images"));
        w->slot_select_test_bin();
        QCOMPARE(w->asked.value(2), QStringLiteral("Open Bin File|/data/images|firmware(*.bin);;all(*.*)"));
    }
};

QTEST_MAIN(TestConsoleDownload)
#include "tst_console_download.moc"

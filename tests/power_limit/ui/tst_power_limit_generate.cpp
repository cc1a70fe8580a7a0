// Generate in the power limit window against a copy of the shipped tool root: the region text
// rules, the accepted regions, the images each run leaves, the "Generate Bin File" dialog, and
// failures (unknown region, missing template, a non-numeric limit) that leave the window usable.

#include "power_limit/ui/PowerLimitTool.h"
#include "power_limit/ui/power_limit_tool_fixture.h"
#include "support/test_capture.h"

#include <QDirIterator>
#include <QtTest>

namespace {

// Copies files together with the folders that hold them; empty folders are not recreated. Stops at
// the first file that cannot be copied.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // The iterator's paths begin with `from` as given, so cutting that many characters leaves
        // "/system/..." to append. `from` therefore must not end in a slash, or the separator
        // would be cut off too.
        const QString dst = to + src.mid(from.size());
        // QFile::copy does not create folders, so the target's parent has to exist first.
        QDir().mkpath(QFileInfo(dst).path());
        if (!QFile::copy(src, dst)) return false;
        // A copy takes over the source's permissions; if those are read-only, the tests could not
        // save into the copied workbook.
        QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// Files under `folder`, relative to it, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. Sorting lets the tests address files by index: "CE_3" comes
    // before "FCC_2" and "Multi/" before "Single/".
    out.sort();
    return out;
}

}  // namespace

// Each test gets its own copy of the tool root, window and log capture from init(), so it may
// save, delete and generate freely. The usual course is openAndSave(), which enables Generate,
// then generate(), then a look at the files, the errors and the button states.
class TestPowerLimitGenerate : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    std::unique_ptr<ToolUnderTest> w;
    std::unique_ptr<LogCapture> logs;

    // Opens and saves the chip's workbook of the copied root; optionally changes cells first.
    bool openAndSave(const QString &chip, const std::function<void(PowerLimitTool &)> &edit = {})
    {
        // Has to be set before the workbook is opened, so that the window works in the copied root
        // and not in the shipped one.
        w->power_limit_path = root;
        if (!openWorkbook(*w, root + QStringLiteral("/TX_Power_setting/TX_Power_setting_%1.xls").arg(chip),
                          chip))
            return false;
        // The change goes in between opening and saving, so it is part of the saved workbook from
        // which Generate then works.
        if (edit) edit(*w);
        QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
        // Generate becomes available through the save, so its state tells whether opening and
        // saving worked.
        return w->pbGenerateBin->isEnabled();
    }
    // Generates with the region text; returns the folder the dialog was opened on.
    QString generate(const QString &regions)
    {
        w->cbCountrySelect->setEnabled(true);
        w->cbCountrySelect->setCurrentText(regions);
        // Forgets the dialog in which the workbook was selected; the check below counts only what
        // this click brings up.
        w->dialogs.clear();
        // Does nothing while Generate is disabled, so a save has to come before each call.
        QTest::mouseClick(w->pbGenerateBin, Qt::LeftButton);
        // A run that stops early shows no dialog, and the empty result is how the tests recognise
        // it.
        if (w->dialogs.size() != 1) return QString();
        const QStringList parts = w->dialogs.first().split(QLatin1Char('|'));
        if (parts.value(0) != QLatin1String("Generate Bin File") ||
            parts.value(2) != QLatin1String("Init_data_bin(*.bin);;all(*.*)"))
            return QString();
        // No answer is queued for this dialog, so it counts as cancelled; the images are already
        // in the folder by then.
        return parts.value(1);
    }
    // Collects from init() onwards and is not emptied between two generate() calls in one test.
    QStringList errors() const { return logs->messages(QStringLiteral("ERROR")); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        root = dir->filePath(QStringLiteral("Power_limit_table"));
        QVERIFY(copyTree(sampleRoot(), root));
        w = std::make_unique<ToolUnderTest>();
        // The window logs under the same name that LogCapture listens to on the next line; if they
        // differed, errors() would stay empty.
        w->log.emplace(QStringLiteral("test"));
        logs = std::make_unique<LogCapture>(QStringLiteral("test"));
    }
    void cleanup()
    {
        // Taken down in reverse order of creation: the folder goes last because the window works
        // on files inside it.
        logs.reset();
        w.reset();
        dir.reset();
    }

    void twoRegionsOneFolder_data();
    void twoRegionsOneFolder();
    void unknownRegionStops();
    void countryTableRegionsAccepted();
    void multiCountryKeepsOnlyCombined();
    void tav5aSingleAndMulti();
    void missingTemplateIsReported();
    void nonNumericLimitIsReported();
};

void TestPowerLimitGenerate::twoRegionsOneFolder_data()
{
    QTest::addColumn<QString>("chip");
    QTest::newRow("TAV3A") << "TAV3A";
    QTest::newRow("TAV2A") << "TAV2A";
    QTest::newRow("TAV4B") << "TAV4B";
}

// Two regions separated by a comma give one image each, side by side in a single new folder
// directly under the root.
void TestPowerLimitGenerate::twoRegionsOneFolder()
{
    QFETCH(QString, chip);
    QVERIFY(openAndSave(chip));
    const QString folder = generate(QStringLiteral("CE,FCC"));
    QVERIFY2(!folder.isEmpty(), qPrintable(errors().join('\n')));
    QCOMPARE(errors(), QStringList());
    QCOMPARE(w->country_list, (QStringList{"CE", "FCC"}));
    const QStringList files = filesUnder(folder);
    QCOMPARE(files.size(), 2);
    // The name carries the region followed by its certification code, 3 for CE and 2 for FCC.
    QVERIFY(files.at(0).startsWith(chip + QStringLiteral("_init_data_CE_3_")));
    QVERIFY(files.at(1).startsWith(chip + QStringLiteral("_init_data_FCC_2_")));
    QVERIFY(QFileInfo(folder).path() == root);
    // One line names the folder and the images written into it.
    QVERIFY2(
        logs->records().contains(QStringLiteral("INFO:Generated 2 image(s) in %1: %2")
                                     .arg(QDir(folder).absolutePath(), files.join(QStringLiteral(", ")))),
        qPrintable(logs->records().join('\n')));
    // The next generation needs another save.
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate- region+"));
}

void TestPowerLimitGenerate::unknownRegionStops()
{
    QVERIFY(openAndSave(QStringLiteral("TAV3A")));
    // Taken after the save, so the later comparison shows only what Generate adds.
    const QStringList before = filesUnder(root);
    QVERIFY(generate(QStringLiteral("custom")).isEmpty());
    QCOMPARE(errors(), QStringList{"Not support country:custom,only support countries:['SRRC', 'FCC', 'CE', "
                                   "'NCC', 'KCC', 'MIC', 'IC', 'Multi Country Combine', 'Default']"});
    QCOMPARE(filesUnder(root), before);
    QVERIFY(w->dialogs.isEmpty());
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate- region+"));
    // A region among several that is unknown stops before anything is made.
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    // FCC alone would be accepted; the unchanged file list shows that the regions are checked
    // before the first image is written.
    QVERIFY(generate(QStringLiteral("FCC,XYZ")).isEmpty());
    QCOMPARE(filesUnder(root), before);
}

void TestPowerLimitGenerate::countryTableRegionsAccepted()
{
    // "Default" comes from the workbook's Country_Table only.
    QVERIFY(!w->country_code.contains(QStringLiteral("Default")));
    QVERIFY(openAndSave(QStringLiteral("TAV3B")));
    QVERIFY(w->country_code.contains(QStringLiteral("Default")));
    const QString folder = generate(QStringLiteral("Default"));
    QVERIFY2(!folder.isEmpty(), qPrintable(errors().join('\n')));
    const QStringList files = filesUnder(folder);
    QCOMPARE(files.size(), 1);
    // Default has no certification code, so no number stands between the region and the rest of
    // the name.
    QVERIFY(files.first().startsWith(QStringLiteral("TAV3B_init_data_Default_")));
}

void TestPowerLimitGenerate::multiCountryKeepsOnlyCombined()
{
    QVERIFY(openAndSave(QStringLiteral("TAV4A")));
    const QString folder = generate(QStringLiteral("Multi Country"));
    QVERIFY2(!folder.isEmpty(), qPrintable(errors().join('\n')));
    // The shorter text typed above is turned into the full entry name.
    QCOMPARE(w->country_list, QStringList{"Multi Country Combine"});
    const QStringList files = filesUnder(folder);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().contains(QLatin1String("Combined")), qPrintable(files.first()));
    // Default and five regions, one block each, after the header.
    QCOMPARE(QFileInfo(folder + QLatin1Char('/') + files.first()).size(), 144 + 32 + 5 * 128);
}

// For this chip even one region gives two images, a single one and a combined one, each in its own
// subfolder.
void TestPowerLimitGenerate::tav5aSingleAndMulti()
{
    QVERIFY(openAndSave(QStringLiteral("TAV5A")));
    const QString folder = generate(QStringLiteral("FCC"));
    QVERIFY2(!folder.isEmpty(), qPrintable(errors().join('\n')));
    const QStringList files = filesUnder(folder);
    QCOMPARE(files.size(), 2);
    QVERIFY(files.at(0).startsWith(QStringLiteral("Multi/TAV5A_Init_Data_Combined_")));
    QVERIFY(files.at(1).startsWith(QStringLiteral("Single/TAV5A_init_data_FCC_2_")));
    // 272 for the default image, 32 of control info and one 256-byte country block make 560.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/") + files.at(0)).size(), 560);
    QVERIFY2(
        logs->records().contains(QStringLiteral("INFO:Generated 2 image(s) in %1: %2")
                                     .arg(QDir(folder).absolutePath(), files.join(QStringLiteral(", ")))),
        qPrintable(logs->records().join('\n')));
}

void TestPowerLimitGenerate::missingTemplateIsReported()
{
    QDir sys(root + QStringLiteral("/system/TAV3A"));
    // Empties the chip's template folder in the copied root only, before the window opens the
    // workbook.
    for (const QString &f : sys.entryList(QDir::Files)) QVERIFY(sys.remove(f));
    QVERIFY(openAndSave(QStringLiteral("TAV3A")));
    QVERIFY(generate(QStringLiteral("FCC")).isEmpty());
    const QStringList e = errors();
    // At least three errors are expected, but only the texts of the first two are pinned down
    // below.
    QVERIFY(e.size() >= 3);
    QCOMPARE(e.at(0), QStringLiteral("The default init data bin file was not found,such as "
                                     "\"TAV2A_Init_data_bin_v06_20191016.bin\""));
    QCOMPARE(e.at(1), QStringLiteral(
                          "The default phy init excel was not found,such as \"phy_7.0_init_param_v6.xls\""));
    QCOMPARE(buttonState(*w), QStringLiteral("select open- save+ generate- region+"));
}

void TestPowerLimitGenerate::nonNumericLimitIsReported()
{
    // The tab is looked up by its title, so the test does not depend on the order of the sheets.
    // Saving the text must succeed; the bad value is to be noticed only by Generate.
    QVERIFY(openAndSave(QStringLiteral("TAV3A"), [](PowerLimitTool &t) {
        for (int i = 0; i < t.twTableSheet->count(); ++i)
            if (t.twTableSheet->tabText(i) == QLatin1String("FCC_2"))
                t.table_of_tab(i)->item(4, 2)->setText(QStringLiteral("abc"));
    }));
    const QStringList before = filesUnder(root);
    QVERIFY(generate(QStringLiteral("FCC")).isEmpty());
    // One bad cell is to give one error, not a chain of them.
    QCOMPARE(errors().size(), 1);
    QVERIFY2(errors().first().contains(QLatin1String("abc")) ||
                 errors().first().contains(QLatin1String("C6")),
             qPrintable(errors().first()));
    // Not even a partial image or a new file is left behind by the failed run.
    QCOMPARE(filesUnder(root), before);
    // Usable: fix the cell, save, generate.
    for (int i = 0; i < w->twTableSheet->count(); ++i)
        if (w->twTableSheet->tabText(i) == QLatin1String("FCC_2"))
            w->table_of_tab(i)->item(4, 2)->setText(QStringLiteral("15.5"));
    QTest::mouseClick(w->pbSaveTable, Qt::LeftButton);
    // A non-empty folder means success. The error list is not compared again, as it still holds
    // the earlier message.
    QVERIFY(!generate(QStringLiteral("FCC")).isEmpty());
}

// The window consists of widgets, which need a full QApplication.
QTEST_MAIN(TestPowerLimitGenerate)
#include "tst_power_limit_generate.moc"

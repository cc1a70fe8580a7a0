// The tavrf command line, run as a process: help texts, exit codes, the gen-init-bin output
// lines and a failed run that writes nothing.
#include "power_limit_samples/plt_samples.h"
#include "support/tavrf_process.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using tavrf_process::Run;
using tavrf_process::tavrf;

// Full paths of the .bin files at any depth below the root, in no guaranteed order, so callers
// filter and count them but don't index. The filter text matches anywhere in the path, which is
// how the name of the output folder selects the generated images.
QStringList images(const QString &root)
{
    QStringList out;
    QDirIterator it(root, {"*.bin"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}
}  // namespace

// Each test starts the tool anew and judges it by exit code, stdout and stderr. root_ is filled
// once and shared, and just one run generates into it; a further successful run there would upset
// the image count in generates_and_lists_images, so the other generating runs get a temporary root
// of their own.
class TestTavrf : public QObject {
    Q_OBJECT
    QTemporaryDir root_;

private slots:
    void initTestCase() { plt_samples::write_tool_root(root_.path()); }

    void help_texts()
    {
        const Run top = tavrf({"--help"});
        QCOMPARE(top.code, 0);
        QVERIFY(top.out.contains("gen-init-bin"));
        const Run sub = tavrf({"gen-init-bin", "--help"});
        QCOMPARE(sub.code, 0);
        for (const char *o : {"--chip", "--root", "--workbook", "--regions", "--combined", "--power-by-rate",
                              "--power-limit", "Exit codes"})
            QVERIFY2(sub.out.contains(o), o);
    }

    void usage_errors_data()
    {
        // "r" and "w.xls" need not exist: the rows expect a complaint about the options, so these
        // have to be checked before any file is opened.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << "usage: tavrf";
        QTest::newRow("unknown subcommand") << QStringList{"flesh"} << "unknown subcommand \"flesh\"";
        QTest::newRow("no regions or combined")
            << QStringList{"gen-init-bin", "--chip", "TAV3A", "--root", "r", "--workbook", "w.xls"}
            << "either --regions LIST or --combined";
        // Giving both options is refused with the same message as giving neither.
        QTest::newRow("both") << QStringList{"gen-init-bin", "--chip", "TAV3A",      "--root",    "r",
                                             "--workbook",   "w.xls",  "--combined", "--regions", "FCC"}
                              << "either --regions LIST or --combined";
        QTest::newRow("switch value")
            << QStringList{"gen-init-bin", "--chip", "TAV3A",      "--root",        "r",
                           "--workbook",   "w.xls",  "--combined", "--power-limit", "yes"}
            << "--power-limit takes 0 or 1";
        QTest::newRow("missing chip")
            << QStringList{"gen-init-bin", "--root", "r", "--workbook", "w.xls", "--combined"}
            << "--chip is required";
        QTest::newRow("unknown option") << QStringList{"gen-init-bin", "--colour"} << "colour";
    }
    void usage_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = tavrf(args);
        // 2 stands for a wrong command line; a well-formed command that fails while running
        // returns 1, as in failure_writes_nothing.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void generates_and_lists_images()
    {
        // The workbook is a bare file name here and a full path in the TAV4B run below; the tool
        // has to accept both.
        const Run r = tavrf({"gen-init-bin", "--chip", "TAV5A", "--root", root_.path(), "--workbook",
                             "TX_Power_setting_TAV5A.xls", "--regions", "FCC,CE"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split('\n');
        // The folder, one line each for FCC and CE, and the combined image. Without trimmed() the
        // final newline would add an empty fifth entry.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith("output folder: " + root_.path() + "/init_data_bin_diff_country_TAV5A_"));
        // Date and time are part of the file name, so the line is matched by pattern; the region
        // code 2 has to appear both in the name and at the end.
        QVERIFY(QRegularExpression("^Single/TAV5A_init_data_FCC_2_\\d{8}_\\d{6}\\.bin  272 bytes  code 2$")
                    .match(lines[1])
                    .hasMatch());
        QVERIFY(QRegularExpression(
                    "^Multi/TAV5A_Init_Data_Combined_\\S+  816 bytes  combined  CRC-32 0x[0-9A-F]{8} "
                    "\\(control info\\) 0x[0-9A-F]{8} \\(country blocks\\)$")
                    .match(lines[3])
                    .hasMatch());
        // Two single-region images and one combined, counted on disk to confirm what the output
        // lines claim.
        QCOMPARE(images(root_.path()).filter("init_data_bin_").size(), 3);

        // Switches default to the workbook's Config_Switch (both "Yes" in the samples).
        QTemporaryDir other;
        plt_samples::write_tool_root(other.path());
        const Run c = tavrf({"gen-init-bin", "--chip", "TAV4B", "--root", other.path(), "--workbook",
                             other.filePath("TX_Power_setting/TX_Power_setting_TAV4B.xls"), "--combined"});
        QVERIFY2(c.code == 0, qPrintable(c.err));
        QVERIFY(c.out.contains("TAV4B_Init_Data_Combined_"));
        QVERIFY(c.out.contains("  816 bytes  combined"));
    }

    void failure_writes_nothing()
    {
        QTemporaryDir other;
        plt_samples::write_tool_root(other.path());
        // FCC is valid and comes first, so a tool that wrote region by region would leave its
        // image behind before failing on XYZ.
        const Run r = tavrf({"gen-init-bin", "--chip", "TAV3A", "--root", other.path(), "--workbook",
                             "TX_Power_setting_TAV3A.xls", "--regions", "FCC,XYZ", "--power-by-rate", "0"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("no limit sheet for the region \"XYZ\""), qPrintable(r.err));
        // Even the "output folder:" line must be held back until the run is known to succeed.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(images(other.filePath("")).filter("init_data_bin").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTavrf)
#include "tst_tavrf.moc"

// Image rows and the combiner: which rows count, address reading, the layout of the combined
// image, refusals (overlap, bad rows, empty list) and that a failure leaves no file behind.
#include "download/bin_combine.h"

#include "support/image_files.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using download::ImageRow;
// Tests the row checks and the combiner on real files in one temporary folder. Rows go through
// counted_rows, flash_rows or combine_bin, and each result is compared with hand-set row numbers,
// bytes or message texts. Three images written at the start are shared by the slots, and the
// expected layouts depend on their sizes. Output folders are named after the data row and the time
// is fixed, so results stay apart and file names can be predicted. The metatype declaration lets
// row lists be a column of the data tables.
Q_DECLARE_METATYPE(QVector<download::ImageRow>)

namespace {

// Cycles through seven consecutive characters, so seed 'A' gives A to G and 'b' gives b to h. The
// two sets share no byte, so a block taken from the wrong image shows in a compare. Seven does not
// divide 0x100, so a block shifted by that much shows too.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i % 7);
    return b;
}

}  // namespace

class TestBinCombine : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString imageA, imageB, imageEmpty;  // 0x200, 0x100 and 0 bytes
    // Passed to combine_bin in place of the current time; it turns up in the file name as
    // 20240105_142233.
    const QDateTime when{QDate(2024, 1, 5), QTime(14, 22, 33)};

    QString write(const QString &name, const QByteArray &data) { return write_image(tmp, name, data); }
    // Gives a path only and creates nothing, so a test decides whether combine_bin finds the
    // folder there or has to make it.
    QString outFolder(const char *tag) { return tmp.filePath(QStringLiteral("out_") + QLatin1String(tag)); }
    static QByteArray readAll(const QString &path) { return read_file(path); }

private slots:
    // Qt Test runs this before any data function, so the tables below can already use the image
    // paths. A failure here stops the remaining slots.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        imageA = write(QStringLiteral("a.bin"), pattern(0x200, 'A'));
        imageB = write(QStringLiteral("b.bin"), pattern(0x100, 'b'));
        imageEmpty = write(QStringLiteral("empty.bin"), QByteArray());
    }

    void addressReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<uint>("value");
        QTest::newRow("bare") << "1000" << true << 0x1000u;
        QTest::newRow("prefix") << "0x1000" << true << 0x1000u;
        QTest::newRow("upper prefix and digits") << "0X1aB0" << true << 0x1ab0u;
        QTest::newRow("blanks around") << " 2000 " << true << 0x2000u;
        // Largest value that fits the 32-bit result; the nine-digit 100000000 below needs a 33rd
        // bit and has to be refused, not cut to 0.
        QTest::newRow("32-bit top") << "ffffffff" << true << 0xffffffffu;
        QTest::newRow("zero") << "0" << true << 0u;
        QTest::newRow("beyond 32 bits") << "100000000" << false << 0u;
        QTest::newRow("prefix alone") << "0x" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("not hex") << "12g4" << false << 0u;
        QTest::newRow("negative") << "-10" << false << 0u;
        QTest::newRow("inner blank") << "10 00" << false << 0u;
    }
    void addressReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(uint, value);
        // A start value that no table row expects, so returning true without storing an address
        // would fail. For refused texts the result is not compared, and the 0 in the table is only
        // filler.
        quint32 v = 0xdeadbeef;
        QCOMPARE(download::parse_hex_address(text, &v), ok);
        if (ok) QCOMPARE(v, value);
    }

    // Which rows count: ticked, with both a path and an address; row order kept.
    void countedRows()
    {
        const QVector<ImageRow> rows{{true, imageA, "0x2000"},
                                     {true, imageB, ""},       // no address: left out
                                     {false, imageB, "3000"},  // not ticked
                                     {true, "", "4000"},       // no path
                                     {true, imageB, "1000"}};
        const auto got = download::counted_rows(rows);
        QCOMPARE(got.size(), 2);
        // Row numbers start at 1 and count the rows left out as well, so the last row stays 5
        // although it is the second one kept.
        QCOMPARE(got[0].row, 1);
        QCOMPARE(got[0].address, 0x2000u);
        QCOMPARE(got[1].row, 5);
        QCOMPARE(got[1].address, 0x1000u);
        // The list is flat, path then address, with the address in decimal text: 0x2000 becomes
        // "8192" and 0x1000 becomes "4096".
        QCOMPARE(download::get_combine_bin_dic(got),
                 QStringList({imageA, QString::number(0x2000), imageB, QString::number(0x1000)}));
    }

    void badRowsNameTheRow()
    {
        try {
            // A bad address is refused already while counting, and the message quotes the text as
            // it was typed.
            download::counted_rows({{true, imageA, "1000"}, {true, imageB, "zz"}});
            QFAIL("non-hexadecimal address accepted");
        } catch (const download::RowError &e) {
            const QString m = QString::fromUtf8(e.what());
            QVERIFY2(m.contains("Row 2") && m.contains("\"zz\""), qPrintable(m));
        }
        try {
            // There is no list here: the 3 expected in the message comes from the row number
            // carried by the counted row itself.
            download::check_readable({3, tmp.filePath("missing.bin"), 0x1000});
            QFAIL("missing image accepted");
        } catch (const download::RowError &e) {
            const QString m = QString::fromUtf8(e.what());
            QVERIFY2(m.contains("Row 3") && m.contains("missing.bin"), qPrintable(m));
        }
        download::check_readable({1, imageA, 0});  // a readable file passes
    }

    // The checks a flash download makes before it gives up the port.
    void flashStart_data()
    {
        QTest::addColumn<QVector<ImageRow>>("rows");
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::addColumn<QList<int>>("written");
        // The file exists and can be read, so its row can only be refused for the name's ending.
        const QString txt = write(QStringLiteral("notes.txt"), "x");
        // The unticked middle row holds an address that would not parse, which must not matter.
        // The result stays in row order although row 3 has the lower address.
        QTest::newRow("two rows in row order")
            << QVector<ImageRow>{{true, imageB, "0x2000"}, {false, imageA, "zz"}, {true, imageA, "1000"}}
            << QString() << QList<int>{1, 3};
        // Ticked rows lacking a path or an address are accepted with nothing to write, whereas a
        // list with no tick at all is an error, as the next case shows.
        QTest::newRow("ticked but incomplete rows: nothing to write")
            << QVector<ImageRow>{{true, "", "1000"}, {true, imageA, ""}} << QString() << QList<int>{};
        QTest::newRow("nothing ticked") << QVector<ImageRow>{{false, imageA, "1000"}, {false, "", ""}}
                                        << download::no_bin_message() << QList<int>{};
        QTest::newRow("not a .bin") << QVector<ImageRow>{{true, txt, "1000"}} << download::wrong_bin_message()
                                    << QList<int>{};
        // The second row has a bad address, so this fails if all addresses are checked before the
        // first row's file name.
        QTest::newRow("first bad row decides") << QVector<ImageRow>{{true, txt, "1000"}, {true, imageA, "q"}}
                                               << download::wrong_bin_message() << QList<int>{};
        QTest::newRow("missing image")
            << QVector<ImageRow>{{true, imageA, "1000"}, {true, tmp.filePath("lost.bin"), "2000"}}
            << QStringLiteral("Row 2: can not read bin file \"%1\"!").arg(tmp.filePath("lost.bin"))
            << QList<int>{};
        // Unticked empty rows still count towards the number the message names.
        QTest::newRow("bad address")
            << QVector<ImageRow>{{false, "", ""}, {false, "", ""}, {true, imageA, "0x10000g"}}
            << QStringLiteral("Row 3: address \"0x10000g\" is not a hexadecimal flash address!")
            << QList<int>{};
    }
    void flashStart()
    {
        QFETCH(QVector<ImageRow>, rows);
        QFETCH(QString, error);
        QFETCH(QList<int>, written);
        try {
            QList<int> got;
            for (const auto &img : download::flash_rows(rows)) got << img.row;
            // Reached only when nothing was thrown, so a case that expects an error fails here. A
            // refusal that was not expected fails in the handler, where its text is compared with
            // an empty one.
            QVERIFY2(error.isEmpty(), "start not refused");
            QCOMPARE(got, written);
        } catch (const download::RowError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }

    void layout_data()
    {
        QTest::addColumn<QVector<ImageRow>>("rows");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a = pattern(0x200, 'A'), b = pattern(0x100, 'b');
        // The first image ends at 0x1000 + 0x200 = 0x1200, which leaves 0xE00 bytes up to 0x2000.
        // They are filled with 0xFF, the value of erased flash.
        const QByteArray gapped = a + QByteArray(0xE00, '\xff') + b;
        QTest::newRow("gap filled with 0xFF")
            << QVector<ImageRow>{{true, imageA, "0x1000"}, {true, imageB, "0x2000"}} << gapped;
        // The combined file follows the addresses, unlike counted_rows, which keeps the row order.
        QTest::newRow("rows in the other order")
            << QVector<ImageRow>{{true, imageB, "0x2000"}, {false, "", ""}, {true, imageA, "1000"}} << gapped;
        // The file starts at the lowest address used, so nothing is padded in front of the image
        // even at 0x7f000.
        QTest::newRow("one row is a copy at any address")
            << QVector<ImageRow>{{false, imageB, "0"}, {true, imageA, "0x7f000"}} << a;
        // 0x1000 + 0x200 is exactly 0x1200: images that touch are no overlap and get no filler.
        QTest::newRow("image ending at the next address")
            << QVector<ImageRow>{{true, imageB, "1200"}, {true, imageA, "1000"}} << a + b;
        // An image of 0 bytes ends where it starts, so sharing an address with it is allowed.
        QTest::newRow("empty image at the same address")
            << QVector<ImageRow>{{true, imageEmpty, "1000"}, {true, imageB, "0x1000"}} << b;
        QTest::newRow("ticked row without address left out")
            << QVector<ImageRow>{{true, imageA, "1000"}, {true, imageB, ""}} << a;
    }
    void layout()
    {
        QFETCH(QVector<ImageRow>, rows);
        QFETCH(QByteArray, expected);
        // The file name depends only on chip and time, so without a folder for each case every
        // case would write the same file.
        const QString folder = outFolder(QTest::currentDataTag());
        const QString path = download::combine_bin(rows, "TAV3A", nullptr, folder, when);
        QCOMPARE(readAll(path), expected);
    }

    void fileNameAndFolder()
    {
        userlog log("tst_bin_combine");
        LogCapture records(log);
        const QString folder = outFolder("named");
        // Makes sure that the folder found afterwards was created by combine_bin.
        QVERIFY(!QDir(folder).exists());
        const QVector<ImageRow> rows{{true, imageA, "1000"}};
        const QString path = download::combine_bin(rows, "TAV3A", &log, folder, when);
        QCOMPARE(path, QDir(folder).filePath("TAV3A_combine_bin_20240105_142233.bin"));
        // The log shows the address in decimal, 0x1000 as 4096.
        QCOMPARE(records.messages("DEBUG"),
                 QStringList({"******************* start combine multi bin *******************",
                              QStringLiteral("['%1', 4096]").arg(imageA)}));

        // The same second again replaces the file, and leaves no temporary file beside it.
        const QString again = download::combine_bin({{true, imageB, "0"}}, "TAV3A", nullptr, folder, when);
        QCOMPARE(again, path);
        // The second image is half as long as the first, so any old bytes left at the end would
        // show.
        QCOMPARE(readAll(path), pattern(0x100, 'b'));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QFileInfo(path).fileName()}));
    }

    // Every refusal writes nothing: no final file, no temporary left over.
    void refusals_data()
    {
        QTest::addColumn<QVector<ImageRow>>("rows");
        // Parts the message must contain, matched with case: "Row 1" opens the sentence and "row
        // 3" stands inside it.
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("empty list") << QVector<ImageRow>{{false, imageA, "1000"}, {true, "", "2000"}}
                                    << QStringList{download::empty_list_message()};
        // The first image covers 0x1000 up to 0x1200 and so runs 0x100 bytes into the second. The
        // unticked row between them makes the second one row 3.
        QTest::newRow("image runs into the next address")
            << QVector<ImageRow>{{true, imageA, "0x1000"}, {false, "", ""}, {true, imageB, "0x1100"}}
            << QStringList{"Row 1", "row 3", "0x1000", "0x1100"};
        QTest::newRow("two images at one address")
            << QVector<ImageRow>{{true, imageB, "2000"}, {true, imageA, "0x2000"}}
            << QStringList{"Row 1", "row 2"};
        QTest::newRow("non-hexadecimal address")
            << QVector<ImageRow>{{true, imageA, "1000"}, {true, imageB, "0x2g00"}}
            << QStringList{"Row 2", "0x2g00"};
        // The good image comes first, so output written before all rows are checked would be left
        // behind and noticed.
        QTest::newRow("unreadable image after a good one")
            << QVector<ImageRow>{{true, imageA, "1000"}, {true, tmp.filePath("gone.bin"), "4000"}}
            << QStringList{"Row 2", "gone.bin"};
    }
    void refusals()
    {
        QFETCH(QVector<ImageRow>, rows);
        QFETCH(QStringList, mentions);
        const QString folder = outFolder(QTest::currentDataTag());
        // With the folder already there, an empty listing at the end means that no file was left,
        // not that the folder was never made.
        QDir().mkdir(folder);
        try {
            download::combine_bin(rows, "TAV2A", nullptr, folder, when);
            QFAIL("combination not refused");
        } catch (const std::runtime_error &e) {
            const QString m = QString::fromUtf8(e.what());
            for (const QString &word : mentions) QVERIFY2(m.contains(word), qPrintable(m));
        }
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void folderCannotBeMade()
    {
        // The folder is made one level only: a missing parent is an error, not a tree.
        const QString folder = tmp.filePath("no/such/parent");
        QVERIFY_EXCEPTION_THROWN(download::combine_bin({{true, imageA, "0"}}, "TAV2A", nullptr, folder, when),
                                 download::CombineError);
        // Looks at the topmost missing level, which shows that no part of the path was created.
        QVERIFY(!QDir(tmp.filePath("no")).exists());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBinCombine)
#include "tst_bin_combine.moc"

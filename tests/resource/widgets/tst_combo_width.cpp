// The width a window keeps a combo box at must be the one Qt's own contents-following hint
// gives, for any items, also after the items change once the box is on screen.

#include "resource/widgets/combo_width.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QtTest>

// Compares combo_content_width() with the size hint of a second QComboBox that adjusts to its
// contents. qt_width() builds that reference from the box under test, so both answers rest on the
// same items and settings. The data-driven test runs the comparison on boxes that were never
// shown; the other one changes the items of a box on screen and expects the width to grow and then
// to come back.
class TestComboWidth : public QObject {
    Q_OBJECT

    // Qt's answer: a box of the same kind whose hint follows its items.
    static int qt_width(const QComboBox &like)
    {
        QComboBox ref;
        // Each property that a data row varies must be copied here, or the reference would measure
        // a different box.
        ref.setFont(like.font());
        ref.setEditable(like.isEditable());
        ref.setMinimumContentsLength(like.minimumContentsLength());
        ref.setPlaceholderText(like.placeholderText());
        for (int i = 0; i < like.count(); ++i) ref.addItem(like.itemIcon(i), like.itemText(i));
        // The reference is new on each call, so no hint from earlier items can linger in it.
        ref.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return ref.sizeHint().width();
    }

private slots:
    void same_as_qt_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("editable");
        // 0 keeps the default font, since the test sets a pixel size only when it is above 0.
        QTest::addColumn<int>("pixel_size");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<int>("min_chars");
        QTest::addColumn<QString>("placeholder");
        const QStringList ports{"/dev/ttyS0", "/tmp/tav-dut-sim/ttyTAVSIM123456", "--"};
        QTest::newRow("empty") << QStringList() << false << 0 << false << 0 << QString();
        QTest::newRow("short items") << QStringList{"C0", "C1", "MIMO"} << false << 0 << false << 0
                                     << QString();
        QTest::newRow("long port names") << ports << false << 0 << false << 0 << QString();
        QTest::newRow("editable") << QStringList{"9600", "74880", "custom"} << true << 0 << false << 0
                                  << QString();
        QTest::newRow("small font") << ports << false << 11 << false << 0 << QString();
        QTest::newRow("large font") << ports << true << 19 << false << 0 << QString();
        QTest::newRow("with icon") << QStringList{"UART", "USB"} << false << 0 << true << 0 << QString();
        // The item has 2 characters and the minimum is 12, so the minimum decides the width.
        QTest::newRow("minimum length wins") << QStringList{"5G"} << false << 0 << false << 12 << QString();
        // With no items, the placeholder is the only text that can widen the box.
        QTest::newRow("placeholder wins")
            << QStringList() << false << 0 << false << 0 << QStringLiteral("choose the DUT's serial port");
    }

    void same_as_qt()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, editable);
        QFETCH(int, pixel_size);
        QFETCH(bool, icon);
        QFETCH(int, min_chars);
        QFETCH(QString, placeholder);
        QComboBox box;
        if (pixel_size > 0) {
            QFont f = box.font();
            f.setPixelSize(pixel_size);
            box.setFont(f);
        }
        box.setEditable(editable);
        box.setMinimumContentsLength(min_chars);
        box.setPlaceholderText(placeholder);
        QPixmap pm(16, 16);
        // A new QPixmap has undefined contents until it is filled.
        pm.fill(Qt::red);
        for (const QString &text : items) {
            if (icon)
                box.addItem(QIcon(pm), text);
            else
                box.addItem(text);
        }
        QCOMPARE(combo_content_width(&box), qt_width(box));
    }

    // The default hint stays as it was at the first show; the width asked for follows the items.
    void follows_items_after_first_show()
    {
        QComboBox box;
        box.addItem(QStringLiteral("--"));
        box.show();
        // The items may change only once the first show has really happened, as that is the case
        // under test.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const int before = combo_content_width(&box);
        box.clear();
        box.addItems({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/tmp/tav-dut-sim/ttyTAVSIM7")});
        // Equality with the reference alone would not show that the width moved at all.
        QVERIFY(combo_content_width(&box) > before);
        QCOMPARE(combo_content_width(&box), qt_width(box));
        box.clear();
        box.addItem(QStringLiteral("--"));
        // Back to the first item, the width must shrink again and not stay at the widest one seen.
        QCOMPARE(combo_content_width(&box), before);
    }
};

QTEST_MAIN(TestComboWidth)
#include "tst_combo_width.moc"

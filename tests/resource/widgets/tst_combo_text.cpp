// A selector's slot gets the text of the item that became current at each index change, exactly
// as QComboBox's text-carrying currentIndexChanged did on Qt 5: where that signal still exists
// (Qt 5), every case is also checked against it.

#include "resource/widgets/combo_text.h"

#include <QComboBox>
#include <QPointer>
#include <QtTest>

#include <functional>

namespace {

// Checks which texts a slot named by a string receives from a combo box through
// combo_text::connect_index_text. Recorder appends each text it is handed, so one comparison of
// its list covers the values, the number and the order of the calls. The data rows carry an action
// to run on the box; the connection is made after the box is filled, so the setup's own index
// changes are not recorded. The remaining tests cover a deleted receiver, a slot that does not
// exist and a connection that is cut again.
class Recorder : public QObject {
    Q_OBJECT
public:
    QStringList got;
public slots:
    void slot_take(const QString &text) { got << text; }
};

using Action = std::function<void(QComboBox &)>;

}  // namespace

// addColumn and QFETCH need a metatype to carry a std::function. The macro specialises a Qt
// template, so it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestComboText : public QObject {
    Q_OBJECT

private slots:
    void hands_the_new_items_text_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("expected");
        // Each box starts with the items a, b, c and b current.
        QTest::newRow("another item")
            << Action([](QComboBox &c) { c.setCurrentIndex(2); }) << QStringList{"c"};
        QTest::newRow("the same item again")
            << Action([](QComboBox &c) { c.setCurrentIndex(1); }) << QStringList{};
        // One call with an empty text is expected, which is not the same as the empty list of no
        // call.
        QTest::newRow("cleared: no item") << Action([](QComboBox &c) { c.clear(); }) << QStringList{""};
        // The current item stays b but its index goes from 1 to 2, and that alone must reach the
        // slot.
        QTest::newRow("item inserted before the current one")
            << Action([](QComboBox &c) { c.insertItem(0, QStringLiteral("z")); }) << QStringList{"b"};
        QTest::newRow("current item removed")
            << Action([](QComboBox &c) { c.removeItem(1); }) << QStringList{"c"};
        QTest::newRow("current item renamed")
            << Action([](QComboBox &c) { c.setItemText(1, QStringLiteral("B")); }) << QStringList{};
        // After the renaming, items 1 and 2 both read b; the index still changes, so a check for a
        // changed text would wrongly drop this call.
        QTest::newRow("to an item of the same text") << Action([](QComboBox &c) {
            c.setItemText(2, QStringLiteral("b"));
            c.setCurrentIndex(2);
        }) << QStringList{"b"};
        QTest::newRow("typed into an editable box") << Action([](QComboBox &c) {
            c.setEditable(true);
            c.setEditText(QStringLiteral("typed"));
        }) << QStringList{};
        QTest::newRow("several changes in order") << Action([](QComboBox &c) {
            c.setCurrentIndex(0);
            c.setCurrentIndex(2);
            c.setCurrentIndex(-1);
        }) << QStringList{"a", "c", ""};
    }

    void hands_the_new_items_text()
    {
        QFETCH(Action, action);
        QFETCH(QStringList, expected);
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        combo.setCurrentIndex(1);
        Recorder rec;
        QVERIFY(combo_text::connect_index_text(&combo, &rec, "slot_take"));
        Recorder old;
        // Looked up by name at run time, so the same source builds whether or not the signal
        // exists.
        const bool has_old_signal =
            QComboBox::staticMetaObject.indexOfSignal("currentIndexChanged(QString)") >= 0;
        if (has_old_signal)
            QVERIFY(QObject::connect(&combo, SIGNAL(currentIndexChanged(QString)), &old,
                                     SLOT(slot_take(QString))));
        action(combo);
        QCOMPARE(rec.got, expected);
        if (has_old_signal) QCOMPARE(rec.got, old.got);
    }

    void nothing_after_the_receiver_is_gone()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
        // On the heap, so that it can be destroyed while the combo box lives on.
        auto *rec = new Recorder;
        combo_text::connect_index_text(&combo, rec, "slot_take");
        delete rec;
        combo.setCurrentIndex(1);  // must not call into the deleted receiver
        QCOMPARE(combo.currentIndex(), 1);
    }

    void unknown_slot_is_no_connection()
    {
        QComboBox combo;
        Recorder rec;
        // Must come before the call that warns; the test also fails if the announced warning does
        // not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("no slot slot_missing\\(QString\\)")));
        QVERIFY(!combo_text::connect_index_text(&combo, &rec, "slot_missing"));
    }

    void cut_connection_stays_cut()
    {
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
        Recorder rec;
        const QMetaObject::Connection c = combo_text::connect_index_text(&combo, &rec, "slot_take");
        QVERIFY(QObject::disconnect(c));
        // addItems made item 0 current, so this is a real change and a live connection would have
        // recorded b.
        combo.setCurrentIndex(1);
        QVERIFY(rec.got.isEmpty());
    }
};

QTEST_MAIN(TestComboText)
#include "tst_combo_text.moc"

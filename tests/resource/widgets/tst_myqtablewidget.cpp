// The editable table: undo, copy, paste (plain text and clipboard HTML from real spreadsheet
// programs), delete and the drag-fill handle, driven by real key and mouse events.

#include "resource/widgets/myQTableWidget.h"
#include "support/test_capture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Drives a myQTableWidget with key presses, mouse events and clipboard contents, then checks the
// cell texts, the undo stack, the selection and the printed messages. makeTable() gives a test a
// new, active table whose cells spell their own position, so a lost or misplaced write shows in
// the text. The table is held in the shared pointer t, on which the other helpers act, so
// makeTable() has to come first; cleanup() deletes it after each test. Some checks read the
// widget's own state directly, such as undo_stack, programmatic_change and drag_origin_item.
QString fixture(const char *name)
{
    QFile f(QStringLiteral(TAV_TABLE_FIXTURES "/") + QLatin1String(name));
    // A file that cannot be opened gives a null string, so the caller has to check for an empty
    // result before using it.
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

void setClipboardHtml(const QString &html, const QString &text = QString())
{
    auto *mime = new QMimeData;
    mime->setHtml(html);
    // Without a text the clipboard offers HTML alone, not HTML plus an empty text.
    if (!text.isEmpty()) mime->setText(text);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

}  // namespace

class TestMyQTableWidget : public QObject {
    Q_OBJECT

    myQTableWidget *t = nullptr;

    // A shown, active rows × cols table whose cells hold "r<row>c<col>".
    bool makeTable(int rows, int cols)
    {
        // Removes the table of an earlier call; deleting a null pointer does nothing.
        delete t;
        t = new myQTableWidget;
        t->setRowCount(rows);
        t->setColumnCount(cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                t->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        // The mouse helpers can only hit cells inside the viewport, so the window grows with the
        // table: 3 rows and 2 columns give 320 × 150. The fixed extra leaves room for the headers
        // and for the empty strip below the last row that some drag tests aim at.
        t->resize(120 + 100 * cols, 60 + 30 * rows);
        t->show();
        // Key presses reach an editor through QApplication::focusWidget(), which is null unless a
        // window of the application is active; hence also the wait.
        QApplication::setActiveWindow(t);
        return QTest::qWaitForWindowActive(t);
    }
    QString text(int r, int c) const
    {
        const QTableWidgetItem *it = t->item(r, c);
        // A cell without an item reads differently from an item with empty text, so tests can tell
        // the two apart.
        return it ? it->text() : QStringLiteral("<none>");
    }
    void protect(int r, int c, const QString &s = QStringLiteral("P"))
    {
        auto *it = new QTableWidgetItem(s);
        // No flags at all: the cell is neither editable, selectable nor enabled. setItem() then
        // deletes the item that was there and takes over this one.
        it->setFlags(Qt::NoItemFlags);
        t->setItem(r, c, it);
    }
    void select(int top, int left, int bottom, int right)
    {
        t->clearSelection();
        // Comes before the range, because moving the current cell makes a selection of its own and
        // would replace a range set earlier.
        t->setCurrentCell(top, left);
        t->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(t, k, m); }
    void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
    // Types `s` into cell (r, c) through the editor and commits it with Return (the delegate
    // commits at the next turn of the event loop).
    void edit(int r, int c, const QString &s, bool viaF2 = false)
    {
        t->setCurrentCell(r, c);
        if (viaF2) {
            key(Qt::Key_F2);
            QWidget *ed = QApplication::focusWidget();
            // A failed check here returns from this helper only; the calling test is marked as
            // failed but runs on.
            QVERIFY(ed && ed != t);
            auto *le = qobject_cast<QLineEdit *>(ed);
            QVERIFY(le);
            // F2 opens the editor on the old text. Selecting it makes the typed text replace it;
            // otherwise the keys could add to it.
            le->selectAll();
            QTest::keyClicks(ed, s);
            QTest::keyClick(ed, Qt::Key_Return);
            QCoreApplication::processEvents();
        } else {
            // For e10 the table gets e and the editor gets 10. An empty text would open no editor
            // on this path.
            QTest::keyClicks(t, s.left(1));  // the first key opens the editor
            QWidget *ed = QApplication::focusWidget();
            QVERIFY(ed && ed != t);
            QTest::keyClicks(ed, s.mid(1));
            QTest::keyClick(ed, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
    }
    QPoint handleOf(int r, int c) const
    {
        // Five pixels in from the right and bottom edges lies well within the corner square whose
        // limits dragZoneIsTheCornerSquare() checks.
        const QRect cell = t->visualRect(t->model()->index(r, c));
        return QPoint(cell.right() - 5, cell.bottom() - 5);
    }
    QPoint centreOf(int r, int c) const { return t->visualRect(t->model()->index(r, c)).center(); }
    void drag(const QPoint &from, const QPoint &to)
    {
        // Events go to the viewport, where an item view takes its mouse input and whose
        // coordinates visualRect() uses.
        QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(t->viewport(), to);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

private slots:
    void cleanup()
    {
        delete t;
        // makeTable() deletes t again, so a pointer left dangling here would be deleted twice.
        // QtTest calls cleanup() after each data row too, and also when a check has failed.
        t = nullptr;
    }

    void undoKeepsTheLastTenEdits();
    void commitWithoutChangeRecordsNothing();
    void copyIsTabAndLineFeedText();
    void pasteText_data();
    void pasteText();
    void pasteSpreadsheetHtml_data();
    void pasteSpreadsheetHtml();
    void pasteHtmlWithoutTable();
    void pasteStopsAtProtectedCell();
    void pasteWithNothingToPaste();
    void deleteClearsSelectionAndIsUndoable();
    void dragZoneIsTheCornerSquare();
    void dragFillUpwardsAndUndo();
    void dragFillSkipsProtectedCell();
    void dragFillSelectsTheFilledRange();
    void dragReleasedOutsideFillsNothing();
    void pressOnProtectedHandleIsIgnored();
};

void TestMyQTableWidget::undoKeepsTheLastTenEdits()
{
    QVERIFY(makeTable(12, 2));
    // Eleven edits are one more than the stack keeps, so the oldest, in row 0, falls out.
    for (int r = 0; r < 11; ++r) edit(r, 1, QStringLiteral("e%1").arg(r));
    for (int r = 0; r < 11; ++r) QCOMPARE(text(r, 1), QStringLiteral("e%1").arg(r));
    QCOMPARE(t->undo_stack.size(), 10);

    // The focus is on a neighbour: Ctrl+Z is the window's, not only the table's.
    for (int i = 0; i < 11; ++i) undo();
    // Ten undos take back rows 10 down to 1. The eleventh finds the stack empty and must change
    // nothing, so row 0 keeps its edited text.
    QCOMPARE(text(0, 1), QStringLiteral("e0"));
    for (int r = 1; r < 11; ++r) QCOMPARE(text(r, 1), QStringLiteral("r%1c1").arg(r));
    QVERIFY(t->undo_stack.isEmpty());
    // Undo writes cells itself. If the flag stayed set afterwards, later edits by the user would
    // not be recorded.
    QVERIFY(!t->programmatic_change);
}

void TestMyQTableWidget::commitWithoutChangeRecordsNothing()
{
    QVERIFY(makeTable(3, 3));
    // Typing the old text over itself still commits the editor, but there is nothing to undo.
    edit(1, 1, QStringLiteral("r1c1"), true);
    QCOMPARE(text(1, 1), QStringLiteral("r1c1"));
    QVERIFY(t->undo_stack.isEmpty());

    // A commit while the widget itself is writing is not an edit either.
    t->programmatic_change = true;
    edit(1, 2, QStringLiteral("x"), true);
    t->programmatic_change = false;
    // The flag holds back the recording only; the text itself still reaches the cell.
    QCOMPARE(text(1, 2), QStringLiteral("x"));
    QVERIFY(t->undo_stack.isEmpty());
}

void TestMyQTableWidget::copyIsTabAndLineFeedText()
{
    QVERIFY(makeTable(4, 4));
    const char *vals[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};
    // The block starts at (1, 1) and not at the origin, so a copy that ignored where the selection
    // lies would show other texts.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) t->item(1 + r, 1 + c)->setText(QLatin1String(vals[r][c]));
    // takeItem() hands the item to the caller, who has to delete it. This cell held e, which is
    // why the second copied line has two tabs in a row.
    delete t->takeItem(2, 2);  // a cell without an item copies as empty text
    QApplication::clipboard()->clear();
    // Select with the mouse: press on the first cell, shift-click the last.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(2, 3));
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), QStringLiteral("a\tb\tc\nd\t\tf"));
    // Pasting prefers HTML to text, so an HTML version put here would be read in place of the
    // tabbed text.
    QVERIFY(!mime->hasHtml());

    // Ctrl+Shift+C is not a copy.
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
}

void TestMyQTableWidget::pasteText_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QStringList>("expected");  // the 5 × 5 table afterwards, row by row

    const QString same = QStringLiteral("r%1c%2");
    // Lays the given changes, keyed by row and column, over the texts that makeTable() writes. A
    // change of (3, 3) to a turns the fourth row into r3c0|r3c1|r3c2|a|r3c4. One string per row
    // makes a failed comparison point at the row.
    auto table = [&](QMap<QPair<int, int>, QString> changes) {
        QStringList rows;
        for (int r = 0; r < 5; ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) cells << changes.value({r, c}, same.arg(r).arg(c));
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    // From (3, 3) only rows 3 and 4 and columns 3 and 4 exist, so c, f and the whole third line
    // are dropped.
    QTest::newRow("3x3 at second-to-last row and column: 2x2 fits")
        << QStringLiteral("a\tb\tc\nd\te\tf\ng\th\ti") << 3 << 3
        << table({{{3, 3}, "a"}, {{3, 4}, "b"}, {{4, 3}, "d"}, {{4, 4}, "e"}});
    // The line splits into x, an empty entry and y. The empty one is not skipped: it overwrites
    // r4c1 with empty text.
    QTest::newRow("entries are stripped, trailing line feed is no row")
        << QStringLiteral(" x \t\ty\r\n") << 4 << 0 << table({{{4, 0}, "x"}, {{4, 1}, ""}, {{4, 2}, "y"}});
    // The first line has one entry and the second has three. An undo sized by the first line would
    // leave 3 and 4 behind in (1, 1) and (1, 2).
    QTest::newRow("ragged rows: a longer second line is undone too")
        << QStringLiteral("1\n2\t3\t4") << 0 << 0
        << table({{{0, 0}, "1"}, {{1, 0}, "2"}, {{1, 1}, "3"}, {{1, 2}, "4"}});
    // Has the form that copying produces: tabs between cells, a line feed between rows and none at
    // the end.
    QTest::newRow("own copy text round trip")
        << QStringLiteral("a\tb\tc\nd\te\tf") << 0 << 2
        << table({{{0, 2}, "a"}, {{0, 3}, "b"}, {{0, 4}, "c"}, {{1, 2}, "d"}, {{1, 3}, "e"}, {{1, 4}, "f"}});
}

void TestMyQTableWidget::pasteText()
{
    QFETCH(QString, clip);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QStringList, expected);
    QVERIFY(makeTable(5, 5));
    QApplication::clipboard()->setText(clip);
    select(row, col, row, col);
    key(Qt::Key_V, Qt::ControlModifier);
    auto snapshot = [&] {
        QStringList rows;
        for (int r = 0; r < 5; ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) cells << text(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    QCOMPARE(snapshot(), expected);
    // However many cells it writes, a paste is one undo step, so the single undo below must bring
    // back the whole table.
    QCOMPARE(t->undo_stack.size(), 1);
    undo();
    QStringList original;
    for (int r = 0; r < 5; ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << QStringLiteral("r%1c%2").arg(r).arg(c);
        original << cells.join(QLatin1Char('|'));
    }
    QCOMPARE(snapshot(), original);
}

void TestMyQTableWidget::pasteSpreadsheetHtml_data()
{
    QTest::addColumn<QString>("file");
    // Made by fixtures/make_clipboard_fixtures.sh with the programs themselves.
    QTest::newRow("LibreOffice Calc") << QStringLiteral("libreoffice_calc.html");
    QTest::newRow("Gnumeric") << QStringLiteral("gnumeric.html");
}

void TestMyQTableWidget::pasteSpreadsheetHtml()
{
    QFETCH(QString, file);
    const QString html = fixture(file.toLatin1().constData());
    // Stops here if the fixture could not be read, as an empty clipboard text would otherwise fail
    // later with a misleading message.
    QVERIFY2(!html.isEmpty(), qPrintable(file));
    QVERIFY(makeTable(6, 5));
    // The HTML wins over the plain text that travels with it.
    setClipboardHtml(html, QStringLiteral("plain\ttext"));
    select(1, 1, 1, 1);
    CoutCapture out;
    key(Qt::Key_V, Qt::ControlModifier);
    // A paste that succeeds prints nothing, unlike the failing ones in the next two tests.
    QCOMPARE(out.text(), QString());
    // The block lands at (1, 1), so it fills rows 1 to 4 and columns 1 to 4. Its last row checks
    // that angle brackets and an ampersand arrive as plain characters and that a comma does not
    // split a cell.
    const QStringList expected[] = {
        {"Channel", "11b", "11g", "Note"},
        {"1", "20", "19.25", "NA"},
        {"2", "", "18.5", QStringLiteral("功率 limit")},
        {"14", "NA", "<b> & x", "a,b"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (1 + c < 5) QCOMPARE(text(1 + r, 1 + c), expected[r][c]);
    QCOMPARE(text(0, 1), QStringLiteral("r0c1"));  // untouched around the block
    QCOMPARE(text(5, 1), QStringLiteral("r5c1"));
    QCOMPARE(text(1, 0), QStringLiteral("r1c0"));
    QCOMPARE(t->undo_stack.size(), 1);
}

void TestMyQTableWidget::pasteHtmlWithoutTable()
{
    QVERIFY(makeTable(3, 3));
    // Once HTML is offered, a failure to find a table in it ends the paste; the plain text beside
    // it must not be used instead.
    setClipboardHtml(QStringLiteral("<html><body><p>just a paragraph</p></body></html>"),
                     QStringLiteral("would\tpaste"));
    select(0, 0, 0, 0);
    CoutCapture out;
    key(Qt::Key_V, Qt::ControlModifier);
    // Only the prefix is compared, so the rest of the message may change freely.
    QVERIFY2(out.text().startsWith(QStringLiteral("HTML解析失败: ")), qPrintable(out.text()));
    QCOMPARE(text(0, 0), QStringLiteral("r0c0"));
    QCOMPARE(text(0, 1), QStringLiteral("r0c1"));
    QVERIFY(t->undo_stack.isEmpty());
}

void TestMyQTableWidget::pasteStopsAtProtectedCell()
{
    QVERIFY(makeTable(3, 3));
    protect(1, 1);
    // Cells are written row by row: a, b, c and d go in, e meets the protected cell at (1, 1), and
    // f is not written.
    QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\nd\te\tf"));
    select(0, 0, 0, 0);
    CoutCapture out;
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(out.lines(),
             QStringList{QStringLiteral("Paste Failed: ") + myQTableWidget::protected_paste_message()});
    // Row 0 and the cell before the protected one were written; the rest was not.
    QCOMPARE(text(0, 0), QStringLiteral("a"));
    QCOMPARE(text(0, 2), QStringLiteral("c"));
    QCOMPARE(text(1, 0), QStringLiteral("d"));
    QCOMPARE(text(1, 1), QStringLiteral("P"));
    QCOMPARE(text(1, 2), QStringLiteral("r1c2"));
    // The flag has to be cleared on the early stop too, or the edits that follow would go
    // unrecorded.
    QVERIFY(!t->programmatic_change);
    // The part written before the stop is on the undo stack like a full paste.
    undo();
    QCOMPARE(text(0, 0), QStringLiteral("r0c0"));
    QCOMPARE(text(0, 2), QStringLiteral("r0c2"));
    QCOMPARE(text(1, 0), QStringLiteral("r1c0"));
    QCOMPARE(text(1, 1), QStringLiteral("P"));
    // Undo must leave the protected item as it is, and not turn it into an editable one with the
    // same text.
    QCOMPARE(t->item(1, 1)->flags(), Qt::NoItemFlags);
}

void TestMyQTableWidget::pasteWithNothingToPaste()
{
    QVERIFY(makeTable(2, 2));
    QApplication::clipboard()->clear();
    select(0, 0, 0, 0);
    key(Qt::Key_V, Qt::ControlModifier);
    QVERIFY(t->undo_stack.isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // This clears the selection but not the current cell, which is still (0, 0). The paste must go
    // by the selection and so find no target.
    t->clearSelection();
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(text(0, 0), QStringLiteral("r0c0"));
    QVERIFY(t->undo_stack.isEmpty());
}

void TestMyQTableWidget::deleteClearsSelectionAndIsUndoable()
{
    QVERIFY(makeTable(4, 4));
    protect(1, 2);
    // The selected block thus holds three kinds of cell: ordinary ones, a protected one at (1, 2)
    // and one without an item at (2, 1).
    delete t->takeItem(2, 1);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(2, 3));
    key(Qt::Key_Delete, Qt::ShiftModifier);  // any modifiers
    QCOMPARE(text(1, 1), QString());
    QCOMPARE(text(1, 2), QStringLiteral("P"));
    QCOMPARE(text(1, 3), QString());
    // Empty text and not the missing-item marker: after Delete the cell has an item.
    QCOMPARE(text(2, 1), QString());
    QCOMPARE(text(2, 3), QString());
    QCOMPARE(text(0, 1), QStringLiteral("r0c1"));
    undo();
    QCOMPARE(text(1, 1), QStringLiteral("r1c1"));
    QCOMPARE(text(1, 3), QStringLiteral("r1c3"));
    QCOMPARE(text(2, 1), QString());  // had no item: restored to empty text
    QCOMPARE(text(2, 3), QStringLiteral("r2c3"));
    QCOMPARE(text(1, 2), QStringLiteral("P"));
}

void TestMyQTableWidget::dragZoneIsTheCornerSquare()
{
    QVERIFY(makeTable(3, 3));
    const QModelIndex ix = t->model()->index(1, 1);
    const QRect cell = t->visualRect(ix);
    // The square reaches 10 pixels in from the right and bottom edges of the cell. A point 11
    // pixels in on just one axis is already outside, even when the other axis fits.
    struct Case {
        QPoint p;
        bool in;
    } cases[] = {
        {QPoint(cell.right() - 10, cell.bottom() - 10), true},
        {QPoint(cell.right() - 1, cell.bottom() - 1), true},
        {QPoint(cell.right() - 11, cell.bottom() - 5), false},
        {QPoint(cell.right() - 5, cell.bottom() - 11), false},
        {cell.center(), false},
    };
    // The function returns the index of the cell whose corner was hit, so it is compared with the
    // expected cell and not just tested for validity.
    for (const Case &c : cases) QCOMPARE(t->is_in_drag_zone(c.p) == ix, c.in);
    // This point lies in the empty strip below the last row, where there is no cell to return.
    QVERIFY(!t->is_in_drag_zone(QPoint(5, t->viewport()->height() - 2)).isValid());

    // Moving without a button pressed must already change the cursor. The check polls, as the
    // shape may change only after events have been processed.
    QTest::mouseMove(t->viewport(), handleOf(1, 1));
    QTRY_COMPARE(t->viewport()->cursor().shape(), Qt::CrossCursor);
    QTest::mouseMove(t->viewport(), centreOf(1, 1));
    QTRY_COMPARE(t->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void TestMyQTableWidget::dragFillUpwardsAndUndo()
{
    QVERIFY(makeTable(7, 3));
    // The trailing zero shows that the fill copies text: going through a number could turn 20.0
    // into 20. Writing through setText() is not recorded, so the stack is still empty before the
    // drag.
    t->item(5, 1)->setText(QStringLiteral("20.0"));
    // Selects a cell far from the handle, so a press that moved the selection would be noticed.
    select(0, 0, 0, 0);
    QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, handleOf(5, 1));
    // The press on the handle starts the drag without moving the selection.
    QVERIFY(t->drag_origin_item.isValid());
    QCOMPARE(t->currentRow(), 0);
    QCOMPARE(t->selectedRanges().size(), 1);
    QCOMPARE(t->selectedRanges().first().topRow(), 0);
    QTest::mouseMove(t->viewport(), centreOf(2, 1));
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 1));
    // The drag runs from row 5 up to row 2 and both ends belong to the filled range.
    for (int r = 2; r <= 5; ++r) QCOMPARE(text(r, 1), QStringLiteral("20.0"));
    QCOMPARE(text(1, 1), QStringLiteral("r1c1"));
    QCOMPARE(text(6, 1), QStringLiteral("r6c1"));
    QCOMPARE(text(3, 0), QStringLiteral("r3c0"));
    QVERIFY(!t->drag_origin_item.isValid());
    QCOMPARE(t->undo_stack.size(), 1);
    undo();
    // One undo restores the three overwritten cells; the origin keeps its own text, which the next
    // drag uses again.
    for (int r = 2; r <= 4; ++r) QCOMPARE(text(r, 1), QStringLiteral("r%1c1").arg(r));
    QCOMPARE(text(5, 1), QStringLiteral("20.0"));

    // A diagonal drag fills the spanned rectangle.
    drag(handleOf(5, 1), centreOf(6, 2));
    QCOMPARE(text(6, 1), QStringLiteral("20.0"));
    QCOMPARE(text(5, 2), QStringLiteral("20.0"));
    QCOMPARE(text(6, 2), QStringLiteral("20.0"));
}

void TestMyQTableWidget::dragFillSelectsTheFilledRange()
{
    QVERIFY(makeTable(7, 3));
    t->item(5, 1)->setText(QStringLiteral("20.0"));
    // Created before the drag so that it sees the signal, which must come once for the whole fill
    // and not once per cell.
    QSignalSpy edited(t, &myQTableWidget::cells_edited);
    // An ordinary click first, as a user does before reaching for the handle.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(0, 2));
    QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, handleOf(5, 1));
    // The moves of a real drag carry the held button.
    for (const QPoint &p : {centreOf(4, 1), centreOf(3, 1), centreOf(2, 1)}) {
        // A move is not caused by a button, so the first button argument is empty and the held
        // button goes in the second. An item view can extend its selection during such moves,
        // which is what the check of the selected range guards against.
        QMouseEvent move(QEvent::MouseMove, p, t->viewport()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &move);
    }
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 1));
    QCOMPARE(edited.count(), 1);
    const QList<QTableWidgetSelectionRange> sel = t->selectedRanges();
    // A single range means that the cell clicked at the start is no longer selected.
    QCOMPARE(sel.size(), 1);
    QCOMPARE(QList<int>({sel.first().topRow(), sel.first().leftColumn(), sel.first().bottomRow(),
                         sel.first().rightColumn()}),
             QList<int>({2, 1, 5, 1}));
    // Delete right after the fill takes exactly the filled cells.
    key(Qt::Key_Delete);
    for (int r = 2; r <= 5; ++r) QCOMPARE(text(r, 1), QString());
    // The neighbouring columns must survive. Cell (0, 2) was clicked first, so a leftover
    // selection there would have been emptied by Delete.
    for (int r = 0; r < 7; ++r) {
        QCOMPARE(text(r, 0), QStringLiteral("r%1c0").arg(r));
        QCOMPARE(text(r, 2), QStringLiteral("r%1c2").arg(r));
    }
}

void TestMyQTableWidget::dragFillSkipsProtectedCell()
{
    QVERIFY(makeTable(6, 2));
    t->item(0, 1)->setText(QStringLiteral("7"));
    // The protected cell sits in the middle of the span. A fill steps over it and goes on, whereas
    // a paste stops at such a cell.
    protect(2, 1, QStringLiteral("NA"));
    // The fill has to make an item for this cell, as there is none to write into.
    delete t->takeItem(4, 1);
    drag(handleOf(0, 1), centreOf(4, 1));
    QCOMPARE(text(1, 1), QStringLiteral("7"));
    QCOMPARE(text(2, 1), QStringLiteral("NA"));
    QCOMPARE(text(3, 1), QStringLiteral("7"));
    QCOMPARE(text(4, 1), QStringLiteral("7"));  // created
    QCOMPARE(text(5, 1), QStringLiteral("r5c1"));
}

void TestMyQTableWidget::dragReleasedOutsideFillsNothing()
{
    QVERIFY(makeTable(3, 2));
    t->item(1, 1)->setText(QStringLiteral("9"));
    const QPoint below(centreOf(2, 1).x(), t->viewport()->height() - 3);
    // Confirms the premise of the test: the release point really is below the last row and on no
    // cell.
    QVERIFY(!t->indexAt(below).isValid());
    drag(handleOf(1, 1), below);
    QCOMPARE(text(2, 1), QStringLiteral("r2c1"));
    QVERIFY(t->undo_stack.isEmpty());
    // The origin is reset even when nothing was filled. If it stayed, the release of the next
    // click would end the old drag and fill up to that cell.
    QVERIFY(!t->drag_origin_item.isValid());
    // The drag is over: an ordinary click on a cell fills nothing.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2, 1));
    QCOMPARE(text(2, 1), QStringLiteral("r2c1"));
    QCOMPARE(t->currentRow(), 2);
    QVERIFY(t->undo_stack.isEmpty());
}

void TestMyQTableWidget::pressOnProtectedHandleIsIgnored()
{
    QVERIFY(makeTable(4, 2));
    protect(1, 1, QStringLiteral("ref"));
    // Puts the current cell away from the protected one, so the check after the press can tell
    // that it did not move.
    select(3, 0, 3, 0);
    QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, handleOf(1, 1));
    QVERIFY(!t->drag_origin_item.isValid());
    QCOMPARE(t->currentRow(), 3);
    // Had the press started a drag from (1, 1), a release here would have filled (2, 1) and (3, 1)
    // with ref.
    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3, 1));
    QCOMPARE(text(2, 1), QStringLiteral("r2c1"));
    QCOMPARE(text(3, 1), QStringLiteral("r3c1"));
    QVERIFY(t->undo_stack.isEmpty());
}

QTEST_MAIN(TestMyQTableWidget)
#include "tst_myqtablewidget.moc"

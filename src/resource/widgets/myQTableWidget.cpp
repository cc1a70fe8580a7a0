#include "resource/widgets/myQTableWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {

// Side of the square drag handle in the bottom-right corner of a cell, in pixels.
constexpr int kHandle = 10;

void print(const QString &text) { std::cout << text.toStdString() << std::endl; }

// Sets the flag for the lifetime of the guard, also when a step in between throws.
class ProgrammaticChange {
public:
    explicit ProgrammaticChange(bool &flag) : flag_(flag) { flag_ = true; }
    ~ProgrammaticChange() { flag_ = false; }
    ProgrammaticChange(const ProgrammaticChange &) = delete;
    ProgrammaticChange &operator=(const ProgrammaticChange &) = delete;

private:
    bool &flag_;
};

// First table element in document order (a table nested in a cell comes after its parent).
QTextTable *firstTable(QTextFrame *frame)
{
    const QList<QTextFrame *> children = frame->childFrames();
    for (QTextFrame *child : children) {
        if (auto *t = qobject_cast<QTextTable *>(child)) return t;
        if (QTextTable *t = firstTable(child)) return t;
    }
    return nullptr;
}

// The cell's own text: its paragraphs joined by LF; text of tables nested inside it is left out.
QString cellText(const QTextTableCell &cell)
{
    QString text;
    bool first = true;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid()) continue;
        if (!first) text += QLatin1Char('\n');
        text += block.text();
        first = false;
    }
    // Line breaks inside a paragraph (<br>) arrive as U+2028.
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text;
}

}  // namespace

CustomDelegate::CustomDelegate(myQTableWidget *table) : QStyledItemDelegate(table), table_(table) {}

void CustomDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString before = index.data(Qt::DisplayRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    const QString after = index.data(Qt::DisplayRole).toString();
    if (before != after && !table_->programmatic_change) {
        table_->add_undo_record(index.row(), index.column(), before);
        emit table_->cells_edited();
    }
}

myQTableWidget::myQTableWidget(QWidget *parent) : QTableWidget(parent)
{
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setItemDelegate(new CustomDelegate(this));
    // A window-wide shortcut: it fires while this table is visible in the active window, also
    // when the focus sits on a button beside it. Tables on hidden tabs are not visible, so only
    // the table on the current tab answers.
    undo_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo_shortcut_, &QShortcut::activated, this, &myQTableWidget::undo_last_action);
}

bool myQTableWidget::is_protected(const QTableWidgetItem *item)
{
    return item && item->flags() == Qt::NoItemFlags;
}

QString myQTableWidget::protected_paste_message()
{
    return QStringLiteral("The pasted range contains protected cells, please reselect the paste range!");
}

void myQTableWidget::add_undo_record(int row, int col, const QString &old_text)
{
    UndoRecord r;
    r.cells.append({row, col, old_text});
    push_undo_record(r);
}

void myQTableWidget::push_undo_record(const UndoRecord &record)
{
    undo_stack.append(record);
    while (undo_stack.size() > max_undo_steps) undo_stack.removeFirst();
}

UndoRecord myQTableWidget::record_before_paste(int start_row, int start_col, int row_count,
                                               int col_count) const
{
    UndoRecord r;
    for (int row = start_row; row < start_row + row_count; ++row) {
        for (int col = start_col; col < start_col + col_count; ++col) {
            if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) continue;
            const QTableWidgetItem *it = item(row, col);
            r.cells.append({row, col, it ? it->text() : QString()});
        }
    }
    return r;
}

QTableWidgetItem *myQTableWidget::writable_item(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        setItem(row, col, it);
    }
    return it;
}

void myQTableWidget::undo_last_action()
{
    if (undo_stack.isEmpty()) return;
    ProgrammaticChange guard(programmatic_change);
    const UndoRecord r = undo_stack.takeLast();
    for (const UndoRecord::Cell &c : r.cells) {
        if (c.row < rowCount() && c.col < columnCount()) writable_item(c.row, c.col)->setText(c.text);
    }
    emit cells_edited();
}

void myQTableWidget::copy_selection()
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return;
    const QTableWidgetSelectionRange &r = ranges.first();
    QStringList lines;
    for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
        QStringList cells;
        for (int col = r.leftColumn(); col <= r.rightColumn(); ++col) {
            const QTableWidgetItem *it = item(row, col);
            cells << (it ? it->text() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

ClipRows myQTableWidget::_parse_html_table(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QTextTable *table = firstTable(doc.rootFrame());
    if (!table) throw std::runtime_error("no table found in the HTML");
    ClipRows rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList entries;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A cell spanning several grid positions is one entry, at the position it starts.
            if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
            entries << cellText(cell).trimmed();
        }
        rows.append(entries);
    }
    return rows;
}

ClipRows myQTableWidget::_parse_text_data(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Spreadsheet programs end the copied text with a line feed; the empty "line" after it is not
    // a row to paste (it would blank a cell below the target).
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    ClipRows rows;
    for (const QString &line : lines) rows.append(line.split(QLatin1Char('\t')));
    return rows;
}

ClipRows myQTableWidget::get_clipboard_data()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime) return {};
    if (mime->hasHtml()) {
        try {
            return _parse_html_table(mime->html());
        } catch (const std::exception &e) {
            print(QStringLiteral("HTML解析失败: ") + QString::fromUtf8(e.what()));
            return {};
        }
    }
    if (mime->hasText()) {
        const QString text = mime->text();
        if (!text.isEmpty()) return _parse_text_data(text);
    }
    return {};
}

void myQTableWidget::_paste_data(const ClipRows &rows, int start_row, int start_col)
{
    ProgrammaticChange guard(programmatic_change);
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = 0; j < rows[i].size(); ++j) {
            const int row = start_row + i;
            const int col = start_col + j;
            if (row >= rowCount() || col >= columnCount()) continue;
            QTableWidgetItem *it = writable_item(row, col);
            if (is_protected(it)) {
                print(QStringLiteral("Paste Failed: ") + protected_paste_message());
                return;
            }
            it->setText(rows[i][j].trimmed());
        }
    }
}

void myQTableWidget::paste_data()
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return;
    const int top = ranges.first().topRow();
    const int left = ranges.first().leftColumn();
    const ClipRows rows = get_clipboard_data();
    if (rows.isEmpty()) return;
    // The widest line sets the record's width: with a narrower first line (ragged text, a
    // spanned HTML cell) cells further right would be pasted over but not be undoable.
    int width = 0;
    for (const QStringList &line : rows) width = std::max(width, int(line.size()));
    push_undo_record(record_before_paste(top, left, rows.size(), width));
    _paste_data(rows, top, left);
    emit cells_edited();
}

void myQTableWidget::delete_selected()
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty()) return;
    ProgrammaticChange guard(programmatic_change);
    int top = selected.first().row(), bottom = top;
    int left = selected.first().column(), right = left;
    for (const QModelIndex &ix : selected) {
        top = std::min(top, ix.row());
        bottom = std::max(bottom, ix.row());
        left = std::min(left, ix.column());
        right = std::max(right, ix.column());
    }
    push_undo_record(record_before_paste(top, left, bottom - top + 1, right - left + 1));
    for (const QModelIndex &ix : selected) {
        QTableWidgetItem *it = item(ix.row(), ix.column());
        if (is_protected(it)) continue;  // a program may select what the user cannot
        writable_item(ix.row(), ix.column())->setText(QString());
    }
    emit cells_edited();
}

QModelIndex myQTableWidget::is_in_drag_zone(const QPoint &pos) const
{
    const QModelIndex ix = indexAt(pos);
    if (!ix.isValid()) return {};
    const QRect cell = visualRect(ix);
    const QRect handle(cell.right() - kHandle, cell.bottom() - kHandle, kHandle, kHandle);
    return handle.contains(pos) ? ix : QModelIndex();
}

void myQTableWidget::mouseMoveEvent(QMouseEvent *e)
{
    // While a fill is dragged the view must not see the move: it would stretch a selection from
    // the last ordinary press (the handle's press was kept from it) to the pointer.
    if (drag_origin_item.isValid()) {
        viewport()->setCursor(Qt::CrossCursor);
        e->accept();
        return;
    }
    viewport()->setCursor(is_in_drag_zone(e->pos()).isValid() ? Qt::CrossCursor : Qt::ArrowCursor);
    QTableWidget::mouseMoveEvent(e);
}

void myQTableWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        const QModelIndex ix = is_in_drag_zone(e->pos());
        if (ix.isValid()) {
            if (is_protected(item(ix.row(), ix.column()))) {
                e->accept();
                return;
            }
            drag_origin_item = QPersistentModelIndex(ix);
            drag_start_pos = e->pos();
            viewport()->setCursor(Qt::CrossCursor);
            e->accept();
            return;
        }
    }
    QTableWidget::mousePressEvent(e);
}

void myQTableWidget::end_drag()
{
    drag_origin_item = QPersistentModelIndex();
    drag_start_pos.reset();
    viewport()->setCursor(Qt::ArrowCursor);
}

void myQTableWidget::fill_from_origin(const QModelIndex &target)
{
    const int origin_row = drag_origin_item.row();
    const int origin_col = drag_origin_item.column();
    const QTableWidgetItem *origin = item(origin_row, origin_col);
    if (is_protected(origin)) return;
    const QString text = origin ? origin->text() : QString();
    const int top = std::min(origin_row, target.row());
    const int bottom = std::max(origin_row, target.row());
    const int left = std::min(origin_col, target.column());
    const int right = std::max(origin_col, target.column());
    push_undo_record(record_before_paste(top, left, bottom - top + 1, right - left + 1));
    {
        ProgrammaticChange guard(programmatic_change);
        for (int row = top; row <= bottom; ++row) {
            for (int col = left; col <= right; ++col) {
                if (is_protected(item(row, col))) continue;
                writable_item(row, col)->setText(text);
            }
        }
    }
    // The filled range becomes the selection, so that what the user does next (Delete, Ctrl+C)
    // acts on what was just filled.
    clearSelection();
    setCurrentIndex(model()->index(origin_row, origin_col));
    setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
    emit cells_edited();
}

void myQTableWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && drag_origin_item.isValid()) {
        const QModelIndex target = indexAt(e->pos());
        if (target.isValid()) fill_from_origin(target);
        end_drag();
        // The press never reached the view: its release would finish a selection it did not
        // start.
        e->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(e);
}

void myQTableWidget::keyPressEvent(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && e->key() == Qt::Key_C) {
        copy_selection();
        e->accept();
        return;
    }
    if (mods == Qt::ControlModifier && e->key() == Qt::Key_V) {
        paste_data();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        delete_selected();
        e->accept();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

// Spreadsheet-like table in which the power limit window shows and edits one sheet of a
// workbook: Ctrl+Z undo (last ten changes), Ctrl+C copy as TAB/LF text, Ctrl+V paste of a
// rectangle copied from a spreadsheet program (HTML table) or from this widget (plain text),
// Delete, and a drag-fill handle in the bottom-right corner of every cell.
//
// A cell whose item carries no flags at all is protected: the window marks labels and cells that
// must not change that way, and nothing here writes into one.
#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVector>

#include <optional>

class QKeyEvent;
class QMouseEvent;
class QShortcut;

// One undoable change: the previous texts of a group of cells, restored together.
class UndoRecord {
public:
    struct Cell {
        int row;
        int col;
        QString text;
    };
    QVector<Cell> cells;
};

class myQTableWidget;

// Records an edit commit as an undo step when it changed the cell's text.
class CustomDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CustomDelegate(myQTableWidget *table);
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    myQTableWidget *table_;
};

// Rows of entries read from the clipboard.
using ClipRows = QVector<QStringList>;

class myQTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit myQTableWidget(QWidget *parent = nullptr);

    QList<UndoRecord> undo_stack;  // newest last
    int max_undo_steps = 10;
    // Set while the widget itself rewrites cells (paste, delete, undo) so those commits are not
    // recorded as edits.
    bool programmatic_change = false;
    QPersistentModelIndex drag_origin_item;  // invalid when no drag is active
    std::optional<QPoint> drag_start_pos;

    static bool is_protected(const QTableWidgetItem *item);

    void add_undo_record(int row, int col, const QString &old_text);
    void push_undo_record(const UndoRecord &record);
    // Current texts of the rectangle's cells that lie inside the table (empty text where a cell
    // has no item).
    UndoRecord record_before_paste(int start_row, int start_col, int row_count, int col_count) const;

    void undo_last_action();
    void copy_selection();
    void paste_data();
    void delete_selected();

    // Rows of the clipboard: its HTML table when it carries HTML, else its plain text. Empty when
    // there is nothing to paste or the HTML held no readable table (then the reason is printed).
    ClipRows get_clipboard_data();
    // Rows and cells of the first table element; raises std::runtime_error when there is none.
    static ClipRows _parse_html_table(const QString &html);
    static ClipRows _parse_text_data(const QString &text);
    void _paste_data(const ClipRows &rows, int start_row, int start_col);

    // The cell whose drag handle holds `pos` (viewport coordinates); invalid when none does.
    QModelIndex is_in_drag_zone(const QPoint &pos) const;

    static QString protected_paste_message();

signals:
    // The user changed cells: an edit, a paste, a delete, a drag fill or an undo. Texts the
    // program sets (a workbook being shown) do not count.
    void cells_edited();

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QTableWidgetItem *writable_item(int row, int col);
    void end_drag();
    void fill_from_origin(const QModelIndex &target);

    QShortcut *undo_shortcut_;
};

/*
 * Shows a station's recent runs in a table, with a verdict filter and a line of shift figures
 * above it. The constructor builds the widgets and reads nothing; refresh() queries the store and
 * fills everything anew, on a filter change or when it is called. The query runs in the calling
 * thread, so the window waits for it. The shift begins when the pane is created.
 */
#include "station/ui/history_pane.h"

#include "station/station.h"
#include "station/ui/slot_tile.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace station_ui {

HistoryPane::HistoryPane(station::Station &st, QWidget *parent)
    : QWidget(parent), station_(st), shift_start_(QDateTime::currentDateTimeUtc())
{
    filter_ = new QComboBox(this);
    filter_->addItem(QStringLiteral("all verdicts"));
    // The verdict travels as the item's data, so refresh() does not have to parse the shown name.
    // The first entry has no data and stands for no filter.
    for (results::Verdict v : results::verdicts()) filter_->addItem(results::verdict_name(v), int(v));
    counts_ = new QLabel(this);
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Serial"), QStringLiteral("MAC"),
                                       QStringLiteral("Verdict"), QStringLiteral("Time"),
                                       QStringLiteral("Failed step")});
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Fixed widths that hold a serial number, a MAC and a date whole (sizing to contents would
    // measure every row on each refresh).
    const int widths[] = {150, 150, 90, 170};
    // Four widths for five columns: the last one stretches over the rest.
    for (int c = 0; c < 4; ++c) table_->setColumnWidth(c, widths[c]);
    table_->setFocusPolicy(Qt::ClickFocus);  // Tab stays among the slots
    filter_->setFocusPolicy(Qt::ClickFocus);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("History"), this));
    top->addWidget(filter_);
    top->addWidget(counts_, 1);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(top);
    v->addWidget(table_, 1);
    // Connected last, because adding the first entry to an empty combo box already changes its
    // index and would start a refresh before the table exists.
    connect(filter_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &HistoryPane::refresh);
}

void HistoryPane::refresh()
{
    station::HistoryQuery q;
    q.store_url = station_.config().store_url;
    q.station = station_.config().name;
    q.shift_start = shift_start_;
    if (filter_->currentIndex() > 0) q.verdict = results::Verdict(filter_->currentData().toInt());
    station::History h;
    try {
        // Read in full before the table is touched. On failure the old rows stay and the message
        // takes the place of the figures.
        h = station::read_history(q);
    } catch (const std::exception &e) {
        counts_->setText(QStringLiteral("history cannot be read: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QStringList parts;
    for (results::Verdict v : results::verdicts())
        parts
            << QStringLiteral("%1 %2").arg(station::state_word(station::state_of(v))).arg(h.counts.value(v));
    // The first arg() call fills %1 and %2 together and the later ones go on from %3. With 4 of 5
    // boards it ends in "first-pass yield 80.0% (4 of 5 boards)".
    counts_->setText(QStringLiteral("Shift since %1: %2 | first-pass yield %3% (%4 of %5 boards)")
                         .arg(shift_start_.toLocalTime().toString(QStringLiteral("HH:mm")),
                              parts.join(QStringLiteral("  ")))
                         .arg(h.yield(), 0, 'f', 1)
                         .arg(h.first_pass)
                         .arg(h.boards));
    // Holds back repainting until all cells are set, so the table is drawn once and not cell by
    // cell.
    table_->setUpdatesEnabled(false);
    table_->setRowCount(h.rows.size());
    for (int i = 0; i < h.rows.size(); ++i) {
        const station::HistoryRow &r = h.rows[i];
        const station::SlotState s = station::state_of(r.verdict);
        // The order must match the header labels. The serial comes from the station's memory and
        // not from the store, so it is empty for a record that this Station object did not write
        // or has since forgotten.
        const QStringList cells{station_.serial_of_record(r.id), r.mac, station::state_word(s),
                                r.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                r.failed_step};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Column 2 is the verdict; its word stays readable without the colour.
            if (c == 2) {
                item->setBackground(state_colour(s));
                item->setForeground(Qt::white);
            }
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // refreshes do not pile up items.
            table_->setItem(i, c, item);
        }
    }
    table_->setUpdatesEnabled(true);
}

}  // namespace station_ui

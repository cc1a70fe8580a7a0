/*
 * Lays out the station window and ties the history to the runs. The constructor makes one SlotTile
 * per slot, all on the same Station, and puts the grid above the HistoryPane in a splitter. Tiles
 * listen to the station themselves; the window only adds the connection that reads the history
 * again when a slot finishes.
 */
#include "station/ui/station_window.h"

#include "station/ui/history_pane.h"
#include "station/ui/slot_tile.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace station_ui {

StationWindow::StationWindow(station::Station &st, QWidget *parent) : QMainWindow(parent), station_(st)
{
    setWindowTitle(QStringLiteral("TAV station %1").arg(st.config().name));
    auto *tiles = new QWidget(this);
    auto *grid = new QGridLayout(tiles);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    const int n = st.slot_count();
    // Gives 1 column for 1 slot, 2 for 4, 4 for 8 and, by the root, 5 for 9 (3 * 1.4 = 4.2,
    // rounded up). With no slots it is 0, but the loop that divides by it does not run.
    const int columns = n <= 2 ? n : n <= 4 ? 2 : n <= 8 ? 4 : int(std::ceil(std::sqrt(double(n)) * 1.4));
    QWidget *previous = nullptr;
    for (int i = 0; i < n; ++i) {
        auto *t = new SlotTile(st, i, tiles);
        tiles_.push_back(t);
        grid->addWidget(t, i / columns, i % columns);
        // Tab walks the slots in reading order.
        if (previous) setTabOrder(previous, t->serial_field());
        previous = t->serial_field();
    }
    history_ = new HistoryPane(st, this);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tiles);
    split->addWidget(history_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Two rows of tiles need about 190 pixels each; the history takes the rest of a 768 screen.
    split->setSizes({n > 4 ? 400 : 220, 320});
    setCentralWidget(split);
    statusBar()->showMessage(QStringLiteral("%1 | plan %2 | %3")
                                 .arg(st.config().name, st.config().plan_path, st.config().store_url));
    connect(&st, &station::Station::slot_finished, history_, [this] { history_->refresh(); });
    history_->refresh();
    if (!tiles_.empty()) tiles_.front()->serial_field()->setFocus();
    resize(1366, 740);
}

}  // namespace station_ui

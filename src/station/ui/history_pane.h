// The station's history beside its slots: the last DUTs with their verdicts (filtered by verdict),
// the counts per verdict and the first-pass yield of the shift, read from the results store.
#pragma once

#include "station/station_history.h"

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace station {
class Station;
}

namespace station_ui {

class HistoryPane : public QWidget {
    Q_OBJECT
public:
    HistoryPane(station::Station &st, QWidget *parent = nullptr);

    // Reads the history again (after a run, on a filter change); a store that cannot be read is
    // said in the counts line and the table keeps what it showed.
    void refresh();

    QTableWidget *table() const { return table_; }
    QComboBox *filter() const { return filter_; }
    QLabel *counts() const { return counts_; }
    void set_shift_start(const QDateTime &t) { shift_start_ = t; }

private:
    station::Station &station_;
    QDateTime shift_start_;
    QComboBox *filter_ = nullptr;
    QLabel *counts_ = nullptr;
    QTableWidget *table_ = nullptr;
};

}  // namespace station_ui

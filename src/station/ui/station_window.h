// The production station window: one tile per slot in a grid sized for up to eight slots on a
// 1366x768 screen, and the station's history and yield below them, refreshed after every run.
#pragma once

#include "station/station.h"

#include <QMainWindow>

#include <memory>
#include <vector>

namespace station_ui {

class HistoryPane;
class SlotTile;

class StationWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StationWindow(station::Station &st, QWidget *parent = nullptr);

    station::Station &station() const { return station_; }
    SlotTile *tile(int slot) const { return tiles_.at(size_t(slot)); }
    HistoryPane *history() const { return history_; }

private:
    station::Station &station_;
    std::vector<SlotTile *> tiles_;
    HistoryPane *history_ = nullptr;
};

}  // namespace station_ui

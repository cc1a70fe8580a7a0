// One slot of the station window: the serial number field a scanner types into, the state in large
// colour with its word, the step running and the progress over the plan, the last failed
// measurement with its limits, and Start/Abort. Keyboard: Enter in the field starts (with
// auto-start off, the first Enter checks the number and the second starts), Escape aborts.
#pragma once

#include "station/station.h"

#include <QColor>
#include <QGroupBox>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace station_ui {

// The colour of a state (the word is always shown beside it).
QColor state_colour(station::SlotState s);

class SlotTile : public QGroupBox {
    Q_OBJECT
public:
    SlotTile(station::Station &st, int slot, QWidget *parent = nullptr);

    station::SlotState state() const { return state_; }
    QLineEdit *serial_field() const { return serial_; }
    QPushButton *start_button() const { return start_; }
    QPushButton *abort_button() const { return abort_; }
    QLabel *state_label() const { return state_label_; }
    QLabel *step_label() const { return step_; }
    QLabel *failure_label() const { return failure_; }
    QLabel *note_label() const { return note_; }
    QProgressBar *progress_bar() const { return progress_; }

    // What the Start button and Enter do: starts when the station accepts the serial number,
    // else says why on the tile.
    void start();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void set_state(station::SlotState s);
    void on_enter();
    void on_started(int slot, const QString &serial);
    void on_progress(int slot, const station::SlotProgress &p);
    void on_finished(int slot, const station::SlotOutcome &o);

    station::Station &station_;
    const int slot_;
    station::SlotState state_ = station::SlotState::Idle;
    QString armed_;  // the serial number checked by a first Enter (auto-start off)
    QLineEdit *serial_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *abort_ = nullptr;
    QLabel *state_label_ = nullptr;
    QLabel *step_ = nullptr;
    QLabel *failure_ = nullptr;
    QLabel *note_ = nullptr;
    QProgressBar *progress_ = nullptr;
};

}  // namespace station_ui

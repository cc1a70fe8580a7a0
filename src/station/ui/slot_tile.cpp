/*
 * Shows one slot and passes the operator's actions to the station. The constructor builds the
 * controls and links them to the Station object; Start, Enter and Escape ask it to start, check or
 * abort, and the run's display then follows its signals. Those signals carry a slot number, and
 * each handler drops the ones meant for other slots. State changes go through set_state, which
 * keeps state_, the coloured word and the two buttons in step. With auto-start off, armed_ carries
 * the checked number from the first Enter to the second.
 */
#include "station/ui/slot_tile.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace station_ui {

using station::SlotState;

// There is no default case: a value outside the listed states leaves the switch and gives an
// invalid QColor, so a new state needs its own line.
QColor state_colour(SlotState s)
{
    switch (s) {
    case SlotState::Idle: return QColor(0xe0, 0xe0, 0xe0);
    case SlotState::Running: return QColor(0x15, 0x65, 0xc0);
    case SlotState::Passed: return QColor(0x2e, 0x7d, 0x32);
    case SlotState::Failed: return QColor(0xc6, 0x28, 0x28);
    case SlotState::Error: return QColor(0xef, 0x6c, 0x00);
    case SlotState::Aborted: return QColor(0x75, 0x75, 0x75);
    }
    return QColor();
}

SlotTile::SlotTile(station::Station &st, int slot, QWidget *parent)
    : QGroupBox(parent), station_(st), slot_(slot)
{
    // slot counts from 0 and indexes slot_list directly, so it must be a valid index; the visible
    // texts count from 1, and slot 0 becomes "Slot 1".
    const station::SlotConfig &cfg = st.config().slot_list[slot];
    setTitle(QStringLiteral("Slot %1 - %2").arg(slot + 1).arg(cfg.port));
    setObjectName(QStringLiteral("slot%1").arg(slot + 1));

    serial_ = new QLineEdit(this);
    serial_->setPlaceholderText(QStringLiteral("scan serial number"));
    serial_->setObjectName(QStringLiteral("serial"));
    serial_->installEventFilter(this);
    // Tab goes from slot to slot: the field is the tile's only stop; the buttons take the mouse.
    start_ = new QPushButton(QStringLiteral("Start"), this);
    abort_ = new QPushButton(QStringLiteral("Abort"), this);
    start_->setFocusPolicy(Qt::NoFocus);
    abort_->setFocusPolicy(Qt::NoFocus);
    abort_->setEnabled(false);

    state_label_ = new QLabel(this);
    state_label_->setAlignment(Qt::AlignCenter);
    state_label_->setAutoFillBackground(true);
    QFont big = state_label_->font();
    big.setPointSize(22);
    big.setBold(true);
    state_label_->setFont(big);
    state_label_->setMinimumHeight(46);

    step_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    // A QProgressBar with the range 0 to 0 shows a busy animation, so a plan of no steps still
    // gets a maximum of 1.
    progress_->setRange(0, qMax(1, st.plan_steps()));
    progress_->setValue(0);
    progress_->setMaximumHeight(14);
    progress_->setTextVisible(false);
    failure_ = new QLabel(this);
    failure_->setWordWrap(true);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    for (QLabel *l : {step_, failure_, note_}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Ignored keeps a long reason or measurement text from setting the tile's width and
        // pushing the grid apart.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    auto *top = new QHBoxLayout;
    top->addWidget(serial_, 1);
    top->addWidget(start_);
    top->addWidget(abort_);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(3);
    v->addLayout(top);
    v->addWidget(state_label_);
    v->addWidget(step_);
    v->addWidget(progress_);
    v->addWidget(failure_);
    v->addWidget(note_);
    v->addStretch(1);

    connect(start_, &QPushButton::clicked, this, &SlotTile::start);
    connect(abort_, &QPushButton::clicked, this, [this] { station_.abort(slot_); });
    connect(serial_, &QLineEdit::returnPressed, this, &SlotTile::on_enter);
    connect(&station_, &station::Station::slot_started, this, &SlotTile::on_started);
    connect(&station_, &station::Station::slot_progress, this, &SlotTile::on_progress);
    connect(&station_, &station::Station::slot_finished, this, &SlotTile::on_finished);
    set_state(SlotState::Idle);
}

void SlotTile::set_state(SlotState s)
{
    state_ = s;
    state_label_->setText(station::state_word(s));
    QPalette p = state_label_->palette();
    const QColor c = state_colour(s);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, s == SlotState::Idle ? Qt::black : Qt::white);
    state_label_->setPalette(p);
    const bool running = s == SlotState::Running;
    start_->setEnabled(!running);
    abort_->setEnabled(running);
}

// An empty reason from the station means the start was accepted. The arming is dropped either way,
// so a refused number has to be checked again.
void SlotTile::start()
{
    const QString serial = serial_->text().trimmed();
    const QString why = station_.start(slot_, serial);
    armed_.clear();
    if (!why.isEmpty()) note_->setText(why);
}

void SlotTile::on_enter()
{
    const QString serial = serial_->text().trimmed();
    if (station_.config().auto_start || serial == armed_) {
        start();
        return;
    }
    const QString why = station_.refusal(slot_, serial);
    if (!why.isEmpty()) {
        armed_.clear();
        note_->setText(why);
        return;
    }
    // Arming keeps the number itself, not a flag: if A1 was checked and the field now reads A2,
    // the next Enter no longer matches armed_ and checks A2 instead of starting it.
    armed_ = serial;
    note_->setText(QStringLiteral("%1 ready: Enter starts").arg(serial));
}

bool SlotTile::eventFilter(QObject *o, QEvent *e)
{
    // The filter sees the key before the field does. Escape is swallowed only while this slot
    // runs; otherwise it goes on to the usual handling.
    if (o == serial_ && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && station_.running(slot_)) {
        station_.abort(slot_);
        return true;
    }
    return QGroupBox::eventFilter(o, e);
}

void SlotTile::on_started(int slot, const QString &serial)
{
    if (slot != slot_) return;
    set_state(SlotState::Running);
    step_->setText(QStringLiteral("%1: starting").arg(serial));
    progress_->setValue(0);
    failure_->clear();
    note_->clear();
    // The field is free for the next board's number; the run keeps the one it started with.
    serial_->selectAll();
}

void SlotTile::on_progress(int slot, const station::SlotProgress &p)
{
    // Progress that arrives when the tile is not in Running is dropped, so a late report cannot
    // overwrite the result on display.
    if (slot != slot_ || state_ != SlotState::Running) return;
    if (p.steps > 0) progress_->setRange(0, p.steps);
    progress_->setValue(qMin(p.step, progress_->maximum()));
    // p.step counts from 0: step 2 of 5 reads "3/5", and step 5 of 5 reads "finishing". Name and
    // state go into one arg call, so a percent sign with a digit in the name is not taken for the
    // next placeholder.
    step_->setText(p.step < p.steps
                       ? QStringLiteral("%1/%2 %3: %4").arg(p.step + 1).arg(p.steps).arg(p.step_name, p.state)
                       : QStringLiteral("finishing"));
}

void SlotTile::on_finished(int slot, const station::SlotOutcome &o)
{
    if (slot != slot_) return;
    set_state(station::state_of(o.verdict));
    progress_->setValue(progress_->maximum());
    step_->setText(o.verdict == results::Verdict::Passed
                       ? QStringLiteral("%1 %2").arg(o.serial, o.mac)
                       : QStringLiteral("%1 %2: %3").arg(o.serial, o.mac, o.reason));
    failure_->setText(o.failed_measurement);
    // A failed store does not change the verdict: the state keeps the board's result and the note
    // alone reports the missing record.
    note_->setText(o.store_error.isEmpty() ? QString()
                                           : QStringLiteral("RECORD NOT STORED: %1").arg(o.store_error));
}

}  // namespace station_ui

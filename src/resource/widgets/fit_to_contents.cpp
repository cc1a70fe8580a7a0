#include "resource/widgets/fit_to_contents.h"

#include "resource/widgets/combo_width.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace widget_fit {

namespace {
// The form's width: a fixed or maximum width becomes the floor, otherwise the minimum.
int form_width_of(QWidget *w)
{
    return w->maximumWidth() < QWIDGETSIZE_MAX ? w->maximumWidth() : w->minimumWidth();
}
// QLineEdit keeps this much room between its frame and the text on each side.
constexpr int kLineEditSideRoom = 2;
}  // namespace

QStringList typical_port_names()
{
    // The simulator announces its pseudo-terminal under a fixed folder.
    return {QStringLiteral("/dev/ttyUSB10"), QStringLiteral("/dev/ttyACM10"), QStringLiteral("/dev/pts/100"),
            QStringLiteral("COM100"), QStringLiteral("/tmp/tav-dut-sim/ttyTAVSIM10")};
}

void fit_combo_to_contents(QComboBox *c, const QStringList &reserve)
{
    int floor = form_width_of(c);
    // Measured as the box would show them: the same frame, arrow and font.
    if (!reserve.isEmpty()) floor = qMax(floor, combo_content_width(c, reserve));
    c->setMaximumWidth(QWIDGETSIZE_MAX);
    // Exactly that wide: the box's own size hint is not asked, since it only follows the items
    // under QComboBox::AdjustToContents, which builds each box's drop-down list at once (a costly
    // part of a window's start-up), and otherwise stays as it was at the box's first show.
    // Only ever wider: a shorter list must not pull the controls beside the box to the left.
    const auto fit = [c, floor] {
        const int now = c->minimumWidth() == c->maximumWidth() ? c->minimumWidth() : 0;
        c->setFixedWidth(qMax(qMax(floor, now), combo_content_width(c)));
    };
    fit();
    QObject::connect(c->model(), &QAbstractItemModel::rowsInserted, c, fit);
    QObject::connect(c->model(), &QAbstractItemModel::rowsRemoved, c, fit);
    QObject::connect(c, &QComboBox::currentTextChanged, c, fit);
}

int line_edit_width_for(const QLineEdit *e, const QString &text)
{
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    const int inner = e->fontMetrics().horizontalAdvance(text) + 2 * kLineEditSideRoom + 1 /* cursor */
                      + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return e->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, e->sizeHint().height()), e)
        .width();
}

void fit_line_edits_to_text(const QList<QLineEdit *> &column)
{
    if (column.isEmpty()) return;
    // A column the form capped stays as narrow as its texts allow; an uncapped one may still
    // take the room its layout offers.
    const bool capped = column.first()->maximumWidth() < QWIDGETSIZE_MAX;
    const int form_width = form_width_of(column.first());
    const auto fit = [column, form_width, capped] {
        int w = form_width;
        for (QLineEdit *e : column) w = qMax(w, line_edit_width_for(e, e->text()));
        for (QLineEdit *e : column) {
            e->setMinimumWidth(w);
            if (capped) e->setMaximumWidth(w);
        }
    };
    fit();
    for (QLineEdit *e : column) QObject::connect(e, &QLineEdit::textChanged, e, fit);
}

namespace {

// Frame sizes the window manager adds; a window not yet shown has none, so a usual title bar and
// border are assumed.
QSize frame_extra(const QWidget *w)
{
    const QSize extra = w->frameGeometry().size() - w->geometry().size();
    if (extra.height() > 0) return extra;
    return QSize(8, 36);
}

QRect available_of(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

class PlaceKeeper : public QObject {
public:
    explicit PlaceKeeper(QWidget *w) : QObject(w), window_(w) {}

    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (obj == window_) {
            if (e->type() == QEvent::Hide && !window_->isMinimized() && was_shown_) {
                // Where the frame was, as the user last saw it.
                place_ = window_->frameGeometry().topLeft();
            } else if (e->type() == QEvent::Show) {
                // Sent before the window is mapped: a move now reaches the window manager as the
                // place the program asks for.
                if (was_shown_) {
                    window_->move(place_);
                } else if (!window_->testAttribute(Qt::WA_Moved)) {
                    // A window manager's own placement may put part of it off the screen: the
                    // first show asks for the middle of the screen.
                    // Not yet mapped, the window is placed by its contents' corner: the frame's
                    // title bar and border come above and left of it.
                    const QRect avail = available_of(window_);
                    const QSize extra = frame_extra(window_);
                    const QSize whole = window_->size() + extra;
                    window_->move(avail.left() + qMax(0, (avail.width() - whole.width()) / 2) +
                                      extra.width() / 2,
                                  avail.top() + qMax(0, (avail.height() - whole.height()) / 2) +
                                      extra.height() - extra.width() / 2);
                }
                was_shown_ = true;
                place_on_screen(window_);
            }
        }
        return QObject::eventFilter(obj, e);
    }

private:
    QPointer<QWidget> window_;
    QPoint place_;
    bool was_shown_ = false;
};

}  // namespace

void place_on_screen(QWidget *w)
{
    const QRect avail = available_of(w);
    if (!avail.isValid()) return;
    const QSize extra = frame_extra(w);
    const int max_w = avail.width() - extra.width();
    const int max_h = avail.height() - extra.height();
    if (w->width() > max_w || w->height() > max_h)
        w->resize(qMin(w->width(), qMax(max_w, w->minimumWidth())),
                  qMin(w->height(), qMax(max_h, w->minimumHeight())));
    // pos() of a top-level window is the top-left corner of its frame.
    const QSize whole = w->size() + extra;
    const QPoint at = w->pos();
    const int x = qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() + 1 - whole.width()));
    const int y = qBound(avail.top(), at.y(), qMax(avail.top(), avail.bottom() + 1 - whole.height()));
    if (QPoint(x, y) != at) w->move(x, y);
}

void centre_over(QWidget *w, const QWidget *over)
{
    place_on_screen(w);  // its size first: a window cut down to the screen is centred as it shows
    const QRect avail = available_of(w);
    const QSize extra = frame_extra(w);
    const QSize whole = w->size() + extra;
    const QPoint centre = over->frameGeometry().center();
    int x = centre.x() - whole.width() / 2, y = centre.y() - whole.height() / 2;
    if (avail.isValid()) {
        x = qBound(avail.left(), x, qMax(avail.left(), avail.right() + 1 - whole.width()));
        y = qBound(avail.top(), y, qMax(avail.top(), avail.bottom() + 1 - whole.height()));
    }
    // pos() of a top-level window is its frame's corner, mapped or not: the window system
    // places the frame there.
    w->move(x, y);
}

void keep_place(QWidget *w) { w->installEventFilter(new PlaceKeeper(w)); }

}  // namespace widget_fit

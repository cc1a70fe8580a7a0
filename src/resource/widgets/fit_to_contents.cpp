#include "resource/widgets/fit_to_contents.h"

#include "resource/widgets/combo_width.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QList>
#include <QStyle>
#include <QStyleOptionFrame>

namespace widget_fit {

namespace {
// The form's width: a fixed or maximum width becomes the floor, otherwise the minimum.
int form_width_of(QWidget *w)
{
    return w->maximumWidth() < QWIDGETSIZE_MAX ? w->maximumWidth() : w->minimumWidth();
}
// QLineEdit keeps this much room between its frame and the text on each side.
constexpr int kLineEditSideRoom = 2;
} // namespace

void fit_combo_to_contents(QComboBox *c)
{
    const int form_width = form_width_of(c);
    c->setMaximumWidth(QWIDGETSIZE_MAX);
    // Exactly that wide: the box's own size hint is not asked, since it only follows the items
    // under QComboBox::AdjustToContents, which builds each box's drop-down list at once (a costly
    // part of a window's start-up), and otherwise stays as it was at the box's first show.
    const auto fit = [c, form_width] { c->setFixedWidth(qMax(form_width, combo_content_width(c))); };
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
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, e->sizeHint().height()), e).width();
}

void fit_line_edits_to_text(const QList<QLineEdit *> &column)
{
    if (column.isEmpty())
        return;
    // A column the form capped stays as narrow as its texts allow; an uncapped one may still
    // take the room its layout offers.
    const bool capped = column.first()->maximumWidth() < QWIDGETSIZE_MAX;
    const int form_width = form_width_of(column.first());
    const auto fit = [column, form_width, capped] {
        int w = form_width;
        for (QLineEdit *e : column)
            w = qMax(w, line_edit_width_for(e, e->text()));
        for (QLineEdit *e : column) {
            e->setMinimumWidth(w);
            if (capped)
                e->setMaximumWidth(w);
        }
    };
    fit();
    for (QLineEdit *e : column)
        QObject::connect(e, &QLineEdit::textChanged, e, fit);
}

} // namespace widget_fit

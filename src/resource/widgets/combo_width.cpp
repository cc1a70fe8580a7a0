/*
 * Computes a combo box's width from its texts: the widest content is measured first, then the
 * box's style adds frame and arrow through framed_width(). One overload reads the box's items, the
 * other a given list. Neither changes the box.
 */
#include "resource/widgets/combo_width.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <QtMath>

namespace {
// The style adds the frame and the arrow as it does for a box's own hint.
int framed_width(const QComboBox *box, const QSize &contents, bool frame, const QString &current,
                 const QIcon &current_icon)
{
    // Font, direction and state come from the box, since a style may size by them.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = frame;
    opt.subControls = QStyle::SC_All;
    opt.currentText = current;
    opt.currentIcon = current_icon;
    opt.iconSize = box->iconSize();
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, box).width();
}
}  // namespace

int combo_content_width(const QComboBox *box)
{
    const QFontMetrics fm = box->fontMetrics();
    const QSize icon = box->iconSize();
    bool has_icon = false;
    QSize contents(0, 0);
    // An empty box gets room for seven "x": 49 pixels if one is 7 wide.
    if (box->count() == 0) contents.setWidth(7 * fm.horizontalAdvance(QLatin1Char('x')));
    for (int i = 0; i < box->count(); ++i) {
        int w = fm.boundingRect(box->itemText(i)).width();
        if (!box->itemIcon(i).isNull()) {
            has_icon = true;
            // 4 pixels separate icon and text: a 60 pixel text with a 16 pixel icon needs 80.
            w += icon.width() + 4;
        }
        contents.setWidth(qMax(contents.width(), w));
    }
    // A minimum of 10 characters with an "X" of 9 pixels asks for 90, or 110 with 16 pixel icons.
    if (box->minimumContentsLength() > 0)
        contents.setWidth(
            qMax(contents.width(), box->minimumContentsLength() * fm.horizontalAdvance(QLatin1Char('X')) +
                                       (has_icon ? icon.width() + 4 : 0)));
    if (!box->placeholderText().isEmpty())
        contents.setWidth(qMax(contents.width(), fm.boundingRect(box->placeholderText()).width()));
    // A font height of 17.2 is rounded up to 18 and gives 20; the result is at least 16.
    contents.setHeight(qMax(qCeil(QFontMetricsF(fm).height()), 14) + 2);
    if (has_icon) contents.setHeight(qMax(contents.height(), icon.height() + 2));
    return framed_width(box, contents, box->hasFrame(), box->currentText(),
                        box->currentIndex() >= 0 ? box->itemIcon(box->currentIndex()) : QIcon());
}

int combo_content_width(const QComboBox *box, const QStringList &texts)
{
    // As a fresh box of the same font, style and editability holding just `texts` would have
    // it (framed, the first text current), without making one.
    const QFontMetrics fm = box->fontMetrics();
    QSize contents(0, qMax(qCeil(QFontMetricsF(fm).height()), 14) + 2);
    if (texts.isEmpty()) contents.setWidth(7 * fm.horizontalAdvance(QLatin1Char('x')));
    for (const QString &t : texts) contents.setWidth(qMax(contents.width(), fm.boundingRect(t).width()));
    // value(0) yields an empty text for an empty list, where at(0) would be out of range.
    return framed_width(box, contents, true, texts.value(0), QIcon());
}

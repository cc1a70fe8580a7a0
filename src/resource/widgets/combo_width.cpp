#include "resource/widgets/combo_width.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <QtMath>

int combo_content_width(const QComboBox *box)
{
    const QFontMetrics fm = box->fontMetrics();
    const QSize icon = box->iconSize();
    bool has_icon = false;
    QSize contents(0, 0);
    if (box->count() == 0) contents.setWidth(7 * fm.horizontalAdvance(QLatin1Char('x')));
    for (int i = 0; i < box->count(); ++i) {
        int w = fm.boundingRect(box->itemText(i)).width();
        if (!box->itemIcon(i).isNull()) {
            has_icon = true;
            w += icon.width() + 4;
        }
        contents.setWidth(qMax(contents.width(), w));
    }
    if (box->minimumContentsLength() > 0)
        contents.setWidth(
            qMax(contents.width(), box->minimumContentsLength() * fm.horizontalAdvance(QLatin1Char('X')) +
                                       (has_icon ? icon.width() + 4 : 0)));
    if (!box->placeholderText().isEmpty())
        contents.setWidth(qMax(contents.width(), fm.boundingRect(box->placeholderText()).width()));
    contents.setHeight(qMax(qCeil(QFontMetricsF(fm).height()), 14) + 2);
    if (has_icon) contents.setHeight(qMax(contents.height(), icon.height() + 2));

    // The style adds the frame and the arrow as it does for the box's own hint.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    opt.currentText = box->currentText();
    if (box->currentIndex() >= 0) opt.currentIcon = box->itemIcon(box->currentIndex());
    opt.iconSize = icon;
    return box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, box).width();
}

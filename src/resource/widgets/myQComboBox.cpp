#include "resource/widgets/myQComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

myQComboBox::myQComboBox(QWidget *parent) : QComboBox(parent) {}

QString myQComboBox::clickNote() { return QStringLiteral("combo box pressed"); }

void myQComboBox::mousePressEvent(QMouseEvent *e)
{
    // The press is deliberately not handed to QComboBox: that would open the
    // (possibly stale) list before the receiver had a chance to refill it.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
        pressed_.start();
        emit myclicked(clickNote());
    }
    e->accept();
}

void myQComboBox::showPopup()
{
    QComboBox::showPopup();
    // The list is a window of its own that takes every mouse event while it is open.
    QWidget *popup = view()->window();
    if (popup && popup != watched_popup_ && popup != window()) {
        popup->installEventFilter(this);
        watched_popup_ = popup;
    }
}

bool myQComboBox::eventFilter(QObject *watched, QEvent *e)
{
    // QComboBox's own press keeps the release that ends the same click from closing the list it
    // has just opened. The press never reaches it here, so the guard is ours: otherwise the
    // release on the box (an editable box drops its list below itself) closes the list at once
    // and a port can only be picked by dragging.
    if (watched == watched_popup_ && e->type() == QEvent::MouseButtonRelease && pressed_.isValid() &&
        pressed_.elapsed() < QApplication::doubleClickInterval()) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (!watched_popup_->rect().contains(me->pos())) {
            pressed_.invalidate();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, e);
}

/*
 * Zooming changes only the view's transform, so the scene's items keep their coordinates, and a
 * double click drops all accumulated zoom at once.
 */
#include "myQGraphicsView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

myQGraphicsView::myQGraphicsView(QWidget *parent) : QGraphicsView(parent) {}

void myQGraphicsView::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() == Qt::ControlModifier) {
        const int dy = e->angleDelta().y();
        if (dy > 0)
            scale(zoom_step, zoom_step);
        else if (dy < 0)
            scale(1 / zoom_step, 1 / zoom_step);
        e->accept();
        return;
    }
    QGraphicsView::wheelEvent(e);
}

void myQGraphicsView::mouseDoubleClickEvent(QMouseEvent *e)
{
    resetTransform();
    QGraphicsView::mouseDoubleClickEvent(e);
}

void myQGraphicsView::keyPressEvent(QKeyEvent *e)
{
    // Tested as a bit, unlike the wheel's exact match: "+" needs Shift on many layouts, and the
    // keypad adds its own modifier.
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_Plus)
            scale(zoom_step, zoom_step);
        else if (e->key() == Qt::Key_Minus)
            scale(0.8, 0.8);
    }
    e->accept();
}

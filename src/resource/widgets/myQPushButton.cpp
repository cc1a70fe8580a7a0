#include "myQPushButton.h"

#include <QMouseEvent>

myQPushButton::myQPushButton(QWidget *parent) : QPushButton(parent)
{
    // Only keyboard activation and click() get here: mouse presses never reach QPushButton.
    connect(this, &QPushButton::clicked, this, [this] { emit myclicked(objectName()); });
}

void myQPushButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) emit myclicked(objectName());
    e->accept();
}

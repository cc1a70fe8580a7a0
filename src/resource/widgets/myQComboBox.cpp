#include "resource/widgets/myQComboBox.h"

#include <QMouseEvent>

myQComboBox::myQComboBox(QWidget *parent) : QComboBox(parent) {}

QString myQComboBox::clickNote() { return QStringLiteral("combo box pressed"); }

void myQComboBox::mousePressEvent(QMouseEvent *e)
{
    // The press is deliberately not handed to QComboBox: that would open the
    // (possibly stale) list before the receiver had a chance to refill it.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) emit myclicked(clickNote());
    e->accept();
}

#pragma once

#include <QPushButton>
#include <QString>

class QMouseEvent;

// Push button that tells its receiver which button it is.
//
// A left or right button press emits myclicked() with the button's object name, so one slot can
// serve a column of look-alike buttons (the "..." browse buttons of the image rows). The press is
// not handed on to QPushButton: the button shows no pressed state and a mouse press never emits
// clicked(). Presses of other buttons are swallowed. Keyboard activation (Space) still goes
// through QPushButton and is turned into myclicked() as well, so the button works without a mouse.
class myQPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit myQPushButton(QWidget *parent = nullptr);

signals:
    void myclicked(const QString &objectName);

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

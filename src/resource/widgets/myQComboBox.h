#pragma once

#include <QComboBox>
#include <QString>

class QMouseEvent;

// Combo box whose list is never opened by a click on its own.
//
// A left or right button press emits myclicked() instead; the receiver is
// expected to refill the items (for example the list of serial ports that exist
// right now) and then open the list itself with showPopup(). Presses of any
// other button are swallowed. Keyboard and wheel handling stay as in QComboBox.
class myQComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit myQComboBox(QWidget *parent = nullptr);

    // The text carried by myclicked(); receivers do not rely on it.
    static QString clickNote();

signals:
    void myclicked(const QString &note);

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

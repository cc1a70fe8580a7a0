#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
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

    // Opens the list; the release that ends the press which asked for it leaves it open.
    void showPopup() override;

signals:
    void myclicked(const QString &note);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QElapsedTimer pressed_;            // since the press that asked for the list
    QPointer<QWidget> watched_popup_;  // the list's window, once it has been shown
};

#pragma once

#include <QGraphicsView>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// Graphics view for looking at a chart: zoom with Ctrl + wheel or Ctrl + "+" / "-", back to
// scale 1 with a double click. Without Ctrl the wheel scrolls as usual; no other key does
// anything in the view (so arrow keys do not move a picture the user has placed).
class myQGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    explicit myQGraphicsView(QWidget *parent = nullptr);

    static constexpr double zoom_step = 1.25;

protected:
    void wheelEvent(QWheelEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

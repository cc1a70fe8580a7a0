// The port selector combo box: a left or right press asks the receiver to
// refill and open the list; the press itself never opens it.

#include "resource/widgets/myQComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest>

class TestMyQComboBox : public QObject {
    Q_OBJECT

    QWidget *host = nullptr;

    template <typename Combo> Combo *shownCombo()
    {
        delete host;
        host = new QWidget;
        auto *cb = new Combo(host);
        cb->addItems({"--", "COM1"});
        auto *l = new QVBoxLayout(host);
        l->addWidget(cb);
        host->resize(200, 60);
        host->show();
        if (!QTest::qWaitForWindowExposed(host)) return nullptr;
        return cb;
    }

private slots:
    void cleanup()
    {
        delete host;
        host = nullptr;
    }

    void plainComboOpensOnPress();
    void press_data();
    void press();
    void receiverOpensRefilledList();
    void clickLeavesListOpen_data();
    void clickLeavesListOpen();
};

// Shows that the offscreen harness can see an open list at all.
void TestMyQComboBox::plainComboOpensOnPress()
{
    QComboBox *cb = shownCombo<QComboBox>();
    QVERIFY(cb);
    QTest::mouseClick(cb, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(cb->view()->isVisible(), 2000);
    cb->hidePopup();
}

void TestMyQComboBox::press_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("emitted");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 1;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
    QTest::newRow("back") << int(Qt::BackButton) << 0;
}

void TestMyQComboBox::press()
{
    QFETCH(int, button);
    QFETCH(int, emitted);
    myQComboBox *cb = shownCombo<myQComboBox>();
    QVERIFY(cb);
    QSignalSpy spy(cb, &myQComboBox::myclicked);
    QTest::mouseClick(cb, Qt::MouseButton(button));
    QTest::qWait(50);
    QCOMPARE(spy.count(), emitted);
    if (emitted) QCOMPARE(spy.at(0).at(0).toString(), myQComboBox::clickNote());
    QVERIFY(!cb->view()->isVisible());
    QCOMPARE(cb->currentIndex(), 0);
    QCOMPARE(cb->count(), 2);
}

void TestMyQComboBox::receiverOpensRefilledList()
{
    myQComboBox *cb = shownCombo<myQComboBox>();
    QVERIFY(cb);
    QStringList seenWhenOpened;
    connect(cb, &myQComboBox::myclicked, cb, [cb, &seenWhenOpened] {
        cb->clear();
        cb->addItems({"/dev/ttyS0", "/dev/ttyUSB0"});
        cb->showPopup();
        for (int i = 0; i < cb->count(); ++i) seenWhenOpened << cb->itemText(i);
    });
    QTest::mouseClick(cb, Qt::RightButton);
    QTRY_VERIFY_WITH_TIMEOUT(cb->view()->isVisible(), 2000);
    QCOMPARE(seenWhenOpened, QStringList({"/dev/ttyS0", "/dev/ttyUSB0"}));
    cb->hidePopup();
}

void TestMyQComboBox::clickLeavesListOpen_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("fixed") << false;
    QTest::newRow("editable (takes a typed address)") << true;
}

// A click as the window system delivers it: press and release on the box's arrow, through its
// window, so the release goes where the open list sends it. The list the press opened stays
// open for the user to pick from, and the next click picks.
void TestMyQComboBox::clickLeavesListOpen()
{
    QFETCH(bool, editable);
    myQComboBox *cb = shownCombo<myQComboBox>();
    QVERIFY(cb);
    cb->setEditable(editable);
    connect(cb, &myQComboBox::myclicked, cb, [cb] {
        cb->clear();
        cb->addItems({"/dev/ttyS0", "/tmp/tav-dut-sim/ttyTAVSIM0"});
        cb->showPopup();
    });
    QWindow *w = host->windowHandle();
    QVERIFY(w);
    const QPoint arrow = cb->mapTo(host, QPoint(cb->width() - 6, cb->height() / 2));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, arrow);
    QTRY_VERIFY_WITH_TIMEOUT(cb->view()->isVisible(), 2000);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::qWait(150);
    QVERIFY(cb->view()->isVisible());

    QAbstractItemView *v = cb->view();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier,
                      v->visualRect(v->model()->index(1, 0)).center());
    QTRY_VERIFY_WITH_TIMEOUT(!cb->view()->isVisible(), 2000);
    QCOMPARE(cb->currentText(), QString("/tmp/tav-dut-sim/ttyTAVSIM0"));
}

QTEST_MAIN(TestMyQComboBox)
#include "tst_myqcombobox.moc"

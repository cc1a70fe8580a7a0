// The port selector combo box: a left or right press asks the receiver to
// refill and open the list; the press itself never opens it.

#include "resource/widgets/myQComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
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

QTEST_MAIN(TestMyQComboBox)
#include "tst_myqcombobox.moc"

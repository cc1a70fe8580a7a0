// The 11ax waveform dialog: what the console gets back on OK, Cancel and close, the RU group,
// and the chart view's zoom.
#include "resource/widgets/myQGraphicsView.h"
#include "support/test_capture.h"
#include "wave_set/ui/TavWaveSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Drives a real TavWaveSet through its widgets and compares the list of five integers it sends
// with show_main_win_signal: the HE-SIG-A1 word, the HE-SIG-A2 word, the nominal PE, the GI+LTF
// number and the RU allocation. Each dialog test fills the dialog through open(), changes widgets,
// ends it with OK, Cancel or close, and reads the signal through result(). The spy has to exist
// before the dialog is ended, or the signal is missed. The zoom test stands apart and needs only a
// view with a scene.
class TestWaveSetDialog : public QObject {
    Q_OBJECT
private slots:
    void start_values();
    void ok_and_cancel_data();
    void ok_and_cancel();
    void window_close_keeps_defaults();
    void tb_group_160m();
    void rate_without_format_keeps_choice();
    void bad_rate_keeps_words();
    void chart_view_zoom();

private:
    // Opens the dialog as the console does.
    static void open(TavWaveSet &d, const QString &rate, const QString &bw, int a1 = 2121735, int a2 = 16384)
    {
        d.setDefaultHeSigA(a1, a2);
        d.setRate_Bandwidth(rate, bw);
        d.slot_setting_result_update();
        // Cleared at each opening, because some tests reopen the same dialog after an OK.
        d.apply_config = 0;
        d.show();
    }
    static QList<int> result(QSignalSpy &spy)
    {
        // Taking the emission out of the spy means a second call sees only a newer one. With no
        // signal the empty list makes the comparison fail instead of reading past the end.
        return spy.isEmpty() ? QList<int>() : spy.takeLast().at(0).value<QList<int>>();
    }
};

void TestWaveSetDialog::start_values()
{
    CoutCapture quiet;
    TavWaveSet d;
    open(d, QStringLiteral("11ax Mcs0_Hesu"), QStringLiteral("20M"));
    QCOMPARE(d.leHESIGA1->text(), QStringLiteral("2121735"));
    QCOMPARE(d.leHESIGA2->text(), QStringLiteral("16384"));
    QVERIFY(!d.gbTBSetting->isEnabled());
    // An HE-SU rate leaves GI+LTF, BSS colour and PE open to change, while the TB group, UL/DL,
    // TXOP and format fields stay locked.
    QVERIFY(d.cbGILTFsize->isEnabled() && d.sbBssColor->isEnabled() && d.cbNominalPE->isEnabled());
    QVERIFY(!d.cbULDL->isEnabled() && !d.sbTXOP->isEnabled() && !d.leFormat->isEnabled());
}

void TestWaveSetDialog::ok_and_cancel_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("bw");
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("giltf_index");
    QTest::addColumn<bool>("ok");
    // The fourth number is the GI+LTF index plus one: index 2 is reported as 3. The A1 word is a
    // sum of shifted fields: for MCS 7, colour 5, 40M and index 2 it is 7 + 7*8 + 5*256 + 16384 +
    // 1*524288 + 3*2097152 = 6833471.
    QTest::addColumn<QList<int>>("expected");
    // OK takes the RU allocation shown (the first of the list when nobody chose one).
    QTest::newRow("Mcs7 40M OK") << "11ax Mcs7_Hesu"
                                 << "40M" << 5 << 2 << true << QList<int>{6833471, 16384, 0, 3, 0};
    // MCS 9 adds 9*8 = 72 to the MCS 0 word 2121735, which already holds colour 32 and GI+LTF 1.
    QTest::newRow("Mcs9 OK") << "11ax Mcs9_Hesu"
                             << "20M" << 32 << 0 << true << QList<int>{2121807, 16384, 0, 1, 0};
    // Cancel: the defaults handed in and RU 61, but the PE and GI+LTF shown now.
    QTest::newRow("Mcs9 Cancel") << "11ax Mcs9_Hesu"
                                 << "20M" << 32 << 1 << false << QList<int>{111, 222, 0, 2, 61};
}

void TestWaveSetDialog::ok_and_cancel()
{
    QFETCH(QString, rate);
    QFETCH(QString, bw);
    QFETCH(int, colour);
    QFETCH(int, giltf_index);
    QFETCH(bool, ok);
    QFETCH(QList<int>, expected);
    CoutCapture out;
    TavWaveSet d;
    QSignalSpy spy(&d, &TavWaveSet::show_main_win_signal);
    // The defaults 111 and 222 are unlike any word expected after OK, so a Cancel that returned
    // the computed words would show.
    open(d, rate, bw, 111, 222);
    d.sbBssColor->setValue(colour);
    d.cbGILTFsize->setCurrentIndex(giltf_index);
    QTest::mouseClick(ok ? d.pushButton : d.pushButton_2, Qt::LeftButton);
    // Counted before result(), which removes the emission from the spy.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(result(spy), expected);
    QVERIFY(!d.isVisible());
    QVERIFY(out.text().contains(
        ok ? "Click the ok button, update the parameters."
           : "Click the cancel button or close the widget, keep the original parameters."));
}

void TestWaveSetDialog::window_close_keeps_defaults()
{
    CoutCapture quiet;
    TavWaveSet d;
    QSignalSpy spy(&d, &TavWaveSet::show_main_win_signal);
    open(d, QStringLiteral("11ax Mcs3_Hetb"), QStringLiteral("40M"), 7, 8);
    d.cbNominalPE->setCurrentText(QStringLiteral("16"));
    d.cbRuCategory->setCurrentText(QStringLiteral("ru484"));
    d.close();
    // PE 16 is reported although the dialog was closed, but the ru484 choice is dropped for RU 61.
    QCOMPARE(result(spy), (QList<int>{7, 8, 16, 1, 61}));
}

void TestWaveSetDialog::tb_group_160m()
{
    CoutCapture quiet;
    TavWaveSet d;
    QSignalSpy spy(&d, &TavWaveSet::show_main_win_signal);
    open(d, QStringLiteral("11ax Mcs5_Hetb"), QStringLiteral("160M"));
    QVERIFY(d.gbTBSetting->isEnabled());
    QVERIFY(d.cbSegment->isEnabled());
    QCOMPARE(d.cbBandwidth->count(), 1);
    QCOMPARE(d.cbRuCategory->itemText(d.cbRuCategory->count() - 1), QStringLiteral("ru996*2"));
    d.cbRuCategory->setCurrentText(QStringLiteral("ru996*2"));
    QCOMPARE(d.cbRuAllocation->count(), 1);
    // The second segment leaves the reported number alone: ru996*2 has the single allocation 68.
    d.cbSegment->setCurrentIndex(1);
    QTest::mouseClick(d.pushButton, Qt::LeftButton);
    QCOMPARE(result(spy).last(), 68);

    // Reopened at 20 MHz: the segment is off and the category list is the 20 MHz one.
    open(d, QStringLiteral("11ax Mcs5_Hetb"), QStringLiteral("20M"));
    QVERIFY(!d.cbSegment->isEnabled());
    QCOMPARE(d.cbRuCategory->count(), 4);
    d.cbRuCategory->setCurrentText(QStringLiteral("ru106"));
    d.cbRuAllocation->setCurrentText(QStringLiteral("54"));
    // An HE-SU rate disables the group; OK still takes its allocation.
    open(d, QStringLiteral("11ax Mcs5_Hesu"), QStringLiteral("20M"));
    QVERIFY(!d.gbTBSetting->isEnabled());
    QTest::mouseClick(d.pushButton, Qt::LeftButton);
    QCOMPARE(result(spy).last(), 54);
}

void TestWaveSetDialog::rate_without_format_keeps_choice()
{
    CoutCapture quiet;
    TavWaveSet d;
    open(d, QStringLiteral("11ax Mcs2_Heer"), QStringLiteral("20M"));
    QCOMPARE(d.cbPPDUFormat->currentText(), QStringLiteral("HE-ER"));
    // Hemu selects no format of its own, so HE-ER from the previous rate has to remain.
    open(d, QStringLiteral("11ax Mcs2_Hemu"), QStringLiteral("20M"));
    QCOMPARE(d.cbPPDUFormat->currentText(), QStringLiteral("HE-ER"));
}

void TestWaveSetDialog::bad_rate_keeps_words()
{
    CoutCapture out;
    TavWaveSet d;
    open(d, QStringLiteral("11ax Mcs7_Hesu"), QStringLiteral("20M"));
    const QString a1 = d.leHESIGA1->text();
    open(d, QStringLiteral("11b 1M"), QStringLiteral("20M"));
    QCOMPARE(d.leHESIGA1->text(), a1);
    QVERIFY(out.text().contains("no MCS in the rate '11b 1M'"));
    // Here the MCS can be read but the bandwidth is not accepted, and this too must leave the word
    // untouched.
    open(d, QStringLiteral("11ax Mcs1_Hesu"), QStringLiteral("320M"));
    QCOMPARE(d.leHESIGA1->text(), a1);
    QVERIFY(d.isVisible());
}

void TestWaveSetDialog::chart_view_zoom()
{
    myQGraphicsView v;
    // setScene() does not take ownership, so the view is made the scene's parent and deletes it.
    v.setScene(new QGraphicsScene(&v));
    v.show();
    const auto scale = [&v] { return v.transform().m11(); };
    const auto wheel = [&v](int dy, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        // Sent to the viewport, as real wheel events are; the scroll area passes them on to the
        // view's handler.
        QCoreApplication::sendEvent(v.viewport(), &e);
    };
    wheel(120, Qt::ControlModifier);
    QCOMPARE(scale(), 1.25);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    // One step in and two out: 1.25 / 1.25 / 1.25 = 0.8.
    QCOMPARE(scale(), 1 / 1.25);
    wheel(120, Qt::NoModifier);                           // scrolls, no zoom
    wheel(120, Qt::ControlModifier | Qt::ShiftModifier);  // not exactly Ctrl
    QCOMPARE(scale(), 1 / 1.25);
    // The scale is 0.8 at this point, so reaching 1.0 shows a reset and not one more step, which
    // would give 1.0 only by zooming in.
    QTest::mouseDClick(v.viewport(), Qt::LeftButton);
    QCOMPARE(scale(), 1.0);
    QTest::keyClick(&v, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(scale(), 1.25);
    QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(scale(), 1.0);
    QTest::keyClick(&v, Qt::Key_Plus);
    QCOMPARE(scale(), 1.0);
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestWaveSetDialog)
#include "tst_wave_set_dialog.moc"

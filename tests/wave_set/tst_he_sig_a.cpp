// HE-SIG-A words and the HE-TB RU tables.
#include "wave_set/he_sig_a.h"

#include <QtTest>

using namespace wave_set;

// Checks the packing of the two signal words bit by bit, then the lookups that turn dialog texts
// into numbers, including how each reports a text it does not know.
class TestHeSigA : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void mcs_of_rate_text();
    void ru_tables();
};

void TestHeSigA::words_data()
{
    QTest::addColumn<int>("mcs");
    QTest::addColumn<int>("bandwidth");
    QTest::addColumn<int>("bss_color");
    QTest::addColumn<int>("giltf");
    QTest::addColumn<int>("a1");
    // The sum in the last row shows the layout: 7 + (32 << 8) + (1 << 14) + (1 << 21) = 2121735.
    // MCS starts at bit 3 and bandwidth at bit 19, both 0 here.
    QTest::newRow("Mcs0 20M, start values") << 0 << 0 << 32 << 1 << 2121735;
    QTest::newRow("Mcs7 40M colour 5 4xLTF") << 7 << 1 << 5 << 3 << 6833471;
    QTest::newRow("Mcs9 20M") << 9 << 0 << 32 << 1 << 2121807;
    QTest::newRow("Mcs11 160M colour 63 2x1.6")
        << 11 << 3 << 63 << 2 << (1 + 2 + 4 + (11 << 3) + (63 << 8) + (1 << 14) + (3 << 19) + (2 << 21));
}

void TestHeSigA::words()
{
    QFETCH(int, mcs);
    QFETCH(int, bandwidth);
    QFETCH(int, bss_color);
    QFETCH(int, giltf);
    QFETCH(int, a1);
    he_sig_a_fields f;
    f.mcs = mcs;
    f.bandwidth = bandwidth;
    f.bss_color = bss_color;
    f.giltf = giltf;
    QCOMPARE(he_sig_a1(f), a1);
    // Bit 14 is set even with the default fields, which is why it returns in the sum below without
    // being assigned.
    QCOMPARE(he_sig_a2(f), 16384);

    // The fields the dialog keeps fixed land on their own bits of the second word.
    f.txop = 124;
    f.coding = 1;
    f.ldpc_extra = 1;
    f.stbc = 1;
    f.beamformed = 1;
    f.doppler = 1;
    // txop fills bits 0 to 6, and 124 fits; a field on a wrong or shared bit would change the sum.
    QCOMPARE(he_sig_a2(f), 124 + (1 << 7) + (1 << 8) + (1 << 9) + (1 << 10) + (1 << 14) + (1 << 15));
}

void TestHeSigA::mcs_of_rate_text()
{
    QCOMPARE(mcs_of_rate(QStringLiteral("11ax Mcs5_Hetb")), 5);
    QCOMPARE(mcs_of_rate(QStringLiteral("11ax Mcs11_Hesu")), 11);
    QVERIFY_EXCEPTION_THROWN(mcs_of_rate(QStringLiteral("11n MCS7")), wave_error);
    QCOMPARE(choice(GILTF_dic, "GILTF_dic", QStringLiteral("4xHE-LTF + 3.2GI")), 3);
    // Spelling is strict and differs between tables: "20m" is refused here, yet ru_categories
    // takes it and refuses "20M".
    QVERIFY_EXCEPTION_THROWN(choice(Bandwidth_dic, "Bandwidth_dic", QStringLiteral("20m")), wave_error);
}

void TestHeSigA::ru_tables()
{
    QCOMPARE(ru_categories(QStringLiteral("20m")), (QStringList{"ru26", "ru52", "ru106", "ru242"}));
    QCOMPARE(ru_categories(QStringLiteral("160m")).last(), QStringLiteral("ru996*2"));
    QCOMPARE(*ru_allocation(QStringLiteral("ru996*2_160m")), QList<int>{68});
    QCOMPARE(*ru_allocation(QStringLiteral("ru106_40m")), (QList<int>{53, 54, 55, 56}));
    QCOMPARE(ru_allocation(QStringLiteral("ru26_80m"))->size(), 37);
    // A combination that does not exist gives an empty result, not an exception, so callers must
    // test before dereferencing.
    QVERIFY(!ru_allocation(QStringLiteral("ru484_20m")));
    QVERIFY_EXCEPTION_THROWN(ru_categories(QStringLiteral("20M")), wave_error);
    // Every value 0..68 is offered somewhere at 160 MHz, each once.
    QList<int> all;
    for (const QString &c : ru_categories(QStringLiteral("160m")))
        all += *ru_allocation(c + QStringLiteral("_160m"));
    QCOMPARE(all.size(), 69);
    // Comparing by position also fixes the order: the categories, joined as listed, must count up
    // without gaps. The size check comes first so that all[v] stays in range.
    for (int v = 0; v <= 68; ++v) QCOMPARE(all[v], v);
}

QTEST_GUILESS_MAIN(TestHeSigA)
#include "tst_he_sig_a.moc"

// Cutting the DUT's byte stream into lines: every line end the firmware uses, ends split across
// reads, and lines longer than the limit.
#include "link/line_splitter.h"

#include <QtTest>

using serial_link::LineSplitter;

namespace {

// Lines as "text|end" with "cut" for pieces of an over-long line; CR and LF shown as \r, \n.
QStringList run(LineSplitter &s, const QList<QByteArray> &chunks, bool flush = false)
{
    QStringList out;
    const LineSplitter::Sink sink = [&](const QByteArray &raw, bool cut) {
        QString t = QString::fromUtf8(raw.constData(), raw.size());
        t.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
        out << (cut ? t + QStringLiteral("|cut") : t);
    };
    for (const QByteArray &c : chunks) s.feed(c, sink);
    if (flush) s.flushHeldCr(sink);
    return out;
}

}  // namespace

class TestLineSplitter : public QObject {
    Q_OBJECT
private slots:
    void lineEnds_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("partial");
        QTest::newRow("LF") << QList<QByteArray>{"OK\nnext\n"} << QStringList{"OK\\n", "next\\n"} << "";
        QTest::newRow("CR LF") << QList<QByteArray>{"OK\r\nnext\r\n"} << QStringList{"OK\\r\\n", "next\\r\\n"}
                               << "";
        QTest::newRow("lone CR") << QList<QByteArray>{"a\rb\rc"} << QStringList{"a\\r", "b\\r"} << "c";
        QTest::newRow("mixed") << QList<QByteArray>{"a\rb\r\nc\nd\n\re\r\r\n"}
                               << QStringList{"a\\r", "b\\r\\n", "c\\n", "d\\n", "\\r", "e\\r", "\\r\\n"}
                               << "";
        QTest::newRow("CR LF split across reads")
            << QList<QByteArray>{"OK\r", "\nnext\r", "\n"} << QStringList{"OK\\r\\n", "next\\r\\n"} << "";
        QTest::newRow("CR at the end of a read, text follows")
            << QList<QByteArray>{"one\r", "two\r", "three\n"} << QStringList{"one\\r", "two\\r", "three\\n"}
            << "";
        QTest::newRow("empty reads") << QList<QByteArray>{"", "a", "", "\r", "", "\n"}
                                     << QStringList{"a\\r\\n"} << "";
        QTest::newRow("no end yet") << QList<QByteArray>{"partial", " line"} << QStringList{}
                                    << "partial line";
        QTest::newRow("NUL stays in the line") << QList<QByteArray>{QByteArray("OK\0tail\n", 8)}
                                               << QStringList{QString::fromUtf8("OK\0tail\\n", 9)} << "";
    }
    void lineEnds()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        QFETCH(QString, partial);
        LineSplitter s;
        QCOMPARE(run(s, chunks), lines);
        QCOMPARE(QString::fromUtf8(s.partial()), partial);
        // Byte by byte gives the same lines.
        LineSplitter b;
        QList<QByteArray> bytes;
        for (const QByteArray &c : chunks)
            for (char ch : c) bytes << QByteArray(1, ch);
        QCOMPARE(run(b, bytes), lines);
    }

    // A CR that ends the input so far is a line end once nothing else comes.
    void heldCrFlushed()
    {
        LineSplitter s;
        QCOMPARE(run(s, {"prompt\r"}), QStringList{});
        QVERIFY(s.holdsCr());
        QCOMPARE(run(s, {}, true), QStringList{"prompt\\r"});
        QVERIFY(!s.holdsCr());
        // The LF of a CR LF split by the wait is not a line of its own.
        QCOMPARE(run(s, {"\nx\n"}), QStringList{"x\\n"});
        QCOMPARE(run(s, {"\n"}), QStringList{"\\n"});
    }

    void overLongLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        const QByteArray a16(16, 'a');
        QTest::newRow("exactly the limit")
            << QList<QByteArray>{a16 + "\n"} << QStringList{QString(a16) + "\\n"};
        QTest::newRow("cut into pieces")
            << QList<QByteArray>{a16 + a16 + "tail\r\n"}
            << QStringList{QString(a16) + "|cut", QString(a16) + "|cut", "tail\\r\\n"};
        QTest::newRow("cut across reads") << QList<QByteArray>{QByteArray(10, 'a'), QByteArray(10, 'a'), "\n"}
                                          << QStringList{QString(16, 'a') + "|cut", "aaaa\\n"};
        // 15 ASCII bytes and a two-byte character: the character goes whole into the next piece.
        QTest::newRow("no UTF-8 character cut")
            << QList<QByteArray>{QByteArray(15, 'x') + "\xc3\xa9" + "b\n"}
            << QStringList{QString(15, 'x') + "|cut", QString::fromUtf8("\xc3\xa9") + "b\\n"};
    }
    void overLongLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        LineSplitter s(16);
        QCOMPARE(run(s, chunks), lines);
    }

    // An endless line keeps at most the limit in memory.
    void endlessLineBounded()
    {
        LineSplitter s(1024);
        qint64 total = 0;
        int pieces = 0;
        const QByteArray chunk(4096, 'z');
        for (int i = 0; i < 1024; ++i) {
            s.feed(chunk, [&](const QByteArray &raw, bool cut) {
                QVERIFY(cut);
                total += raw.size();
                ++pieces;
            });
            QVERIFY(s.partial().size() <= 1024);
        }
        QCOMPARE(total + s.partial().size(), qint64(4096) * 1024);
        QCOMPARE(pieces, 4095);
    }
};

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "tst_line_splitter.moc"

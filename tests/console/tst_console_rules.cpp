// One table of cases (chip x setting): what the console's panes offer, read from the widgets of
// a console built offscreen, and what tavrf accepts or refuses, must agree, since both come
// from the same rules. tavrf is pointed at a port that does not exist: a setting it accepts
// reaches the port check (exit 1), a setting it refuses stops before (exit 2).
#include "console/Manual_Total_Part.h"
#include "support/console_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <memory>

namespace {

// The list keeps the selector's own order, so a position in it can be used as the selector's
// index, as offer_and_choose does.
QStringList items_of(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Chooses `text` when the selector offers it; false otherwise.
bool offer_and_choose(QComboBox *box, const QString &text)
{
    // The match is on the whole text and is case sensitive, so table values must be spelled
    // exactly as the items are. With duplicate items the first one wins.
    const int i = items_of(box).indexOf(text);
    if (i < 0) return false;
    // Changing the index emits the selector's change signals, so slots connected directly to them
    // have run by the time this returns, and the caller reads the other selectors afterwards.
    // Choosing the item already current emits nothing.
    box->setCurrentIndex(i);
    return true;
}

// Used twice: as the port given to tavrf and as the text looked for in its error output. It must
// name nothing on the machine that runs the test, or accepted rows no longer stop at the port
// check.
const char kNoPort[] = "/dev/tav-rules-no-such-port";

}  // namespace

// One console serves all rows, so a row starts with whatever the previous row left selected. Each
// row therefore chooses its chip first and then its own mode and values, and must not count on
// defaults.
class TestConsoleRules : public QObject {
    Q_OBJECT

private:
    // Declared before the console so that it is also destroyed after it, the same order
    // cleanupTestCase follows. It is optional so that it can be built, and its ok() checked,
    // inside initTestCase.
    std::optional<ConsoleHome> home_;
    std::unique_ptr<Manual_Total_Part> w;

    // Whether the console offers the setting: `widget` is the selector or field, `value` the
    // item it must list (empty: only its enabled state counts).
    bool console_offers(const QString &pane, const QString &chip, const QString &mode,
                        const QString &settings)
    {
        // The chip comes first because the tab, selector and item checks below are all meant for
        // this chip. A chip missing from the selector counts as not offered.
        if (!offer_and_choose(w->cbChipType, chip)) return false;
        // "2.4G|11n Mcs7|20M|1/2412" gives s[0] "2.4G", s[1] "11n Mcs7", s[2] "20M" and s[3]
        // "1/2412". Wi-Fi rows need all four parts, since they are indexed without a length check.
        const QStringList s = settings.split(QLatin1Char('|'));
        if (pane == QLatin1String("wifi")) {
            // band|rate|bandwidth|channel
            if (!w->tabWidget->isTabEnabled(0)) return false;
            // A band other than 2.4G needs a selector that is there and lists it. isHidden() tells
            // whether the selector itself was hidden, whereas isVisible() would also be false
            // whenever the window is not shown.
            if (s[0] != QLatin1String("2.4G") &&
                (w->cbBand->isHidden() || !offer_and_choose(w->cbBand, s[0])))
                return false;
            // With the selector hidden there is no band to choose, and 2.4G is taken as given.
            // With it present, 2.4G must be chosen explicitly, because an earlier row may have
            // left 5G selected.
            if (s[0] == QLatin1String("2.4G") && !w->cbBand->isHidden() && !offer_and_choose(w->cbBand, s[0]))
                return false;
            w->tabWidget->setCurrentWidget(w->tab_3);
            // The order matters: each choice is made before the next list is read, so a list
            // refilled by an earlier choice is seen in its new state. The && stops at the first
            // value not offered.
            return offer_and_choose(w->cbWFTestMode, mode) && offer_and_choose(w->cbWFDataRate, s[1]) &&
                   offer_and_choose(w->cbWFBandWidth, s[2]) && offer_and_choose(w->cbWFChannel, s[3]);
        }
        if (pane == QLatin1String("bt")) {
            // widget|item
            if (!w->tabWidget->isTabEnabled(1)) return false;
            w->tabWidget->setCurrentWidget(w->tab_4);
            if (!offer_and_choose(w->cbBTTestMode, mode)) return false;
            // The row names the widget by its object name. A name that matches no QComboBox gives
            // false, the same answer as a setting not offered, so check the spelling in rows that
            // expect false.
            auto *box = w->findChild<QComboBox *>(s[0]);
            if (!box) return false;
            // isEnabledTo() looks at the selector and its parents below tabWidget only, so the
            // state of the window above does not count. value(1) gives an empty string when the
            // row has no second part, where s[1] would be out of range. The item is only looked
            // up, not chosen.
            return box->isEnabledTo(w->tabWidget) && (s.value(1).isEmpty() || items_of(box).contains(s[1]));
        }
        // zigbee: widget|value
        if (!w->tabWidget->isTabEnabled(3)) return false;
        w->tabWidget->setCurrentWidget(w->tab_2);
        if (!offer_and_choose(w->cbZigbeeTestMode, mode)) return false;
        auto *box = w->findChild<QComboBox *>(s[0]);
        // Only the enabled state is compared here. The number in tavrf's words, such as --payload
        // 50, has no counterpart on the console side.
        return box && box->isEnabledTo(w->tabWidget);
    }

    // Returns tavrf's exit code, or -1 when it cannot be started or runs longer than 20 seconds.
    // In that case err stays as it was, and -1 matches neither expected code, so the row fails.
    // The arguments go without a shell, so one containing a blank arrives whole.
    int tavrf_code(const QStringList &args, QString *err)
    {
        QProcess p;
        p.start(QStringLiteral(TAV_TAVRF_EXE), args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            // Waits for the killed process to end, so that the QProcess is not destroyed while it
            // still runs.
            p.waitForFinished();
            return -1;
        }
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        home_.emplace();
        QVERIFY(home_->ok());
        w = std::make_unique<Manual_Total_Part>();
        w->fillTestPages();
    }
    void cleanupTestCase()
    {
        // The console goes first, while the home it was built under still exists.
        w.reset();
        home_.reset();
    }

    // Qt Test runs this before same_rules and pairs the two by the _data suffix. The column names
    // and types must match the QFETCH lines there, and each row's values must follow the column
    // order.
    void same_rules_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("settings");  // the console's choices (see console_offers)
        QTest::addColumn<QString>("tavrf");     // tavrf's words for the same
        // One expectation for both sides: true means the console offers it and tavrf exits with 1,
        // false means the console does not and tavrf exits with 2.
        QTest::addColumn<bool>("offered");

        // Wi-Fi: band, rate, bandwidth, channel.
        QTest::newRow("TAV1A 2.4G 11n 20M")
            << "wifi"
            << "TAV1A"
            << "TX packet"
            << "2.4G|11n Mcs7|20M|1/2412"
            << "wifi tx --chip TAV1A --band 2G --rate 11n_Mcs7 --bw 20M --chan 1" << true;
        QTest::newRow("TAV1A 5G") << "wifi"
                                  << "TAV1A"
                                  << "TX packet"
                                  << "5G|11n Mcs7|20M|36/5180"
                                  << "wifi tx --chip TAV1A --band 5G --rate 11n_Mcs7 --bw 20M --chan 36"
                                  << false;
        // The channel items pair number and centre frequency: 2407 + 5 x 3 = 2422 MHz here, and
        // 5000 + 5 x 36 = 5180 MHz in the 5G rows. A new row needs the matching pair, or the
        // console side fails on the channel instead.
        QTest::newRow("TAV1A 40M") << "wifi"
                                   << "TAV1A"
                                   << "TX packet"
                                   << "2.4G|11n Mcs7|40M|3/2422"
                                   << "wifi tx --chip TAV1A --band 2G --rate 11n_Mcs7 --bw 40M --chan 3"
                                   << false;
        QTest::newRow("TAV2A 11n 40M")
            << "wifi"
            << "TAV2A"
            << "TX continues"
            << "2.4G|11n Mcs7|40M|3/2422"
            << "wifi tx --continuous --chip TAV2A --band 2G --rate 11n_Mcs7 --bw 40M --chan 3" << true;
        QTest::newRow("TAV2A 11b 40M")
            << "wifi"
            << "TAV2A"
            << "TX packet"
            << "2.4G|11b 1M|40M|3/2422"
            << "wifi tx --chip TAV2A --band 2G --rate 11b_1M --bw 40M --chan 3" << false;
        QTest::newRow("TAV2A 11ax rate")
            << "wifi"
            << "TAV2A"
            << "TX packet"
            << "2.4G|11ax Mcs0_Hesu|20M|1/2412"
            << "wifi tx --chip TAV2A --band 2G --rate 11ax_Mcs0_Hesu --bw 20M --chan 1" << false;
        QTest::newRow("TAV4A 11ax 2.4G")
            << "wifi"
            << "TAV4A"
            << "TX packet"
            << "2.4G|11ax Mcs0_Hesu|20M|1/2412"
            << "wifi tx --chip TAV4A --band 2G --rate 11ax_Mcs0_Hesu --bw 20M --chan 1" << true;
        QTest::newRow("TAV4A RX Hetb")
            << "wifi"
            << "TAV4A"
            << "RX packet"
            << "2.4G|11ax Mcs0_Hetb|20M|1/2412"
            << "wifi rx --chip TAV4A --band 2G --rate 11ax_Mcs0_Hetb --bw 20M --chan 1" << false;
        // Differs from the row before only in the rate's ending, which ties the refusal there to
        // Hetb and not to 11ax reception as a whole.
        QTest::newRow("TAV4A RX Hemu")
            << "wifi"
            << "TAV4A"
            << "RX packet"
            << "2.4G|11ax Mcs0_Hemu|20M|1/2412"
            << "wifi rx --chip TAV4A --band 2G --rate 11ax_Mcs0_Hemu --bw 20M --chan 1" << true;
        QTest::newRow("TAV5A 5G Hesu")
            << "wifi"
            << "TAV5A"
            << "TX packet"
            << "5G|11ax Mcs0_Hesu|20M|36/5180"
            << "wifi tx --chip TAV5A --band 5G --rate 11ax_Mcs0_Hesu --bw 20M --chan 36" << true;
        QTest::newRow("TAV5A 5G Mcs9 Hesu")
            << "wifi"
            << "TAV5A"
            << "TX packet"
            << "5G|11ax Mcs9_Hesu|20M|36/5180"
            << "wifi tx --chip TAV5A --band 5G --rate 11ax_Mcs9_Hesu --bw 20M --chan 36" << false;
        QTest::newRow("TAV5A 5G 11ac 80M")
            << "wifi"
            << "TAV5A"
            << "TX packet"
            << "5G|11ac Mcs7_vht|80M|42/5210"
            << "wifi tx --chip TAV5A --band 5G --rate 11ac_Mcs7_vht --bw 80M --chan 42" << false;
        // The same settings as the row before with another chip, so the chip alone decides.
        QTest::newRow("TAV6A 5G 11ac 80M")
            << "wifi"
            << "TAV6A"
            << "TX packet"
            << "5G|11ac Mcs7_vht|80M|42/5210"
            << "wifi tx --chip TAV6A --band 5G --rate 11ac_Mcs7_vht --bw 80M --chan 42" << true;
        QTest::newRow("TAV6A 5G 11a 40M")
            << "wifi"
            << "TAV6A"
            << "TX packet"
            << "5G|11a 6M|40M|38/5190"
            << "wifi tx --chip TAV6A --band 5G --rate 11a_6M --bw 40M --chan 38" << false;
        QTest::newRow("TAV7A Wi-Fi") << "wifi"
                                     << "TAV7A"
                                     << "TX packet"
                                     << "2.4G|11n Mcs7|20M|1/2412"
                                     << "wifi tx --chip TAV7A --band 2G --rate 11n_Mcs7 --bw 20M --chan 1"
                                     << false;

        // Bluetooth: the setting's selector and, where it matters, the value.
        QTest::newRow("TAV2A BT TX hopping")
            << "bt"
            << "TAV2A"
            << "BT TX"
            << "cbBTHoppe|Yes"
            << "bt tx --chip TAV2A --chan 3 --rate 1M_DH1_1010 --hop yes" << true;
        QTest::newRow("TAV2A BT RX hopping")
            << "bt"
            << "TAV2A"
            << "BT RX"
            << "cbBTHoppe|Yes"
            << "bt rx --chip TAV2A --chan 3 --rate 1M_DH1_prbs9 --hop yes" << false;
        QTest::newRow("TAV2A BT TX power 7")
            << "bt"
            << "TAV2A"
            << "BT TX"
            << "cbBTPowerLevel|7"
            << "bt tx --chip TAV2A --chan 3 --rate 1M_DH1_1010 --power 7" << true;
        // With the row before, this pins the upper limit for this chip and mode: 7 is accepted, 8
        // is not. The TAV4A row that follows accepts 15, so the limit is not a common one.
        QTest::newRow("TAV2A BT TX power 8")
            << "bt"
            << "TAV2A"
            << "BT TX"
            << "cbBTPowerLevel|8"
            << "bt tx --chip TAV2A --chan 3 --rate 1M_DH1_1010 --power 8" << false;
        QTest::newRow("TAV4A BLE50 TX power 15")
            << "bt"
            << "TAV4A"
            << "BLE50 TX"
            << "cbBTPowerLevel|15"
            << "bt tx --chip TAV4A --chan 3 --rate LE_1M_prbs9 --power 15" << true;
        // The value 3 is small on purpose of the comparison: what is refused is setting a power
        // while receiving, not the number.
        QTest::newRow("TAV4A BLE50 RX power")
            << "bt"
            << "TAV4A"
            << "BLE50 RX"
            << "cbBTPowerLevel|3"
            << "bt rx --chip TAV4A --chan 3 --rate LE_1M_prbs9 --power 3" << false;
        QTest::newRow("TAV4A BLE50 RX rate 1010") << "bt"
                                                  << "TAV4A"
                                                  << "BLE50 RX"
                                                  << "cbBTDateRate|LE_1M_1010"
                                                  << "bt rx --chip TAV4A --chan 3 --rate LE_1M_1010" << false;
        QTest::newRow("TAV2A BT TX LE rate") << "bt"
                                             << "TAV2A"
                                             << "BT TX"
                                             << "cbBTDateRate|LE_prbs9"
                                             << "bt tx --chip TAV2A --chan 3 --rate LE_prbs9" << false;
        QTest::newRow("TAV3A BLE50 TX sync word")
            << "bt"
            << "TAV3A"
            << "BLE50 TX"
            << "cbBTSyncw|0x71764129"
            << "bt tx --chip TAV3A --chan 3 --rate LE_1M_prbs9 --sync-word 0x71764129" << true;
        // tavrf gets no --power here, so its refusal cannot come from a power value.
        QTest::newRow("TAV1B Bluetooth") << "bt"
                                         << "TAV1B"
                                         << "BT TX"
                                         << "cbBTPowerLevel|0"
                                         << "bt tx --chip TAV1B --chan 3 --rate 1M_DH1_1010" << false;

        // 802.15.4: the field's enabled state.
        QTest::newRow("TAV4A ZB TX payload") << "zigbee"
                                             << "TAV4A"
                                             << "ZB TX packet"
                                             << "cbZigbeePacketLength"
                                             << "zigbee tx --chip TAV4A --chan 11 --payload 50" << true;
        QTest::newRow("TAV4A ZB RX payload") << "zigbee"
                                             << "TAV4A"
                                             << "ZB RX"
                                             << "cbZigbeePacketLength"
                                             << "zigbee rx --chip TAV4A --chan 11 --payload 50" << false;
        QTest::newRow("TAV5A tone power") << "zigbee"
                                          << "TAV5A"
                                          << "TX tone"
                                          << "cbZigbeePowerLevel"
                                          << "zigbee tone --chip TAV5A --chan 11 --power 200" << true;
        QTest::newRow("TAV2A 802.15.4") << "zigbee"
                                        << "TAV2A"
                                        << "ZB TX packet"
                                        << "cbZigbeePacketLength"
                                        << "zigbee tx --chip TAV2A --chan 11" << false;
    }

    void same_rules()
    {
        QFETCH(QString, pane);
        QFETCH(QString, chip);
        QFETCH(QString, mode);
        QFETCH(QString, settings);
        QFETCH(QString, tavrf);
        QFETCH(bool, offered);

        // A mismatch here ends the row, and tavrf is not started for it.
        QCOMPARE(console_offers(pane, chip, mode, settings), offered);

        // Wi-Fi rate names carry a blank: the first "_" stands for it in the table's words.
        QStringList args = tavrf.split(QLatin1Char(' '));
        // indexOf() gives -1 when the option is absent, so the sum is 0 and the test below skips
        // the change. Otherwise it is the index of the option's value.
        const int rate = args.indexOf(QStringLiteral("--rate")) + 1;
        // "11ax_Mcs0_Hesu" becomes "11ax Mcs0_Hesu": only the first underscore changes. This comes
        // after the split, which would otherwise cut the rate in two. Bluetooth rates such as
        // 1M_DH1_1010 keep all their underscores.
        if (pane == QLatin1String("wifi") && rate > 0)
            args[rate].replace(args[rate].indexOf(QLatin1Char('_')), 1, QLatin1Char(' '));
        args << QStringLiteral("--port") << QString::fromLatin1(kNoPort);
        QString err;
        const int code = tavrf_code(args, &err);
        QVERIFY2(code == (offered ? 1 : 2), qPrintable(QStringLiteral("exit %1: %2").arg(code).arg(err)));
        // Exit code 1 alone could have another cause, so the message must also name the port.
        if (offered) QVERIFY2(err.contains(QLatin1String(kNoPort)), qPrintable(err));
    }
};

QTEST_MAIN(TestConsoleRules)
#include "tst_console_rules.moc"

// test_plan: a production test plan as people write it by hand (YAML), read and checked in full
// before any port opens. A plan names the chip, its defaults and an ordered list of steps; every
// value a step reads is a named measurement with a unit and optional limits. Every mistake is
// collected with its line and column, so one run of the checker names all of them.
#pragma once

#include "power_limit/cert_push.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace test_seq {
struct wifi_test;
}

namespace test_plan {

// One mistake in a plan file; line and column count from 1.
struct Error {
    int line = 0;
    int column = 0;
    QString message;
    // "FILE:LINE:COLUMN: message"
    QString text(const QString &file) const;
};

// What a measurement of a step is judged against. A limited one has low and/or high; an
// expected one has `expected` (a regular expression over the text the DUT gave).
struct Limit {
    QString name;
    QString unit;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<QString> expected;
};

// How the DUT's RX statistics are read: the command, the one that clears the counters before
// a dwell (empty: none) and the word before each value in the answer ("name: value" pairs).
// The defaults are what our test firmware answers.
struct RxStatistics {
    QString command = QStringLiteral("rx_stat");
    QString reset = QStringLiteral("rx_stat reset");
    QString received = QStringLiteral("desire_pkt");
    QString good = QStringLiteral("good_pkt");
    QString errors = QStringLiteral("tot_err");
    QString rssi = QStringLiteral("rssi");
};

// A line a send step writes, and the answer it wants (a regular expression; empty: any).
struct SendLine {
    QString line;
    QString expect;
};

struct FileAt {
    QString path;  // made absolute against the plan's folder
    quint32 address = 0;
};

struct Step {
    int index = 0;
    QString kind;  // "flash", "ram", "read-mac", "push-limits", "send", "wifi", "bt", "zigbee",
                   // "rx", "sweep-rx", "sleep"
    QString name;  // the plan's name for it, or its kind
    int line = 0, column = 0;

    // flash / ram
    QVector<FileAt> files;  // ram: one file, address unused
    // push-limits
    int code = 0;
    // where the PHY init data image sits in the DUT's flash
    qint64 image_address = cert::kDefaultPhyInitAddr;
    // send
    QVector<SendLine> lines;
    // wifi / bt / zigbee / rx / sweep-rx: the test's settings as the console's selectors show them
    QString mode;          // wifi: "TX packet", "TX continues", "TX Tone"; bt/zigbee: the tab's mode
    QString rate;          // Wi-Fi rate name ("11n Mcs7")
    QString band;          // "2.4G", "5G", "6G"
    QString bandwidth;     // "20M" ...
    QString channel;       // channel number (Wi-Fi, 802.15.4) or "index" (Bluetooth)
    QStringList channels;  // sweep-rx
    QString power;         // bt / zigbee power level or tone attenuation
    QString duty;
    QString attenuation;
    int duration_ms = 0;  // TX / tone time, RX dwell, sleep
    int timeout_ms = 0;   // per command; 0: the plan's default
    QVector<Limit> limits;
};

struct Plan {
    QString name;
    QString version;
    QString chip;
    int baud = 115200;
    int download_baud = 921600;
    int timeout_ms = 2000;
    bool stop_on_fail = false;  // run to the end unless the plan (or the run) says otherwise
    RxStatistics rx_statistics;
    QVector<Step> steps;
    QString path;          // the file read (empty when parsed from text)
    QByteArray bytes;      // the file's bytes, for its hash
    QString hash() const;  // SHA-256 of the bytes, hex
};

// The measurements each reading step gives, with their units (a limit on anything else, or in
// another unit, is a mistake in the plan).
struct MeasurementKind {
    QString name;
    QString unit;
};
QVector<MeasurementKind> measurements_of(const QString &kind);

// Every step kind a plan may use, in the order above.
QStringList step_kinds();

// Reads a plan from its text; relative file names are taken against `folder`. The result is
// complete only when `errors` is empty.
struct ParseResult {
    Plan plan;
    QVector<Error> errors;
    bool ok() const { return errors.isEmpty(); }
};
ParseResult parse_plan(const QByteArray &text, const QString &folder);
// Reads the plan file (refusing what is no regular file of a sane size: an error at 0:0).
ParseResult load_plan(const QString &path);

// Settings of a station that override the plan's way of reading RX statistics: a small YAML
// file with the same "rx-statistics" block. Errors as for plans.
ParseResult apply_station_settings(Plan plan, const QByteArray &text);

// The Wi-Fi test of a wifi, rx or sweep-rx step on `channel` (a number), as the console's Wi-Fi
// tab would run it; its channel text is empty when the band and bandwidth lack the channel.
test_seq::wifi_test wifi_test_of(const Plan &p, const Step &s, const QString &channel);

}  // namespace test_plan

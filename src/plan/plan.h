// test_plan: a production test plan as people write it by hand (YAML), read and checked in full
// before any port opens. A plan names the chip, its defaults and an ordered list of steps; every
// value a step reads is a named measurement with a unit and optional limits. Every mistake is
// collected with its line and column, so one run of the checker names all of them.
#pragma once

#include "power_limit/cert_push.h"
#include "results/record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace test_seq {
struct wifi_test;
struct bt_test;
struct zigbee_test;
}  // namespace test_seq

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

// ---- the steps ---------------------------------------------------------------------------------
// One type per kind of step, each with only its own settings. Its `kind` names it in plan files
// and records; the reader, the runner and the command line choose what to do by the type
// (std::visit over Step::body), so a new kind is one more type the compiler asks every one of
// them about.

// Writes the files into the DUT's flash, restarts the DUT into the firmware.
struct FlashStep {
    static constexpr results::StepKind kind = results::StepKind::Flash;
    QVector<FileAt> files;
};
// Loads one file into the DUT's RAM and runs it.
struct RamStep {
    static constexpr results::StepKind kind = results::StepKind::Ram;
    FileAt file;  // address unused
};
// Reads the DUT's MAC address (measurement "mac").
struct ReadMacStep {
    static constexpr results::StepKind kind = results::StepKind::ReadMac;
};
// Pushes the certification limits of `code` from the PHY init data image in the DUT's flash
// (measurement "parameters").
struct PushLimitsStep {
    static constexpr results::StepKind kind = results::StepKind::PushLimits;
    int code = 0;
    qint64 image_address = cert::kDefaultPhyInitAddr;  // where the image sits in the DUT's flash
};
// Lines written to the DUT, each with the answer it wants.
struct SendStep {
    static constexpr results::StepKind kind = results::StepKind::Send;
    QVector<SendLine> lines;
    int timeout_ms = 0;  // per command; 0: the plan's default
};
// The Wi-Fi settings the console's selectors show, shared by the Wi-Fi steps.
struct WifiSettings {
    QString rate;                           // Wi-Fi rate name ("11n Mcs7")
    QString band = QStringLiteral("2.4G");  // "2.4G", "5G", "6G"
    QString bandwidth = QStringLiteral("20M");
};
// A Wi-Fi TX or tone test for a while.
struct WifiStep {
    static constexpr results::StepKind kind = results::StepKind::Wifi;
    WifiSettings wifi;
    QString mode;  // "TX packet", "TX continues", "TX Tone"
    QString channel;
    QString duty = QStringLiteral("default");
    QString attenuation = QStringLiteral("0");
    int duration_ms = 0;
};
// A Wi-Fi RX test on one channel, its statistics read after a dwell.
struct RxStep {
    static constexpr results::StepKind kind = results::StepKind::Rx;
    WifiSettings wifi;
    QString channel;
    int dwell_ms = 0;
};
// The RX test stepped over channels.
struct SweepRxStep {
    static constexpr results::StepKind kind = results::StepKind::SweepRx;
    WifiSettings wifi;
    QStringList channels;
    int dwell_ms = 0;
};
// A Bluetooth test for a while, with the Bluetooth tab's fields (unset ones keep the tab's
// start values).
struct BtStep {
    static constexpr results::StepKind kind = results::StepKind::Bt;
    QString mode;                           // the tab's mode ("BLE50 TX", "TX tone", ...)
    QString channel = QStringLiteral("0");  // index in the mode's channel list
    QString power = QStringLiteral("0");    // power level or tone attenuation
    QString rate;                           // data rate name; empty: the mode's first
    int duration_ms = 0;
};
// An 802.15.4 test for a while.
struct ZigbeeStep {
    static constexpr results::StepKind kind = results::StepKind::Zigbee;
    QString mode;  // the tab's mode ("ZB TX packet", ...)
    QString channel = QStringLiteral("11");
    QString power = QStringLiteral("0");
    QString payload = QStringLiteral("3");  // payload length
    int duration_ms = 0;
};
// A pause.
struct SleepStep {
    static constexpr results::StepKind kind = results::StepKind::Sleep;
    int ms = 0;
};

using StepBody = std::variant<FlashStep, RamStep, ReadMacStep, PushLimitsStep, SendStep, WifiStep, RxStep,
                              SweepRxStep, BtStep, ZigbeeStep, SleepStep>;

struct Step {
    int index = 0;
    QString name;  // the plan's name for it, or its kind
    int line = 0, column = 0;
    QVector<Limit> limits;
    StepBody body;

    results::StepKind kind() const;
    QString kind_name() const { return results::step_kind_name(kind()); }
    // The body as a T, or null when the step is of another kind.
    template <class T> const T *as() const { return std::get_if<T>(&body); }
};

struct Plan {
    QString name;
    QString version;
    QString chip;
    // A plan for a mixed line names several chips ("chips: [TAV3A, TAV5A]") instead of one, and
    // may give a step's value per chip (a map keyed by those chips, e.g. a flash step's files).
    // It is read once per chip as a whole plan for that chip, kept here in the order named; the
    // outer plan then takes the first chip's reading (its `chip` included) for what does not
    // depend on the DUT. Empty for a plan of one chip.
    std::vector<Plan> per_chip;
    // The plan to run on a DUT of `chip` (compared without regard to case): this one for a plan
    // of one chip when it is that chip; null when the plan does not name it.
    const Plan *for_chip(const QString &chip) const;
    // The chips the plan names (one for a plan of one chip).
    QStringList chips() const;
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
QVector<MeasurementKind> measurements_of(results::StepKind kind);

// Every step kind a plan may use, by its word, in the order of results::step_kinds().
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

// The Wi-Fi test with the settings `w` and `mode` on `channel` (a number), as the console's Wi-Fi
// tab would run it; its channel text is empty when the band and bandwidth lack the channel.
test_seq::wifi_test wifi_test_of(const Plan &p, const WifiSettings &w, const QString &mode,
                                 const QString &channel);
test_seq::wifi_test wifi_test_of(const Plan &p, const WifiStep &s);
test_seq::wifi_test wifi_test_of(const Plan &p, const RxStep &s);

// The Bluetooth test of a bt step, as the console's Bluetooth tab would run it.
test_seq::bt_test bt_test_of(const Plan &p, const BtStep &s);
// The 802.15.4 test of a zigbee step, as the console's 802.15.4 tab would run it.
test_seq::zigbee_test zigbee_test_of(const ZigbeeStep &s);

}  // namespace test_plan

// station file: what a production station is - its name, the plan it runs, where its records go
// and one slot per DUT - read from a YAML file and checked in full before the station starts.
//
//   name: line 3 station A
//   plan: ../plans/sample_production.yaml        # relative to the station file
//   store: results.sqlite                        # an SQLite file (relative to the station file)
//   # store: {postgresql: "postgresql://tav@db.line3/results", password-file: /home/op/.tavpw}
//   slots:
//     - port: /dev/ttyUSB0
//     - {port: "socket://10.0.0.7:4001", tester-rf-port: 2}
//   options: {auto-start: true, serial-pattern: "^SN[0-9]{8}$"}
//
// A mistake (unknown key, missing plan, duplicate port, a store that cannot be opened, a password
// written into the file) is named with its line; nothing starts until the file has none.
#pragma once

#include "plan/plan.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <optional>

namespace station {

// More slots than a station's fixture holds is a typo, and each slot costs a thread.
constexpr int kMaxSlots = 32;

struct SlotConfig {
    QString port;                       // as a DUT port is named anywhere (path, address, configured name)
    std::optional<int> tester_rf_port;  // the tester's RF port this DUT is cabled to, when a tester is used
    int line = 0;                       // where the slot is written, for messages
};

struct StationConfig {
    QString path;  // the station file read
    QString name;
    QString plan_path;  // absolute
    // What results::open_store takes: "sqlite:PATH" or a PostgreSQL URL without a password.
    QString store_url;
    // A file holding the PostgreSQL password, readable by its owner only (empty: PGPASSWORD or
    // the usual password file).
    QString password_file;
    QVector<SlotConfig> slot_list;
    bool auto_start = false;
    QString serial_pattern;  // a regular expression the whole serial number must match (empty: any)
    int plan_line = 0;
    int store_line = 0;
    // Country names by certification code, read beside the executable when the plan pushes
    // certification limits (not part of the file).
    QMap<int, QString> certification_names;
};

struct ConfigError {
    int line = 0;  // 1-based; 0 when the file itself is at fault
    QString message;
    // "FILE:LINE: message"
    QString text(const QString &file) const;
};

struct LoadResult {
    StationConfig config;
    test_plan::Plan plan;  // the plan read and checked (load_station only)
    QVector<ConfigError> errors;
    bool ok() const { return errors.isEmpty(); }
};

// Reads the file's shape only: keys, types, duplicate ports, the pattern, no password. Relative
// paths are taken from `folder`.
LoadResult parse_station(const QByteArray &text, const QString &folder);

// Reads `path` (refusing what is no regular file of a sane size), parses it, then checks what it
// points at: the plan is read and checked, the password file is owner-only, and the store opens.
LoadResult load_station(const QString &path);

// The password in `file` (first line), refused unless the file is a regular file that only its
// owner may read. Throws std::runtime_error with the reason.
QString read_password_file(const QString &file);

}  // namespace station

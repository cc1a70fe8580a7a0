// tester_profile: what a one-box RF tester is told for each operation, as data.
//
// A profile is a YAML file; a user with another tester writes one from its programming manual
// without touching code. The SCPI text of each operation carries placeholders in braces that
// are filled when the operation runs:
//
//   tester: <free text naming the tester>
//   rf_ports: 4                      # RF ports 1..N
//   level_range_dbm: [-110, 10]      # generator levels it can make (optional)
//   operations:
//     select_port: "ROUT:PORT RF{port}"                  # one command
//     cw_on: ["SOUR:POW {level_dbm}", "SOUR:CW:STAT ON"] # or several
//     measure_tx_wifi:                                   # or the long form:
//       send: ["CONF:WLAN:RATE {rate}", "INIT"]          #   commands first,
//       wait: true                                       #   then *OPC? (the measurement ends),
//       query: "FETC:TX?"                                #   then one query whose answer holds
//       fields: [power_dbm, evm_db, freq_error_ppm]      #   these numbers, comma-separated
//
// Every operation of kOperations must be there, each taking only its own placeholders; a
// profile that misses one, names an unknown one or uses a placeholder the operation does not
// have is refused at load with the file and line.
#pragma once

#include "instrument/expected.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace instrument {

struct Operation {
    QString name;
    QStringList send;    // command templates, in order
    bool wait = false;   // *OPC? after them
    QString query;       // empty: nothing is read back
    QStringList fields;  // the numbers the query's answer holds
    int line = 0;        // where the profile defines it (1-based)
};

struct TesterProfile {
    QString path;
    QString tester;
    int rf_ports = 1;
    std::optional<double> level_min_dbm, level_max_dbm;
    QMap<QString, Operation> operations;

    const Operation &operation(const QString &name) const { return operations.find(name).value(); }
};

// The operations a profile defines, and the placeholders each may use.
struct OperationSpec {
    const char *name;
    QStringList placeholders;
    bool measures;  // a query with fields is required
};
const QVector<OperationSpec> &operation_specs();
// The figures a measuring operation may name; power_dbm is required.
QStringList known_fields();

// Reads and checks a profile; the failure names the file and line of the first fault.
Expected<TesterProfile> load_profile(const QString &path);
// The same from text (`path` only names it in messages).
Expected<TesterProfile> parse_profile(const QByteArray &text, const QString &path);

// The shipped profile of the simulated tester, beside the executables.
inline constexpr const char kSimulatorProfile[] = "./testers/tav-tester-sim.yaml";

}  // namespace instrument

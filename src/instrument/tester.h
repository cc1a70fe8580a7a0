// tester: a one-box RF tester driven through its profile over an SCPI session.
//
// Each operation fills the profile's placeholders, checks what it was asked against what the
// tester has (an RF port it does not have, a level outside its range, a rate word that could carry
// a second command) before anything is sent, sends the commands as one group, waits where the
// profile says and reads the error queue after the group: a queued error makes the operation an
// Error with the tester's text. The session stays the caller's: the runner that will share one
// tester among several DUTs hands out the Tester, not the connection.
#pragma once

#include "instrument/expected.h"
#include "instrument/scpi_session.h"
#include "instrument/tester_profile.h"

#include <QMap>
#include <QString>

#include <optional>

namespace instrument {

// What a TX measurement reads, by the profile's field names (power_dbm always).
struct TxFigures {
    QMap<QString, double> values;
    double power_dbm() const { return values.value(QStringLiteral("power_dbm")); }
    std::optional<double> value(const QString &field) const
    {
        return values.contains(field) ? std::optional<double>(values.value(field)) : std::nullopt;
    }
};

struct TxRequest {
    bool bluetooth = false;
    int port = 1;
    double freq_mhz = 2437;
    double expected_dbm = 15;
    QString rate = QStringLiteral("mcs7");
    std::optional<double> cable_loss_db;  // set before measuring when given
};

class Tester {
public:
    Tester(ScpiSession &session, TesterProfile profile);

    const TesterProfile &profile() const { return profile_; }
    ScpiSession &session() { return session_; }

    Expected<TxFigures> measure_tx(const TxRequest &request);
    // `count` packets of `rate` at `level_dbm` out of `port` on `freq_mhz`.
    report::Result generate_packets(int port, double freq_mhz, double level_dbm, const QString &rate,
                                    int count);
    report::Result cw(bool on, int port, double freq_mhz, double level_dbm);
    report::Result set_cable_loss(int port, double loss_db);

    // One operation of the profile with the given placeholder values (already checked).
    report::Result run(const QString &operation, const QMap<QString, QString> &values);

    // Refusals made before anything is sent; empty when the request may go.
    QString check_port(int port) const;
    QString check_level(double level_dbm) const;
    static QString check_rate(const QString &rate);

private:
    Expected<QStringList> run_operation(const Operation &op, const QMap<QString, QString> &values);

    ScpiSession &session_;
    TesterProfile profile_;
};

// A number as the profile's commands carry it: no exponent, no trailing zeros ("2437", "-10.5").
QString scpi_number(double v);
// An operation's template with its placeholders filled.
QString fill_placeholders(const QString &text, const QMap<QString, QString> &values);
// Reads an answer of comma-separated numbers into `fields`; SCPI's 9.91E37 (no value) is refused.
Expected<TxFigures> parse_figures(const QString &answer, const QStringList &fields);

}  // namespace instrument

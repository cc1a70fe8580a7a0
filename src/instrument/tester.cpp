/*
 * Carries out the operations of a tester profile over a ScpiSession. A request is checked, then
 * turned into a map of placeholder values, which run_operation() fills into the profile's command
 * templates before sending them. Measuring and generating first run setup operations by name, such
 * as select_port and set_frequency, and stop at the first that fails. An operation ends by
 * draining the instrument's error queue, so a failure is reported at the step that caused it.
 * measure_tx() also keeps the answer and has parse_figures() turn it into named values.
 */
#include "instrument/tester.h"

#include <QRegularExpression>

#include <cmath>

namespace instrument {

// Writes plain decimals without an exponent, rounded to six places: 2412.5 becomes 2412.500000 and
// is trimmed back to 2412.5. Infinity comes out as inf, which check_level() relies on for its
// message.
QString scpi_number(double v)
{
    QString s = QString::number(v, 'f', 6);
    // The loop ends once the point is gone, so 20.000000 becomes 20 and not 2.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    // A small negative such as -0.0000001 rounds to -0.000000 and is trimmed to -0.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// Keys are replaced one after another in sorted order, so a value with braces could itself be
// filled by a later key; the numbers and rate words built in this file have none. A placeholder
// without a value stays in the text.
QString fill_placeholders(const QString &text, const QMap<QString, QString> &values)
{
    QString out = text;
    for (auto it = values.begin(); it != values.end(); ++it)
        out.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return out;
}

// Values are matched to names by position alone, so the counts must agree: with the fields power
// and evm, "15.2,-30.1" gives power 15.2 and evm -30.1. One bad value drops the whole answer.
Expected<TxFigures> parse_figures(const QString &answer, const QStringList &fields)
{
    const QStringList parts = answer.split(QLatin1Char(','));
    if (parts.size() != fields.size())
        return Expected<TxFigures>::failure(
            QStringLiteral("the tester answered \"%1\": %2 values where the profile reads %3 (%4)")
                .arg(answer.left(80))
                .arg(parts.size())
                .arg(fields.size())
                .arg(fields.join(QStringLiteral(", "))));
    TxFigures f;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return Expected<TxFigures>::failure(
                QStringLiteral("the tester answered \"%1\": %2 is not a number")
                    .arg(answer.left(80), fields[i]));
        // SCPI's "not a number": the tester had nothing to measure (no signal, overload).
        if (std::fabs(v) >= 9.9e37)
            return Expected<TxFigures>::failure(
                QStringLiteral("the tester measured no %1 (it answered \"%2\": no signal?)")
                    .arg(fields[i], answer.left(80)));
        f.values.insert(fields[i], v);
    }
    return Expected<TxFigures>::of(f);
}

// The session is referred to, not copied, so it has to outlive the Tester.
Tester::Tester(ScpiSession &session, TesterProfile profile) : session_(session), profile_(std::move(profile))
{}

// As in the other checks, an empty string means the value is accepted.
QString Tester::check_port(int port) const
{
    if (port < 1 || port > profile_.rf_ports)
        return QStringLiteral("the tester has RF ports 1 to %1, not %2").arg(profile_.rf_ports).arg(port);
    return QString();
}

// A limit the profile does not set is not tested and shows as -inf or inf: with a maximum of 0 and
// no minimum, level 5 gives "from -inf to 0 dBm, not 5".
QString Tester::check_level(double level_dbm) const
{
    if (!std::isfinite(level_dbm)) return QStringLiteral("the level is not a number");
    if ((profile_.level_min_dbm && level_dbm < *profile_.level_min_dbm) ||
        (profile_.level_max_dbm && level_dbm > *profile_.level_max_dbm))
        return QStringLiteral("the tester makes levels from %1 to %2 dBm, not %3")
            .arg(scpi_number(profile_.level_min_dbm.value_or(-HUGE_VAL)),
                 scpi_number(profile_.level_max_dbm.value_or(HUGE_VAL)), scpi_number(level_dbm));
    return QString();
}

QString Tester::check_rate(const QString &rate)
{
    // A rate word goes into a command as it stands: nothing that could end it or start another.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.+-]{1,32}$"));
    if (!word.match(rate).hasMatch()) return QStringLiteral("\"%1\" is not a rate word").arg(rate.left(40));
    return QString();
}

Expected<QStringList> Tester::run_operation(const Operation &op, const QMap<QString, QString> &values)
{
    for (const QString &c : op.send)
        if (report::Result r = session_.write(fill_placeholders(c, values)); !r)
            return Expected<QStringList>::failure(r);
    // Waiting comes before the query so that the answer belongs to the finished operation.
    if (op.wait)
        if (report::Result r = session_.wait_complete(); !r) return Expected<QStringList>::failure(r);
    QStringList answers;
    if (!op.query.isEmpty()) {
        const Expected<QString> a = session_.query(fill_placeholders(op.query, values));
        if (!a) return Expected<QStringList>::failure(a.reason());
        answers << a.value();
    }
    // Read last, so an answer is thrown away when the instrument queued an error during the
    // operation.
    if (report::Result r = session_.check_errors(); !r) return Expected<QStringList>::failure(r);
    return Expected<QStringList>::of(answers);
}

// An answer the operation reads is dropped here; measure_tx() calls run_operation() itself to keep
// it.
report::Result Tester::run(const QString &operation, const QMap<QString, QString> &values)
{
    if (!profile_.operations.contains(operation))
        return report::Result::failure(
            QStringLiteral("the tester profile has no operation \"%1\"").arg(operation));
    return run_operation(profile_.operation(operation), values).result();
}

report::Result Tester::set_cable_loss(int port, double loss_db)
{
    if (QString why = check_port(port); !why.isEmpty()) return report::Result::failure(why);
    return run(QStringLiteral("cable_loss"), {{QStringLiteral("port"), QString::number(port)},
                                              {QStringLiteral("loss_db"), scpi_number(loss_db)}});
}

// The request's own values are checked before the first command, so one refused for them changes
// nothing on the tester.
Expected<TxFigures> Tester::measure_tx(const TxRequest &q)
{
    using E = Expected<TxFigures>;
    if (QString why = check_port(q.port); !why.isEmpty()) return E::failure(why);
    if (QString why = check_rate(q.rate); !why.isEmpty()) return E::failure(why);
    if (!std::isfinite(q.freq_mhz) || q.freq_mhz <= 0)
        return E::failure(QStringLiteral("no frequency to measure on"));
    if (!std::isfinite(q.expected_dbm))
        return E::failure(QStringLiteral("the expected power is not a number"));
    // MHz and Hz are both offered and a template picks its unit: 2412.5 gives 2412.5 and
    // 2412500000. Rounding removes the fraction that the multiplication may leave.
    const QMap<QString, QString> values = {
        {QStringLiteral("port"), QString::number(q.port)},
        {QStringLiteral("freq_mhz"), scpi_number(q.freq_mhz)},
        {QStringLiteral("freq_hz"), scpi_number(std::round(q.freq_mhz * 1e6))},
        {QStringLiteral("level_dbm"), scpi_number(q.expected_dbm)},
        {QStringLiteral("rate"), q.rate},
    };
    // Without a loss in the request no command is sent for it, and the tester keeps the setting it
    // has.
    if (q.cable_loss_db)
        if (report::Result r = set_cable_loss(q.port, *q.cable_loss_db); !r) return E::failure(r);
    for (const char *setup : {"select_port", "set_frequency", "set_expected_power"})
        if (report::Result r = run(QLatin1String(setup), values); !r) return E::failure(r);
    const Operation &op =
        profile_.operation(q.bluetooth ? QStringLiteral("measure_tx_bt") : QStringLiteral("measure_tx_wifi"));
    const Expected<QStringList> a = run_operation(op, values);
    if (!a) return E::failure(a.reason());
    // An operation without a query has no answer; value(0) is then an empty string, which
    // parse_figures() refuses.
    return parse_figures(a.value().value(0), op.fields);
}

// The whole map goes to each operation, and keys that a template does not name have no effect.
// Whether the call waits for the packets to go out depends on the operation's wait setting in the
// profile.
report::Result Tester::generate_packets(int port, double freq_mhz, double level_dbm, const QString &rate,
                                        int count)
{
    if (QString why = check_port(port); !why.isEmpty()) return report::Result::failure(why);
    if (QString why = check_level(level_dbm); !why.isEmpty()) return report::Result::failure(why);
    if (QString why = check_rate(rate); !why.isEmpty()) return report::Result::failure(why);
    if (count < 1) return report::Result::failure(QStringLiteral("at least one packet"));
    const QMap<QString, QString> values = {
        {QStringLiteral("port"), QString::number(port)},
        {QStringLiteral("freq_mhz"), scpi_number(freq_mhz)},
        {QStringLiteral("freq_hz"), scpi_number(std::round(freq_mhz * 1e6))},
        {QStringLiteral("level_dbm"), scpi_number(level_dbm)},
        {QStringLiteral("rate"), rate},
        {QStringLiteral("count"), QString::number(count)},
    };
    for (const char *setup : {"select_port", "set_frequency"})
        if (report::Result r = run(QLatin1String(setup), values); !r) return r;
    return run(QStringLiteral("generate_packets"), values);
}

report::Result Tester::cw(bool on, int port, double freq_mhz, double level_dbm)
{
    if (QString why = check_port(port); !why.isEmpty()) return report::Result::failure(why);
    const QMap<QString, QString> values = {
        {QStringLiteral("port"), QString::number(port)},
        {QStringLiteral("freq_mhz"), scpi_number(freq_mhz)},
        {QStringLiteral("freq_hz"), scpi_number(std::round(freq_mhz * 1e6))},
        {QStringLiteral("level_dbm"), scpi_number(level_dbm)},
    };
    // Off is handled before the level check, so a carrier can be stopped whatever level is passed.
    if (!on) return run(QStringLiteral("cw_off"), values);
    if (QString why = check_level(level_dbm); !why.isEmpty()) return report::Result::failure(why);
    // Port and frequency are set before the carrier starts, so that it does not come up on the
    // previous settings.
    for (const char *setup : {"select_port", "set_frequency"})
        if (report::Result r = run(QLatin1String(setup), values); !r) return r;
    return run(QStringLiteral("cw_on"), values);
}

}  // namespace instrument

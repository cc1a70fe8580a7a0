/*
 * Turns what a user gives for an instrument, a resource string or a configured name, into a
 * Resource with the kind of transport and its address. resolve_resource() decides by the first
 * characters: text shaped like a resource goes straight to parse_resource(), other text is looked
 * up in the configuration file and the address found there is parsed the same way.
 * parse_resource() tries the TCP, serial and USBTMC forms in turn. The result is built in a local
 * and copied to *out on success, so a failed call leaves the caller's Resource as it was; `why`
 * may be null.
 */
#include "instrument/resource.h"

#include "wifi_auto_test/baselib/config_txt.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace instrument {

namespace {
// Group 1 is the host, group 2 the port. A host without brackets may hold no colon, so an IPv6
// address has to stand in brackets: TCPIP::[fe80::1]::5025::SOCKET.
const QRegularExpression &tcp_form()
{
    static const QRegularExpression re(
        QStringLiteral("^TCPIP\\d*::([^:]+|\\[[0-9A-Fa-f:.]+\\])::(\\d+)::SOCKET$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression &serial_form()
{
    static const QRegularExpression re(QStringLiteral("^ASRL(.+)::INSTR$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression &usbtmc_form()
{
    static const QRegularExpression re(QStringLiteral("^/dev/usbtmc\\d+$"));
    return re;
}
}  // namespace

bool looks_like_resource(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("TCPIP"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("ASRL"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('/'));
}

bool parse_resource(const QString &text, Resource *out, QString *why)
{
    const QString t = text.trimmed();
    Resource r;
    r.text = t;
    QRegularExpressionMatch m = tcp_form().match(t);
    if (m.hasMatch()) {
        bool ok = false;
        const uint port = m.captured(2).toUInt(&ok);
        // toUInt() clears ok on overflow. The range is checked before the cast to quint16, which
        // would turn 70000 into 4464.
        if (!ok || port == 0 || port > 65535) {
            if (why) *why = QStringLiteral("%1: the port must be 1 to 65535").arg(t);
            return false;
        }
        r.kind = Resource::Kind::Tcp;
        r.host = m.captured(1);
        if (r.host.startsWith(QLatin1Char('['))) r.host = r.host.mid(1, r.host.size() - 2);
        r.port = static_cast<quint16>(port);
        *out = r;
        return true;
    }
    m = serial_form().match(t);
    if (m.hasMatch()) {
        const QString dev = m.captured(1);
        bool numeric = false;
        // A number too large for int leaves numeric false too, so it ends in the last branch as
        // neither port nor path.
        const int n = dev.toInt(&numeric);
        if (numeric) {
            if (n < 1) {
                if (why) *why = QStringLiteral("%1: serial ports are counted from 1").arg(t);
                return false;
            }
            r.device = QStringLiteral("/dev/ttyS%1").arg(n - 1);
        } else if (dev.startsWith(QLatin1Char('/'))) {
            r.device = dev;
        } else {
            if (why) *why = QStringLiteral("%1: ASRL takes a port number or a device path").arg(t);
            return false;
        }
        r.kind = Resource::Kind::Serial;
        *out = r;
        return true;
    }
    if (usbtmc_form().match(t).hasMatch()) {
        r.kind = Resource::Kind::Usbtmc;
        r.device = t;
        *out = r;
        return true;
    }
    if (why)
        *why = QStringLiteral("%1 is not TCPIP::HOST::PORT::SOCKET, ASRL<device>::INSTR or /dev/usbtmc<N>")
                   .arg(t);
    return false;
}

bool resolve_resource(const QString &name_or_resource, const QString &config_file, Resource *out,
                      QString *why)
{
    const QString t = name_or_resource.trimmed();
    if (t.isEmpty()) {
        if (why) *why = QStringLiteral("no instrument given");
        return false;
    }
    // A name that starts with TCPIP, ASRL or a slash is never looked up: it gets the parser's
    // message instead.
    if (looks_like_resource(t)) return parse_resource(t, out, why);
    if (!QFileInfo(config_file).isFile()) {
        if (why) *why = QStringLiteral("no instrument is named \"%1\" (there is no %2)").arg(t, config_file);
        return false;
    }
    QString address;
    try {
        config_txt config(config_file);
        const QString section = QString::fromLatin1(kInstrumentsSection);
        // A missing section, a missing name and a blank value all leave the address blank and
        // share the message below.
        if (config.get_sections().contains(section)) address = config.get_items(section).value(t.toLower());
    } catch (const std::exception &e) {
        if (why) *why = QString::fromUtf8(e.what());
        return false;
    }
    if (address.trimmed().isEmpty()) {
        if (why)
            *why = QStringLiteral("no instrument is named \"%1\" in [%2] of %3")
                       .arg(t, QLatin1String(kInstrumentsSection), config_file);
        return false;
    }
    // The configured text goes to the parser, not back through this function, so one name cannot
    // stand for another.
    QString inner;
    if (!parse_resource(address, out, &inner)) {
        if (why) *why = QStringLiteral("instrument \"%1\" in %2: %3").arg(t, config_file, inner);
        return false;
    }
    return true;
}

}  // namespace instrument

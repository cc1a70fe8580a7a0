/*
 * Turns field texts into integers, giving an empty result or a sequence_error on failure, and
 * passes finished lines to chn::runcmd.
 */
#include "wifi_auto_test/sequences/sequence_common.h"

#include "link/chn.h"

namespace test_seq {

std::optional<int> to_int(const QString &text)
{
    bool ok = false;
    // Empty text and numbers too large for an int clear ok as well.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

int require_int(const QString &text, const QString &what)
{
    const auto v = to_int(text);
    if (!v)
        throw sequence_error(QStringLiteral("%1 value is invalid: must be an integer, not \"%2\"")
                                 .arg(what.left(1).toUpper() + what.mid(1), text));
    return *v;
}

void send_line(chn &c, const QString &line) { c.runcmd(line, QStringLiteral("com_thread")); }

}  // namespace test_seq

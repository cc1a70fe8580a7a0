/*
 * Formats records as transcript lines and supplies a shared sink that discards them.
 */
#include "wifi_auto_test/baselib/report.h"

namespace report {

QString display_line(const Record &r)
{
    switch (r.kind) {
    case Kind::Sent: return QStringLiteral("Send -> ") + r.text;
    case Kind::Received: return QStringLiteral("Receive <- ") + r.text;
    // A Progress record loses its percent here.
    default: return r.text;
    }
}

namespace {
class NullSink final : public Sink {
public:
    void record(const Record &) override {}
};
}  // namespace

Sink &null_sink()
{
    // Stateless, so concurrent record() calls need no lock.
    static NullSink sink;
    return sink;
}

}  // namespace report

// LineSplitter: cuts the DUT's byte stream into lines. A line ends at LF, at CR LF, or at a CR
// on its own (some firmware ends lines with CR only). A line that grows past the limit without
// any end is handed on in pieces of at most the limit, so memory stays bounded and time stays
// linear in the input whatever the DUT sends.
#pragma once

#include <QByteArray>

#include <functional>

namespace serial_link {

class LineSplitter {
public:
    // Longest line kept whole; longer ones arrive in pieces with `cut` set on all but the last.
    static constexpr int kDefaultMaxLine = 64 * 1024;

    // `raw`: the line with its end bytes ("\n", "\r\n" or "\r"; none for a cut piece).
    using Sink = std::function<void(const QByteArray &raw, bool cut)>;

    explicit LineSplitter(int maxLine = kDefaultMaxLine);

    // Feeds bytes as they come from the port and hands every finished line to `sink`. A CR that
    // is the last byte so far is held until the next byte shows whether LF follows.
    void feed(const char *data, int size, const Sink &sink);
    void feed(const QByteArray &data, const Sink &sink) { feed(data.constData(), data.size(), sink); }

    // A CR held at the end of the input: no LF followed in time, so it ends its line (a LF that
    // still comes first in the next read is taken as that line's CR LF, not as an empty line).
    void flushHeldCr(const Sink &sink);
    bool holdsCr() const { return heldCr_; }

    // Bytes of the line being received (without a held CR).
    const QByteArray &partial() const { return line_; }
    void clear();

    int maxLine() const { return max_; }

private:
    void append(const char *p, int n, const Sink &sink);
    void finish(const char *end, int n, const Sink &sink);

    int max_;
    QByteArray line_;
    bool heldCr_ = false;
    bool crFlushed_ = false;  // the last line ended at a CR given up on: a LF next belongs to it
};

}  // namespace serial_link

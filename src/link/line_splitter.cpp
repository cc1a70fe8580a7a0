#include "link/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace serial_link {

namespace {

// Where to cut `s` (of at least one byte) so that no UTF-8 sequence is split: before a lead byte
// whose sequence would not be complete.
int utf8SafeCut(const QByteArray &s)
{
    const int n = s.size();
    const auto *b = reinterpret_cast<const unsigned char *>(s.constData());
    for (int back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = b[n - back];
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back for its lead
        int len = 1;
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        return len > back ? n - back : n;
    }
    return n;
}

}  // namespace

LineSplitter::LineSplitter(int maxLine) : max_(std::max(16, maxLine)) { line_.reserve(std::min(max_, 4096)); }

void LineSplitter::clear()
{
    line_.clear();
    heldCr_ = false;
    crFlushed_ = false;
}

void LineSplitter::finish(const char *end, int n, const Sink &sink)
{
    line_.append(end, n);
    const QByteArray done = line_;
    line_.clear();
    sink(done, false);
}

void LineSplitter::append(const char *p, int n, const Sink &sink)
{
    while (n > 0) {
        if (line_.size() >= max_) {
            // More of a line that is already at the limit: hand on what is there.
            const int cut = utf8SafeCut(line_);
            const QByteArray piece = line_.left(cut);
            line_.remove(0, cut);
            sink(piece, true);
        }
        const int take = std::min<int>(n, max_ - line_.size());
        line_.append(p, take);
        p += take;
        n -= take;
    }
}

void LineSplitter::flushHeldCr(const Sink &sink)
{
    if (!heldCr_) return;
    heldCr_ = false;
    crFlushed_ = true;
    finish("\r", 1, sink);
}

void LineSplitter::feed(const char *data, int size, const Sink &sink)
{
    int i = 0;
    if (crFlushed_ && size > 0) {
        crFlushed_ = false;
        if (data[0] == '\n') i = 1;
    }
    if (heldCr_ && size > 0) {
        heldCr_ = false;
        if (data[0] == '\n') {
            finish("\r\n", 2, sink);
            i = 1;
        } else {
            finish("\r", 1, sink);
        }
    }
    while (i < size) {
        int j = i;
        while (j < size && data[j] != '\n' && data[j] != '\r') ++j;
        append(data + i, j - i, sink);
        if (j == size) break;
        if (data[j] == '\n') {
            finish("\n", 1, sink);
            i = j + 1;
        } else if (j + 1 == size) {
            heldCr_ = true;  // the LF may be in the next read
            i = j + 1;
        } else if (data[j + 1] == '\n') {
            finish("\r\n", 2, sink);
            i = j + 2;
        } else {
            finish("\r", 1, sink);
            i = j + 1;
        }
    }
}

}  // namespace serial_link

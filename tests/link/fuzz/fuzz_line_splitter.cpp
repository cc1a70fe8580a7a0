// libFuzzer entry for the link's line splitter and line decoder. The first byte of the input
// chooses the line limit and the read sizes, the rest is the DUT's output. Checked: every byte
// comes out again in order, no piece is longer than the limit, only line ends end a line, and
// decoding keeps every character but NULs.
#include "link/line_splitter.h"
#include "link/serial_thread.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int maxLine = 16 + (data[0] & 0x3F) * 8;
    const int step = 1 + (data[0] >> 6) * 37;
    const char *body = reinterpret_cast<const char *>(data + 1);
    const int n = static_cast<int>(size - 1);

    serial_link::LineSplitter s(maxLine);
    QByteArray out;
    const serial_link::LineSplitter::Sink sink = [&](const QByteArray &raw, bool cut) {
        const int ends = raw.endsWith("\r\n") ? 2 : (raw.endsWith('\n') || raw.endsWith('\r')) ? 1 : 0;
        if (raw.size() - ends > maxLine || (cut && ends) || (!cut && ends == 0)) __builtin_trap();
        if (raw.left(raw.size() - ends).contains('\n') || raw.left(raw.size() - ends).contains('\r'))
            __builtin_trap();
        // Plain ASCII decodes to itself, NULs dropped, blanks trimmed.
        QByteArray ascii = raw;
        ascii.replace('\0', QByteArray());
        const bool plain =
            std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (plain && SerialThread::decode_line(raw) != QString::fromLatin1(ascii).trimmed()) __builtin_trap();
        out += raw;
    };
    for (int i = 0; i < n; i += step) s.feed(body + i, std::min(step, n - i), sink);
    if (s.partial().size() > maxLine) __builtin_trap();
    const QByteArray rest = s.partial() + (s.holdsCr() ? QByteArray("\r") : QByteArray());
    if (out + rest != QByteArray(body, n)) __builtin_trap();
    return 0;
}

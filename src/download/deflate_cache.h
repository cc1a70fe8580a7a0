// deflate_cache: the zlib level-9 form of the flash images a process sends, made once per
// content and shared by every download engine that sends the same bytes (tavrf flash with many
// ports deflates its image once, not once per DUT).
//
// Safe to call from any number of threads at once: the first caller of an image deflates it
// while the others wait for its result. Entries are found by their content (a hash, then a full
// comparison), and the cache keeps at most kMaxEntries images and about kMaxBytes of images and
// deflated data; the least recently used go first.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <stdexcept>

namespace deflate_cache {

constexpr int kMaxEntries = 8;
constexpr qint64 kMaxBytes = 48LL * 1024 * 1024;

// `image` deflated at level 9 (zlib format). Throws std::runtime_error when zlib fails; a
// failure is not kept, the next call tries again.
QByteArray deflated(const QByteArray &image);

// What the cache holds and has done, for the tests.
struct Stats {
    int deflations = 0;  // images deflated since the start (or the last clear)
    int entries = 0;
    qint64 bytes = 0;  // images and deflated data kept
};
Stats stats();
void clear();

}  // namespace deflate_cache

/*
 * Keeps a process-wide list of images with their compressed forms, each held as a shared future
 * that is published before compression starts. deflated() finds or adds an entry under the one
 * mutex, compresses or waits with the mutex released, and takes it again to update the entry's
 * size or to remove it after a failure. trim() and total() take no lock themselves, so their
 * caller must hold it.
 */
#include "download/deflate_cache.h"

#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace deflate_cache {

namespace {

QByteArray deflate9(const QByteArray &in)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room. `cap` goes in
    // as the capacity and comes back as the real length, to which the buffer is then cut.
    uLongf cap = compressBound(uLong(in.size()));
    QByteArray out(int(cap), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &cap,
                  reinterpret_cast<const Bytef *>(in.constData()), uLong(in.size()), 9) != Z_OK)
        throw std::runtime_error("Compression failed");
    out.resize(int(cap));
    return out;
}

struct Entry {
    uint hash = 0;
    QByteArray image;
    std::shared_future<QByteArray> result;
    // Only the image's size at first; the compressed size is added once it is known.
    qint64 bytes = 0;
    quint64 last_use = 0;
};

struct Cache {
    std::mutex lock;
    std::vector<std::shared_ptr<Entry>> entries;
    quint64 clock = 0;
    int deflations = 0;

    qint64 total() const
    {
        qint64 t = 0;
        for (const auto &e : entries) t += e->bytes;
        return t;
    }
    // Drops the least recently used entries past the bounds; the newest always stays, so that
    // the engines waiting for it find it.
    void trim()
    {
        // An evicted entry may still be compressing: its maker holds `mine` and its waiters hold
        // the future, so erasing it here takes nothing from them.
        while (entries.size() > 1 && (int(entries.size()) > kMaxEntries || total() > kMaxBytes)) {
            const auto oldest =
                std::min_element(entries.begin(), entries.end(),
                                 [](const auto &a, const auto &b) { return a->last_use < b->last_use; });
            entries.erase(oldest);
        }
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

bool same(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() ||
                                    std::memcmp(a.constData(), b.constData(), size_t(a.size())) == 0);
}

}  // namespace

QByteArray deflated(const QByteArray &image)
{
    Cache &c = cache();
    const uint hash = qHash(image);
    std::shared_future<QByteArray> found;
    std::shared_ptr<Entry> mine;
    std::promise<QByteArray> promise;
    {
        std::lock_guard<std::mutex> g(c.lock);
        for (const auto &e : c.entries) {
            // The hash only rules entries out cheaply; equal hashes can belong to different
            // images, so the bytes decide.
            if (e->hash == hash && same(e->image, image)) {
                e->last_use = ++c.clock;
                found = e->result;
                break;
            }
        }
        if (!found.valid()) {
            mine = std::make_shared<Entry>();
            mine->hash = hash;
            mine->image = image;
            mine->result = promise.get_future().share();
            mine->bytes = image.size();
            mine->last_use = ++c.clock;
            c.entries.push_back(mine);
            ++c.deflations;
            c.trim();
        }
    }
    // Another engine deflates (or has deflated) these bytes: its result, waited for outside the
    // lock so that other images are not held up.
    if (found.valid()) return found.get();
    try {
        const QByteArray out = deflate9(image);
        promise.set_value(out);
        std::lock_guard<std::mutex> g(c.lock);
        mine->bytes = image.size() + out.size();
        c.trim();
        return out;
    } catch (...) {
        promise.set_exception(std::current_exception());
        std::lock_guard<std::mutex> g(c.lock);
        // Removal goes by pointer and finds nothing if trim() or clear() has already dropped the
        // entry. Callers already waiting get the same exception.
        c.entries.erase(std::remove(c.entries.begin(), c.entries.end(), mine), c.entries.end());
        throw;
    }
}

Stats stats()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    Stats s;
    s.deflations = c.deflations;
    s.entries = int(c.entries.size());
    s.bytes = c.total();
    return s;
}

void clear()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    c.entries.clear();
    c.deflations = 0;
}

}  // namespace deflate_cache

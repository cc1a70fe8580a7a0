/*
 * Reads an OLE2 compound file into a flat list of directory entries with their stream data, finds
 * or adds top-level streams, and writes the list out as a new file. parse follows sector chains
 * through the FAT and takes streams under 4096 bytes from the mini stream that belongs to the root
 * entry. Entries link to each other by index, so every slot, unused ones included, keeps its place
 * between parse and serialise. serialise does not reuse the old sector layout but allocates all
 * sectors anew. Entry 0 must be the root, which both empty and parse ensure.
 */
#include "wifi_auto_test/baselib/xls/cfb.h"

#include "wifi_auto_test/baselib/xls/bytes.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace xls {

namespace {

// The marks from here to kDifSect are values of FAT entries, not sector numbers. kNoStream has the
// same value as kFree but is used for directory links.
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kEnd = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr int kMiniCutoff = 4096;
constexpr int kMiniSector = 64;
constexpr int kSector = 512;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

[[noreturn]] void fail(const std::string &why) { throw Error("damaged OLE2 container: " + why); }

// Reads sectors of the file; a partial last sector is padded with zeros.
struct SectorFile {
    const QByteArray &file;
    int secSize;
    uint32_t count;  // sectors present in the file

    SectorFile(const QByteArray &f, int size) : file(f), secSize(size)
    {
        const qint64 body = static_cast<qint64>(f.size()) - secSize;  // header occupies one sector slot
        // Rounded up so that a partial last sector counts. With 512-byte sectors, a file of 1100
        // bytes has 588 after the header and so 2 sectors.
        count = body <= 0 ? 0 : static_cast<uint32_t>((body + secSize - 1) / secSize);
    }
    void append(uint32_t sec, QByteArray &out, int bytes) const
    {
        if (sec >= count) fail("sector number out of range");
        // Sector 0 starts after the header's slot, hence the + 1.
        const qint64 off = static_cast<qint64>(sec + 1) * secSize;
        const qint64 avail = std::min<qint64>(bytes, file.size() - off);
        out.append(file.constData() + off, static_cast<int>(avail));
        if (avail < bytes) out.append(static_cast<int>(bytes - avail), '\0');
    }
};

// Follows a chain through `fat`; stops at the end mark, throws on loops and bad numbers.
// `limit` caps the number of sectors wanted (0 = whole chain).
std::vector<uint32_t> chain(const std::vector<uint32_t> &fat, uint32_t start, uint32_t maxSector,
                            size_t limit)
{
    std::vector<uint32_t> out;
    std::vector<bool> seen;
    uint32_t s = start;
    while (s != kEnd) {
        // Stopping at the limit means that a chain longer than the stream needs is accepted, and
        // its tail is not examined.
        if (limit && out.size() >= limit) break;
        if (s >= fat.size() || s >= maxSector) fail("sector number out of range");
        // The map of visited sectors grows only as far as the highest number met, at least
        // doubling each time, so short chains stay cheap in a large file.
        if (seen.size() <= s) seen.resize(std::max<size_t>(s + 1, seen.size() * 2), false);
        if (seen[s]) fail("sector chain loops");
        seen[s] = true;
        out.push_back(s);
        s = fat[s];
    }
    return out;
}

QString entryName(const char *p)
{
    int len = rd16(p + 64);
    // The stored length is in bytes and includes the terminating zero, so "A" has 4. An odd or
    // out-of-range length yields an empty name instead of an error.
    if (len < 2 || len > 64 || (len & 1)) len = 0;
    QString n;
    for (int i = 0; i + 2 < len + 1 && i < 62; i += 2) {
        const uint16_t c = rd16(p + i);
        if (c == 0) break;
        n.append(QChar(c));
    }
    return n;
}

}  // namespace

bool Cfb::hasSignature(const QByteArray &file)
{
    return file.size() >= 8 && std::memcmp(file.constData(), kSignature, 8) == 0;
}

Cfb Cfb::empty()
{
    Cfb c;
    Entry root;
    root.name = QStringLiteral("Root Entry");
    root.type = Root;
    c.entries.push_back(root);
    return c;
}

Cfb Cfb::parse(const QByteArray &file)
{
    if (!hasSignature(file)) throw Error("not an OLE2 compound file");
    // The header fields read below, up to the last of the 109 FAT sector numbers, end exactly at
    // byte 512.
    if (file.size() < kSector) fail("file is truncated");
    const char *h = file.constData();
    const uint16_t shift = rd16(h + 30);
    if (shift != 9 && shift != 12) fail("unsupported sector size");
    const int secSize = 1 << shift;
    if (rd16(h + 32) != 6) fail("unsupported mini sector size");
    const uint32_t numFat = rd32(h + 44);
    const uint32_t firstDir = rd32(h + 48);
    const uint32_t firstMiniFat = rd32(h + 60);
    const uint32_t numMiniFat = rd32(h + 64);
    const uint32_t firstDifat = rd32(h + 68);
    const uint32_t numDifat = rd32(h + 72);
    const uint32_t cutoff = rd32(h + 56);
    if (cutoff != static_cast<uint32_t>(kMiniCutoff)) fail("unexpected mini stream cutoff");

    SectorFile sf(file, secSize);
    // Bounds the FAT by the real file size before anything is allocated from the header's count.
    if (numFat > sf.count + 1) fail("FAT larger than the file");

    // DIFAT: 109 entries in the header, then a chain of DIFAT sectors.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < numFat; ++i) {
        const uint32_t s = rd32(h + 76 + 4 * i);
        if (s == kFree || s == kEnd) break;
        fatSectors.push_back(s);
    }
    {
        uint32_t d = firstDifat;
        std::set<uint32_t> seen;
        uint32_t guard = 0;
        // The last of the numbers in a DIFAT sector links to the next one, which leaves 127 FAT
        // sector numbers in a 512-byte sector.
        const int per = secSize / 4 - 1;
        while (fatSectors.size() < numFat && d != kEnd && d != kFree) {
            // Two guards end a damaged chain: more sectors than the header announces, or a sector
            // met twice.
            if (++guard > numDifat + 1 || !seen.insert(d).second) fail("DIFAT chain loops");
            QByteArray buf;
            sf.append(d, buf, secSize);
            for (int i = 0; i < per && fatSectors.size() < numFat; ++i) {
                const uint32_t s = rd32(buf.constData() + 4 * i);
                if (s == kFree || s == kEnd) continue;
                fatSectors.push_back(s);
            }
            d = rd32(buf.constData() + 4 * per);
        }
    }
    if (fatSectors.size() < numFat) fail("FAT sector list is short");

    std::vector<uint32_t> fat;
    fat.reserve(fatSectors.size() * (secSize / 4));
    {
        QByteArray buf;
        buf.reserve(secSize);
        for (uint32_t s : fatSectors) {
            buf.clear();
            sf.append(s, buf, secSize);
            for (int i = 0; i < secSize / 4; ++i) fat.push_back(rd32(buf.constData() + 4 * i));
        }
    }
    const uint32_t maxSec = sf.count;

    // Reads a stream stored in regular sectors; a size of zero or less gives empty data without
    // looking at the start sector.
    auto readBig = [&](uint32_t start, qint64 size) {
        QByteArray out;
        if (size <= 0) return out;
        // The size comes from the directory, so it is checked against the file before memory is
        // reserved for it.
        if (size > static_cast<qint64>(maxSec) * secSize) fail("stream larger than the file");
        const size_t need = static_cast<size_t>((size + secSize - 1) / secSize);
        const auto secs = chain(fat, start, maxSec, need);
        if (secs.size() < need) fail("stream chain is shorter than its size");
        out.reserve(static_cast<int>(need * secSize));
        for (uint32_t s : secs) sf.append(s, out, secSize);
        out.truncate(static_cast<int>(size));
        return out;
    };

    // Directory.
    QByteArray dir;
    // The directory's length is not taken from the header; its whole chain is followed to the end
    // mark.
    for (uint32_t s : chain(fat, firstDir, maxSec, 0)) sf.append(s, dir, secSize);
    const int nEntries = dir.size() / 128;
    if (nEntries < 1) fail("no directory");
    Cfb c;
    c.entries.resize(nEntries);
    std::vector<uint32_t> starts(nEntries);
    std::vector<qint64> sizes(nEntries);
    for (int i = 0; i < nEntries; ++i) {
        const char *p = dir.constData() + 128 * i;
        Entry &e = c.entries[i];
        e.type = static_cast<uint8_t>(p[66]);
        // Unknown types become Unused, but the slot stays in the list because the links of other
        // entries are indexes into it.
        if (e.type != Storage && e.type != Stream && e.type != Root) e.type = Unused;
        if (e.type == Unused) continue;
        e.name = entryName(p);
        e.colour = static_cast<uint8_t>(p[67]);
        e.left = rd32(p + 68);
        e.right = rd32(p + 72);
        e.child = rd32(p + 76);
        e.clsid = QByteArray(p + 80, 16);
        e.stateBits = rd32(p + 96);
        e.times = QByteArray(p + 100, 16);
        starts[i] = rd32(p + 116);
        sizes[i] = rd32(p + 120);
        // Only files with 4096-byte sectors use the upper half of the size; with 512-byte sectors
        // it is ignored.
        if (shift == 12) sizes[i] |= static_cast<qint64>(rd32(p + 124)) << 32;
        for (uint32_t link : {e.left, e.right, e.child})
            if (link != kNoStream && link >= static_cast<uint32_t>(nEntries))
                fail("directory link out of range");
    }
    if (c.entries[0].type != Root) fail("first directory entry is not the root");

    // Mini stream and mini FAT.
    const QByteArray mini = readBig(starts[0], sizes[0]);
    std::vector<uint32_t> miniFat;
    if (numMiniFat > 0 && firstMiniFat != kEnd) {
        QByteArray buf;
        for (uint32_t s : chain(fat, firstMiniFat, maxSec, numMiniFat)) sf.append(s, buf, secSize);
        for (int i = 0; i + 4 <= buf.size(); i += 4) miniFat.push_back(rd32(buf.constData() + i));
    }
    // Rounded down, so every mini sector number that chain accepts lies wholly inside mini and the
    // copy below needs no bounds check of its own.
    const uint32_t miniCount = static_cast<uint32_t>(mini.size() / kMiniSector);

    for (int i = 1; i < nEntries; ++i) {
        Entry &e = c.entries[i];
        if (e.type != Stream) continue;
        const qint64 size = sizes[i];
        // The size alone decides where a stream is stored: 4095 bytes are in the mini stream, 4096
        // in regular sectors. A stream of 100 bytes needs (100 + 63) / 64 = 2 mini sectors, and
        // the 128 bytes read are cut to 100.
        if (size < kMiniCutoff) {
            if (size == 0) continue;
            const size_t need = static_cast<size_t>((size + kMiniSector - 1) / kMiniSector);
            const auto secs = chain(miniFat, starts[i], miniCount, need);
            if (secs.size() < need) fail("mini stream chain is shorter than its size");
            e.data.reserve(static_cast<int>(need * kMiniSector));
            for (uint32_t s : secs) e.data.append(mini.constData() + s * kMiniSector, kMiniSector);
            e.data.truncate(static_cast<int>(size));
        } else {
            e.data = readBig(starts[i], size);
        }
    }
    return c;
}

// Returns the entry's index, or -1. It visits the whole sibling tree rather than searching by
// order, so a badly sorted tree still works. Child links below the top level are not followed, so
// entries inside sub-storages are not found; a top-level storage with the name is.
int Cfb::findTopLevel(const QString &name) const
{
    if (entries.empty()) return -1;
    std::vector<uint32_t> stack{entries[0].child};
    std::unordered_set<uint32_t> seen;
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        // Skips empty links and entries already visited, so a tree with a cycle still ends.
        if (i == kNoStream || i >= entries.size() || !seen.insert(i).second) continue;
        const Entry &e = entries[i];
        if (e.type == Unused) continue;
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        stack.push_back(e.left);
        stack.push_back(e.right);
    }
    return -1;
}

// Needs a root entry. An existing entry with the same name is not replaced: equal names go to the
// right and both stay.
int Cfb::addTopLevelStream(const QString &name, const QByteArray &data)
{
    Entry e;
    e.name = name;
    e.type = Stream;
    e.data = data;
    e.colour = 1;
    const uint32_t idx = static_cast<uint32_t>(entries.size());
    // Hang the new entry under the rightmost node of the root's tree; the tree stays a valid
    // binary search tree only when names sort that way, so insert by the CFB order
    // (length first, then upper-case code units).
    auto less = [](const QString &a, const QString &b) {
        if (a.size() != b.size()) return a.size() < b.size();
        return a.toUpper() < b.toUpper();
    };
    // The entry is appended before link is taken, because growing the vector may move the entries
    // and leave the pointer dangling.
    entries.push_back(e);
    uint32_t *link = &entries[0].child;
    std::unordered_set<uint32_t> seen;
    while (*link != kNoStream && *link < idx && seen.insert(*link).second) {
        Entry &n = entries[*link];
        // Adding "Workbook" beside "Book" goes right, since 8 characters sort after 4. The tree is
        // not rebalanced.
        link = less(name, n.name) ? &n.left : &n.right;
    }
    *link = idx;
    return static_cast<int>(idx);
}

QByteArray Cfb::serialise(int sectorShift) const
{
    if (sectorShift != 9 && sectorShift != 12) throw Error("sector size must be 512 or 4096 bytes");
    const int sector = 1 << sectorShift;
    const uint32_t perFat = static_cast<uint32_t>(sector / 4);  // entries of a FAT sector
    const uint32_t perDif = perFat - 1;                         // FAT sector numbers of a DIFAT sector
    const uint32_t nEntries = static_cast<uint32_t>(entries.size());
    std::vector<uint32_t> start(nEntries, kEnd);
    std::vector<uint32_t> size(nEntries, 0);

    // Mini stream: every small stream padded to 64 bytes.
    QByteArray mini;
    std::vector<uint32_t> miniFat;
    // Starts at 1 because the root's start and size are set later, once the mini stream has been
    // placed.
    for (uint32_t i = 1; i < nEntries; ++i) {
        const Entry &e = entries[i];
        if (e.type != Stream) continue;
        size[i] = static_cast<uint32_t>(e.data.size());
        if (e.data.isEmpty() || e.data.size() >= kMiniCutoff) continue;
        const uint32_t first = static_cast<uint32_t>(miniFat.size());
        const uint32_t n = static_cast<uint32_t>((e.data.size() + kMiniSector - 1) / kMiniSector);
        // Each mini sector points to the next and the last holds the end mark: a 130-byte stream
        // placed first gives 1, 2, kEnd.
        for (uint32_t k = 0; k < n; ++k) miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        start[i] = first;
        mini.append(e.data);
        mini.append(static_cast<int>(n * kMiniSector - e.data.size()), '\0');
    }

    // Regular sectors: big streams, mini stream, mini FAT, directory, then FAT and DIFAT.
    std::vector<uint32_t> fat;
    QByteArray body;
    // Appends data as one run of consecutive sectors and returns the first number, or the end mark
    // for empty data. fat and body grow together, so sector n always starts at n * sector in body.
    auto place = [&](const QByteArray &data) -> uint32_t {
        if (data.isEmpty()) return kEnd;
        const uint32_t first = static_cast<uint32_t>(fat.size());
        const uint32_t n = static_cast<uint32_t>((data.size() + sector - 1) / sector);
        for (uint32_t k = 0; k < n; ++k) fat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        body.append(data);
        body.append(static_cast<int>(n * sector - data.size()), '\0');
        return first;
    };
    for (uint32_t i = 1; i < nEntries; ++i) {
        const Entry &e = entries[i];
        if (e.type == Stream && e.data.size() >= kMiniCutoff) start[i] = place(e.data);
    }
    start[0] = place(mini);
    size[0] = static_cast<uint32_t>(mini.size());
    QByteArray miniFatBytes;
    for (uint32_t v : miniFat) put32(miniFatBytes, v);
    const uint32_t firstMiniFat = place(miniFatBytes);
    const uint32_t numMiniFat = static_cast<uint32_t>((miniFatBytes.size() + sector - 1) / sector);
    if (!miniFatBytes.isEmpty()) {
        // Pad the last mini FAT sector with free marks.
        const int pad = (sector - miniFatBytes.size() % sector) % sector;
        // This works only right after the mini FAT was placed, while its last sector is still the
        // end of body. Left as zeros, the unused entries would read as links to mini sector 0.
        for (int k = 0; k < pad; k += 4) wr32(body.data() + body.size() - pad + k, kFree);
    }

    QByteArray dir;
    const uint32_t perDirSector = static_cast<uint32_t>(sector / 128);
    // The directory fills whole sectors, so the count is rounded up to a multiple of 4 entries for
    // 512-byte sectors or 32 for 4096.
    const uint32_t dirCount = (nEntries + perDirSector - 1) / perDirSector * perDirSector;
    for (uint32_t i = 0; i < dirCount; ++i) {
        char p[128];
        std::memset(p, 0, sizeof p);
        if (i < nEntries && entries[i].type != Unused) {
            const Entry &e = entries[i];
            // The name field has 64 bytes, which is 31 characters and the terminating zero; longer
            // names are cut. "Workbook" is stored with length (8 + 1) * 2 = 18.
            const QString n = e.name.left(31);
            for (int k = 0; k < n.size(); ++k) wr16(p + 2 * k, n.at(k).unicode());
            wr16(p + 64, static_cast<uint32_t>((n.size() + 1) * 2));
            p[66] = static_cast<char>(e.type);
            p[67] = static_cast<char>(e.colour);
            wr32(p + 68, e.left);
            wr32(p + 72, e.right);
            wr32(p + 76, e.child);
            std::memcpy(p + 80, e.clsid.constData(), std::min<int>(16, e.clsid.size()));
            wr32(p + 96, e.stateBits);
            std::memcpy(p + 100, e.times.constData(), std::min<int>(16, e.times.size()));
            wr32(p + 116, e.type == Storage ? 0 : start[i]);
            wr32(p + 120, e.type == Storage ? 0 : size[i]);
        } else {
            wr32(p + 68, kNoStream);
            wr32(p + 72, kNoStream);
            wr32(p + 76, kNoStream);
        }
        dir.append(p, 128);
    }
    // The directory is placed last of the data because it records where all the streams and the
    // mini stream start.
    const uint32_t firstDir = place(dir);

    // FAT sectors F and DIFAT sectors D must cover every sector including themselves.
    const uint32_t used = static_cast<uint32_t>(fat.size());
    // Adding a FAT sector can itself call for more room, so the count grows until it fits. With
    // 512-byte sectors, 127 used sectors fit with one FAT sector (128 entries), while 128 need a
    // second. From the 110th FAT sector on, a DIFAT sector is needed too.
    uint32_t nFat = 1, nDif = 0;
    for (;;) {
        nDif = nFat > 109 ? (nFat - 109 + perDif - 1) / perDif : 0;
        if (used + nFat + nDif <= nFat * perFat) break;
        ++nFat;
    }
    const uint32_t firstFatSec = used;
    for (uint32_t k = 0; k < nFat; ++k) fat.push_back(kFatSect);
    const uint32_t firstDifSec = static_cast<uint32_t>(fat.size());
    for (uint32_t k = 0; k < nDif; ++k) fat.push_back(kDifSect);
    // The rest of the last FAT sector is marked free. The loop above guarantees that this never
    // shortens the table.
    fat.resize(nFat * perFat, kFree);
    // The FAT goes out right behind the placed data, so its first sector is number firstFatSec;
    // the DIFAT sectors must follow it directly to match firstDifSec.
    for (uint32_t v : fat) put32(body, v);
    for (uint32_t k = 0; k < nDif; ++k) {
        QByteArray sec;
        for (uint32_t j = 0; j < perDif; ++j) {
            // The header lists FAT sectors 0 to 108, so the first DIFAT sector continues at 109.
            const uint32_t idx = 109 + k * perDif + j;
            put32(sec, idx < nFat ? firstFatSec + idx : kFree);
        }
        put32(sec, k + 1 < nDif ? firstDifSec + k + 1 : kEnd);
        body.append(sec);
    }

    char h[512] = {};  // the header proper; a 4096-byte sector pads it below
    std::memcpy(h, kSignature, 8);
    wr16(h + 24, 0x003E);
    wr16(h + 26, sectorShift == 12 ? 4 : 3);
    wr16(h + 28, 0xFFFE);
    wr16(h + 30, static_cast<uint32_t>(sectorShift));
    if (sectorShift == 12)
        wr32(h + 40, static_cast<uint32_t>(dir.size() / sector));  // directory sectors (version 4 only)
    wr16(h + 32, 6);
    wr32(h + 44, nFat);
    wr32(h + 48, firstDir);
    wr32(h + 56, kMiniCutoff);
    wr32(h + 60, numMiniFat ? firstMiniFat : kEnd);
    wr32(h + 64, numMiniFat);
    wr32(h + 68, nDif ? firstDifSec : kEnd);
    wr32(h + 72, nDif);
    for (uint32_t k = 0; k < 109; ++k) wr32(h + 76 + 4 * k, k < nFat ? firstFatSec + k : kFree);
    QByteArray header(h, sizeof h);
    // The header fills a whole sector, so 4096-byte sectors need 3584 more zeros; otherwise sector
    // 0 would not start where readers look for it.
    header.append(sector - 512, '\0');
    return header + body;
}

}  // namespace xls

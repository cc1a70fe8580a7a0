// OLE2 compound file (structured storage) container: read every stream of a file into memory
// and write a container back with the same directory tree and new stream contents.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace xls {

// Every failure of the .xls layer is one of these; the text says what is wrong with the file.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &what) : std::runtime_error(what) {}
};

class Cfb {
public:
    enum Type : uint8_t { Unused = 0, Storage = 1, Stream = 2, Root = 5 };
    struct Entry {
        QString name;
        uint8_t type = Unused;
        uint8_t colour = 1;  // 0 red, 1 black
        uint32_t left = 0xFFFFFFFFu, right = 0xFFFFFFFFu, child = 0xFFFFFFFFu;
        QByteArray clsid = QByteArray(16, '\0');
        uint32_t stateBits = 0;
        QByteArray times = QByteArray(16, '\0');  // creation and modification FILETIMEs, kept as they are
        QByteArray data;                          // stream contents (streams only)
    };

    // Parses a whole container. Throws Error for anything that is not a sound OLE2 file
    // (bad signature, truncated sectors, chains that loop or leave the file).
    static Cfb parse(const QByteArray &file);
    static bool hasSignature(const QByteArray &file);

    // A fresh container holding only the root entry.
    static Cfb empty();

    // Serialises the container: 512-byte sectors (version 3, what saving uses) or, with
    // `sectorShift` 12, 4096-byte sectors (version 4). Streams under 4096 bytes go to the mini
    // stream.
    QByteArray serialise(int sectorShift = 9) const;

    // Index of the stream or storage called `name` directly under the root (case-insensitive),
    // or -1.
    int findTopLevel(const QString &name) const;
    // Adds a stream directly under the root (the name must not exist yet); returns its index.
    int addTopLevelStream(const QString &name, const QByteArray &data);

    std::vector<Entry> entries;  // entry 0 is the root
};

}  // namespace xls

// Little-endian byte helpers shared by the container and the workbook records.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace xls {

// Bytes are read as unsigned char because plain char may be signed, and a byte such as 0x80 would
// then spread ones over the upper bits. The bytes 34 12 give 0x1234.
inline uint16_t rd16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t rd32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) |
           (static_cast<uint32_t>(u[2]) << 16) | (static_cast<uint32_t>(u[3]) << 24);
}
inline double rdDouble(const char *p)
{
    // The bits are assembled as an integer and copied with memcpy, so p needs no alignment.
    uint64_t bits = static_cast<uint64_t>(rd32(p)) | (static_cast<uint64_t>(rd32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
// Stores the low 16 bits only; higher bits are dropped silently, so 0x12345 is written as 45 23.
inline void wr16(char *p, uint32_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void wr32(char *p, uint32_t v)
{
    wr16(p, v & 0xFFFF);
    wr16(p + 2, v >> 16);
}
inline void put16(QByteArray &b, uint32_t v)
{
    char t[2];
    wr16(t, v);
    b.append(t, 2);
}
inline void put32(QByteArray &b, uint32_t v)
{
    char t[4];
    wr32(t, v);
    b.append(t, 4);
}
inline void putDouble(QByteArray &b, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put32(b, static_cast<uint32_t>(bits));
    put32(b, static_cast<uint32_t>(bits >> 32));
}

}  // namespace xls

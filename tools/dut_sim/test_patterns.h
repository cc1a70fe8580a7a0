// Flash image contents for trying downloads on the simulated DUT (tests and benchmarks): the first
// half compresses well, the second half is random, so both the deflate path and the wire are
// exercised the way a real firmware image exercises them.
#pragma once

#include <QByteArray>

inline QByteArray half_compressible(int size, quint32 seed = 7)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        if (i < size / 2) {
            b[i] = char("TAV flash test pattern "[i % 23]);
        } else {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b[i] = char(x >> 24);
        }
    }
    return b;
}

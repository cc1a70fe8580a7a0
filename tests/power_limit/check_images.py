#!/usr/bin/python3
"""Takes generated PHY init data images apart with nothing but the standard library and checks
them against the layout and the chip's template image.

usage: check_images.py CHIP TEMPLATE IMAGE...

For every image: its size (single, or combined with its announced block count), header and
trailer equal to the template's, the CRC-8 of every block, for a combined image the two
CRC-32s, the fixed control bytes, the size field and ascending codes, and that every block byte
the chip's generator does not own equals the template's. Prints one line per problem and
exits 1 if there was any.
"""
import sys
import zlib

# Block bytes a generator writes, per chip (inclusive ranges); flag, code and CRC-8 for all.
OWNED = {
    "TAV2A": [(44, 80)],
    "TAV2B_ECO0": [(2, 15), (18, 69)],
    "TAV2B_ECO1": [(2, 15), (18, 69)],
    "TAV3A": [(2, 15), (18, 69)],
    "TAV3B": [(2, 15), (18, 69)],
    "TAV4B": [(2, 11), (18, 60)],
    "TAV4A": [(2, 19), (24, 75)],
    "TAV5A": [(1, 203)],
}


def crc8(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if crc & 1 else crc >> 1
    return crc


def main(argv):
    chip, template_path, images = argv[1], argv[2], argv[3:]
    size = 256 if chip == "TAV5A" else 128
    single = size + 16
    with open(template_path, "rb") as f:
        tmpl = f.read()
    owned = set()
    for lo, hi in OWNED[chip]:
        owned.update(range(lo, hi + 1))
    owned.update((size - 3, size - 2, size - 1))
    problems = []

    def check_block(name, block, flag):
        if crc8(block[:-1]) != block[-1]:
            problems.append("%s: CRC-8 %02x, stored %02x" % (name, crc8(block[:-1]), block[-1]))
        if block[size - 3] != flag:
            problems.append("%s: flag %d, expected %d" % (name, block[size - 3], flag))
        for i in range(size):
            if i not in owned and block[i] != tmpl[8 + i]:
                problems.append("%s: byte %d is %d, the template has %d" % (name, i, block[i], tmpl[8 + i]))

    for path in images:
        with open(path, "rb") as f:
            data = f.read()
        if len(data) < single or data[0] != 0x50:
            problems.append("%s: no image" % path)
            continue
        if data[:8] != tmpl[:8] or data[8 + size:single] != tmpl[8 + size:single]:
            problems.append("%s: header or trailer differs from the template" % path)
        if len(data) == single:
            check_block(path, data[8:8 + size], data[8 + size - 3])
            continue
        n = data[single + 10]
        if len(data) != single + 32 + size * n:
            problems.append("%s: %d bytes for %d country blocks" % (path, len(data), n))
            continue
        check_block(path + " default", data[8:8 + size], 1)
        ctl = data[single:single + 32]
        blocks = data[single + 32:]
        if int.from_bytes(ctl[4:8], "big") != zlib.crc32(blocks):
            problems.append("%s: C2 wrong" % path)
        if int.from_bytes(ctl[0:4], "big") != zlib.crc32(ctl[4:]):
            problems.append("%s: C1 wrong" % path)
        if ctl[8:10] != b"\x01\x00" or int.from_bytes(ctl[11:13], "big") != size or any(ctl[13:]):
            problems.append("%s: control info bytes wrong" % path)
        codes = []
        for k in range(n):
            block = blocks[size * k:size * (k + 1)]
            codes.append(block[size - 2])
            check_block("%s block %d" % (path, k), block, 1)
        if codes != sorted(codes) or len(set(codes)) != len(codes):
            problems.append("%s: codes not ascending: %s" % (path, codes))
    for p in problems:
        print(p)
    print("%d images, %d problems" % (len(images), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

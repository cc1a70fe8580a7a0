// Boot-loader framing and packets, and the firmware image format.
#include "download/boot_protocol.h"
#include "download/firmware_image.h"
#include "download/tavtool.h"

#include <QtTest>

using namespace boot_protocol;

// Checks the boot protocol codec from fixed bytes up to noisy streams, then the firmware image
// format and a few tavtool helpers, all in memory without a port. A payload becomes a body with
// header and checksum, frame wraps it for the wire, FrameDecoder gives the body back, and
// parse_body turns it into a Packet. The fixed frames pin the exact bytes, which round trips alone
// could not do, since an error made alike in both directions would cancel out. The slots share no
// state.
class TestBootProtocol : public QObject {
    Q_OBJECT
private slots:
    void golden_frames_data();
    void golden_frames();
    void stuffing_round_trip();
    void decoder_skips_text_and_broken_frames();
    void packet_checks();
    void image_round_trip_and_header_rewrite();
    void helpers();
};

// Frames written by hand from the protocol note (PROTOCOL.md: body fields little-endian, zlib's
// CRC-32 over everything before it, A5/A6 inside a frame sent as A6 + byte XOR 20), not produced
// by the codec: the codec must build exactly these bytes and read them back.
void TestBootProtocol::golden_frames_data()
{
    QTest::addColumn<bool>("request");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("tag");
    // Requests carry no status byte; their rows hold 0, which parse_body must also report.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("wire");
    // The body starts with 3C, the operation, tag 01 00 and length 20 00 00 00, which is 32: 8
    // letters and 24 filler bytes. Nothing in it needs escaping, so the wire form is the body
    // between two A5 marks.
    QTest::newRow("SYNC request, tag 1")
        << true << int(OP_SYNC) << 1 << 0 << QByteArray("TAV-SYNC" + QByteArray(24, 0x5A))
        << QByteArray::fromHex("3c010100200000005441562d53594e43"
                               "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"
                               "2c796004")
        << QByteArray::fromHex("a53c010100200000005441562d53594e43"
                               "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"
                               "2c796004a5");
    // The new rate comes first: 921600 is 0x0E1000, sent as 00 10 0E 00, then 115200 is 0x01C200,
    // sent as 00 C2 01 00.
    QTest::newRow("SET_BAUD 921600 from 115200, tag 2")
        << true << int(OP_SET_BAUD) << 2 << 0 << QByteArray::fromHex("00100e0000c20100")
        << QByteArray::fromHex("3c0302000800000000100e0000c20100858b7a9a")
        << QByteArray::fromHex("a53c0302000800000000100e0000c20100858b7a9aa5");
    // Answers start with 3E and have the status byte between tag and length, so their header is 9
    // bytes long where a request has 8.
    QTest::newRow("FLASH_MD5 answer, tag 7, ok")
        << false << int(OP_FLASH_MD5) << 7 << int(ST_OK)
        << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
        << QByteArray::fromHex("3e2607000010000000000102030405060708090a0b0c0d0e0f50aec7bc")
        << QByteArray::fromHex("a53e2607000010000000000102030405060708090a0b0c0d0e0f50aec7bca5");
    // Tag and data hold both special bytes (and their stuffed forms 85/86, which stay as they are).
    QTest::newRow("MEM_DATA with marks in tag and data, tag A6A5")
        << true << int(OP_MEM_DATA) << 0xA6A5 << 0 << QByteArray::fromHex("00000000a5a6008586")
        << QByteArray::fromHex("3c11a5a60900000000000000a5a60085868a27277b")
        << QByteArray::fromHex("a53c11a685a6860900000000000000a685a6860085868a27277ba5");
}

void TestBootProtocol::golden_frames()
{
    QFETCH(bool, request);
    QFETCH(int, op);
    QFETCH(int, tag);
    QFETCH(int, status);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, wire);
    const QByteArray built = request ? request_body(quint8(op), quint16(tag), payload)
                                     : response_body(quint8(op), quint16(tag), quint8(status), payload);
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(built.toHex(), body.toHex());
    // In the row with marks, A5 becomes A6 85 and A6 becomes A6 86. Four such bytes and the two
    // outer marks turn the 21-byte body into 27 bytes on the wire.
    QCOMPARE(frame(body).toHex(), wire.toHex());

    QList<QByteArray> got;
    FrameDecoder d;
    // The callback gets the body with marks and escapes removed but the checksum still on it,
    // which is the form parse_body expects.
    d.feed(wire, [&](const QByteArray &b, int) { got << b; });
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().toHex(), body.toHex());
    Packet p;
    QVERIFY(parse_body(body, &p));
    QCOMPARE(p.request, request);
    QCOMPARE(int(p.op), op);
    QCOMPARE(int(p.tag), tag);
    QCOMPARE(int(p.status), status);
    QCOMPARE(p.payload.toHex(), payload.toHex());
}

void TestBootProtocol::stuffing_round_trip()
{
    // Bodies full of the two special bytes come back intact, and no mark appears inside a frame.
    QByteArray payload;
    // Every byte value once, then runs of both special bytes, so escapes also follow each other
    // directly.
    for (int i = 0; i < 256; ++i) payload.append(char(i));
    payload += QByteArray(10, kMark) + QByteArray(10, kEsc);
    // The tag is made of the two special bytes as well, so the header needs escaping and not just
    // the payload.
    const QByteArray body = request_body(OP_FLASH_DATA, 0xA5A6, payload);
    const QByteArray f = frame(body);
    // Only the opening and closing marks may remain; one more inside would make a receiver end the
    // frame early.
    QCOMPARE(f.count(kMark), 2);
    QVERIFY(f.startsWith(kMark) && f.endsWith(kMark));
    QList<QByteArray> got;
    FrameDecoder d;
    // Byte by byte, so an escape split across reads is handled.
    for (char c : f) d.feed(QByteArray(1, c), [&](const QByteArray &b, int) { got << b; });
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first(), body);
    Packet p;
    QVERIFY(parse_body(got.first(), &p));
    QVERIFY(p.request);
    QCOMPARE(p.op, quint8(OP_FLASH_DATA));
    QCOMPARE(p.tag, quint16(0xA5A6));
    QCOMPARE(p.payload, payload);
}

void TestBootProtocol::decoder_skips_text_and_broken_frames()
{
    const QByteArray r1 = response_body(OP_SYNC, 1, ST_OK, "ab");
    const QByteArray r2 = response_body(OP_CHIP_INFO, 2, ST_BAD_ARG, QByteArray());
    // The text between the frames has a mark on either side, just as a real body has, while "tail"
    // has no closing mark.
    QByteArray stream = "boot text\r\nrf test mode ready\r\n" + frame(r1) + "more text" + frame(r2) + "tail";
    QList<Packet> packets;
    FrameDecoder d;
    d.feed(stream, [&](const QByteArray &b, int) {
        Packet p;
        // The decoder only finds frame limits; parse_body decides whether the bytes are a packet,
        // so text that is handed over is dropped here.
        if (parse_body(b, &p)) packets << p;
    });
    QCOMPARE(packets.size(), 2);
    QCOMPARE(packets[0].payload, QByteArray("ab"));
    // An error status with an empty payload is still a valid packet: parsing succeeds and the
    // caller has to look at the status.
    QCOMPARE(packets[1].status, quint8(ST_BAD_ARG));
    QVERIFY(!packets[1].request);
}

void TestBootProtocol::packet_checks()
{
    const QByteArray good = request_body(OP_MEM_BEGIN, 9, QByteArray(16, '\1'));
    Packet p;
    bool crc_bad = false;
    QByteArray flipped = good;
    // The request header takes 8 bytes, so index 10 is the third payload byte. The length still
    // fits, which leaves the checksum as the only thing wrong.
    flipped[10] = char(flipped[10] ^ 0x40);
    QVERIFY(!parse_body(flipped, &p, &crc_bad));
    QVERIFY(crc_bad);
    QVERIFY(!parse_body(good.left(good.size() - 1), &p, &crc_bad));  // length does not match
    // The flag was true from the call before, so parse_body has to clear it when the body is
    // refused for another reason.
    QVERIFY(!crc_bad);
    QByteArray wrong_dir = good;
    // Neither 3C for a request nor 3E for an answer. The checksum flag is left out in this call,
    // as it is optional.
    wrong_dir[0] = 'x';
    QVERIFY(!parse_body(wrong_dir, &p));
    // Shorter than any header, so it has to be refused before the tag or length is read.
    QVERIFY(!parse_body(QByteArray("\x3c\x01"), &p));
}

void TestBootProtocol::image_round_trip_and_header_rewrite()
{
    firmware_image::FirmwareImage img;
    img.chip_id = chip_id_of(QStringLiteral("TAV2A"));
    img.entrypoint = 0x20010004;
    img.segments.push_back({0x20010000, QByteArray("code")});
    img.segments.push_back({0x20080000, QByteArray(5, 'd')});
    const QByteArray bytes = firmware_image::build(img);
    // The added 0xFF bytes are like erased flash behind an image. The parser has to find the end
    // from the image itself and ignore what follows.
    const firmware_image::FirmwareImage back = firmware_image::parse(bytes + QByteArray(7, char(0xFF)));
    QCOMPARE(back.entrypoint, img.entrypoint);
    QCOMPARE(int(back.segments.size()), 2);
    // An odd length comes back as 5 bytes, so no alignment filler may end up in the segment's
    // data.
    QCOMPARE(back.segments[1].data, QByteArray(5, 'd'));

    // Flash mode and size bytes are outside the checksum.
    QByteArray rewritten = bytes;
    rewritten[firmware_image::kFlashModeOffset] = 3;
    rewritten[firmware_image::kFlashSizeFreqOffset] = char(0x4F);
    // That parse returns at all is half of the check; the other half is that it reports the mode
    // written into the bytes.
    QCOMPARE(firmware_image::parse(rewritten).flash_mode, quint8(3));

    // Every truncation is reported, never read past the end.
    for (int n = 0; n < bytes.size(); ++n)
        QVERIFY_EXCEPTION_THROWN(firmware_image::parse(bytes.left(n)), firmware_image::ImageError);
}

void TestBootProtocol::helpers()
{
    // Fills up to the next multiple with 0xFF: 5 bytes become 8. A length that already fits, 0
    // included, gets nothing added.
    QCOMPARE(tavtool::pad_to(QByteArray("abcde"), 4), QByteArray("abcde\xff\xff\xff"));
    QCOMPARE(tavtool::pad_to(QByteArray("abcd"), 4), QByteArray("abcd"));
    QCOMPARE(tavtool::pad_to(QByteArray(), 32), QByteArray());
    // One byte more than a full block of 16384 needs a second block.
    QCOMPARE(tavtool::div_roundup(16385, 16384), qint64(2));
    QCOMPARE(tavtool::flash_size_bytes("4MB"), qint64(4 << 20));
    QCOMPARE(tavtool::flash_size_bytes("512KB"), qint64(512 << 10));
    // The size must be a number directly followed by its unit; a blank between, a missing number
    // or a word such as "keep" throws, so callers must deal with such words first.
    QVERIFY_EXCEPTION_THROWN(tavtool::flash_size_bytes("4 MB"), tavtool::FatalError);
    QVERIFY_EXCEPTION_THROWN(tavtool::flash_size_bytes("MB"), tavtool::FatalError);
    QVERIFY_EXCEPTION_THROWN(tavtool::flash_size_bytes("keep"), tavtool::FatalError);
}

// These tests need no window system either, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBootProtocol)
#include "tst_boot_protocol.moc"

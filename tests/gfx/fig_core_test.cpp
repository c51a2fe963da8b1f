/*
 * Exercises the FIG decoder on images built byte by byte, with single fields often patched
 * afterwards. Each test wraps the image in DecodedFig, which copies a prefix into an exact-size
 * heap block and runs FigDecodeHeader once; frames are then pulled in order with FigDecodeFrame on
 * that same cursor, so every call depends on where the previous one stopped. Refusals are checked
 * through the returned status and, where it matters, through the cursor position and the pixel
 * buffer as well. InflateBuffer's zlib result codes and output lengths are checked separately.
 */
#include "gfx/fig_core.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/gfx/fig_builder.h"

namespace {

// The first `length` bytes of an image, copied into an exact-size heap block so
// that any read past the end is caught, and its header decoded from there.
struct DecodedFig {
    // A zero-length prefix still gets a one-byte block; reading is bounded by the cursor's length,
    // not by the block.
    DecodedFig(const std::vector<uint8_t>& source, size_t length) : data(new uint8_t[length ? length : 1]) {
        memcpy(data.get(), source.data(), length);
        cursor = FigCursor{data.get(), length, 0};
        opened = FigDecodeHeader(&cursor, &header, palette);
    }
    explicit DecodedFig(const std::vector<uint8_t>& source) : DecodedFig(source, source.size()) {}
    // Owns the copy the cursor points into, so the cursor is valid only while this object lives.
    std::unique_ptr<uint8_t[]> data;
    FigCursor cursor;
    FigHeader header;
    uint8_t palette[kFigPaletteBytes];
    bool opened = false;
};

// The palette size is the little-endian long at bytes 14 to 17, after the four magic bytes and
// five shorts; the first frame record follows the header and that many palette bytes.
size_t FirstRecordOffset(const std::vector<uint8_t>& fig) {
    uint32_t paletteSize = fig[14] | (fig[15] << 8) | (fig[16] << 16) | (uint32_t(fig[17]) << 24);
    return kFigFileHeaderSize + paletteSize;
}

// Writes a little-endian long in place, as the decoder reads it.
void SetLong(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        (*bytes)[at + i] = uint8_t(value >> (8 * i));
    }
}

TEST(FigCore, ReadsHeaderAndPalette) {
    // A non-default loop count and extra word show that these fields are read from the file rather
    // than defaulted.
    std::vector<uint8_t> fig = BuildFig({FigTestFrame{}}, 468, 60, -1, 29);
    DecodedFig image(fig);
    ASSERT_TRUE(image.opened);
    EXPECT_EQ(image.header.loopCount, -1);
    EXPECT_EQ(image.header.frameCount, 1);
    EXPECT_EQ(image.header.width, 468);
    EXPECT_EQ(image.header.height, 60);
    EXPECT_EQ(image.header.extraWord, 29);
    EXPECT_EQ(size_t(image.header.paletteSize), FirstRecordOffset(fig) - kFigFileHeaderSize);
    EXPECT_EQ(image.cursor.position, FirstRecordOffset(fig));
    // The palette that comes back is the inflated table, not the compressed block.
    EXPECT_EQ(std::vector<uint8_t>(image.palette, image.palette + kFigPaletteBytes), FigTestPalette());
}

TEST(FigCore, RefusesWrongMagicInAnyByte) {
    std::vector<uint8_t> good = BuildFig({}, 4, 4);
    for (int i = 0; i < 4; i++) {
        std::vector<uint8_t> fig = good;
        fig[i] ^= 0x20;  // "fIG1", "FiG1", ... are not FIG images either
        DecodedFig image(fig);
        EXPECT_FALSE(image.opened) << "byte " << i;
    }
}

// Each case rewrites only the palette size, so the magic and the other header fields stay valid.
TEST(FigCore, RefusesPaletteBlocksThatDoNotInflate) {
    std::vector<uint8_t> good = BuildFig({}, 4, 4);
    struct Case {
        const char* what;
        uint32_t paletteSize;
        bool garble;
    } cases[] = {
        {"empty block", 0, false},
        {"block past the end", uint32_t(good.size()), false},
        {"negative size", 0x80000000u, false},
        {"damaged stream", uint32_t(good.size() - kFigFileHeaderSize), true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> fig = good;
        SetLong(&fig, 14, c.paletteSize);
        if (c.garble) {
            memset(&fig[kFigFileHeaderSize], 0xA5, fig.size() - kFigFileHeaderSize);
        }
        DecodedFig image(fig);
        EXPECT_FALSE(image.opened) << c.what;
    }
}

// A header that promises no frames still opens, but asking for a frame anyway finds no record and
// reports damage.
TEST(FigCore, ZeroFramesOpens) {
    std::vector<uint8_t> fig = BuildFig({}, 10, 10);
    DecodedFig image(fig);
    ASSERT_TRUE(image.opened);
    EXPECT_EQ(image.header.frameCount, 0);
    FigFrame frame;
    EXPECT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDamaged);
}

// Pixel bytes are the row stride times the height, with the stride rounded up to 4. For example 57
// rounds to 60, and 60·29 gives 1740; 27 rounds to 28, and 28·41 gives 1148; one pixel takes 4
// bytes.
TEST(FigCore, FramePixelsUseTheRoundedStride) {
    struct Case {
        int16_t width, height;
        size_t pixelBytes;
    } cases[] = {{57, 29, 1740}, {27, 41, 1148}, {468, 60, 28080}, {1, 1, 4}, {4, 3, 12}};
    std::vector<FigTestFrame> frames;
    for (const Case& c : cases) {
        FigTestFrame frame;
        frame.width = c.width;
        frame.height = c.height;
        // A negative left and a top past the canvas are passed through unchanged; the decoder does
        // not clip frames to the canvas.
        frame.left = -3;
        frame.top = 300;
        frame.transparentIndex = 1;
        frame.delay = 40;
        frame.disposal = 1;
        // Different seeds give each frame its own pixels, so a mix-up between frames would show.
        frame.seed = uint8_t(frames.size() * 31);
        frames.push_back(frame);
    }
    std::vector<uint8_t> fig = BuildFig(frames, 600, 600);
    DecodedFig image(fig);
    ASSERT_TRUE(image.opened);
    for (size_t i = 0; i < frames.size(); i++) {
        FigFrame frame;
        ASSERT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDecoded) << i;
        EXPECT_EQ(frame.pixelBytes, cases[i].pixelBytes);
        EXPECT_EQ(frame.inflatedBytes, cases[i].pixelBytes);
        EXPECT_EQ(std::vector<uint8_t>(frame.pixels.get(), frame.pixels.get() + frame.pixelBytes),
                  FigTestRows(frames[i]));
        EXPECT_EQ(frame.record.width, cases[i].width);
        EXPECT_EQ(frame.record.height, cases[i].height);
        EXPECT_EQ(frame.record.planes, 1);
        EXPECT_EQ(frame.record.bitCount, 8);
        EXPECT_EQ(frame.record.compression, 0);
        EXPECT_EQ(frame.record.left, -3);
        EXPECT_EQ(frame.record.top, 300);
        EXPECT_EQ(frame.record.transparentIndex, 1);
        EXPECT_EQ(frame.record.delay, 40);
        EXPECT_EQ(frame.record.disposal, 1);
    }
    EXPECT_EQ(image.cursor.position, fig.size());
}

// Each case appends one record with a valid 64-byte stream; only its width and height are wrong.
TEST(FigCore, RefusesFrameSizesThatAreNotPositiveOrTooLarge) {
    struct Case {
        int16_t width, height;
    } cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {-32768, -32768}, {32767, 32767}, {8192, 8193}};
    for (const Case& c : cases) {
        std::vector<uint8_t> fig = BuildFig({}, 10, 10);
        FigTestFrame shape;
        shape.width = c.width;
        shape.height = c.height;
        PutFrameRecord(&fig, shape, Compress(std::vector<uint8_t>(64, 1)));
        // Byte 6 is the low byte of the frame count, which BuildFig wrote as 0.
        fig[6] = 1;  // frame count
        DecodedFig image(fig);
        ASSERT_TRUE(image.opened);
        size_t before = image.cursor.position;
        FigFrame frame;
        EXPECT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDamaged) << c.width << "x" << c.height;
        // A refused record leaves the cursor where it was and allocates no pixels.
        EXPECT_EQ(image.cursor.position, before);
        EXPECT_FALSE(frame.pixels);
    }
}

// 8192 x 8192 is accepted while 8192 x 8193 is refused, so the size limit lies between the two.
TEST(FigCore, AcceptsTheLargestFrame) {
    std::vector<uint8_t> fig = BuildFig({}, 10, 10);
    FigTestFrame shape;
    shape.width = 8192;
    shape.height = 8192;
    PutFrameRecord(&fig, shape, Compress(std::vector<uint8_t>(64, 1)));
    fig[6] = 1;
    DecodedFig image(fig);
    ASSERT_TRUE(image.opened);
    FigFrame frame;
    ASSERT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDecoded);
    EXPECT_EQ(frame.pixelBytes, size_t(8192) * 8192);
    // Only 64 bytes inflate, so the last of the 64 MiB must be the zero fill.
    EXPECT_EQ(frame.pixels[frame.pixelBytes - 1], 0);
}

TEST(FigCore, RefusesFrameDataPastTheEnd) {
    FigTestFrame shape;
    shape.width = 8;
    shape.height = 8;
    std::vector<uint8_t> good = BuildFig({shape}, 8, 8);
    // The data size is the long at offset 10 of the record, after five shorts.
    size_t dataSizeAt = FirstRecordOffset(good) + 10;
    // The sizes are past the end, just under 2^31, read as negative if signed, and all ones, which
    // would wrap an addition.
    for (uint32_t dataSize : {uint32_t(good.size()), 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> fig = good;
        SetLong(&fig, dataSizeAt, dataSize);
        DecodedFig image(fig);
        ASSERT_TRUE(image.opened);
        FigFrame frame;
        EXPECT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDamaged) << dataSize;
    }
}

// Every prefix of a good image: the header or a frame fails, nothing reads past the end.
TEST(FigCore, TruncatedImagesFailWithoutReadingPastTheEnd) {
    // Two frames of odd widths, so each prefix length cuts into a header, a palette, a record
    // header or padded rows.
    FigTestFrame first, second;
    first.width = 57;
    first.height = 29;
    second.width = 27;
    second.height = 41;
    second.seed = 9;
    std::vector<uint8_t> fig = BuildFig({first, second}, 60, 60);
    size_t firstRecord = FirstRecordOffset(fig);
    for (size_t length = 0; length < fig.size(); length++) {
        DecodedFig image(fig, length);
        // The header opens exactly when the prefix includes the whole palette block.
        EXPECT_EQ(image.opened, length >= firstRecord) << length;
        if (!image.opened) {
            continue;
        }
        int decoded = 0;
        FigFrame frame;
        while (decoded < image.header.frameCount && FigDecodeFrame(&image.cursor, &frame) == FigFrameStatus::kDecoded) {
            decoded++;
        }
        // Every prefix is shorter than the full image, so the second frame can never decode.
        EXPECT_LT(decoded, 2) << length;
    }
}

// Corrupt or short pixel data does not refuse the frame: it decodes with as much as inflated, and
// zeros fill the rest.
TEST(FigCore, DamagedPixelsGiveAFrameThatIsZeroWhereNothingInflated) {
    FigTestFrame shape;
    shape.width = 30;
    shape.height = 20;
    shape.seed = 1;
    std::vector<uint8_t> rows = FigTestRows(shape);
    // 30 pixels pad to a 32-byte stride, so the frame is 640 bytes.
    std::vector<uint8_t> stream = Compress(rows);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        // The expected length is 640 wherever the inflate fails, because a failed InflateBuffer
        // leaves the length at the full capacity (see InflateBufferReportsZlibResults), while the
        // complete but short stream reports its 320 bytes.
        unsigned long inflatedBytes;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(40, 0xA5), 640},
        {"cut short", std::vector<uint8_t>(stream.begin(), stream.begin() + stream.size() / 2), 640},
        {"empty", {}, 640},
        {"fewer rows than the frame", Compress(std::vector<uint8_t>(rows.begin(), rows.begin() + 320)), 320},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> fig = BuildFig({}, 30, 20);
        fig[6] = 1;
        PutFrameRecord(&fig, shape, c.data);
        DecodedFig image(fig);
        ASSERT_TRUE(image.opened);
        // A buffer left over from a larger frame, as a reader reuses it.
        FigFrame frame;
        // Capacity 4096 and fill 0xEE check that the decoder zeroes the stale tail instead of
        // leaving old bytes.
        frame.capacity = 4096;
        frame.pixels.reset(new uint8_t[frame.capacity]);
        memset(frame.pixels.get(), 0xEE, frame.capacity);
        ASSERT_EQ(FigDecodeFrame(&image.cursor, &frame), FigFrameStatus::kDecoded) << c.what;
        EXPECT_EQ(frame.inflatedBytes, c.inflatedBytes) << c.what;
        ASSERT_EQ(frame.pixelBytes, rows.size());
        // What inflated is the image's own prefix; everything after it is zero.
        size_t good = 0;
        while (good < rows.size() && frame.pixels[good] == rows[good]) {
            good++;
        }
        for (size_t i = good; i < rows.size(); i++) {
            ASSERT_EQ(frame.pixels[i], 0) << c.what << " at " << i;
        }
        // Even with damaged data the cursor skips the whole record, so a following frame would
        // still be found.
        EXPECT_EQ(image.cursor.position, fig.size());
    }
}

// InflateBuffer takes the capacity in destLen and, per the cases below, returns the actual length
// on Z_OK and on a full output buffer, but leaves the capacity unchanged when the input is short
// or damaged.
TEST(FigCore, InflateBufferReportsZlibResults) {
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); i++) {
        // Squares modulo 256 give data that is not all one value yet still compresses.
        plain[i] = uint8_t(i * i);
    }
    std::vector<uint8_t> stream = Compress(plain);
    std::vector<uint8_t> garbage(50, 0xA5);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* source;
        unsigned long sourceLen;
        unsigned long capacity;
        int result;
        unsigned long destLen;
    } cases[] = {
        {"whole stream", &stream, (unsigned long)stream.size(), 2000, Z_OK, 1000},
        {"exact room", &stream, (unsigned long)stream.size(), 1000, Z_OK, 1000},
        {"output too small", &stream, (unsigned long)stream.size(), 999, Z_BUF_ERROR, 999},
        {"input cut short", &stream, (unsigned long)stream.size() - 5, 2000, Z_BUF_ERROR, 2000},
        {"damaged stream", &garbage, (unsigned long)garbage.size(), 2000, Z_DATA_ERROR, 2000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dest(c.capacity);
        unsigned long destLen = c.capacity;
        EXPECT_EQ(InflateBuffer(dest.data(), &destLen, c.source->data(), c.sourceLen), c.result) << c.what;
        EXPECT_EQ(destLen, c.destLen) << c.what;
        // The contents are compared only on success; after an error the buffer contents are not
        // checked.
        if (c.result == Z_OK) {
            EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + destLen), plain) << c.what;
        }
    }
}

}  // namespace

// The card's own FIG images, read from res/ as the resource compiler takes them.
#include "gfx/fig_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// CARDLING_RES_DIR is supplied by the build; a file that cannot be opened yields an empty vector,
// which the test then rejects.
std::vector<uint8_t> ReadResFile(const std::string& name) {
    std::ifstream file(std::string(CARDLING_RES_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Expected header of one card image; extraWord is nonzero only for the animation.
struct CardImage {
    int id;
    int frames;
    int width, height;
    int extraWord;
};

class CardImageTest : public ::testing::TestWithParam<CardImage> {};

TEST_P(CardImageTest, DecodesEveryFrameWithThePaletteOfIdbPal) {
    const CardImage& image = GetParam();
    std::vector<uint8_t> fig = ReadResFile("fig" + std::to_string(image.id) + ".fig");
    ASSERT_FALSE(fig.empty());
    std::vector<uint8_t> bmp = ReadResFile("palette.bmp");
    // The BMP is the 1334-byte palette file, so its colour table is complete.
    ASSERT_EQ(bmp.size(), 1334u);

    // The cursor is data, length and read position, starting at byte 0.
    FigCursor cursor{fig.data(), fig.size(), 0};
    FigHeader header;
    uint8_t palette[kFigPaletteBytes];
    ASSERT_TRUE(FigDecodeHeader(&cursor, &header, palette));
    EXPECT_EQ(header.loopCount, -1);
    EXPECT_EQ(header.frameCount, image.frames);
    EXPECT_EQ(header.width, image.width);
    EXPECT_EQ(header.height, image.height);
    EXPECT_EQ(header.extraWord, image.extraWord);
    // After the header, the cursor stands right past the compressed palette block, where the first
    // frame record begins.
    EXPECT_EQ(cursor.position, kFigFileHeaderSize + size_t(header.paletteSize));
    // The BMP's colour table begins at byte 54, after the 14-byte file header and the 40-byte info
    // header, and must match the FIG palette byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + kFigPaletteBytes),
              std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 54 + kFigPaletteBytes));

    for (int i = 0; i < header.frameCount; i++) {
        size_t recordAt = cursor.position;
        FigFrame frame;
        ASSERT_EQ(FigDecodeFrame(&cursor, &frame), FigFrameStatus::kDecoded) << "frame " << i;
        const FigFrameRecord& record = frame.record;
        // Each record advances the cursor by the fixed record header plus its compressed data
        // size, so records can be walked without inflating them.
        EXPECT_EQ(cursor.position, recordAt + kFigFrameHeaderSize + size_t(record.dataSize));
        // The stored stream fills the frame exactly, with no short rows.
        EXPECT_EQ(frame.inflatedBytes, frame.pixelBytes) << "frame " << i;
        EXPECT_EQ(record.planes, 1);
        EXPECT_EQ(record.bitCount, 8);
        EXPECT_EQ(record.compression, 0);
        EXPECT_LE(record.left + record.width, image.width);
        EXPECT_LE(record.top + record.height, image.height);
        // Single-frame images are one full-canvas picture with no transparency, delay or disposal.
        if (image.frames == 1) {
            EXPECT_EQ(record.left, 0);
            EXPECT_EQ(record.top, 0);
            EXPECT_EQ(record.width, image.width);
            EXPECT_EQ(record.height, image.height);
            EXPECT_EQ(record.transparentIndex, -1);
            EXPECT_EQ(record.delay, 0);
            EXPECT_EQ(record.disposal, -1);
        }
    }
    // No bytes follow the last frame.
    EXPECT_EQ(cursor.position, fig.size());
}

INSTANTIATE_TEST_SUITE_P(Card, CardImageTest,
                         ::testing::Values(CardImage{201, 1, 480, 300, 0}, CardImage{202, 1, 600, 600, 0},
                                           CardImage{203, 1, 600, 450, 0}, CardImage{204, 1, 520, 680, 0},
                                           CardImage{205, 1, 600, 150, 0}, CardImage{206, 1, 600, 750, 0},
                                           CardImage{207, 1, 480, 300, 0}, CardImage{1200, 1, 493, 359, 0},
                                           CardImage{1201, 14, 468, 60, 29}),
                         [](const ::testing::TestParamInfo<CardImage>& info) {
                             return "Fig" + std::to_string(info.param.id);
                         });

}  // namespace

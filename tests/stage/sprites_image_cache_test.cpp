// The sheet cache over the card's real FIG resources: order, hits that do
// not decode, eviction and failed loads.
#include <gtest/gtest.h>

#include <vector>

#include "stage/figure_sprite.h"
#include "stage/gift_box_sprite.h"
#include "stage/image_cache.h"
#include "tests/gfx/gdi_test_util.h"
#include "tests/stage/scaled_scene.h"

namespace {

HINSTANCE Self() {
    return GetModuleHandleA(nullptr);
}

// The list gives entry ids in table order, front first. Slots holding nothing show id 0.
std::vector<int> Ids(const ImageCache& cache) {
    std::vector<int> ids;
    for (int i = 0; i < cache.capacity; i++) {
        ids.push_back(cache.entries[i].id);
    }
    return ids;
}

// A deleted handle is no longer a GDI object, so GetObjectType returns 0. This shows whether the
// cache still owns a bitmap or has deleted it.
bool IsBitmap(HBITMAP bitmap) {
    return GetObjectType(bitmap) == OBJ_BITMAP;
}

TEST(ImageCache, HitsMoveToTheFrontWithoutDecoding) {
    // The table has four entries at scale 1. A miss decodes the sheet and puts it at the front.
    ImageCache cache(Self(), 4, 1);
    HBITMAP b205 = cache.Get(205, kImageKindFig);
    HBITMAP b202 = cache.Get(202, kImageKindFig);
    HBITMAP b203 = cache.Get(203, kImageKindFig);
    HBITMAP b204 = cache.Get(204, kImageKindFig);
    for (HBITMAP b : {b205, b202, b203, b204}) {
        ASSERT_TRUE(IsBitmap(b));
    }
    // Each miss goes in front and pushes the older entries back one place, so the order is the
    // reverse of the requests.
    EXPECT_EQ(Ids(cache), (std::vector<int>{204, 203, 202, 205}));

    // A hit hands back the very bitmap decoded before.
    EXPECT_EQ(cache.Get(202, kImageKindFig), b202);
    // The hit moves 202 from index 2 to the front, and 204 and 203 shift back one. Entry 205,
    // behind it, stays last.
    EXPECT_EQ(Ids(cache), (std::vector<int>{202, 204, 203, 205}));
    EXPECT_EQ(cache.entries[0].bitmap, b202);
    EXPECT_EQ(cache.entries[3].bitmap, b205);

    int index = -1;
    EXPECT_EQ(cache.Find(203, &index), b203);
    EXPECT_EQ(index, 2);
    // A miss returns null and sets the index to 0.
    EXPECT_EQ(cache.Find(201, &index), nullptr);
    EXPECT_EQ(index, 0);
}

TEST(ImageCache, AFifthSheetPushesOutTheLeastRecentlyUsed) {
    ImageCache cache(Self(), 4, 1);
    HBITMAP b205 = cache.Get(205, kImageKindFig);
    HBITMAP b202 = cache.Get(202, kImageKindFig);
    cache.Get(203, kImageKindFig);
    cache.Get(204, kImageKindFig);
    cache.Get(205, kImageKindFig);  // 202 is now the oldest
    HBITMAP b206 = cache.Get(206, kImageKindFig);
    ASSERT_TRUE(IsBitmap(b206));
    // An evicted entry's bitmap is deleted, not just dropped, so the handle it gave out is dead.
    EXPECT_FALSE(IsBitmap(b202));
    EXPECT_TRUE(IsBitmap(b205));
    // The new sheet takes the front, and 202, the oldest, leaves from the back.
    EXPECT_EQ(Ids(cache), (std::vector<int>{206, 205, 204, 203}));
    EXPECT_NE(cache.Get(202, kImageKindFig), nullptr) << "decoded again after eviction";
}

TEST(ImageCache, AFailedLoadTakesTheFrontAndIsTriedAgain) {
    ImageCache cache(Self(), 4, 1);
    cache.Get(205, kImageKindFig);
    // A failed load still takes the front slot, with its id and a null bitmap.
    EXPECT_EQ(cache.Get(9999, kImageKindFig), nullptr);
    EXPECT_EQ(Ids(cache), (std::vector<int>{9999, 205, 0, 0}));
    EXPECT_EQ(cache.entries[0].bitmap, nullptr);
    int index = -1;
    // This result looks just like a miss: null at index 0.
    EXPECT_EQ(cache.Find(9999, &index), nullptr);
    EXPECT_EQ(index, 0);

    // The failed entry is not treated as a hit. A second load is tried, another 9999 entry goes in
    // front, and 205 moves to index 2.
    EXPECT_EQ(cache.Get(9999, kImageKindFig), nullptr);
    EXPECT_EQ(Ids(cache), (std::vector<int>{9999, 9999, 205, 0}));
    // The kind chooses the loader on a miss: there is no DIB resource 206.
    EXPECT_EQ(cache.Get(206, 0), nullptr);
    EXPECT_NE(cache.Get(206, kImageKindFig), nullptr);
}

TEST(ImageCache, DestroyingDeletesItsBitmapsAndNoOthers) {
    HDC screen = GetDC(nullptr);
    // This bitmap was never given to the cache. It shows that destroying the cache deletes only
    // bitmaps the cache holds.
    HBITMAP unrelated = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    std::vector<HBITMAP> held;
    {
        ImageCache cache(Self(), 4, 1);
        // Five ids go into four slots, so 201 is evicted and deleted before the cache goes.
        for (int id : {201, 202, 203, 204, 205}) {
            held.push_back(cache.Get(id, kImageKindFig));
        }
        EXPECT_FALSE(IsBitmap(held[0])) << "pushed out by the fifth";
    }
    for (HBITMAP b : held) {
        EXPECT_FALSE(IsBitmap(b));
    }
    EXPECT_TRUE(IsBitmap(unrelated));
    DeleteObject(unrelated);
}

TEST(ImageCache, ResizeStartsOverAndZeroCapacityHoldsNothing) {
    ImageCache cache(Self(), 4, 1);
    HBITMAP b205 = cache.Get(205, kImageKindFig);
    // Resizing deletes every held bitmap and starts from an empty table of the new capacity.
    cache.Resize(2);
    EXPECT_FALSE(IsBitmap(b205));
    EXPECT_EQ(Ids(cache), (std::vector<int>{0, 0}));
    // With capacity 0 the table is freed. A Get then returns null and stores nothing.
    cache.Resize(0);
    EXPECT_EQ(cache.entries, nullptr);
    EXPECT_EQ(cache.Get(205, kImageKindFig), nullptr);
}

TEST(ImageCache, ReleaseAllKeepsTheTable) {
    ImageCache cache(Self(), 4, 1);
    HBITMAP b205 = cache.Get(205, kImageKindFig);
    ImageCacheEntry* table = cache.entries;
    // Every bitmap is deleted and every id is zeroed, but the same table allocation stays.
    cache.ReleaseAll();
    EXPECT_FALSE(IsBitmap(b205));
    EXPECT_EQ(cache.entries, table);
    EXPECT_EQ(Ids(cache), (std::vector<int>{0, 0, 0, 0}));
}

// The bitmap's pixels, top row first, as 0x00RRGGBB.
std::vector<DWORD> Pixels(HBITMAP bitmap, SIZE* size) {
    BITMAP info;
    GetObject(bitmap, sizeof info, &info);
    *size = {info.bmWidth, info.bmHeight};
    BITMAPINFO header = TopDown32BitInfo(info.bmWidth, info.bmHeight);
    std::vector<DWORD> pixels(size_t(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    // The screen DC only serves the conversion into the 32-bit buffer of width times height
    // pixels.
    GetDIBits(screen, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// A scaled cache holds each sheet enlarged by pixel repetition: every
// picture pixel a block of scale x scale screen pixels of its colour.
TEST(ImageCache, ScaledSheetsAreWholeBlocksOfTheirPixels) {
    ImageCache plain(Self(), 4, 1);
    SIZE size;
    std::vector<DWORD> picture = Pixels(plain.Get(204, kImageKindFig), &size);
    // Each tag frame is 260 wide, the tag's width in the gift box timeline, so the sheet holds
    // whole frames.
    ASSERT_EQ(size.cx % 260, 0) << "whole tag frames";
    for (int scale : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        ImageCache cache(Self(), 4, scale);
        SIZE scaledSize;
        std::vector<DWORD> scaled = Pixels(cache.Get(204, kImageKindFig), &scaledSize);
        ASSERT_EQ(scaledSize.cx, size.cx * scale);
        ASSERT_EQ(scaledSize.cy, size.cy * scale);
        int wrong = 0;
        for (int y = 0; y < scaledSize.cy; y++) {
            for (int x = 0; x < scaledSize.cx; x++) {
                // At scale 2, screen pixel (5, 3) must equal picture pixel (2, 1). Counting
                // mismatches reports one failure, not thousands.
                wrong += scaled[size_t(y) * scaledSize.cx + x] != picture[size_t(y / scale) * size.cx + x / scale];
            }
        }
        EXPECT_EQ(wrong, 0) << "screen pixels unlike their picture pixel";
    }
}

// Sprites of a scaled scene: frames, steps and the tag's message box all
// scale x their picture size, with the same frames per sheet row.
TEST(ImageCache, SpritesOfAScaledSceneHaveScaledFrames) {
    // The scene at scale 1 gives the picture-size values that the scaled sprites are compared
    // with.
    ScaledScene plainScene(1);
    FigureSprite plain(&plainScene, Self(), kFigureWalkLeft);
    for (int scale : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        ScaledScene scene(scale);
        FigureSprite figure(&scene, Self(), kFigureWalkLeft);
        EXPECT_EQ(figure.scale, scale);
        EXPECT_EQ(figure.screenRect.right - figure.screenRect.left, kFrameWidth * scale);
        EXPECT_EQ(figure.screenRect.bottom - figure.screenRect.top, kFrameHeight * scale);
        // Frame width and sheet width grow by the same factor, so the number of frames in a sheet
        // row stays the same.
        EXPECT_EQ(figure.frameColumns, plain.frameColumns);
        EXPECT_EQ(figure.stepX, plain.stepX * scale);

        GiftBoxSprite box(&scene, Self(), kBoxClosed);
        RECT message = box.TagMessageBox();
        // At scale 3, for example, the message box's left is three times kTagMessageBox.left.
        EXPECT_EQ(message.left, kTagMessageBox.left * scale);
        EXPECT_EQ(message.bottom, kTagMessageBox.bottom * scale);
    }
}

}  // namespace

// Times the whole-factor enlargement of the program's own pictures: the
// sprite sheets and the card picture, enlarged once when they are loaded, and
// the card's band, enlarged on every frame it shows.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gfx/bitmap_scale.h"
#include "gfx/fig_image.h"
#include "gfx/gdi_objects.h"

namespace {

const int kSheetIds[] = {201, 202, 203, 204, 205, 206, 207};
const int kCardPictureId = 1200;
const int kPasses = 20;

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Mean time to enlarge all `pictures` once, in microseconds.
double TimeScaling(const std::vector<HBITMAP>& pictures, int factor) {
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (HBITMAP picture : pictures) {
            DeleteObject(ScaleBitmap(picture, factor));
        }
    }
    return MicrosecondsSince(start) / kPasses;
}

// Mean time of one band paint (468 x 60 canvas) into a window-sized bitmap.
double TimeBandPaint(int factor) {
    HDC screen = GetDC(nullptr);
    WorkBitmap canvas(CreateCompatibleBitmap(screen, 468, 60));
    WorkBitmap window(CreateCompatibleBitmap(screen, 493 * factor, 359 * factor));
    MemoryDc target(screen, window.get());
    ReleaseDC(nullptr, screen);
    auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < kPasses * 10; ++pass) {
        DrawBitmapPartScaled(target.get(), canvas.get(), 12 * factor, 280 * factor, 468, 60, 0, 0, factor);
    }
    return MicrosecondsSince(start) / (kPasses * 10);
}

}  // namespace

int main() {
    std::vector<HBITMAP> sheets;
    for (int id : kSheetIds) {
        sheets.push_back(FigLoadFirstFrame(nullptr, MAKEINTRESOURCEA(id)));
    }
    std::vector<HBITMAP> card = {FigLoadFirstFrame(nullptr, MAKEINTRESOURCEA(kCardPictureId))};
    for (int factor : {2, 3}) {
        printf("scale_sprite_sheets_x%d: %.0f us\n", factor, TimeScaling(sheets, factor));
        printf("scale_card_picture_x%d: %.0f us\n", factor, TimeScaling(card, factor));
    }
    for (int factor : {1, 2}) {
        printf("card_band_paint_x%d: %.0f us\n", factor, TimeBandPaint(factor));
    }
    for (HBITMAP picture : sheets) {
        DeleteObject(picture);
    }
    DeleteObject(card[0]);
    return 0;
}

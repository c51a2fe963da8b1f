#include "gfx/bitmap_scale.h"

#include "gfx/bitmap_ops.h"
#include "gfx/gdi_objects.h"
#include "gfx/palette.h"

namespace {

// COLORONCOLOR drops and repeats whole pixels: at a whole factor each source
// pixel is repeated exactly factor times in each direction, on palette and
// true-colour screens alike. Factor 1 is a plain copy.
void BlitScaled(HDC dest, int x, int y, HDC source, int srcX, int srcY, int width, int height, int factor) {
    if (factor == 1) {
        BitBlt(dest, x, y, width, height, source, srcX, srcY, SRCCOPY);
        return;
    }
    int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
    StretchBlt(dest, x, y, width * factor, height * factor, source, srcX, srcY, width, height, SRCCOPY);
    SetStretchBltMode(dest, oldMode);
}

}  // namespace

HBITMAP ScaleBitmap(HBITMAP source, int factor) {
    int width = GetBitmapWidth(source);
    int height = GetBitmapHeight(source);
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    RealizeSharedPaletteInHost();
    HDC screen = GetDC(nullptr);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width * factor, height * factor);
    {
        MemoryDc from(screen, source);
        MemoryDc to(screen, scaled);
        BlitScaled(to.get(), 0, 0, from.get(), 0, 0, width, height, factor);
    }
    ReleaseDC(nullptr, screen);
    return scaled;
}

void DrawBitmapPartScaled(HDC dest, HBITMAP bitmap, int x, int y, int width, int height, int srcX, int srcY,
                          int factor) {
    RealizeSharedPaletteInHost();
    MemoryDc memory(dest, bitmap);
    BlitScaled(dest, x, y, memory.get(), srcX, srcY, width, height, factor);
}

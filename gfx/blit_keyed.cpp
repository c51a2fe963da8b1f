#include "gfx/bitmap_ops.h"

#include <algorithm>

#include "gfx/gdi_objects.h"
#include "gfx/palette.h"

// Destination AND (NOT source): clears the key pixels of a colour copy through a mask.
constexpr DWORD kMaskOutRop = 0x00220326;

namespace {

// A memory DC that keeps its work bitmap from one keyed blit to the next.
struct WorkSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ initial = nullptr;
};

// The work bitmaps and DCs of keyed blits, kept between blits: every paint
// draws its sprites again, and making them anew each time costs more than the
// blits themselves. They grow to the largest area drawn and never shrink.
class KeyedBlitScratch {
public:
    enum { kMask, kInverseMask, kWork, kBackup, kSurfaceCount };

    KeyedBlitScratch() = default;
    KeyedBlitScratch(const KeyedBlitScratch&) = delete;
    KeyedBlitScratch& operator=(const KeyedBlitScratch&) = delete;
    ~KeyedBlitScratch() {
        for (WorkSurface& surface : surfaces) {
            if (surface.dc) {
                SelectObject(surface.dc, surface.initial);
                DeleteDC(surface.dc);
            }
            DeleteObject(surface.bitmap);
        }
        DeleteDC(picture);
    }

    // Ready for an area of `width` x `height` in colours compatible with `like`.
    bool Reserve(HDC like, int width, int height) {
        if (!picture)
            picture = CreateCompatibleDC(like);
        if (width > capacityWidth || height > capacityHeight) {
            capacityWidth = std::max(width, capacityWidth);
            capacityHeight = std::max(height, capacityHeight);
            for (int i = 0; i < kSurfaceCount; ++i)
                Grow(&surfaces[i], like, i == kMask || i == kInverseMask);
        }
        for (const WorkSurface& surface : surfaces) {
            if (!surface.bitmap)
                return false;
        }
        return picture != nullptr;
    }

    HDC Dc(int surface) const { return surfaces[surface].dc; }

    HDC picture = nullptr;  // holds the source bitmap during one blit

private:
    void Grow(WorkSurface* surface, HDC like, bool mono) {
        HBITMAP grown = mono ? CreateBitmap(capacityWidth, capacityHeight, 1, 1, nullptr)
                             : CreateCompatibleBitmap(like, capacityWidth, capacityHeight);
        if (!grown)
            return;
        if (!surface->dc)
            surface->dc = CreateCompatibleDC(like);
        HGDIOBJ previous = SelectObject(surface->dc, grown);
        if (!surface->initial)
            surface->initial = previous;
        DeleteObject(surface->bitmap);
        surface->bitmap = grown;
    }

    WorkSurface surfaces[kSurfaceCount];
    int capacityWidth = 0;
    int capacityHeight = 0;
};

KeyedBlitScratch scratch;

}  // namespace

void BlitKeyed(HDC dest, const RECT* destRect, HBITMAP source, int srcX, int srcY, int keyCorner) {
    int w = destRect->right - destRect->left;
    int h = destRect->bottom - destRect->top;
    if (w <= 0 || h <= 0 || !scratch.Reserve(dest, w, h)) {
        return;
    }
    HDC picture = scratch.picture;
    HGDIOBJ initial = SelectObject(picture, source);
    // The corner of the whole bitmap, not of the area drawn.
    COLORREF key = keyCorner == 1 ? GetPixel(picture, GetBitmapWidth(source) - 1, GetBitmapHeight(source) - 1)
                                  : GetPixel(picture, 0, 0);
    HDC mask = scratch.Dc(KeyedBlitScratch::kMask);
    HDC inverseMask = scratch.Dc(KeyedBlitScratch::kInverseMask);
    HDC work = scratch.Dc(KeyedBlitScratch::kWork);
    HDC backup = scratch.Dc(KeyedBlitScratch::kBackup);
    SetMapMode(picture, GetMapMode(dest));

    BitBlt(backup, 0, 0, w, h, picture, srcX, srcY, SRCCOPY);
    // Colour to mono: pixels equal to the background colour become 1.
    COLORREF background = SetBkColor(picture, key);
    BitBlt(mask, 0, 0, w, h, picture, srcX, srcY, SRCCOPY);
    SetBkColor(picture, background);
    BitBlt(inverseMask, 0, 0, w, h, mask, 0, 0, NOTSRCCOPY);

    // Compose off-screen: what lies under the picture, holed where the picture is opaque,
    // then the picture with its key pixels blackened.
    BitBlt(work, 0, 0, w, h, dest, destRect->left, destRect->top, SRCCOPY);
    BitBlt(work, 0, 0, w, h, mask, 0, 0, SRCAND);
    BitBlt(picture, srcX, srcY, w, h, inverseMask, 0, 0, SRCAND);
    BitBlt(work, 0, 0, w, h, picture, srcX, srcY, SRCPAINT);
    BitBlt(dest, destRect->left, destRect->top, w, h, work, 0, 0, SRCCOPY);
    // The caller's bitmap as it was, and free to be selected elsewhere again.
    BitBlt(picture, srcX, srcY, w, h, backup, 0, 0, SRCCOPY);
    SelectObject(picture, initial);
}
void BlitKeyedTopLeft(HDC dest, const RECT* destRect, HBITMAP source, int srcX, int srcY) {
    BlitKeyed(dest, destRect, source, srcX, srcY, 0);
}

void BlitKeyedWithScratch(HDC dest, HBITMAP source, HBITMAP mask, HBITMAP scratch, int x, int y, const RECT* srcRect,
                          COLORREF key) {
    int w = srcRect->right - srcRect->left;
    int h = srcRect->bottom - srcRect->top;
    SelectSharedPalette(dest);
    MemoryDc picture(dest, source);
    MemoryDc maskDc(dest, mask);
    MemoryDc scratchDc(dest, scratch);
    SetBkColor(picture.get(), key);
    BitBlt(maskDc.get(), 0, 0, w, h, picture.get(), srcRect->left, srcRect->top, SRCCOPY);
    BitBlt(scratchDc.get(), 0, 0, w, h, picture.get(), srcRect->left, srcRect->top, SRCCOPY);
    BitBlt(scratchDc.get(), 0, 0, w, h, maskDc.get(), 0, 0, kMaskOutRop);
    BitBlt(dest, x, y, w, h, maskDc.get(), 0, 0, SRCAND);
    BitBlt(dest, x, y, w, h, scratchDc.get(), 0, 0, SRCPAINT);
}

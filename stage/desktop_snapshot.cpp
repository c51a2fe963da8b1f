#include "stage/desktop_snapshot.h"

#include <vector>

#include "gfx/bitmap_ops.h"
#include "gfx/gdi_objects.h"

namespace {

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

}  // namespace

DesktopSnapshot::~DesktopSnapshot() {
    DeleteObject(bitmap);
    DeleteObject(previous);
}

void DesktopSnapshot::MoveTo(HDC screen, const RECT& target) {
    if (bitmap && EqualRect(&target, &rect))
        return;
    RECT overlap = {};
    BOOL haveOverlap = bitmap && IntersectRect(&overlap, &target, &rect);
    // The new picture is made in the spare bitmap (a bitmap can't be copied
    // onto itself); the old one then stays as the previous picture.
    if (GetBitmapWidth(previous) != Width(target) || GetBitmapHeight(previous) != Height(target)) {
        DeleteObject(previous);
        previous = CreateCompatibleBitmap(screen, Width(target), Height(target));
    }
    if (haveOverlap) {
        CopyBitmapPart(previous, overlap.left - target.left, overlap.top - target.top, Width(overlap), Height(overlap),
                       bitmap, overlap.left - rect.left, overlap.top - rect.top);
    }
    HBITMAP made = previous;
    previous = bitmap;
    bitmap = made;
    previousRect = rect;
    rect = target;

    if (!haveOverlap) {
        GrabIntoBitmap(screen, bitmap, rect.left, rect.top);
        return;
    }
    // The strips of the new rectangle around what was shifted over.
    int x1 = overlap.left, y1 = overlap.top, x2 = overlap.right, y2 = overlap.bottom;
    int height = Height(rect);
    ReadStrip(screen, 0, 0, x1 - rect.left, height, rect.left, rect.top);
    ReadStrip(screen, x1 - rect.left, 0, x2 - x1, y1 - rect.top, x1, rect.top);
    ReadStrip(screen, x2 - rect.left, 0, rect.right - x2, height, x2, rect.top);
    ReadStrip(screen, x1 - rect.left, y2 - rect.top, x2 - x1, rect.bottom - y2, x1, y2);
}

void DesktopSnapshot::ReadStrip(HDC screen, int x, int y, int width, int height, int srcX, int srcY) {
    // A sprite that moves sideways uncovers no strip above or below: every
    // screen read costs a round trip to the window system, so skip those.
    if (width > 0 && height > 0)
        GrabIntoBitmapClipped(screen, bitmap, x, y, width, height, srcX, srcY);
}

BOOL DesktopSnapshot::TakeFrom(const DesktopSnapshot& other) {
    RECT common;
    if (&other == this || !bitmap || !IntersectRect(&common, &rect, &other.rect))
        return FALSE;
    CopyBitmapPart(bitmap, common.left - rect.left, common.top - rect.top, Width(common), Height(common), other.bitmap,
                   common.left - other.rect.left, common.top - other.rect.top);
    return TRUE;
}

BOOL DesktopSnapshot::PreviousShownAround(HDC screen, const RECT& covered) const {
    if (!previous || GetBitmapWidth(previous) != Width(previousRect) ||
        GetBitmapHeight(previous) != Height(previousRect))
        return FALSE;
    // Only what `covered` leaves of the old place is read from the screen: a
    // strip along one side after a step, the whole place otherwise.
    RECT left;
    if (!SubtractRect(&left, &previousRect, &covered))
        return TRUE;
    int width = Width(left);
    int height = Height(left);
    std::vector<BYTE> then, now;
    BITMAP thenInfo = {}, nowInfo = {};
    ReadBitmapBits(previous, &then);
    GetObjectA(previous, sizeof thenInfo, &thenInfo);
    {
        WorkBitmap read(CreateCompatibleBitmap(screen, width, height));
        GrabIntoBitmap(screen, read.get(), left.left, left.top);
        ReadBitmapBits(read.get(), &now);
        GetObjectA(read.get(), sizeof nowInfo, &nowInfo);
    }
    size_t thenRow = size_t(thenInfo.bmWidthBytes);
    size_t nowRow = size_t(nowInfo.bmWidthBytes);
    if (thenInfo.bmBitsPixel != nowInfo.bmBitsPixel || then.size() < thenRow * thenInfo.bmHeight ||
        now.size() < nowRow * height)
        return FALSE;
    size_t pixelBytes = thenInfo.bmBitsPixel >= 8 ? thenInfo.bmBitsPixel / 8 : 1;
    int dx = left.left - previousRect.left;
    int dy = left.top - previousRect.top;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            POINT place = {left.left + x, left.top + y};
            if (PtInRect(&covered, place))
                continue;
            if (memcmp(&then[(y + dy) * thenRow + (x + dx) * pixelBytes], &now[y * nowRow + x * pixelBytes],
                       pixelBytes) != 0)
                return FALSE;
        }
    }
    return TRUE;
}

void DesktopSnapshot::Forget() {
    rect = RECT{-1, -1, 0, 0};
}

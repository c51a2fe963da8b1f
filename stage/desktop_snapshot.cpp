#include "stage/desktop_snapshot.h"

#include "gfx/bitmap_ops.h"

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
    DeleteObject(scratch);
}

void DesktopSnapshot::MoveTo(HDC screen, const RECT& target) {
    if (bitmap && EqualRect(&target, &rect))
        return;
    RECT overlap = {};
    BOOL haveOverlap = bitmap && IntersectRect(&overlap, &target, &rect);
    int overlapWidth = Width(overlap);
    int overlapHeight = Height(overlap);
    int fromX = overlap.left - rect.left;
    int fromY = overlap.top - rect.top;
    int toX = overlap.left - target.left;
    int toY = overlap.top - target.top;
    if (bitmap && GetBitmapWidth(bitmap) == Width(target) && GetBitmapHeight(bitmap) == Height(target)) {
        if (haveOverlap) {
            CopyBitmapPart(scratch, 0, 0, overlapWidth, overlapHeight, bitmap, fromX, fromY);
            CopyBitmapPart(bitmap, toX, toY, overlapWidth, overlapHeight, scratch, 0, 0);
        }
    } else {
        HBITMAP resized = CreateCompatibleBitmap(screen, Width(target), Height(target));
        if (haveOverlap)
            CopyBitmapPart(resized, toX, toY, overlapWidth, overlapHeight, bitmap, fromX, fromY);
        DeleteObject(bitmap);
        bitmap = resized;
        DeleteObject(scratch);
        scratch = CreateCompatibleBitmap(screen, Width(target), Height(target));
    }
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

void DesktopSnapshot::Forget() {
    rect = RECT{-1, -1, 0, 0};
}

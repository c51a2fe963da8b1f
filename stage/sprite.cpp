/*
 * Base sprite behaviour: the sprite keeps its current sheet, borrowed from its image cache, plus
 * its screen, previous and draw rectangles, and turns a frame number into a position in the
 * sheet's grid. SetImage divides the sheet width by the screen rectangle's width, so SetBounds or
 * SetScreenRect must come first for the column count to be set. Draw hands the absolute frame
 * number and column count to DrawFrame, which draws nothing when the sprite is hidden, outside the
 * update rectangle or has a negative frame. Tick and SetState are left to subclasses.
 */
#include "stage/sprite.h"

#include "gfx/bitmap_ops.h"
#include "gfx/display_scale.h"
#include "gfx/gdi_objects.h"
#include "stage/scene.h"

// Every sprite switches between at most this many sheets.
constexpr int kSpriteSheetCount = 4;

// A sprite takes its scene's factor; one without a scene, the display's.
static int SpriteScale(const Scene* owner) {
    return owner ? owner->scale : DisplayScale();
}

// The image cache and `scale` both take their factor from the `owner` parameter, so the cache's
// enlarged sheets and the sprite's sizes agree; the cache is given room for kSpriteSheetCount
// sheets.
Sprite::Sprite(Scene* owner, HINSTANCE instance, int id)
    : images(instance, kSpriteSheetCount, SpriteScale(owner)), owner(owner), id(id), scale(SpriteScale(owner)) {}

Sprite::~Sprite() = default;

HBITMAP Sprite::SetImage(int imageId, int kind) {
    image = images.Get(imageId, kind);
    // For example, a 480-pixel-wide sheet with a 120-pixel frame gives 4 columns. Scaling both by
    // the same factor keeps the quotient the same. A zero width leaves frameColumns unchanged.
    int frameWidth = screenRect.right - screenRect.left;
    if (image && frameWidth > 0) {
        frameColumns = GetBitmapWidth(image) / frameWidth;
    }
    return image;
}

void Sprite::SetDrawRects(const RECT* source, const RECT* dest) {
    sourceRect = *source;
    destRect = *dest;
}

void Sprite::SetWindow(HWND newWindow) {
    window = newWindow;
}

void Sprite::SetBounds(int x, int y, int width, int height) {
    SetRect(&screenRect, x, y, x + width, y + height);
}

void Sprite::MoveTo(int x, int y) {
    // Shifts by the difference from the current top-left corner, so the size is kept and only the
    // corner lands on (x, y).
    OffsetRect(&screenRect, x - screenRect.left, y - screenRect.top);
}

void Sprite::SetScreenRect(const RECT* rect) {
    screenRect = *rect;
}

void Sprite::GetScreenRect(RECT* rect) {
    *rect = screenRect;
}

void Sprite::GetReach(RECT* rect) {
    *rect = screenRect;
}

void Sprite::GetPreviousRect(RECT* rect) {
    *rect = previousRect;
}

void Sprite::RememberRect() {
    // GetPreviousRect returns this snapshot until the next call, however screenRect moves in
    // between.
    previousRect = screenRect;
}

void Sprite::Notify(int) {}

void Sprite::Show() {
    shown = TRUE;
}

void Sprite::Hide() {
    shown = FALSE;
}

void Sprite::Draw(HDC hdc, const RECT* update, FrameBlend blend) {
    // The sheet index is the sequence start plus the offset within it, e.g. base 8 and offset 2
    // give frame 10.
    DrawFrame(hdc, update, image, frameBase + frameOffset, frameColumns, blend);
}

BOOL Sprite::IsShown() {
    // kNoFrame and a missing sheet override the shown flag, so Show alone never makes such a
    // sprite visible.
    if (frameOffset == kNoFrame || !image) {
        return FALSE;
    }
    return shown;
}

void Sprite::OnMouse(HWND, UINT, WPARAM, LPARAM) {}

void Sprite::SetShown(BOOL show) {
    if (show) {
        Show();
    } else {
        Hide();
    }
}

void Sprite::DrawFrame(HDC hdc, const RECT* update, HBITMAP sheet, int frame, int columns, FrameBlend blend) {
    // A hidden sprite draws nothing, wherever the update falls; a sheet
    // narrower than one frame has no frames to draw.
    if (!IsShown() || columns <= 0) {
        return;
    }
    RECT overlap;
    // A null update means draw regardless; otherwise destRect must meet it.
    if (update && !IntersectRect(&overlap, update, &destRect)) {
        return;
    }
    // A negative sum, such as base 0 with offset -1, has no cell in the grid.
    if (frame < 0) {
        return;
    }
    int width = screenRect.right - screenRect.left;
    int height = screenRect.bottom - screenRect.top;
    // With a 120x150 frame and 4 columns, frame 6 sits in column 2, row 1: srcX is sourceRect.left
    // + 240 and srcY is sourceRect.top + 150.
    int srcX = sourceRect.left + width * (frame % columns);
    int srcY = sourceRect.top + height * (frame / columns);
    if (blend == FrameBlend::kCopy) {
        // The sheet is selected into a memory DC and copied at destRect's size with no key colour.
        MemoryDc picture(hdc, sheet);
        BitBlt(hdc, destRect.left, destRect.top, destRect.right - destRect.left, destRect.bottom - destRect.top,
               picture.get(), srcX, srcY, SRCCOPY);
        return;
    }
    // Any other blend draws keyed on the sheet's top-left pixel.
    BlitKeyedTopLeft(hdc, &destRect, sheet, srcX, srcY);
}

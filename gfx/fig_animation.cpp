/*
 * Plays a FIG image. Attach opens the data and makes four bitmaps of the image's size: the canvas,
 * the saved area, the mask and the scratch. SetState and Tick call Advance, which picks the next
 * frame number, takes the frame from a 20-entry cache or decodes it, undoes the previous frame as
 * its disposal says, and composes the new frame on the canvas. Paint only copies the canvas,
 * enlarged by the scale, into the placement. Timing comes from the clock: dueTime is when the next
 * frame is due, and timeLeft keeps the rest while paused.
 */
#include "gfx/fig_animation.h"

#include "gfx/bitmap_ops.h"
#include "gfx/bitmap_scale.h"
#include "gfx/fig_image.h"
#include "gfx/palette.h"

#include <initializer_list>

namespace {

// Disposal values of the frame header: 2 fills the old frame's area with the key colour, 3 puts
// back what lay under it, copied from savedArea.
constexpr int kDisposeToKey = 2;
constexpr int kDisposeToPrevious = 3;

// Example: now 5 and due 0xFFFFFFF0 give a difference of 21, so the frame is due even though now
// is the smaller number.
bool IsDue(DWORD now, DWORD due) {
    // Difference, not plain comparison, so the tick count wrapping doesn't
    // show a frame early.
    return static_cast<LONG>(now - due) >= 0;
}

// Palette entries are four bytes, with red at offset 2 and blue at 0. An index outside the table
// gives CLR_INVALID, which Compose treats as a frame with no key colour.
COLORREF KeyColour(const FigImage* image, LONG index) {
    if (index < 0 || index >= kFigPaletteEntries) {
        return CLR_INVALID;
    }
    const BYTE* entry = image->palette + index * 4;
    return RGB(entry[2], entry[1], entry[0]);
}

// Selecting the shared palette makes the fill colour map onto it. The palette and the first bitmap
// go back into the DC before it is deleted, so the canvas is not left selected.
void FillCanvasRect(HBITMAP bitmap, const RECT& rect, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ initial = SelectObject(memory, bitmap);
    SelectSharedPalette(memory);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(memory, &rect, brush);
    DeleteObject(brush);
    RestorePalette(memory);
    SelectObject(memory, initial);
    DeleteDC(memory);
}

}  // namespace

FigAnimation::FigAnimation() = default;

FigAnimation::~FigAnimation() {
    FigFreeFrameHeader(currentHeader);
    FigClose(image);
    for (CachedFrame& entry : cache) {
        if (entry.bitmap) {
            DeleteObject(entry.bitmap);
        }
    }
    for (HBITMAP bitmap : {canvas, savedArea, mask, scratch}) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
}

BOOL FigAnimation::Attach(HWND target, const void* figData, DWORD figSize, const RECT* newPlacement) {
    placement = *newPlacement;
    window = target;
    if (image) {
        return TRUE;
    }
    image = FigOpenMemory(figData, figSize);
    if (!image) {
        return FALSE;
    }
    width = image->width;
    height = image->height;
    loopsLeft = static_cast<WORD>(image->loopCount);

    HDC screen = GetDC(nullptr);
    SelectSharedPalette(screen);
    canvas = CreateCompatibleBitmap(screen, width, height);
    savedArea = CreateCompatibleBitmap(screen, width, height);
    scratch = CreateCompatibleBitmap(screen, width, height);
    // One bit a pixel: the mask that BlitKeyedWithScratch builds for keyed frames.
    mask = CreateBitmap(width, height, 1, 1, nullptr);
    RestorePalette(screen);
    ReleaseDC(nullptr, screen);
    // Both the canvas and savedArea start black. The first frame then composes on black, and a
    // restore before anything was saved also restores black.
    ClearCanvas();
    return TRUE;
}

void FigAnimation::ClearCanvas() {
    HDC screen = GetDC(nullptr);
    SelectSharedPalette(screen);
    HDC memory = CreateCompatibleDC(screen);
    RECT all = {0, 0, width, height};
    HGDIOBJ initial = SelectObject(memory, canvas);
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(memory, savedArea);
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(memory, initial);
    DeleteDC(memory);
    RestorePalette(screen);
    ReleaseDC(nullptr, screen);
}

void FigAnimation::SetPlacement(const RECT* newPlacement) {
    placement = *newPlacement;
}

int FigAnimation::CachedFrameCount() const {
    int count = 0;
    for (const CachedFrame& entry : cache) {
        count += entry.bitmap ? 1 : 0;
    }
    return count;
}

void FigAnimation::ComputeTimeLeft() {
    DWORD now = Now();
    // 0 when the frame is already due, so playing again advances at once.
    timeLeft = IsDue(now, dueTime) ? 0 : dueTime - now;
}

void FigAnimation::SetState(int newState) {
    if (newState == state) {
        return;
    }
    state = newState;
    bool advanced = false;
    switch (newState) {
    case kPlaying:
        // Example: paused at 1000 with 40 ms left and played again at 5000, the next frame is due
        // at 5040.
        if (timeLeft == 0) {
            advanced = Advance();
        } else {
            dueTime = Now() + timeLeft;
        }
        break;
    case kPaused:
        ComputeTimeLeft();
        break;
    case kRewound:
        if (!image) {
            break;
        }
        // Frame 0 makes Advance show frame 1 and restarts the loop count. timeLeft is then taken
        // from frame 1's delay, so a later kPlaying waits it out.
        frameNumber = 0;
        loopsLeft = static_cast<WORD>(image->loopCount);
        advanced = Advance();
        ComputeTimeLeft();
        break;
    default:
        break;
    }
    // Only Tick paints by itself; a frame changed here is shown with the
    // window's next paint.
    if (advanced && window) {
        InvalidateRect(window, &placement, FALSE);
    }
}

void FigAnimation::Tick() {
    // Only a playing player whose due time has come advances.
    if (state != kPlaying || !IsDue(Now(), dueTime)) {
        return;
    }
    if (!Advance() || !window) {
        return;
    }
    HDC dc = GetDC(window);
    Paint(dc, &placement);
    ReleaseDC(window, dc);
}

// The area argument is ignored. The copy width is given in canvas pixels: a placement 200 pixels
// wide at scale 2 copies 100 canvas pixels.
void FigAnimation::Paint(HDC dc, const RECT*) {
    if (!frameBitmap) {
        return;
    }
    DrawBitmapPartScaled(dc, canvas, placement.left, placement.top, (placement.right - placement.left) / scale,
                         (placement.bottom - placement.top) / scale, 0, 0, scale);
}

// Entries fill from the front and are never emptied, so the first free entry ends the filled ones.
FigAnimation::CachedFrame* FigAnimation::FindCachedFrame(int number) {
    for (CachedFrame& entry : cache) {
        if (entry.frameNumber == 0) {
            return nullptr;
        }
        if (entry.frameNumber == number) {
            return &entry;
        }
    }
    return nullptr;
}

// The cache keeps the frames decoded last, so the image's read position is
// always at the frame after the newest cached one: a miss reads the frame
// wanted.
FigAnimation::CachedFrame* FigAnimation::DecodeNextFrame(int number) {
    // Frame 1 rewinds the image, so a new loop or a rewind reads from the first frame again.
    if (number == 1) {
        FigRewind(image);
    }
    HBITMAP bitmap = nullptr;
    FigFrameHeader* header = nullptr;
    if (FigReadFrame(image, &bitmap, &header) != kFigFrameRead) {
        return nullptr;
    }
    CachedFrame* entry = nullptr;
    for (CachedFrame& candidate : cache) {
        if (candidate.frameNumber == 0) {
            entry = &candidate;
            break;
        }
    }
    // When every entry is full, entries are replaced in turn, starting from the oldest, and its
    // bitmap is deleted first.
    if (!entry) {
        entry = &cache[replacePosition];
        DeleteObject(entry->bitmap);
        replacePosition = (replacePosition + 1) % kCacheSize;
    }
    entry->frameNumber = number;
    entry->left = header->left;
    entry->top = header->top;
    entry->width = header->dibHeader.biWidth;
    entry->height = header->dibHeader.biHeight;
    // Delays count hundredths of a second: 5 becomes 50 ms, and 0 or less becomes 0.
    entry->delay = header->delay > 0 ? static_cast<DWORD>(header->delay) * 10 : 0;
    entry->bitmap = bitmap;
    entry->transparentColour = KeyColour(image, header->transparentIndex);
    // The header is kept until the next Advance or the destructor frees it. A frame taken from the
    // cache leaves it null.
    currentHeader = header;
    return entry;
}

// Shows the next frame on the canvas. A frame that can't be decoded (an image
// without frames, damaged data) stops the player where it is.
bool FigAnimation::Advance() {
    if (!image) {
        return false;
    }
    // The old frame's rectangle and disposal are read before its header is freed.
    RECT previous = frameRect;
    int previousDisposal = currentHeader ? currentHeader->disposal : -1;
    FigFreeFrameHeader(currentHeader);
    currentHeader = nullptr;

    frameNumber += 1;
    // A loop count of 0 or less loops forever. With no loops left, the last frame stays on show.
    // Example: 3 frames and a loop count of 2 play 1 to 3 three times, then hold frame 3.
    if (frameNumber > image->frameCount) {
        if (image->loopCount <= 0) {
            frameNumber = 1;
        } else if (loopsLeft == 0) {
            frameNumber -= 1;
        } else {
            loopsLeft -= 1;
            frameNumber = 1;
        }
    }
    CachedFrame* entry = FindCachedFrame(frameNumber);
    if (!entry) {
        entry = DecodeNextFrame(frameNumber);
    }
    if (!entry) {
        state = kStopped;
        return false;
    }

    frameRect = {entry->left, entry->top, entry->left + entry->width, entry->top + entry->height};
    dueTime = Now() + entry->delay;
    transparentColour = entry->transparentColour;
    // The key fill uses transparentColour, which was just taken from the new frame.
    DisposePrevious(previousDisposal, previous);

    frameBitmap = entry->bitmap;
    // Only a freshly decoded frame's header is seen here, so a frame taken from the cache saves
    // nothing.
    if (currentHeader && currentHeader->disposal == kDisposeToPrevious) {
        // What lies under this frame comes back before the next one is drawn.
        CopyBitmapPart(savedArea, 0, 0, entry->width, entry->height, canvas, entry->left, entry->top);
    }
    Compose(*entry);
    return true;
}

void FigAnimation::DisposePrevious(int disposal, const RECT& previous) {
    if (disposal == kDisposeToKey && transparentColour != CLR_INVALID) {
        FillCanvasRect(canvas, previous, transparentColour);
    } else if (disposal == kDisposeToPrevious) {
        CopyBitmapPart(canvas, previous.left, previous.top, previous.right - previous.left,
                       previous.bottom - previous.top, savedArea, 0, 0);
    }
}

void FigAnimation::Compose(const CachedFrame& frame) {
    // A frame with no key colour is copied as it is. Otherwise the mask and scratch let only the
    // pixels that are not key colour reach the canvas.
    if (frame.transparentColour == CLR_INVALID) {
        CopyBitmapPart(canvas, frame.left, frame.top, frame.width, frame.height, frame.bitmap, 0, 0);
        return;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ initial = SelectObject(memory, canvas);
    RECT source = {0, 0, frame.width, frame.height};
    BlitKeyedWithScratch(memory, frame.bitmap, mask, scratch, frame.left, frame.top, &source, frame.transparentColour);
    SelectObject(memory, initial);
    DeleteDC(memory);
}

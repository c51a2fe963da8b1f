/*
 * Runs the gift box as a state machine driven by ticks. SetState picks the frame sheet and resets
 * frameOffset, frameBase and that state's counter. Tick then counts the counters up or down to
 * choose frames and to move from state to state. The states run closed, opening, a pause,
 * emerging, a pause beside the box, then empty; the scene then sets fetching the tag, after which
 * the box grows into the tag and alternates two pictures until a left click. The message pictures
 * are built from the tag sheet and kept in tagPictures until the message changes or the sprite
 * dies.
 */
#include "stage/gift_box_sprite.h"

#include <cstdlib>
#include <cstring>

#include "gfx/bitmap_ops.h"
#include "gfx/gdi_objects.h"

// Frames of the emergence sheet, one per tick: she peeks out, looks around,
// climbs over the rim, sits on it and steps down beside the box.
static const int kEmergeSequence[] = {
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4,  5,  5,  6,  6,  5,  5,  7,  7,  5,  5,  6,  6,  5,  5,  7,  7,  5,  5,  6,  6,  5,
    5, 7, 7, 5, 5, 6, 6, 8, 9, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 11, 11, 11, 11, 11, 13, 14, 15, 16, 17, 18};
constexpr int kEmergeLength = int(sizeof(kEmergeSequence) / sizeof(kEmergeSequence[0]));
constexpr int kStandingBesideBox = 18;

// Frames of the fetch sheet; the rummaging frames 2 and 3 are held 2 ticks.
static const int kTagSequence[] = {0, 1, 2, 3, 2, 3, 2, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kTagLength = int(sizeof(kTagSequence) / sizeof(kTagSequence[0]));

// Opening shows frames 1 to 4 for a tick each, and the pause that follows stays on frame 4.
constexpr int kOpenBoxFrame = 4;
constexpr int kClosedTicks = 10;
constexpr int kPauseTicks = 10;
// Frames 6 and 7 of the tag sheet are the tag alone: TagPictures copies them, and the kBoxTag
// state flips between them.
constexpr int kTagFrameBase = 6;
constexpr int kTagFlipTicks = 5;

// The rect ends at 0,0, so until the scene calls SetBounds the box lies left of and above the
// origin.
GiftBoxSprite::GiftBoxSprite(Scene* owner, HINSTANCE instance, int initialState) : Sprite(owner, instance, 0) {
    // The frame size has to be known before the first sheet. Every sheet is
    // decoded now, before the show: a decode takes longer than a tick.
    SetRect(&screenRect, -kFrameWidth * scale, -kFrameHeight * scale, 0, 0);
    SetImage(kFetchSheet, kImageKindFig);
    SetImage(kTagSheet, kImageKindFig);
    SetImage(kEmergeSheet, kImageKindFig);
    SetState(initialState);
}

GiftBoxSprite::~GiftBoxSprite() {
    ForgetTagPictures();
    free(messageText);
}

RECT GiftBoxSprite::TagMessageBox() const {
    const RECT& box = kTagMessageBox;
    return {box.left * scale, box.top * scale, box.right * scale, box.bottom * scale};
}

void GiftBoxSprite::SetMessage(const wchar_t* text) {
    // The old pictures carry the old text, so they go first; TagPictures then rebuilds them with
    // the new text and font.
    ForgetTagPictures();
    free(messageText);
    messageText = _wcsdup(text ? text : L"");
    RECT box = TagMessageBox();
    // The font is fitted to the message box at the sprite's scale, the same box the pictures are
    // written in.
    FitMessageFont(&messageFont, messageText, box.right - box.left, box.bottom - box.top, scale);
    TagPictures();
}

void GiftBoxSprite::ForgetTagPictures() {
    if (tagPictures) {
        DeleteObject(tagPictures);
        tagPictures = nullptr;
    }
}

HBITMAP GiftBoxSprite::TagPictures() {
    if (tagPictures) {
        return tagPictures;
    }
    int index = 0;
    // Reads the tag sheet from the sprite's own table, which the constructor filled; gives null
    // when the sheet is not there.
    HBITMAP sheet = images.Find(kTagSheet, &index);
    int width = kTagFrameSize.cx * scale;
    int height = kTagFrameSize.cy * scale;
    // A missing sheet, or one narrower than a frame, gives 0 columns and no pictures, so Draw
    // falls back to Sprite::Draw.
    int columns = sheet ? GetBitmapWidth(sheet) / width : 0;
    if (columns <= 0) {
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    tagPictures = CreateCompatibleBitmap(screen, width * kTagPictureCount, height);
    ReleaseDC(nullptr, screen);
    if (!tagPictures) {
        return nullptr;
    }
    for (int i = 0; i < kTagPictureCount; i++) {
        int frame = kTagFrameBase + i;
        // With a sheet 4 frames wide, frame 6 comes from column 2, row 1 and frame 7 from column
        // 3, row 1; picture i goes to x = width * i.
        CopyBitmapPart(tagPictures, width * i, 0, width, height, sheet, width * (frame % columns),
                       height * (frame / columns));
    }
    // The first picture's top-left pixel is the sheet's key colour, so the
    // pictures are drawn keyed like the sheet.
    MemoryDc memory(nullptr, tagPictures);
    for (int i = 0; i < kTagPictureCount; i++) {
        RECT box = TagMessageBox();
        // Each picture gets the message at the same place inside its own frame.
        OffsetRect(&box, width * i, 0);
        DrawWrappedText(&messageFont, messageText, PALETTERGB(0, 0, 0), memory.get(), &box, TRUE);
    }
    return tagPictures;
}

RECT GiftBoxSprite::TagRectOver(const RECT& box) const {
    // 260 x 170 over the 120 x 150 box: same bottom edge, same centre.
    return RECT{box.left - 70 * scale, box.top - 20 * scale, box.left + 190 * scale, box.top + 150 * scale};
}

void GiftBoxSprite::GetReach(RECT* rect) {
    // A window that moved its corner and grew in one step would show its
    // old picture at the new corner for a moment.
    *rect = state < kBoxTagHeldUp ? TagRectOver(screenRect) : screenRect;
}

void GiftBoxSprite::SetState(int newState) {
    state = newState;
    frameOffset = 0;
    frameBase = 0;
    switch (newState) {
    case kBoxClosed:
        SetImage(kBoxSheet, kImageKindFig);
        counter = kClosedTicks;
        break;
    case kBoxOpening:
        SetImage(kBoxSheet, kImageKindFig);
        break;
    case kBoxPause:
        SetImage(kBoxSheet, kImageKindFig);
        frameOffset = kOpenBoxFrame;
        break;
    case kBoxEmerging:
        SetImage(kEmergeSheet, kImageKindFig);
        counter = 0;
        break;
    case kBoxEmpty:
        SetImage(kBoxSheet, kImageKindFig);
        frameOffset = kOpenBoxFrame;
        break;
    case kBoxFetchingTag:
        SetImage(kFetchSheet, kImageKindFig);
        counter = 0;
        holdCounter = 2;
        break;
    case kBoxTagHeldUp:
        // The rect grows to the tag's 260 x 170 place before the tag sheet is chosen; from this
        // state on, GetReach returns screenRect as it is.
        screenRect = TagRectOver(screenRect);
        SetImage(kTagSheet, kImageKindFig);
        counter = 0;
        break;
    case kBoxTag:
        frameBase = kTagFrameBase;
        SetImage(kTagSheet, kImageKindFig);
        counter = kTagFlipTicks;
        break;
    default:
        break;
    }
}

int GiftBoxSprite::Tick() {
    switch (state) {
    case kBoxClosed:
        if (--counter == 0) {
            SetState(kBoxOpening);
        }
        break;
    case kBoxOpening:
        if (++frameOffset == kOpenBoxFrame + 1) {
            SetState(kBoxPause);
            // These are set after SetState, which resets the offsets and counters; when the pause
            // ends, it enters nextState.
            nextState = kBoxEmerging;
            counter = kPauseTicks;
        }
        break;
    case kBoxPause:
        if (--counter == 0) {
            SetState(nextState);
        }
        break;
    case kBoxEmerging:
        if (++counter == kEmergeLength) {
            // She stands beside the box for the pause.
            SetState(kBoxPause);
            // SetState(kBoxPause) chose the box sheet, so the emergence sheet is chosen again here
            // to show her standing on frame 18.
            SetImage(kEmergeSheet, kImageKindFig);
            counter = kPauseTicks;
            nextState = kBoxEmpty;
            frameOffset = kStandingBesideBox;
        } else {
            frameOffset = kEmergeSequence[counter];
        }
        break;
    case kBoxFetchingTag:
        // holdCounter drops every tick. On frames 2 and 3, the first drop leaves 1 and holds the
        // frame, and the second reaches 0 and moves on, so each lasts 2 ticks; other frames move
        // on at once.
        if (--holdCounter != 0 && (frameOffset == 2 || frameOffset == 3)) {
            break;
        }
        holdCounter = 2;
        if (++counter == kTagLength) {
            // This comes after all 18 steps of kTagSequence.
            SetState(kBoxTagHeldUp);
        } else {
            frameOffset = kTagSequence[counter];
        }
        break;
    case kBoxTagHeldUp:
        SetState(kBoxTag);
        break;
    case kBoxTag:
        // Every 5 ticks frameOffset flips between 0 and 1, the indexes of the two tag pictures.
        if (--counter == 0) {
            counter = kTagFlipTicks;
            frameOffset = (frameOffset + 1) % 2;
        }
        break;
    default:
        break;
    }
    return 0;
}

void GiftBoxSprite::Draw(HDC hdc, const RECT* update, FrameBlend blend) {
    // The written pictures are used only in kBoxTag; in every other state, or when they can't be
    // made, Sprite::Draw draws the current sheet.
    HBITMAP pictures = state == kBoxTag ? TagPictures() : nullptr;
    if (!pictures) {
        Sprite::Draw(hdc, update, blend);
        return;
    }
    DrawFrame(hdc, update, pictures, frameOffset, kTagPictureCount, blend);
}

void GiftBoxSprite::OnMouse(HWND, UINT msg, WPARAM, LPARAM) {
    // Clicks count only once the tag with the message is up.
    if (msg == WM_LBUTTONDOWN && state == kBoxTag) {
        SetState(kSpriteFinished);
    }
}

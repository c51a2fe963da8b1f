// The gift box that carries the greeting: it opens, the character rises out
// of it and steps beside it, waits open while she is out as a separate
// figure, then she takes out the gift tag and the sprite grows into the tag
// with the message on it. A left click on the tag finishes it.
#pragma once

#include "stage/message_layout.h"
#include "stage/sprite.h"

// Frame sheets (FIG resources).
constexpr int kBoxSheet = 205;     // 120 x 150 frames: closed (0) to open (4)
constexpr int kEmergeSheet = 202;  // 120 x 150: the character rises; 18 stands beside the box
constexpr int kFetchSheet = 203;   // 120 x 150: taking out the tag
constexpr int kTagSheet = 204;     // 260 x 170: 0 held up; 6 and 7 the tag alone
constexpr SIZE kTagFrameSize = {260, 170};

enum GiftBoxState {
    kBoxClosed = 1,
    kBoxOpening = 2,
    kBoxPause = 3,
    kBoxEmerging = 4,
    kBoxEmpty = 5,
    kBoxFetchingTag = 6,
    kBoxTagHeldUp = 7,
    kBoxTag = 8,
};

// Where the message goes on the 260 x 170 tag frame, in picture pixels.
constexpr RECT kTagMessageBox = {10, 10, 184, 161};
// The tag with the message alternates between this many pictures.
constexpr int kTagPictureCount = 2;

class GiftBoxSprite : public Sprite {
public:
    GiftBoxSprite(Scene* owner, HINSTANCE instance, int initialState);
    ~GiftBoxSprite() override;

    // Keeps a copy of the message, picks its font for the tag and writes it
    // on the tag's pictures.
    void SetMessage(const wchar_t* text);

    int Tick() override;
    void SetState(int newState) override;
    // The tag's place from the start: the box grows into it where it stands.
    void GetReach(RECT* rect) override;
    void Draw(HDC hdc, const RECT* update, FrameBlend blend) override;
    void OnMouse(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The message box on the tag frame as shown: kTagMessageBox at the scale.
    RECT TagMessageBox() const;

    int nextState = 0;    // entered when the timed pause ends
    int holdCounter = 0;  // ticks left on a held frame while fetching the tag
    wchar_t* messageText = nullptr;
    MessageFont messageFont;
    // The tag's pictures side by side with the message written on them; made
    // with the message, not during the show: writing it takes longer than a
    // tick. Made at the first paint of the tag when that failed.
    HBITMAP tagPictures = nullptr;

private:
    RECT TagRectOver(const RECT& box) const;
    HBITMAP TagPictures();
    void ForgetTagPictures();
};

// A stage window: a borderless popup of class "GXsprite", owned by the host
// window, placed exactly over one group of sprites. It shows the desktop
// that lies behind it (its background) with the group's sprites drawn over
// it, keeps that background right as it moves, wipes the place a sprite has
// left, recaptures the desktop when something outside disturbed it, and
// hands mouse and key input to the sprites.
#pragma once

#include <windows.h>

#include <vector>

#include "stage/desktop_snapshot.h"

class Stage;
class StageWindow;
struct CastEntry;

// What a member looked like when its window last painted it. A sprite's
// state only picks its image and frame, so it is not part of its picture.
struct MemberPicture {
    const CastEntry* entry;
    HBITMAP image;
    int frame;
    BOOL shown;
    RECT destRect;
    bool operator==(const MemberPicture& other) const;
};

// Posted to a stage window at each step of a recapture's wait for the
// uncovered desktop to settle.
constexpr UINT kSettleStepMessage = WM_USER + 1;

BOOL RegisterStageClass(HINSTANCE instance);
// A hidden stage window at the given place; null on failure.
StageWindow* CreateStageWindow(Stage* stage, int x, int y, int width, int height);

class StageWindow {
public:
    explicit StageWindow(HWND hwnd);
    ~StageWindow();

    StageWindow(const StageWindow&) = delete;
    StageWindow& operator=(const StageWindow&) = delete;

    void ClearMembers();
    void AddMember(CastEntry* entry);
    BOOL HasMember(const CastEntry* entry) const;
    BOOL HasShownMember() const;
    // Takes the group's rectangle for this tick and gives each member its
    // draw rectangles in window coordinates.
    void SetGroupRect(const RECT& group);
    // Brings the background up to date for the new rectangle, shifting what
    // is still valid and taking only the rest from the screen.
    void CaptureBackground();
    // Takes the desktop pixels under `other` from its background.
    void CopyBackgroundFrom(const StageWindow* other);
    void Hide();
    // Moves and shows the window, wiping the place it left, or repaints it in
    // place when its picture changed; cut down at its right or bottom with
    // its picture unchanged, it is only resized.
    void Present();
    // Takes the desktop behind the window again: the window leaves its place
    // until the uncovered desktop has settled, then comes back with the new
    // picture (in steps posted to the window, so the thread does not wait).
    void Refresh();
    void SetTopmost(BOOL flag);

    DesktopSnapshot desktop;       // the desktop behind the window
    HBITMAP backBuffer = nullptr;  // the picture composed over the desktop, its size
    HWND hwnd = nullptr;
    RECT rect = {};          // this tick's group rectangle
    RECT shownRect = {};     // the rectangle before the latest SetGroupRect
    Stage* stage = nullptr;  // not owned
    // Off its place while a recapture waits for the desktop to settle.
    BOOL parked = FALSE;
    BOOL selfRefresh = FALSE;
    CastEntry** members = nullptr;  // in cast order, not owned
    int memberCount = 0;
    int memberCapacity = 0;
    BOOL topmost = FALSE;
    // The background changed since the last paint.
    BOOL backgroundChanged = FALSE;
    // backBuffer already holds the picture the next paint shows.
    BOOL composed = FALSE;
    std::vector<MemberPicture> painted;
    HANDLE settleSteps = nullptr;  // the pool timer that posts the steps
    LARGE_INTEGER parkedAt = {};
    DWORD settleStart = 0;
    std::vector<BYTE> settleRead;    // the latest read of the uncovered desktop
    std::vector<BYTE> previousRead;  // the read before it

private:
    friend LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void MoveAndShow();
    // Puts the window at `rect` showing its new picture (`showFlag`:
    // SWP_SHOWWINDOW or 0).
    void PlaceWithNewPicture(UINT showFlag);
    // The new rectangle is the old one cut at its right or bottom.
    BOOL ShrunkInPlace() const;
    void Shrink();
    // Takes what this window showed at `wipe` off the screen, outside its rectangle.
    void Wipe(const RECT& wipe);
    // Whether the part of the old place that the window left shows the
    // desktop that lay there.
    BOOL UncoveredShowsDesktop() const;
    void ShowDesktopLeftBehind(HWND host, const RECT& wipe);
    void PaintSelf();
    void Recapture();
    // Draws the background alone onto the screen over the part of the
    // window that shows, without its members.
    void ShowOnlyDesktop();
    void OnSettleStep();
    void StopSettleSteps();
    // Reads the desktop under `rect` into the background; returns whether it
    // is what the previous read saw.
    BOOL ReadUncoveredDesktop();
    BOOL PictureChanged() const;
    void RememberPicture();
    void OnPaint();
    // Draws the background and the members into backBuffer.
    void ComposePicture();
    void Paint(HDC hdc, const RECT& update);
    void DrawMembers(HDC dc, const RECT& update);
    RECT GetMemberRect(const CastEntry* entry) const;
    CastEntry* HitTest(int x, int y) const;
    void OnRightButtonDown(int x, int y);
    void OnInput(UINT message, WPARAM wParam, LPARAM lParam);
};

LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

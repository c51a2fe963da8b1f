// A stage window: a borderless popup of class "GXsprite", owned by the host
// window, placed exactly over one group of sprites. What every stage window
// does lives here: its members and their rectangles, composing them,
// hit testing and handing them mouse and key input, and topmost handling.
// What lies behind the sprites and how a picture reaches the screen differs
// between the two stages: the layered stage (layered_stage_window.h) lets
// the desktop show through a key colour, the snapshot stage
// (snapshot_stage_window.h) paints a picture of the desktop behind them.
#pragma once

#include <windows.h>

#include <vector>

#include "stage/frame_blend.h"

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

// Posted to a stage window for a step of work it has spread over time
// (a recapture's wait for the uncovered desktop to settle).
constexpr UINT kStageStepMessage = WM_USER + 1;

BOOL RegisterStageClass(HINSTANCE instance);
// A hidden stage window of the stage's kind at the given place; null on failure.
StageWindow* CreateStageWindow(Stage* stage, int x, int y, int width, int height);
// The bare hidden window of class "GXsprite", with `extraStyle` added to its
// extended style; its object is attached by the caller.
HWND CreateStageHwnd(Stage* stage, DWORD extraStyle, int x, int y, int width, int height);

class StageWindow {
public:
    explicit StageWindow(HWND hwnd);
    virtual ~StageWindow();

    StageWindow(const StageWindow&) = delete;
    StageWindow& operator=(const StageWindow&) = delete;

    void ClearMembers();
    void AddMember(CastEntry* entry);
    BOOL HasMember(const CastEntry* entry) const;
    BOOL HasShownMember() const;
    // Takes the group's rectangle for this tick and gives each member its
    // draw rectangles in window coordinates.
    void SetGroupRect(const RECT& group);
    void SetTopmost(BOOL flag);

    // Brings what lies behind the members up to date for the new rectangle.
    virtual void CaptureBackground() = 0;
    // Takes what lies behind `other` (a window of the same stage) from it
    // rather than from the screen.
    virtual void CopyBackgroundFrom(const StageWindow* other) = 0;
    // Puts the window at this tick's rectangle with its new picture, or
    // shows the new picture in place.
    virtual void Present() = 0;
    virtual void Hide() = 0;
    // Something outside may have changed what lies behind the window, or a
    // member was hidden: the window shows its picture right again.
    virtual void Refresh() = 0;
    // Whether the window is still busy with work it spread over posted steps.
    virtual BOOL Settling() const { return FALSE; }

    HWND hwnd = nullptr;
    RECT rect = {};                 // this tick's group rectangle
    RECT shownRect = {};            // the rectangle before the latest SetGroupRect
    Stage* stage = nullptr;         // not owned
    CastEntry** members = nullptr;  // in cast order, not owned
    int memberCount = 0;
    int memberCapacity = 0;
    BOOL topmost = FALSE;
    std::vector<MemberPicture> painted;

protected:
    friend LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    virtual void OnPaint() = 0;
    virtual void OnStep() {}
    // Whether the members look otherwise than when last painted.
    BOOL MembersChanged() const;
    void RememberPicture();
    // A hidden window given a group at its own top-left corner (a new window,
    // or one parked off the screen) has nothing to show yet.
    BOOL StaysHidden() const;
    // Hides a shown window and parks it at (-1, -1); returns whether it was shown.
    BOOL ParkHidden();
    // Draws the members onto `dc`, which holds the window's whole picture.
    void DrawMembers(HDC dc, FrameBlend blend);

private:
    RECT GetMemberRect(const CastEntry* entry) const;
    CastEntry* HitTest(int x, int y) const;
    void OnRightButtonDown(int x, int y);
    void OnInput(UINT message, WPARAM wParam, LPARAM lParam);
};

LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

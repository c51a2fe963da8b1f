// A stage window of the snapshot stage, for displays and systems without
// layered windows: it shows the desktop that lies behind it (its
// background) with the group's sprites drawn over it, keeps that background
// right as it moves, wipes the place a sprite has left, and recaptures the
// desktop when something outside disturbed it.
#pragma once

#include <windows.h>

#include <vector>

#include "stage/desktop_snapshot.h"
#include "stage/stage_window.h"

class SnapshotStageWindow : public StageWindow {
public:
    explicit SnapshotStageWindow(HWND hwnd);
    ~SnapshotStageWindow() override;

    // Shifts what is still valid of the background and takes only the rest
    // from the screen.
    void CaptureBackground() override;
    // Takes the desktop pixels under `other` from its background.
    void CopyBackgroundFrom(const StageWindow* other) override;
    // Moves and shows the window, wiping the place it left, or repaints it in
    // place when its picture changed; cut down at its right or bottom with
    // its picture unchanged, it is only resized.
    void Present() override;
    void Hide() override;
    // Takes the desktop behind the window again: the window leaves its place
    // until the uncovered desktop has settled, then comes back with the new
    // picture (in steps posted to the window, so the thread does not wait).
    void Refresh() override;
    BOOL Settling() const override { return parked; }

    DesktopSnapshot desktop;       // the desktop behind the window
    HBITMAP backBuffer = nullptr;  // the picture composed over the desktop, its size
    // Off its place while a recapture waits for the desktop to settle.
    BOOL parked = FALSE;
    BOOL selfRefresh = FALSE;
    // The background changed since the last paint.
    BOOL backgroundChanged = FALSE;
    // backBuffer already holds the picture the next paint shows.
    BOOL composed = FALSE;
    HANDLE settleSteps = nullptr;  // the pool timer that posts the steps
    LARGE_INTEGER parkedAt = {};
    LARGE_INTEGER settleStart = {};  // the latest read's start of the wait
    std::vector<BYTE> settleRead;    // the latest read of the uncovered desktop
    std::vector<BYTE> previousRead;  // the read before it

protected:
    void OnPaint() override;
    void OnStep() override;

private:
    BOOL PictureChanged() const;
    void MoveAndShow();
    // Puts the window at `rect` showing its new picture (`showFlag`:
    // SWP_SHOWWINDOW or 0).
    void PlaceWithNewPicture(UINT showFlag);
    BOOL OffScreen(const RECT& place) const;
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
    void StopSettleSteps();
    // Reads the desktop under `rect` into the background; returns whether it
    // is what the previous read saw.
    BOOL ReadUncoveredDesktop();
    // Draws the background and the members into backBuffer.
    void ComposePicture();
    void Paint(HDC hdc, const RECT& update);
    RECT ClientRect() const;
};

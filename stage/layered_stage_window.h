// A stage window of the layered stage: a colour-keyed layered window whose
// picture is its members over the key colour. The desktop shows through
// wherever no sprite is, live, so nothing behind the window is captured,
// nothing can go stale and the place a sprite left needs no wipe; the window
// system takes clicks on the key colour to the window below. Place and
// picture go to the window system in one call. A picture that changes in
// place reaches the screen whole; a moved window can still show its old
// picture at the new place for a moment under Wine on X without a
// compositor, as every window that moves there does.
#pragma once

#include <windows.h>

#include "stage/stage_window.h"

// Whether this system and display can show layered stage windows: a user32
// with UpdateLayeredWindow (looked up at run time, so the card still starts
// without it) and a display of more than 8 bits a pixel.
BOOL LayeredWindowsAvailable();

class LayeredStageWindow : public StageWindow {
public:
    explicit LayeredStageWindow(HWND hwnd);
    ~LayeredStageWindow() override;

    void CaptureBackground() override {}
    void CopyBackgroundFrom(const StageWindow*) override {}
    void Present() override;
    void Hide() override;
    void Refresh() override;

protected:
    void OnPaint() override;

private:
    // Draws the members (or, without them, nothing) over the key colour into
    // `picture`, made to fit.
    HDC ComposePicture(BOOL withMembers);
    // Gives the window its place and the picture selected into `source`.
    BOOL Update(HDC source);

    RECT placed = {};           // where the window shows its picture; empty while hidden
    HBITMAP picture = nullptr;  // 24 bits a pixel: Wine shows nothing keyed from 32
    HDC pictureDc = nullptr;
    HGDIOBJ initialBitmap = nullptr;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

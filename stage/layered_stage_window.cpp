#include "stage/layered_stage_window.h"

#include "gfx/dib.h"
#include "gfx/palette.h"
#include "stage/stage.h"

namespace {

using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

UpdateLayeredWindowProc LookUpUpdateLayeredWindow() {
    // Through a function type without parameters, which any function pointer may pass.
    static UpdateLayeredWindowProc proc = reinterpret_cast<UpdateLayeredWindowProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("user32.dll"), "UpdateLayeredWindow")));
    return proc;
}

}  // namespace

BOOL LayeredWindowsAvailable() {
    if (!LookUpUpdateLayeredWindow())
        return FALSE;
    // At 8 bits a pixel the key colour shows nothing at all.
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits > 8;
}

LayeredStageWindow::LayeredStageWindow(HWND hwnd) : StageWindow(hwnd) {}

LayeredStageWindow::~LayeredStageWindow() {
    if (pictureDc) {
        SelectObject(pictureDc, initialBitmap);
        DeleteDC(pictureDc);
    }
    DeleteObject(picture);
}

void LayeredStageWindow::Present() {
    if (EqualRect(&rect, &placed) && !MembersChanged())
        return;
    if (StaysHidden())
        return;
    if (!IsWindowVisible(hwnd)) {
        // Shown at its place with nothing in it, then given its picture in
        // place: X can show part of a window's older picture for a moment
        // when it maps it, and a picture that changes in place arrives whole.
        if (!Update(ComposePicture(FALSE)))
            return;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!Update(ComposePicture(TRUE)))
        return;
    placed = rect;
    RememberPicture();
    ++stage->counters.paints;
}

BOOL LayeredStageWindow::Update(HDC source) {
    if (!source)
        return FALSE;
    POINT place = {rect.left, rect.top};
    SIZE size = {pictureWidth, pictureHeight};
    POINT origin = {0, 0};
    HDC screen = GetDC(nullptr);
    BOOL updated =
        LookUpUpdateLayeredWindow()(hwnd, screen, &place, &size, source, &origin, kKeyColour, nullptr, ULW_COLORKEY);
    ReleaseDC(nullptr, screen);
    return updated;
}

void LayeredStageWindow::Hide() {
    ParkHidden();
    placed = RECT{};
}

void LayeredStageWindow::Refresh() {
    // Nothing behind the window can be stale; only its members can have
    // changed (a finished scene hides them).
    Present();
}

void LayeredStageWindow::OnPaint() {
    // The window system keeps the picture of a layered window itself.
    PAINTSTRUCT paint;
    BeginPaint(hwnd, &paint);
    EndPaint(hwnd, &paint);
}

HDC LayeredStageWindow::ComposePicture(BOOL withMembers) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (!pictureDc) {
        pictureDc = CreateCompatibleDC(nullptr);
        if (!pictureDc)
            return nullptr;
        initialBitmap = GetCurrentObject(pictureDc, OBJ_BITMAP);
    }
    if (width != pictureWidth || height != pictureHeight) {
        void* bits = nullptr;
        HBITMAP made = CreateTopDownDibSection(nullptr, width, height, 24, &bits);
        if (!made)
            return nullptr;
        SelectObject(pictureDc, made);
        DeleteObject(picture);
        picture = made;
        pictureWidth = width;
        pictureHeight = height;
    }
    RECT whole = {0, 0, width, height};
    HBRUSH key = CreateSolidBrush(kKeyColour);
    FillRect(pictureDc, &whole, key);
    DeleteObject(key);
    // Over the key colour a frame is copied as it is: one blit.
    if (withMembers)
        DrawMembers(pictureDc, FrameBlend::kCopy);
    return pictureDc;
}

/*
 * The half that both stage kinds share. It registers the window class, whose one extra slot holds
 * the StageWindow pointer, and keeps each window's member list and per-tick draw rectangles. It
 * composes members clipped one by one, hit-tests them, and routes paint, step, click and input
 * messages from the window procedure to the object. SetGroupRect must follow the tick's AddMember
 * calls, because only current members receive draw rectangles. MembersChanged compares the members
 * against the list RememberPicture last stored, which lets a subclass tell whether its picture is
 * out of date.
 */
#include "stage/stage_window.h"

#include <stdlib.h>

#include "gfx/palette.h"
#include "stage/cast_entry.h"
#include "stage/sprite.h"
#include "stage/stage.h"

namespace {

const char kStageClass[] = "GXsprite";
constexpr int kIconId = 100;

// Client coordinates arrive as 16-bit halves; casting through short keeps positions left of or
// above the window negative, e.g. 0xFFFF becomes -1.
int SignedX(LPARAM lParam) {
    return static_cast<short>(LOWORD(lParam));
}

int SignedY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

// Snapshot of what decides a member's look: its sheet, absolute frame, visibility and destination.
MemberPicture PictureOf(const CastEntry* entry) {
    Sprite* sprite = entry->sprite;
    return {entry, sprite->image, sprite->frameBase + sprite->frameOffset, sprite->IsShown(), sprite->destRect};
}

}  // namespace

// All five fields must match; the rectangles are compared with EqualRect.
bool MemberPicture::operator==(const MemberPicture& other) const {
    return entry == other.entry && image == other.image && frame == other.frame && shown == other.shown &&
           EqualRect(&destRect, &other.destRect);
}

BOOL RegisterStageClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    // No redraw on a resize: a window cut down keeps the picture it shows.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = StageWindowProc;
    // One pointer-sized slot, which holds the StageWindow object.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A null brush means the background is never erased, so the picture is left to OnPaint.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = kStageClass;
    return RegisterClassA(&windowClass) != 0;
}

HWND CreateStageHwnd(Stage* stage, DWORD extraStyle, int x, int y, int width, int height) {
    // Never activated, also not when the foreground window closes: the
    // sprites stand on the user's desktop, not in their way.
    return CreateWindowExA(WS_EX_NOACTIVATE | extraStyle, kStageClass, "", WS_POPUP, x, y, width, height,
                           stage->host.window, nullptr, stage->host.instance, nullptr);
}

StageWindow::StageWindow(HWND hwnd) : hwnd(hwnd) {
    // shownRect starts equal to rect, so a new hidden window passes StaysHidden until it is moved.
    GetWindowRect(hwnd, &rect);
    shownRect = rect;
}

StageWindow::~StageWindow() {
    // The window outlives this object until its owner goes; from now on its
    // messages take the default path instead of reaching freed memory.
    SetWindowLongPtrA(hwnd, 0, 0);
    free(members);
}

void StageWindow::ClearMembers() {
    // Only the count resets; the buffer and capacity stay for the next tick's members.
    memberCount = 0;
}

void StageWindow::AddMember(CastEntry* entry) {
    if (memberCount == memberCapacity) {
        // Grows one slot at a time; if realloc fails, the list is left as it was and the entry is
        // not added.
        CastEntry** grown = static_cast<CastEntry**>(realloc(members, (memberCapacity + 1) * sizeof(CastEntry*)));
        if (!grown)
            return;
        members = grown;
        ++memberCapacity;
    }
    members[memberCount++] = entry;
}

BOOL StageWindow::MembersChanged() const {
    // A different count means a change without comparing further.
    if (memberCount != int(painted.size()))
        return TRUE;
    for (int i = 0; i < memberCount; ++i) {
        if (!(PictureOf(members[i]) == painted[i]))
            return TRUE;
    }
    return FALSE;
}

void StageWindow::RememberPicture() {
    painted.clear();
    for (int i = 0; i < memberCount; ++i)
        painted.push_back(PictureOf(members[i]));
}

BOOL StageWindow::HasMember(const CastEntry* entry) const {
    for (int i = 0; i < memberCount; ++i) {
        if (members[i] == entry)
            return TRUE;
    }
    return FALSE;
}

BOOL StageWindow::HasShownMember() const {
    for (int i = 0; i < memberCount; ++i) {
        if (members[i]->IsShown())
            return TRUE;
    }
    return FALSE;
}

RECT StageWindow::GetMemberRect(const CastEntry* entry) const {
    return RectFromPacked(entry->GetPosition(), entry->GetSize());
}

void StageWindow::SetGroupRect(const RECT& group) {
    // The old rect moves into shownRect, so one call per tick keeps the previous position; a
    // second call would overwrite it.
    shownRect = rect;
    rect = group;
    for (int i = 0; i < memberCount; ++i) {
        RECT dest = GetMemberRect(members[i]);
        // Group at (100,200), member at (130,220) sized 120x150: dest becomes (30,20,150,170) and
        // source (0,0,120,150).
        OffsetRect(&dest, -group.left, -group.top);
        RECT source = {0, 0, dest.right - dest.left, dest.bottom - dest.top};
        members[i]->SetDrawRects(&source, &dest);
    }
}

BOOL StageWindow::StaysHidden() const {
    return !IsWindowVisible(hwnd) && rect.left == shownRect.left && rect.top == shownRect.top;
}

BOOL StageWindow::ParkHidden() {
    if (!IsWindowVisible(hwnd))
        return FALSE;
    // SWP_NOSIZE keeps the window's size; only its position moves to (-1,-1) as it hides.
    SetWindowPos(hwnd, nullptr, -1, -1, 1, 1, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    // rect records the parked corner, so a later group at (-1,-1) counts as staying hidden.
    rect = RECT{-1, -1, 0, 0};
    return TRUE;
}

void StageWindow::SetTopmost(BOOL flag) {
    if (!IsWindow(hwnd) || flag == topmost)
        return;
    topmost = flag;
    SetWindowPos(hwnd, flag ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void StageWindow::DrawMembers(HDC dc, FrameBlend blend) {
    // Each sprite is clipped to its own rectangle; later members draw over earlier ones.
    RECT whole = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    // One region is created and reset per member instead of one per member.
    HRGN clip = CreateRectRgn(0, 0, 1, 1);
    for (int i = 0; i < memberCount; ++i) {
        RECT r = GetMemberRect(members[i]);
        OffsetRect(&r, -rect.left, -rect.top);
        SetRectRgn(clip, r.left, r.top, r.right, r.bottom);
        SelectClipRgn(dc, clip);
        members[i]->Draw(dc, &whole, blend);
    }
    // The clip is removed before the region is deleted, so the DC is left without it.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}

CastEntry* StageWindow::HitTest(int x, int y) const {
    POINT point = {x, y};
    // Searched from the last member down, since later members draw on top.
    for (int i = memberCount - 1; i >= 0; --i) {
        RECT r = GetMemberRect(members[i]);
        OffsetRect(&r, -rect.left, -rect.top);
        if (PtInRect(&r, point))
            return members[i];
    }
    return nullptr;
}

void StageWindow::OnRightButtonDown(int x, int y) {
    if (CastEntry* hit = HitTest(x, y))
        stage->OnSpriteRightClick(hit->sprite);
}

void StageWindow::OnInput(UINT message, WPARAM wParam, LPARAM lParam) {
    // A capture sprite takes all input in any stage window, even away from its rectangle.
    if (Sprite* capture = stage->GetCaptureSprite()) {
        capture->OnMouse(hwnd, message, wParam, lParam);
        return;
    }
    // Otherwise the topmost member under the point gets it; a miss drops the input.
    if (CastEntry* hit = HitTest(SignedX(lParam), SignedY(lParam)))
        hit->OnMouse(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGING)
        return 0;
    // A click on a sprite leaves the focus with the user's program.
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    // The object pointer stored in slot 0 by whoever created the window.
    StageWindow* self = reinterpret_cast<StageWindow*>(GetWindowLongPtrA(window, 0));
    // Without its object (not yet made, or its stage gone) the window still
    // never closes: it goes with the host window.
    if (!self || !self->stage)
        return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    // Handled here without DefWindowProc; the object stays attached.
    case WM_DESTROY:
        return 0;
    case WM_PAINT:
        self->OnPaint();
        return 0;
    case kStageStepMessage:
        self->OnStep();
        return 0;
    case WM_RBUTTONDOWN:
    case WM_CLOSE:
        // Closing a stage window is a right click at the point given, and
        // never destroys it.
        self->OnRightButtonDown(SignedX(lParam), SignedY(lParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
        self->OnInput(message, wParam, lParam);
        return 0;
    // Palette messages go to the shared palette handler, passing FALSE as its last argument.
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        return AnswerPaletteMessage(window, message, wParam, FALSE);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

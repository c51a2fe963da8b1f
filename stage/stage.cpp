#include "stage/stage.h"

#include <vector>

#include "stage/performer.h"
#include "stage/pointer_list.h"
#include "stage/sprite.h"
#include "stage/stage_window.h"

Stage::Stage(const StageHost& host) : host(host), kind(ChooseStageKind(host.snapshotWanted)) {
    if (kind == StageKind::kSnapshot)
        watch = std::make_unique<DesktopWatch>();
    HDC screen = GetDC(nullptr);
    screenWidth = GetDeviceCaps(screen, HORZRES);
    screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);
    RegisterStageClass(host.instance);
    AddPerformer();
    AddCastOf(0);
}

Stage::~Stage() {
    for (int i = 0; i < castCount; ++i)
        delete cast[i];
    FreePointerList(cast, castCount);
    for (int i = 0; i < windowCount; ++i)
        delete windows[i];
    FreePointerList(windows, windowCount);
    while (performerCount > 0)
        RemovePerformer(0);
}

void Stage::AddPerformer() {
    Performer* performer = new Performer(this);
    if (!AppendPointer(performers, performerCount, performer))
        delete performer;
}

void Stage::RemovePerformer(int index) {
    if (index < 0 || index >= performerCount)
        return;
    delete performers[index];
    RemovePointerAt(performers, performerCount, index);
}

void Stage::AddCastOf(int performerIndex) {
    if (performerIndex < 0 || performerIndex >= performerCount)
        return;
    Performer* performer = performers[performerIndex];
    int count = performer->GetSpriteCount();
    for (int i = 0; i < count; ++i) {
        CastEntry* entry = new CastEntry{performer, performer->GetSprite(i)};
        if (!AppendPointer(cast, castCount, entry))
            delete entry;
    }
}

void Stage::Tick() {
    if (watch)
        watch->Look(this);
    for (int i = 0; i < performerCount; ++i)
        performers[i]->Tick();

    int count = kind == StageKind::kLayered ? GiveEachSpriteAWindow() : GroupSprites();
    // Later windows first, each then taking what lies under the other
    // windows from their backgrounds rather than from the screen.
    for (int i = count - 1; i >= 0; --i) {
        windows[i]->CaptureBackground();
        for (int j = 0; j < windowCount; ++j) {
            if (j != i)
                windows[i]->CopyBackgroundFrom(windows[j]);
        }
    }
    // The new pictures first: a window that takes in a neighbour's group
    // covers it before the neighbour goes, and a group that splits off shows
    // in the window coming into view before the window it leaves lets it go,
    // so nothing vanishes between.
    std::vector<char> wasShown(count);
    for (int i = 0; i < count; ++i)
        wasShown[i] = IsWindowVisible(windows[i]->hwnd) != FALSE;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            StageWindow* window = windows[i];
            BOOL comesIntoView = window->HasShownMember() && !wasShown[i];
            if (comesIntoView != (pass == 0))
                continue;
            if (window->HasShownMember())
                window->Present();
            else
                window->Hide();
        }
    }
    for (int i = count; i < windowCount; ++i)
        windows[i]->Hide();
    if (watch)
        watch->Remember(this);
}

StageWindow* Stage::FindWindowOf(const CastEntry* entry) {
    for (int i = 0; i < windowCount; ++i) {
        if (windows[i]->HasMember(entry))
            return windows[i];
    }
    return nullptr;
}

void Stage::RefreshSpriteWindow(Sprite* sprite) {
    for (int i = 0; i < castCount; ++i) {
        if (cast[i]->sprite != sprite)
            continue;
        StageWindow* window = FindWindowOf(cast[i]);
        if (!window)
            return;
        // A window left with nothing to show goes at once: a finished scene
        // opens the card next, and nothing of the show may stay over it.
        if (window->HasShownMember())
            window->Refresh();
        else
            window->Hide();
        return;
    }
}

void Stage::RefreshWindowsMeeting(const RECT& a, const RECT& b) {
    for (int i = 0; i < windowCount; ++i) {
        StageWindow* window = windows[i];
        RECT common;
        if (!IsWindowVisible(window->hwnd))
            continue;
        if (IntersectRect(&common, &window->rect, &a) || IntersectRect(&common, &window->rect, &b))
            window->Refresh();
    }
}

namespace {

HWND TopLevelOf(HWND window) {
    for (HWND parent = GetParent(window); parent; parent = GetParent(window))
        window = parent;
    return window;
}

// The rectangle a foreground window repaints when it gains or loses the
// foreground: none for the desktop itself, which has no caption to repaint,
// nor for the program's own windows, which the stage paints itself.
RECT ForegroundRectOf(HWND window, HWND host) {
    RECT r = {};
    if (window && window != GetDesktopWindow() && window != GetShellWindow() && TopLevelOf(window) != host)
        GetWindowRect(window, &r);
    return r;
}

}  // namespace

void Stage::TrackForeground() {
    // Only a picture of the desktop can go stale; the layered stage has none.
    if (!watch)
        return;
    HWND foreground = GetForegroundWindow();
    RECT oldRect = lastForegroundRect;
    RECT newRect = ForegroundRectOf(foreground, host.window);
    // A new foreground window: both windows repaint their captions, wherever
    // they are. The same one: only a move changes what it covers. The desktop
    // never counts as moved (it would recapture every window at once).
    if (foreground == lastForeground && EqualRect(&newRect, &oldRect))
        return;
    lastForeground = foreground;
    lastForegroundRect = newRect;
    RefreshWindowsMeeting(oldRect, newRect);
}

void Stage::OnSpriteRightClick(Sprite* sprite) {
    for (int i = 0; i < performerCount; ++i) {
        Performer* performer = performers[i];
        int count = performer->GetSpriteCount();
        for (int j = 0; j < count; ++j) {
            if (performer->GetSprite(j) == sprite) {
                performer->Finish();
                return;
            }
        }
    }
}

Sprite* Stage::GetCaptureSprite() {
    return performerCount > 0 ? performers[0]->GetCaptureSprite() : nullptr;
}

void Stage::ToggleTopmost() {
    topmost = !topmost;
    for (int i = 0; i < windowCount; ++i)
        windows[i]->SetTopmost(topmost);
}

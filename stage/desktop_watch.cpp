#include "stage/desktop_watch.h"

#include <algorithm>

#include "gfx/dib.h"
#include "stage/stage.h"
#include "stage/stage_window.h"

namespace {

struct PlaceSearch {
    HWND host;
    std::vector<WindowPlace> found;
};

// The program's own windows (the host and what it owns) are not watched.
BOOL OwnedBy(HWND window, HWND owner) {
    for (; window; window = GetWindow(window, GW_OWNER)) {
        if (window == owner)
            return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK AddPlace(HWND window, LPARAM search) {
    auto* places = reinterpret_cast<PlaceSearch*>(search);
    RECT rect;
    if (IsWindowVisible(window) && !OwnedBy(window, places->host) && GetWindowRect(window, &rect))
        places->found.push_back({window, rect});
    return TRUE;
}

// Every other visible top-level window with its place, top to bottom.
std::vector<WindowPlace> OtherWindowPlaces(HWND host) {
    PlaceSearch search = {host, {}};
    EnumWindows(AddPlace, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL Holds(const std::vector<WindowPlace>& places, const WindowPlace& place) {
    for (const WindowPlace& held : places) {
        if (held == place)
            return TRUE;
    }
    return FALSE;
}

// The places of `from` that `to` doesn't hold; those of the foreground
// window apart.
void AddChanges(const std::vector<WindowPlace>& from, const std::vector<WindowPlace>& to, HWND foreground,
                std::vector<RECT>* changed, std::vector<RECT>* foregroundChanged) {
    for (const WindowPlace& place : from) {
        if (!Holds(to, place))
            (place.window == foreground ? foregroundChanged : changed)->push_back(place.rect);
    }
}

BOOL MeetsAny(const RECT& rect, const std::vector<RECT>& others) {
    RECT common;
    for (const RECT& other : others) {
        if (IntersectRect(&common, &rect, &other))
            return TRUE;
    }
    return FALSE;
}

BOOL InAny(POINT point, const std::vector<RECT>& rects) {
    for (const RECT& rect : rects) {
        if (PtInRect(&rect, point))
            return TRUE;
    }
    return FALSE;
}

// The places of the pixels RingReader::Read returns, in its order.
std::vector<POINT> RingPoints(const RECT& rect) {
    std::vector<POINT> points;
    for (LONG y : {rect.top - 1, rect.bottom}) {
        for (LONG x = rect.left - 1; x <= rect.right; ++x)
            points.push_back({x, y});
    }
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        points.push_back({rect.left - 1, y});
        points.push_back({rect.right, y});
    }
    return points;
}

// Whether a pixel of the ring changed other than where the stage's own
// windows stood or stand (their moves, paints and wipes change those).
BOOL RingChanged(const RECT& rect, const std::vector<DWORD>& before, const std::vector<DWORD>& now,
                 const std::vector<RECT>& own) {
    if (before.size() != now.size())
        return TRUE;
    if (before == now)
        return FALSE;
    std::vector<POINT> points = RingPoints(rect);
    for (size_t i = 0; i < now.size(); ++i) {
        if (before[i] != now[i] && !InAny(points[i], own))
            return TRUE;
    }
    return FALSE;
}

// Every place the stage windows held since the last look, the wiped span
// between a window's old and new place included.
std::vector<RECT> StagePlacesSince(const std::vector<RECT>& lastLook, Stage* stage) {
    std::vector<RECT> places = lastLook;
    for (int i = 0; i < stage->windowCount; ++i) {
        const StageWindow* window = stage->windows[i];
        if (!IsWindowVisible(window->hwnd))
            continue;
        RECT span;
        UnionRect(&span, &window->rect, &window->shownRect);
        places.push_back(span);
    }
    return places;
}

}  // namespace

RingReader::~RingReader() {
    Free();
}

void RingReader::Free() {
    if (dc) {
        SelectObject(dc, initial);
        DeleteDC(dc);
    }
    DeleteObject(bitmap);
    dc = nullptr;
    bitmap = nullptr;
    bits = nullptr;
    width = height = 0;
}

BOOL RingReader::Fit(HDC screen, int neededWidth, int neededHeight) {
    if (bitmap && neededWidth <= width && neededHeight <= height)
        return TRUE;
    int newWidth = std::max(neededWidth, width);
    int newHeight = std::max(neededHeight, height);
    Free();
    void* pixels = nullptr;
    bitmap = CreateTopDownDibSection(screen, newWidth, newHeight, 32, &pixels);
    dc = bitmap ? CreateCompatibleDC(screen) : nullptr;
    if (!dc) {
        Free();
        return FALSE;
    }
    initial = SelectObject(dc, bitmap);
    bits = static_cast<const DWORD*>(pixels);
    width = newWidth;
    height = newHeight;
    return TRUE;
}

std::vector<DWORD> RingReader::Read(HDC screen, const RECT& rect) {
    int across = rect.right - rect.left + 2;
    int down = rect.bottom - rect.top;
    std::vector<DWORD> ring;
    if (!Fit(screen, across, down + 2))
        return ring;
    // Row 0 the side above, row 1 the one below; the left and right sides
    // stand in columns 0 and 1 from row 2 down.
    BitBlt(dc, 0, 0, across, 1, screen, rect.left - 1, rect.top - 1, SRCCOPY);
    BitBlt(dc, 0, 1, across, 1, screen, rect.left - 1, rect.bottom, SRCCOPY);
    BitBlt(dc, 0, 2, 1, down, screen, rect.left - 1, rect.top, SRCCOPY);
    BitBlt(dc, 1, 2, 1, down, screen, rect.right, rect.top, SRCCOPY);
    GdiFlush();
    ring.assign(bits, bits + across);
    ring.insert(ring.end(), bits + width, bits + width + across);
    for (int y = 2; y < down + 2; ++y) {
        ring.push_back(bits[y * width]);
        ring.push_back(bits[y * width + 1]);
    }
    return ring;
}

bool WindowPlace::operator==(const WindowPlace& other) const {
    return window == other.window && EqualRect(&rect, &other.rect);
}

void DesktopWatch::Look(Stage* stage) {
    // A window that went, moved or came leaves a place in one list that the
    // other doesn't hold. The foreground window's moves are the foreground
    // check's, which has recaptured what they met already.
    std::vector<WindowPlace> now = OtherWindowPlaces(stage->host.window);
    std::vector<RECT> changed, foregroundChanged;
    if (looked) {
        HWND foreground = GetForegroundWindow();
        AddChanges(places, now, foreground, &changed, &foregroundChanged);
        AddChanges(now, places, foreground, &changed, &foregroundChanged);
    }
    places.swap(now);
    looked = TRUE;

    std::vector<RECT> own = StagePlacesSince(stagePlaces, stage);
    stagePlaces.clear();
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < stage->windowCount; ++i) {
        StageWindow* window = stage->windows[i];
        if (!IsWindowVisible(window->hwnd))
            continue;
        stagePlaces.push_back(window->rect);
        Ring* ring = RingOf(window);
        if (!ring)
            continue;
        // Windows the program can't see (X programs under Wine) show only in
        // the pixels around the stage window, as they cross its edge.
        std::vector<DWORD> pixels = reader.Read(screen, ring->rect);
        BOOL disturbed = MeetsAny(window->rect, changed) || RingChanged(ring->rect, ring->pixels, pixels, own);
        ring->pixels.swap(pixels);
        if (disturbed && !MeetsAny(window->rect, foregroundChanged))
            window->Refresh();
    }
    ReleaseDC(nullptr, screen);
}

DesktopWatch::Ring* DesktopWatch::RingOf(const StageWindow* window) {
    for (Ring& ring : rings) {
        if (ring.window == window->hwnd && EqualRect(&ring.rect, &window->rect))
            return &ring;
    }
    return nullptr;
}

void DesktopWatch::Remember(Stage* stage) {
    std::vector<Ring> kept;
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < stage->windowCount; ++i) {
        StageWindow* window = stage->windows[i];
        if (!IsWindowVisible(window->hwnd))
            continue;
        if (Ring* ring = RingOf(window))
            kept.push_back(std::move(*ring));
        else
            kept.push_back({window->hwnd, window->rect, reader.Read(screen, window->rect)});
    }
    ReleaseDC(nullptr, screen);
    rings.swap(kept);
}

#include "stage/desktop_watch.h"

#include "gfx/gdi_objects.h"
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

// The pixels of the one-pixel ring just outside `rect`, read from the screen
// in one piece: one round trip to the window system costs more than the
// pixels inside.
std::vector<DWORD> ReadRing(HDC screen, const RECT& rect) {
    int width = rect.right - rect.left + 2;
    int height = rect.bottom - rect.top + 2;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    WorkBitmap area(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    std::vector<DWORD> ring;
    if (!area.get())
        return ring;
    {
        MemoryDc dc(screen, area.get());
        BitBlt(dc.get(), 0, 0, width, height, screen, rect.left - 1, rect.top - 1, SRCCOPY);
    }
    GdiFlush();
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    ring.assign(pixels, pixels + width);
    ring.insert(ring.end(), pixels + (height - 1) * width, pixels + height * width);
    for (int y = 1; y < height - 1; ++y) {
        ring.push_back(pixels[y * width]);
        ring.push_back(pixels[y * width + width - 1]);
    }
    return ring;
}

}  // namespace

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

    HDC screen = GetDC(nullptr);
    for (int i = 0; i < stage->windowCount; ++i) {
        StageWindow* window = stage->windows[i];
        const Ring* ring = RingOf(window);
        if (!ring || !IsWindowVisible(window->hwnd) || MeetsAny(window->rect, foregroundChanged))
            continue;
        // Windows the program can't see (X programs under Wine) show only in
        // the pixels around the stage window, as they cross its edge.
        if (MeetsAny(window->rect, changed) || ReadRing(screen, ring->rect) != ring->pixels)
            window->Refresh();
    }
    ReleaseDC(nullptr, screen);
}

const DesktopWatch::Ring* DesktopWatch::RingOf(const StageWindow* window) const {
    for (const Ring& ring : rings) {
        if (ring.window == window->hwnd && EqualRect(&ring.rect, &window->rect))
            return &ring;
    }
    return nullptr;
}

void DesktopWatch::Remember(Stage* stage) {
    rings.clear();
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < stage->windowCount; ++i) {
        StageWindow* window = stage->windows[i];
        if (IsWindowVisible(window->hwnd))
            rings.push_back({window->hwnd, window->rect, ReadRing(screen, window->rect)});
    }
    ReleaseDC(nullptr, screen);
}

// The desktop theatre: the performers with their scenes, the cast of sprites
// shown on the desktop and the stage windows that show them. Each host tick
// the scenes step, the sprites are grouped into non-overlapping windows and
// the windows bring their picture of the desktop up to date and present it.
#pragma once

#include <windows.h>

#include <memory>

#include "stage/cast_entry.h"
#include "stage/desktop_watch.h"
#include "stage/stage_kind.h"

// What the stage needs from the program that runs it, handed down so the
// stage never reaches up into the application.
struct StageHost {
    HINSTANCE instance = nullptr;
    // Owns the stage windows and the card; the scenes post to it.
    HWND window = nullptr;
    // Plays the named tune (null: the default one).
    void (*playMusic)(void* context, const char* name) = nullptr;
    void* context = nullptr;
    // The snapshot stage even where the layered one would show.
    BOOL snapshotWanted = FALSE;
};

class Performer;
class Sprite;
class StageWindow;

// What the stage's windows cost the desktop, counted for the benchmark.
struct StageCounters {
    int paints = 0;          // stage window paints
    int recaptures = 0;      // desktop recaptures
    double offScreenMs = 0;  // time the recapturing windows spent off their place
};

class Stage {
public:
    explicit Stage(const StageHost& host);
    ~Stage();

    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void AddPerformer();
    void RemovePerformer(int index);
    // Adds a cast entry for every sprite of that performer's scene, in scene order.
    void AddCastOf(int performerIndex);
    void Tick();

    // Groups the shown sprites' old and new rectangles into non-overlapping
    // groups and gives windows 0 .. n-1 one group each; returns n.
    int GroupSprites();
    // The layered stage's windows show what lies under them, the stage's
    // other windows included, so they need no groups: window i shows cast
    // entry i alone, in cast order from bottom to top, and moves with it.
    // Returns the number of windows in use (one per cast entry).
    int GiveEachSpriteAWindow();
    // The window at `index`, creating every missing one up to it; null when
    // a window can't be created.
    StageWindow* GetWindowAt(int index);

    void RefreshSpriteWindow(Sprite* sprite);
    // Recaptures the windows that meet either rectangle (screen coordinates).
    void RefreshWindowsMeeting(const RECT& a, const RECT& b);
    // A new foreground window, or the same one moved, may have changed the
    // desktop behind the windows it covered or covers now: those recapture.
    // The program's own windows (owned by the host) moving does not count.
    void TrackForeground();
    void OnSpriteRightClick(Sprite* sprite);
    // The first performer's capture sprite; null when there is none.
    Sprite* GetCaptureSprite();
    void ToggleTopmost();

    StageHost host;
    int screenWidth = 0;
    int screenHeight = 0;
    CastEntry** cast = nullptr;
    int castCount = 0;
    StageWindow** windows = nullptr;
    int windowCount = 0;
    Performer** performers = nullptr;
    int performerCount = 0;
    BOOL topmost = FALSE;
    HWND lastForeground = nullptr;
    RECT lastForegroundRect = {};
    StageCounters counters;
    StageKind kind = StageKind::kSnapshot;
    // Watches the desktop behind the snapshot stage's pictures of it; none
    // on the layered stage, where the desktop shows through.
    std::unique_ptr<DesktopWatch> watch;

private:
    StageWindow* FindWindowOf(const CastEntry* entry);
};

/*
 * Chooses the stage kind and builds each stage window to match it: a layered popup wrapped in a
 * LayeredStageWindow, or a plain popup wrapped in a SnapshotStageWindow.
 */
#include "stage/stage_kind.h"

#include "stage/layered_stage_window.h"
#include "stage/snapshot_stage_window.h"
#include "stage/stage.h"

StageKind ChooseStageKind(BOOL snapshotWanted) {
    // Layered only when the snapshot stage was not asked for and LayeredWindowsAvailable returns
    // true.
    return !snapshotWanted && LayeredWindowsAvailable() ? StageKind::kLayered : StageKind::kSnapshot;
}

StageWindow* CreateStageWindow(Stage* stage, int x, int y, int width, int height) {
    BOOL layered = stage->kind == StageKind::kLayered;
    HWND window = CreateStageHwnd(stage, layered ? WS_EX_LAYERED : 0, x, y, width, height);
    if (!window)
        return nullptr;
    StageWindow* stageWindow =
        layered ? static_cast<StageWindow*>(new LayeredStageWindow(window)) : new SnapshotStageWindow(window);
    stageWindow->stage = stage;
    // Slot 0 is what StageWindowProc reads; until this store, messages take the default path.
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(stageWindow));
    return stageWindow;
}

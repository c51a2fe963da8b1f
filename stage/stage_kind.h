// Which of the two stages a card gets: the layered stage wherever layered
// windows show, the snapshot stage on 8-bit displays, on systems without
// layered windows and when asked for. The two differ only in their windows.
#pragma once

#include <windows.h>

enum class StageKind { kLayered, kSnapshot };

StageKind ChooseStageKind(BOOL snapshotWanted);

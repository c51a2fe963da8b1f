// The flow behind the card's edit area and Ctrl+M: the user types a new
// greeting and saves a copy of the program that shows it.
#pragma once

#include <windows.h>

enum class SaveOutcome {
    Cancelled,  // the user cancelled a step, or there was nothing to copy
    Saved,      // the copy is in place, or its relaunch has started
    Failed,     // nothing was saved; the user has been told in an "Error" box
};

// Runs the whole flow inside the card's modal loop. The card decides what
// follows: it stays open after Cancelled and ends after an attempted save.
SaveOutcome SavePersonalisedCopy(HINSTANCE instance, HWND cardWindow);

// The dialog in which the user types the greeting for a personalised copy.
#pragma once

#include <windows.h>

#include <string>

// Dialog resource of the message entry and its edit control.
constexpr int kMessageDialogId = 109;
constexpr int kMessageEditId = 101;

// Runs the message dialog modally, owned by `owner`, as a Unicode dialog, so
// that a greeting in any script is taken whatever the system's code page.
// TRUE when the user pressed OK: `text` then holds what was typed, possibly
// nothing, with line breaks as CR LF and at most kMaxMessageUnits UTF-16
// units. FALSE when the user cancelled.
BOOL ShowMessageDialog(HINSTANCE instance, HWND owner, std::u16string* text);

// Moves `window`, keeping its size and z-order, so that its centre lies on
// the centre of its owner, or of the primary display when it has none.
void CenterOverOwner(HWND window);

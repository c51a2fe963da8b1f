#include "card/message_dialog.h"

#include "gfx/fallback_fonts.h"
#include "gfx/utf16.h"
#include "peimage/message_text.h"

namespace {

// What the open dialog keeps. The fallback fonts outlive the field that
// shows them: the dialog is gone when DialogBoxParamW returns.
struct MessageDialogState {
    std::u16string* text = nullptr;  // where OK puts what was typed
    HFONT ownFont = nullptr;         // the dialog's, for the field whenever it has every glyph
    FallbackFonts fallbacks;         // at the height of ownFont, for what it lacks
};

// The first unit of a pair of two: a character outside the Basic
// Multilingual Plane, or a line break.
bool StartsPair(wchar_t unit) {
    return IsHighSurrogate(unit) || unit == L'\r';
}

// The field's text, at most the limit, into `typed`; its length in units.
int FieldText(HWND field, wchar_t (&typed)[kMaxMessageUnits + 1]) {
    return GetWindowTextW(field, typed, kMaxMessageUnits + 1);
}

// The field's text. The field takes a pair up to the limit and cuts it
// there: half a character, or a line break that is only its CR, is left out.
std::u16string ReadTypedMessage(HWND field) {
    wchar_t typed[kMaxMessageUnits + 1] = {};
    int length = FieldText(field, typed);
    if (length > 0 && StartsPair(typed[length - 1]))
        --length;
    return std::u16string(reinterpret_cast<const char16_t*>(typed), static_cast<size_t>(length));
}

// Shows the field's text in a font that has its glyphs, so that what the
// user types in any script is seen as typed: the dialog's own font while it
// has them all, else the fallback face with the most of them. Wine draws a
// box for each character the field's font lacks; Windows often links a
// font in, but switching only when the font itself lacks a glyph keeps
// the dialog's font for everything it can show.
void FitFieldFont(HWND field, MessageDialogState* state) {
    wchar_t typed[kMaxMessageUnits + 1] = {};
    int length = FieldText(field, typed);
    HFONT current = reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0));
    HDC hdc = GetDC(field);
    HFONT fallback = state->fallbacks.FontForAll(hdc, state->ownFont, typed, length);
    ReleaseDC(field, hdc);
    HFONT wanted = fallback ? fallback : state->ownFont;
    if (wanted != current)
        SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(wanted), TRUE);
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<MessageDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    HWND field = GetDlgItem(dialog, kMessageEditId);
    switch (message) {
    case WM_INITDIALOG:
        state = reinterpret_cast<MessageDialogState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state->ownFont = reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0));
        SendMessageW(field, EM_SETLIMITTEXT, kMaxMessageUnits, 0);
        FitFieldFont(field, state);
        SetFocus(field);
        CenterOverOwner(dialog);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kMessageEditId:
            if (HIWORD(wParam) == EN_CHANGE && state)
                FitFieldFont(field, state);
            return FALSE;
        case IDOK:
            if (state->text)
                *state->text = ReadTypedMessage(field);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

BOOL ShowMessageDialog(HINSTANCE instance, HWND owner, std::u16string* text) {
    MessageDialogState state;
    state.text = text;
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(kMessageDialogId), owner, MessageDialogProc,
                           reinterpret_cast<LPARAM>(&state)) == IDOK;
}

void CenterOverOwner(HWND window) {
    RECT windowRect;
    GetWindowRect(window, &windowRect);

    RECT area;
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT));
    if (owner) {
        GetWindowRect(owner, &area);
    } else {
        SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }

    int x = (area.left + area.right) / 2 - (windowRect.right - windowRect.left) / 2;
    int y = (area.top + area.bottom) / 2 - (windowRect.bottom - windowRect.top) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

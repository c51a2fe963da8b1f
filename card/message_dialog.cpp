#include "card/message_dialog.h"

#include "peimage/message_text.h"

namespace {

// The first unit of a pair of two: a character outside the Basic
// Multilingual Plane, or a line break.
bool StartsPair(wchar_t unit) {
    return (unit >= 0xD800 && unit <= 0xDBFF) || unit == L'\r';
}

// The field's text, at most the limit. The field takes a pair up to the
// limit and cuts it there: half a character, or a line break that is only
// its CR, is left out.
std::u16string ReadTypedMessage(HWND dialog) {
    wchar_t typed[kMaxMessageUnits + 1] = {};
    int length = GetDlgItemTextW(dialog, kMessageEditId, typed, kMaxMessageUnits + 1);
    if (length > 0 && StartsPair(typed[length - 1]))
        --length;
    return std::u16string(reinterpret_cast<const char16_t*>(typed), static_cast<size_t>(length));
}

}  // namespace

BOOL ShowMessageDialog(HINSTANCE instance, HWND owner, std::u16string* text) {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(kMessageDialogId), owner, MessageDialogProc,
                           reinterpret_cast<LPARAM>(text)) == IDOK;
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Where OK puts the text.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        HWND edit = GetDlgItem(dialog, kMessageEditId);
        SendMessageW(edit, EM_SETLIMITTEXT, kMaxMessageUnits, 0);
        SetFocus(edit);
        CenterOverOwner(dialog);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (auto* text = reinterpret_cast<std::u16string*>(GetWindowLongPtrW(dialog, DWLP_USER)))
                *text = ReadTypedMessage(dialog);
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

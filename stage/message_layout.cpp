#include "stage/message_layout.h"

#include <cwchar>

#include "gfx/display_scale.h"
#include "peimage/message_text.h"
#include "stage/line_breaks.h"
#include "stage/text_runs.h"
#include "gfx/utf16.h"

MessageFont::~MessageFont() {
    if (font) {
        DeleteObject(font);
    }
}

void FitMessageFont(MessageFont* holder, const wchar_t* text, int boxWidth, int boxHeight, int scale) {
    HDC screen = GetDC(nullptr);
    RECT box = {0, 0, boxWidth, boxHeight};
    int sizeCount = int(sizeof(kMessagePointSizes) / sizeof(kMessagePointSizes[0]));
    for (int i = 0; i < sizeCount; i++) {
        if (holder->font) {
            DeleteObject(holder->font);
        }
        LOGFONTW logFont = {};
        logFont.lfHeight = -MulDiv(kMessagePointSizes[i], kBaseDpi * scale, 72);
        lstrcpynW(logFont.lfFaceName, L"Arial", LF_FACESIZE);
        holder->font = CreateFontIndirectW(&logFont);
        holder->smallestSize = i == sizeCount - 1;
        if (DrawWrappedText(holder, text, RGB(0, 0, 0), screen, &box, FALSE)) {
            break;
        }
    }
    ReleaseDC(nullptr, screen);
}

BOOL DrawWrappedText(MessageFont* holder, const wchar_t* text, COLORREF colour, HDC hdc, const RECT* box, BOOL draw) {
    if (!text || !*text) {
        return FALSE;
    }
    // The layout writes into its text; a greeting is at most kMaxMessageUnits.
    wchar_t copy[kMaxMessageUnits + 1];
    lstrcpynW(copy, text, kMaxMessageUnits + 1);
    for (wchar_t* c = copy; *c; c++) {
        if (*c == L'\t') {
            *c = L' ';
        }
    }
    RECT area = *box;
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(hdc, colour);
    UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    HGDIOBJ oldFont = SelectObject(hdc, holder->font);
    BOOL result = WrapLines(holder, hdc, &area, copy, draw);
    SelectObject(hdc, oldFont);
    SetTextAlign(hdc, oldAlign);
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    return result;
}

namespace {

bool IsBreak(const wchar_t* text, int length, int at) {
    return (text[at] == L' ' && at > 0) || IsIdeographicBreak(text, size_t(length), size_t(at));
}

// Length of the longest start of `text` that fits `room`: the line before
// the last break that fits (a space, or a place between ideographs; a leading
// space is no break), or, when `cutWords`, the most characters that fit,
// never half a surrogate pair. 0 when nothing fits. Widths grow with the
// length, so the search goes forward and stops at the first that overflows.
int FitLine(const TextRuns& runs, const wchar_t* text, int length, int room, BOOL cutWords) {
    int line = 0;
    for (int i = 1; i < length; i++) {
        if (IsBreak(text, length, i)) {
            if (runs.Width(i) > room) {
                break;
            }
            line = i;
        }
    }
    if (line > 0 || !cutWords) {
        return line;
    }
    for (int n = 1; n <= length; n++) {
        if (StartsSurrogatePair(text, size_t(length), size_t(n - 1))) {
            continue;
        }
        if (runs.Width(n) > room) {
            break;
        }
        line = n;
    }
    return line;
}

}  // namespace

BOOL WrapLines(MessageFont* holder, HDC hdc, RECT* area, wchar_t* text, BOOL draw) {
    if (!*text) {
        return TRUE;
    }
    int length = int(wcslen(text));
    TextRuns runs(hdc, holder->font, &holder->fallbacks, text, length);
    int lineHeight = runs.LineHeight();

    wchar_t* cr = wcschr(text, L'\r');
    if (cr) {
        *cr = L'\0';
        wchar_t* rest = cr[1] == L'\n' ? cr + 2 : cr + 1;
        if (!WrapLines(holder, hdc, area, text, draw)) {
            return FALSE;
        }
        area->top += lineHeight;
        return WrapLines(holder, hdc, area, rest, draw);
    }

    int x = area->left;
    int y = area->top;
    int room = area->right - area->left;
    if (lineHeight > area->bottom - y) {
        return FALSE;
    }
    if (runs.Width(length) <= room) {
        if (draw) {
            runs.Draw(x, y + runs.Ascent(), length);
        }
        return TRUE;
    }

    int lineLength = FitLine(runs, text, length, room, holder->smallestSize);
    if (lineLength == 0) {
        // Above the smallest size a smaller font may still fit the word; at the
        // smallest, not even one character fits and the rest is left out.
        return holder->smallestSize;
    }
    area->top = y + lineHeight;
    wchar_t* rest = text + lineLength;
    while (*rest == L' ') {
        rest++;
    }
    BOOL result = WrapLines(holder, hdc, area, rest, draw);
    if (draw) {
        runs.Draw(x, y + runs.Ascent(), lineLength);
    }
    return result;
}

// The card's resources as Windows itself loads them from a linked executable:
// cursors with their hot spots, the icon's sizes, both dialog templates, and
// the raw resources the program reads by type and name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Passing null returns the running executable's module, so resources are looked up in the test
// binary they were linked into.
HINSTANCE Self() {
    return GetModuleHandleA(nullptr);
}

// Copies the resource's bytes by SizeofResource, so NULs and binary data survive. A missing
// resource and a failed lock both give an empty string, which the callers' comparisons then
// reject.
std::string ResourceBytes(LPCSTR name, LPCSTR type) {
    HRSRC info = FindResourceA(Self(), name, type);
    if (!info)
        return std::string();
    HGLOBAL data = LoadResource(Self(), info);
    const char* bytes = static_cast<const char*>(LockResource(data));
    return bytes ? std::string(bytes, SizeofResource(Self(), info)) : std::string();
}

struct CursorCase {
    int id;
    DWORD hotX, hotY;
};

TEST(Resources, CursorsAreMonochrome32WithTheirHotSpots) {
    // Resource id and expected hot spot, in pixels from the top-left, for each cursor.
    const CursorCase cases[] = {{100, 13, 9}, {102, 15, 18}, {103, 17, 15}};
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.id);
        HCURSOR cursor = LoadCursorA(Self(), MAKEINTRESOURCEA(c.id));
        ASSERT_NE(cursor, nullptr);
        ICONINFO info = {};
        // GetIconInfo creates bitmaps the caller owns; only the mask exists here, and it is
        // deleted before the next case.
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, c.hotX);
        EXPECT_EQ(info.yHotspot, c.hotY);
        // A monochrome cursor has no colour bitmap; its mask holds AND over XOR.
        EXPECT_EQ(info.hbmColor, nullptr);
        BITMAP mask = {};
        ASSERT_TRUE(GetObjectA(info.hbmMask, sizeof mask, &mask));
        EXPECT_EQ(mask.bmWidth, 32);
        // Stacked AND and XOR masks for a 32-by-32 cursor make 64 rows.
        EXPECT_EQ(mask.bmHeight, 64);
        DeleteObject(info.hbmMask);
        DestroyCursor(cursor);
    }
}

TEST(Resources, IconHasExactImagesAt16_32And48) {
    std::string group = ResourceBytes(MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_FALSE(group.empty());
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        PBYTE dir = reinterpret_cast<PBYTE>(&group[0]);
        // Picks the directory entry closest to size by size (TRUE means icons, not cursors); the
        // exact-size checks below prove the match was exact.
        int id = LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        std::string image = ResourceBytes(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        // Copied out because the string's bytes need not be aligned for a BITMAPINFOHEADER.
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biWidth, size);
        // An icon image's header counts the colour and mask rows together, so 16 pixels gives 32.
        EXPECT_EQ(header.biHeight, 2 * size);
        HICON icon = static_cast<HICON>(LoadImageA(Self(), MAKEINTRESOURCEA(100), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        // Drawn over white: the corners stay white, the box is not.
        HDC screen = GetDC(nullptr);
        // A memory DC alone holds a 1-by-1 monochrome bitmap. The bitmap must come from the screen
        // DC so colours are kept when drawn.
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all = {0, 0, size, size};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dc, size - 1, 0), RGB(255, 255, 255));
        // A point inside the drawing, away from the corners: (4, 12) at 16 pixels, (12, 36) at 48.
        EXPECT_NE(GetPixel(dc, size / 4, size * 3 / 4), RGB(255, 255, 255));
        // The bitmap is selected out before it is deleted, and each GDI object is released so the
        // loop leaks nothing across sizes.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
}

// Returns FALSE for every message, so the default dialog handling creates the controls with
// nothing changed by code.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Text longer than 511 chars comes back truncated; the checks here compare shorter strings or a
// prefix.
std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

TEST(Resources, CardDialogTemplateMakesAnEmptyCaptionedPopup) {
    // Modeless and without an owner, so the test can inspect the window and destroy it itself.
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(107), nullptr, QuietDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Christmas Cardlings");
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    // The card dialog's template declares no controls.
    EXPECT_EQ(GetWindow(dialog, GW_CHILD), nullptr);
    DestroyWindow(dialog);
}

TEST(Resources, MessageDialogTemplateHasItsControls) {
    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(109), nullptr, QuietDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), "Enter your message");
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_STYLE) & DS_MODALFRAME);

    HWND ok = GetDlgItem(dialog, IDOK);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    HWND edit = GetDlgItem(dialog, 101);
    ASSERT_TRUE(ok && cancel && edit);
    EXPECT_EQ(WindowText(ok), "OK");
    // The low four bits of a button's style hold its kind, so this tells a default push button
    // from a plain one.
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
    EXPECT_EQ(WindowText(cancel), "Cancel");
    // Compared without case, since the class name given in the template is what comes back.
    EXPECT_STRCASEEQ(ClassOf(edit).c_str(), "Edit");
    LONG editStyle = GetWindowLongA(edit, GWL_STYLE);
    EXPECT_TRUE(editStyle & ES_MULTILINE);
    EXPECT_TRUE(editStyle & ES_WANTRETURN);
    EXPECT_TRUE(editStyle & WS_VSCROLL);
    EXPECT_TRUE(editStyle & WS_TABSTOP);
    EXPECT_EQ(WindowText(edit), "");

    // The two texts, in template order after the edit.
    HWND prompt = GetWindow(edit, GW_HWNDNEXT);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(WindowText(prompt), "Enter your message below (max 256 characters).");
    HWND advice = GetWindow(prompt, GW_HWNDNEXT);
    ASSERT_NE(advice, nullptr);
    // rfind from position 0 matches only at the start, so this is a prefix test on the longer
    // advice text.
    EXPECT_EQ(WindowText(advice).rfind("When you press OK, a dialog will appear", 0), 0u);
    DestroyWindow(dialog);
}

TEST(Resources, NamedResourcesAreWhereTheProgramLooks) {
    // Compared byte for byte, with the CR LF pairs, because the program reads this resource as raw
    // bytes.
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(101), "MSGTEXT"),
              std::string("Joyeux No\xEBl\r\n---------------------\r\n"));
    EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(1200), "CONFIG"), "ym1");
    std::string palette = ResourceBytes("IDB_PAL", "DIB");
    EXPECT_EQ(palette.size(), 1334u);
    EXPECT_EQ(palette.substr(0, 2), "BM");
    EXPECT_EQ(ResourceBytes("IDM_MUSIC", "MIDI").substr(0, 4), "MThd");
    // Ids 1200 and 1201 also appear under other types; resources are looked up by type and name
    // together, so they do not clash.
    for (int id : {201, 202, 203, 204, 205, 206, 207, 1200, 1201}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ResourceBytes(MAKEINTRESOURCEA(id), "FIG").substr(0, 4), "FIG1");
    }
}

}  // namespace

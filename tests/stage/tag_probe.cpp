// tag_probe MESSAGE-FILE OUT-PREFIX
//
// Draws the gift tag as the card shows it with the greeting `MESSAGE-FILE`
// holds, in the stored form of the MSGTEXT resource (Windows-1252 bytes, or
// UTF-8 behind the mark EF BB BF), at the display's scale. Writes the tag's
// two pictures as OUT-PREFIX0.bmp and OUT-PREFIX1.bmp (24-bit), magenta where
// the desktop shows through, for tag_match.py to find in a screenshot of a
// running card. Exit code 0 when both were written.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "peimage/message_text.h"
#include "stage/gift_box_sprite.h"

namespace {

constexpr COLORREF kDesktop = RGB(255, 0, 255);

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path, "rb");
    if (!file) {
        return bytes;
    }
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    fclose(file);
    return bytes;
}

bool WriteBitmap(HDC dc, HBITMAP bitmap, int width, int height, const std::string& path) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(size_t(stride) * size_t(height));
    if (!GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS)) {
        return false;
    }
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
    header.bfSize = DWORD(header.bfOffBits + pixels.size());
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    bool written = fwrite(&header, sizeof(header), 1, file) == 1 &&
                   fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1 &&
                   fwrite(pixels.data(), pixels.size(), 1, file) == 1;
    return fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tag_probe MESSAGE-FILE OUT-PREFIX\n");
        return 2;
    }
    std::vector<uint8_t> bytes = ReadFile(argv[1]);
    std::u16string text = DecodeMessage(bytes.data(), bytes.size());
    GiftBoxSprite tag(nullptr, GetModuleHandleA(nullptr), kBoxTagHeldUp);
    tag.SetMessage(reinterpret_cast<const wchar_t*>(text.c_str()));
    tag.Tick();  // from held up to the tag alone
    RECT frame = {0, 0, tag.screenRect.right - tag.screenRect.left, tag.screenRect.bottom - tag.screenRect.top};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, frame.right, frame.bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    bool written = true;
    for (int picture = 0; picture < kTagPictureCount; picture++) {
        HBRUSH desktop = CreateSolidBrush(kDesktop);
        FillRect(dc, &frame, desktop);
        DeleteObject(desktop);
        tag.SetDrawRects(&frame, &frame);
        tag.Draw(dc, &frame, FrameBlend::kKeyed);
        SelectObject(dc, old);
        written &= WriteBitmap(dc, bitmap, frame.right, frame.bottom, argv[2] + std::to_string(picture) + ".bmp");
        SelectObject(dc, bitmap);
        // The tag turns to its other picture after its flip ticks.
        int turned = tag.frameOffset;
        while (tag.frameOffset == turned) {
            tag.Tick();
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return written ? 0 : 1;
}

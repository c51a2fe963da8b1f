#include <windows.h>

#include "gfx/display_scale.h"

int ScaleForDpi(int dpi) {
    int scale = (dpi + kBaseDpi / 2) / kBaseDpi;
    return scale < 1 ? 1 : scale;
}

int ScaleToFit(int scale, SIZE content, SIZE room) {
    for (; scale > 1; --scale) {
        if (content.cx * scale <= room.cx && content.cy * scale <= room.cy) {
            break;
        }
    }
    return scale;
}

int DisplayScale() {
    // Windows, positions and pictures sized at one factor must stay at it,
    // whatever the settings do meanwhile.
    static const int scale = [] {
        HDC screen = GetDC(nullptr);
        int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return ScaleForDpi(dpi);
    }();
    return scale;
}

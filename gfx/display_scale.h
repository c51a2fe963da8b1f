// The display's scale as a whole factor: pixel art is enlarged by whole
// factors only, each picture pixel becoming factor x factor screen pixels.
#pragma once

#include <windows.h>

// The DPI at which every picture is drawn at its own size.
constexpr int kBaseDpi = 96;

// The factor for a screen of `dpi`: whole steps of 96 DPI, halves rounded up,
// never below 1 (96 and 120 give 1, 144 and 192 give 2, 288 gives 3).
int ScaleForDpi(int dpi);

// The largest factor from `scale` down to 1 at which `content` (picture
// pixels) enlarged by it fits `room` (screen pixels); 1 when even that does
// not fit. Whatever is placed by the factor then stays on the screen.
int ScaleToFit(int scale, SIZE content, SIZE room);

// The factor for this screen, read from its DPI on the first call and the same
// for the rest of the run.
int DisplayScale();

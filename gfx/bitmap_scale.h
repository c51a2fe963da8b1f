// Whole-factor enlargement of device bitmaps for displays above 96 DPI: each
// source pixel becomes factor x factor pixels of its own colour, never blended
// with its neighbours.
#pragma once

#include <windows.h>

// A new bitmap, compatible with the screen, `factor` times the size of
// `source`; null for a null source. The caller owns both; at factor 1 the
// result is an exact copy.
HBITMAP ScaleBitmap(HBITMAP source, int factor);

// The area (srcX, srcY, width, height) of the bitmap into `dest` at (x, y),
// enlarged by `factor`: it covers width x factor by height x factor pixels.
void DrawBitmapPartScaled(HDC dest, HBITMAP bitmap, int x, int y, int width, int height, int srcX, int srcY,
                          int factor);

// Scoped GDI objects for the drawing helpers: each one releases what it made.
#pragma once

#include <windows.h>

// A memory DC compatible with `like`, holding `bitmap` until it is deleted.
class MemoryDc {
public:
    MemoryDc(HDC like, HBITMAP bitmap) : dc(CreateCompatibleDC(like)), initial(SelectObject(dc, bitmap)) {}
    ~MemoryDc() {
        SelectObject(dc, initial);
        DeleteDC(dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return dc; }

private:
    HDC dc;
    HGDIOBJ initial;
};

// A work bitmap made and deleted within one drawing call.
class WorkBitmap {
public:
    explicit WorkBitmap(HBITMAP owned) : bitmap(owned) {}
    ~WorkBitmap() { DeleteObject(bitmap); }
    WorkBitmap(const WorkBitmap&) = delete;
    WorkBitmap& operator=(const WorkBitmap&) = delete;
    HBITMAP get() const { return bitmap; }

private:
    HBITMAP bitmap;
};

/*
 * Keeps decoded and scaled frame sheets in a fixed table ordered by last use. Get looks up an id
 * with Find and moves a hit to the front. On a miss it decodes the resource, deletes the last
 * slot's bitmap and pushes the new entry in front.
 */
#include "stage/image_cache.h"

#include <cstring>

#include "gfx/bitmap_scale.h"
#include "gfx/dib.h"
#include "gfx/fig_image.h"

ImageCache::ImageCache(HINSTANCE instance, int capacity, int scale) : instance(instance), scale(scale) {
    Resize(capacity);
}

ImageCache::~ImageCache() {
    ReleaseAll();
    delete[] entries;
}

void ImageCache::Resize(int newCapacity) {
    // ReleaseAll walks the old capacity, so it must run before the table is freed.
    ReleaseAll();
    delete[] entries;
    entries = nullptr;
    capacity = 0;
    if (newCapacity <= 0) {
        return;
    }
    entries = new ImageCacheEntry[newCapacity];
    capacity = newCapacity;
}

void ImageCache::ReleaseAll() {
    for (int i = 0; i < capacity; i++) {
        if (entries[i].bitmap) {
            DeleteObject(entries[i].bitmap);
        }
        entries[i] = ImageCacheEntry{};
    }
}

HBITMAP ImageCache::Find(int id, int* index) const {
    for (int i = 0; i < capacity; i++) {
        if (entries[i].id == id) {
            *index = i;
            return entries[i].bitmap;
        }
    }
    *index = 0;
    return nullptr;
}

// Moves entries 0 .. count-1 one place down and puts `entry` first.
static void PushFront(ImageCacheEntry* entries, int count, ImageCacheEntry entry) {
    // memmove is used because the ranges overlap. `entry` is a copy, so a hit taken from inside
    // the range still lands first.
    memmove(entries + 1, entries, count * sizeof(ImageCacheEntry));
    entries[0] = entry;
}

HBITMAP ImageCache::Get(int id, int kind) {
    if (capacity <= 0) {
        return nullptr;
    }
    int index;
    HBITMAP hit = Find(id, &index);
    if (hit) {
        // For example, a hit at index 2 of A B C D gives C A B D.
        PushFront(entries, index, entries[index]);
        return hit;
    }
    LPCSTR name = MAKEINTRESOURCEA(LOWORD(id));
    HBITMAP loaded = kind == kImageKindFig ? FigLoadFirstFrame(instance, name) : LoadDibBitmap(instance, name);
    if (loaded && scale > 1) {
        HBITMAP scaled = ScaleBitmap(loaded, scale);
        DeleteObject(loaded);
        loaded = scaled;
    }
    // The least recently used slot gives way; its bitmap is deleted because the shift overwrites
    // it.
    ImageCacheEntry& last = entries[capacity - 1];
    if (last.bitmap) {
        DeleteObject(last.bitmap);
    }
    PushFront(entries, capacity - 1, ImageCacheEntry{id, loaded});
    return loaded;
}

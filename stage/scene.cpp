/*
 * Holds what every scene shares: screen width, floor row and display scale, measured once when
 * built, and an owned array of sprites deleted with the scene.
 */
#include "stage/scene.h"

#include "gfx/display_scale.h"
#include "stage/sprite.h"

Scene::Scene(HINSTANCE instance, HWND hostWindow, void* userData)
    : instance(instance), userData(userData), hostWindow(hostWindow) {
    HDC screen = GetDC(nullptr);
    screenWidth = GetDeviceCaps(screen, HORZRES);
    int screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);

    RECT taskbarRect;
    // "Shell_TrayWnd" is the taskbar's window class; when it is missing or its rectangle can't be
    // read, the floor is the full screen height.
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    BOOL haveTaskbar = taskbar && GetWindowRect(taskbar, &taskbarRect);
    floorY = FloorAboveTaskbar(screenWidth, screenHeight, haveTaskbar ? &taskbarRect : nullptr);
    scale = DisplayScale();
}

Scene::~Scene() {
    for (int i = 0; i < spriteCount; i++) {
        delete sprites[i];
    }
    delete[] sprites;
}

void Scene::AddSprite(Sprite* sprite) {
    if (!sprite) {
        return;
    }
    // Each add reallocates to exactly spriteCount + 1 entries, copying the old pointers.
    Sprite** grown = new Sprite*[spriteCount + 1];
    for (int i = 0; i < spriteCount; i++) {
        grown[i] = sprites[i];
    }
    grown[spriteCount] = sprite;
    delete[] sprites;
    sprites = grown;
    spriteCount++;
}

int Scene::GetSpriteCount() {
    return spriteCount;
}

Sprite* Scene::GetSprite(int index) {
    if (index < 0 || index >= spriteCount) {
        return nullptr;
    }
    return sprites[index];
}

Sprite* Scene::FindSprite(int spriteId) {
    for (int i = 0; i < spriteCount; i++) {
        if (sprites[i] && sprites[i]->id == spriteId) {
            return sprites[i];
        }
    }
    return nullptr;
}

void Scene::Finish() {}

int FloorAboveTaskbar(int screenWidth, int screenHeight, const RECT* taskbar) {
    // Example: on 1920x1080, a taskbar at 0,1040,1920,1080 spans the width, so the floor is 1080 -
    // 40 = 1040; a 60-pixel-wide side taskbar leaves 1080.
    if (taskbar && taskbar->right - taskbar->left >= screenWidth) {
        return screenHeight - (taskbar->bottom - taskbar->top);
    }
    return screenHeight;
}

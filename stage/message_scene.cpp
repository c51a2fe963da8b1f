/*
 * Reads the message resource into messageText and a character set name from the source path when
 * built. Each Tick moves every sprite by the packed movement its own Tick returns, until all are
 * finished. Finish then hides them, reports each through the callback and opens the card window,
 * once only, guarded by finished, which Tick also checks first.
 */
#include "stage/message_scene.h"

#include <cstdlib>
#include <cstring>

#include "card/card_dialog.h"
#include "stage/sprite.h"

void ReadMessageResource(HINSTANCE instance, wchar_t* buffer) {
    // Terminated first, so every early return leaves an empty message.
    buffer[0] = L'\0';
    HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(kMessageResourceId), kMessageResourceType);
    if (!info) {
        return;
    }
    DWORD size = SizeofResource(instance, info);
    HGLOBAL resource = LoadResource(instance, info);
    const uint8_t* data = resource ? static_cast<const uint8_t*>(LockResource(resource)) : nullptr;
    if (data && size > 0) {
        std::u16string text = DecodeMessage(data, size);
        // Copies the decoded UTF-16 units as wchar_t, both two bytes on Windows, then terminates
        // after the last one.
        memcpy(buffer, text.data(), text.size() * sizeof(wchar_t));
        buffer[text.size()] = L'\0';
    }
    if (resource) {
        FreeResource(resource);
    }
}

char* ParseCharacterSetName(const char* sourcePath) {
    if (!sourcePath) {
        return _strdup("UNKNOWN");
    }
    const char* last = strrchr(sourcePath, '\\');
    if (!last) {
        return _strdup("UNKNOWN");
    }
    // The directory starts after the backslash before the last one, or at the
    // path's start when there is only one.
    const char* start = sourcePath;
    // Example: "C:\sets\Bob\show.dat" stops the loop at the backslash before "show.dat", with
    // start just after the one before "Bob", so length is 3 and the name is "Bob"; "x\show.dat"
    // keeps start at the path's start, length 1, so "UNKNOWN".
    for (const char* c = sourcePath; c < last; c++) {
        if (*c == '\\') {
            start = c + 1;
        }
    }
    size_t length = size_t(last - start);
    if (length < 2) {
        return _strdup("UNKNOWN");
    }
    char* name = static_cast<char*>(malloc(length + 1));
    if (name) {
        memcpy(name, start, length);
        name[length] = '\0';
    }
    // Null when malloc fails; free() in the destructor accepts that.
    return name;
}

MessageScene::MessageScene(HINSTANCE instance, HWND hostWindow, void* userData, const char* name,
                           const char* sourcePath)
    : Scene(instance, hostWindow, userData) {
    // Longer names are cut to 31 characters plus the terminator.
    lstrcpynA(sceneName, name, sizeof(sceneName));
    characterSetName = ParseCharacterSetName(sourcePath);
    ReadMessageText();
}

MessageScene::~MessageScene() {
    free(characterSetName);
}

void MessageScene::ReadMessageText() {
    ReadMessageResource(instance, messageText);
}

int MessageScene::Tick() {
    // A finished scene's sprites stay as Finish left them.
    if (finished) {
        return 0;
    }
    int finishedCount = 0;
    // Stops at the first unfinished sprite, so the counts match only when all are finished; with
    // no sprites the scene finishes on its first tick.
    while (finishedCount < spriteCount && sprites[finishedCount]->state == kSpriteFinished) {
        finishedCount++;
    }
    if (finishedCount == spriteCount) {
        Finish();
        return 0;
    }
    for (int i = 0; i < spriteCount; i++) {
        MoveSprite(sprites[i], sprites[i]->Tick());
    }
    return 0;
}

void MessageScene::Finish() {
    if (finished) {
        return;
    }
    for (int i = 0; i < spriteCount; i++) {
        sprites[i]->Hide();
    }
    if (callback) {
        for (int i = 0; i < spriteCount; i++) {
            // Lets the owner redraw each hidden sprite's window before the card opens.
            callback(userData, kSceneSpriteChanged, sprites[i]);
        }
    }
    // Set before the card's modal loop, so a right click during it can't
    // finish the scene a second time.
    finished = TRUE;
    ShowCardDialog(instance, hostWindow, sceneName, characterSetName);
}

void MessageScene::MoveSprite(Sprite* sprite, int packedDelta) {
    RECT rect;
    sprite->GetScreenRect(&rect);
    OffsetRect(&rect, PackedX(packedDelta), PackedY(packedDelta));
    sprite->SetScreenRect(&rect);
}

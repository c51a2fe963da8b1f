// The scene base and the message scene: the sprite list, ticking and moving,
// the MSGTEXT resource as copies of this test program carry it, the
// character-set name, the floor above the taskbar, and the end of the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/message_scene.h"
#include "stage/sprite.h"
#include "tests/stage/scene_card_closer.h"

namespace {

// Test sprite whose Tick always returns the same packed delta and counts its calls. It starts at
// (100, 200) with size 120x150, so a scene move by -8 in x gives left 92 and right 92 + 120 = 212.
class ScriptedSprite : public Sprite {
public:
    ScriptedSprite(int initialState, int packedDelta, int* deaths = nullptr, int spriteId = 0)
        : Sprite(nullptr, GetModuleHandleA(nullptr), spriteId), delta(packedDelta), deaths(deaths) {
        state = initialState;
        SetBounds(100, 200, 120, 150);
    }
    // Counts its own deletion only when given a counter, so the destruction test can see that each
    // sprite is deleted exactly once.
    ~ScriptedSprite() override {
        if (deaths) {
            ++*deaths;
        }
    }
    // Only counts and reports the delta. The scene applies the move, as the tick tests show by
    // reading screenRect afterwards.
    int Tick() override {
        ticks++;
        return delta;
    }
    void SetState(int newState) override { state = newState; }

    int ticks = 0;
    int delta;
    int* deaths;
};

// One recorded callback call with its three arguments, so tests can check which host and sprite
// were reported and in what order.
struct Event {
    void* userData;
    int event;
    void* data;
};
// Shared by every test. The fixture's SetUp clears it, so each MessageSceneTest starts with no
// events.
std::vector<Event> events;

// The callback handed to SetCallback. It records every call and returns 0.
int RecordEvent(void* userData, int event, void* data) {
    events.push_back({userData, event, data});
    return 0;
}

// A copy of this program whose MSGTEXT 101 holds `bytes`, loaded as data.
class MessageModule {
public:
    // Copies the running executable to a temp file and replaces its MSGTEXT resource there with
    // `bytes`, under the same language as the program's own. It then loads the copy as a data
    // file, so ReadMessageResource can read it through an ordinary HINSTANCE.
    explicit MessageModule(const std::string& bytes) {
        HMODULE self = GetModuleHandleA(nullptr);
        // Stays 0 if the enumeration finds no language.
        WORD language = 0;
        // TakeLanguage writes the first language it is given and stops, so a resource with several
        // languages yields only the first.
        EnumResourceLanguagesA(self, "MSGTEXT", MAKEINTRESOURCEA(kMessageResourceId), TakeLanguage,
                               LONG_PTR(&language));
        char selfPath[MAX_PATH];
        GetModuleFileNameA(self, selfPath, MAX_PATH);
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // With a unique value of 0, GetTempFileNameA creates an empty file. Passing FALSE to
        // CopyFileA then lets the copy overwrite it.
        GetTempFileNameA(folder, "msg", 0, path);
        EXPECT_TRUE(CopyFileA(selfPath, path, FALSE));
        // FALSE keeps the copy's other resources; only this one resource is replaced.
        HANDLE update = BeginUpdateResourceA(path, FALSE);
        EXPECT_NE(update, nullptr);
        // The size is the byte string's own length, with no terminator added, so embedded and
        // trailing NULs are exactly what each case sends.
        EXPECT_TRUE(UpdateResourceA(update, "MSGTEXT", MAKEINTRESOURCEA(kMessageResourceId), language,
                                    const_cast<char*>(bytes.data()), DWORD(bytes.size())));
        EXPECT_TRUE(EndUpdateResourceA(update, FALSE));
        // Loaded as a data file, the copy's code never runs and only its resources are reachable.
        module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(module, nullptr);
    }
    // Frees the module before deleting the file, since the loaded copy keeps the file mapped.
    ~MessageModule() {
        FreeLibrary(module);
        DeleteFileA(path);
    }
    // A copy would free the same module and delete the same file twice.
    MessageModule(const MessageModule&) = delete;
    MessageModule& operator=(const MessageModule&) = delete;

    HINSTANCE instance() const { return HINSTANCE(module); }

private:
    // Returning FALSE ends the enumeration after the first language.
    static BOOL CALLBACK TakeLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR out) {
        *reinterpret_cast<WORD*>(out) = language;
        return FALSE;
    }

    char path[MAX_PATH] = {};
    HMODULE module = nullptr;
};

// The running program's own MSGTEXT as wide text. "Joyeux Noël" (11), CRLF (2), 21 dashes and CRLF
// make 36 units.
const wchar_t kOwnMessage[] = L"Joyeux No\u00EBl\r\n---------------------\r\n";

TEST(ReadMessageResource, TheProgramsOwnMessage) {
    // One unit beyond the limit leaves room for the terminator. The 'x' fill makes any unwritten
    // or unterminated unit change the length.
    wchar_t text[kMaxMessageUnits + 1];
    wmemset(text, L'x', kMaxMessageUnits + 1);
    ReadMessageResource(GetModuleHandleA(nullptr), text);
    // A length of exactly 36 shows the reader stops at the resource's own size.
    EXPECT_EQ(wcslen(text), 36u) << "nothing from the bytes after the resource";
    EXPECT_STREQ(text, kOwnMessage);
}

TEST(ReadMessageResource, NoResourceGivesAnEmptyMessage) {
    wchar_t text[kMaxMessageUnits + 1] = L"stale";
    // This module has no such resource, so the stale text must be replaced by an empty string
    // rather than left as is.
    ReadMessageResource(GetModuleHandleA("kernel32.dll"), text);
    EXPECT_STREQ(text, L"");
}

// Bytes without the UTF-8 mark are Windows-1252 whatever the system's code
// page is (stage_tag_scripts_test reads the card's own under 1251).
TEST(ReadMessageResource, LengthNulAndEncodingRules) {
    // A NUL at index 10 inside 300 bytes; the text must end there, giving 10 units.
    std::string withNulAt10 = std::string(300, 'b');
    withNulAt10[10] = '\0';
    // 300 and 256 bytes both give 255 units, while exactly 255 gives all 255, so at most 255 units
    // are kept.
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"300 bytes without NUL", std::string(300, 'a'), std::wstring(255, L'a')},
        {"a NUL at position 10", withNulAt10, std::wstring(10, L'b')},
        {"exactly 255 bytes", std::string(255, 'c'), std::wstring(255, L'c')},
        {"256 bytes", std::string(256, 'd'), std::wstring(255, L'd')},
        {"NUL terminated", std::string("Hello\0", 6), L"Hello"},
        {"a single byte", "Z", L"Z"},
        {"Windows-1252 letters and the euro", "No\xEBl \x80 \xC0", L"No\u00EBl \u20AC \u00C0"},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF\xD0\xA1 \xE3\x81\x82", L"\u0421 \u3042"},
        {"UTF-8 beyond the first plane", "\xEF\xBB\xBF\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    // Each case builds, loads and deletes its own modified copy of the program.
    for (const Case& c : cases) {
        MessageModule module(c.bytes);
        wchar_t text[kMaxMessageUnits + 1];
        wmemset(text, L'x', kMaxMessageUnits + 1);
        ReadMessageResource(module.instance(), text);
        // Building a wstring stops at the first NUL, so this also checks where the reader put the
        // terminator.
        EXPECT_EQ(std::wstring(text), c.expected) << c.name;
    }
}

// The name is the directory just before the last backslash, and only if it has two or more
// characters. For example "x\\ab\\scene" gives "ab", "x\\a\\scene" gives UNKNOWN, and
// "xgirl\\GRLSCENE" works with no leading separator. Forward slashes, no slashes, an empty
// directory or a null path all give UNKNOWN.
TEST(ParseCharacterSetName, TheLastDirectoryOfThePath) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\cards\\xgirl\\GRLSCENE", "xgirl"},
        {"\\xgirl\\GRLSCENE", "xgirl"},
        {"scenes\\xgirl\\GRLSCENE", "xgirl"},
        {"x\\ab\\scene", "ab"},
        {"x\\a\\scene", "UNKNOWN"},
        {"x\\\\scene", "UNKNOWN"},
        {"noslashes", "UNKNOWN"},
        {"xgirl\\GRLSCENE", "xgirl"},
        {"a\\scene", "UNKNOWN"},
        {"\\scene", "UNKNOWN"},
        {"C:/forward/slashes/only", "UNKNOWN"},
        {nullptr, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        // Every result, UNKNOWN included, is heap memory that the caller releases with free().
        char* name = ParseCharacterSetName(c.path);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name) << (c.path ? c.path : "(null)");
        free(name);
    }
}

// On a 1024x768 screen only a taskbar at least as wide as the screen raises the floor, to the
// screen height minus the taskbar's height. A top bar 28 high gives 768 - 28 = 740, and a wider
// bar 32 high gives 736. Side bars, an empty rectangle or none leave 768.
TEST(FloorAboveTaskbar, OnlyAFullWidthTaskbarRaisesTheFloor) {
    struct Case {
        const char* name;
        bool present;
        RECT taskbar;
        int floor;
    } cases[] = {
        {"bottom, full width", true, {0, 740, 1024, 768}, 740},
        {"top, full width", true, {0, 0, 1024, 28}, 740},
        {"wider than the screen", true, {-2, 738, 1026, 770}, 736},
        {"left edge", true, {0, 0, 60, 768}, 768},
        {"right edge", true, {964, 0, 1024, 768}, 768},
        {"hidden, empty rectangle", true, {0, 0, 0, 0}, 768},
        {"none", false, {}, 768},
    };
    for (const Case& c : cases) {
        // A null pointer stands for a screen with no taskbar.
        EXPECT_EQ(FloorAboveTaskbar(1024, 768, c.present ? &c.taskbar : nullptr), c.floor) << c.name;
    }
}

// Each test gets a host window and a scene built from this program, so its message is kOwnMessage
// and its card path parses to "xgirl".
class MessageSceneTest : public testing::Test {
protected:
    void SetUp() override { events.clear(); }
    // Declared before scene so it is constructed first; the scene's initializer reads host.window.
    HostWindow host;
    MessageScene scene{GetModuleHandleA(nullptr), host.window, &host, "vic1", "C:\\cards\\xgirl\\GRLSCENE"};
};

TEST_F(MessageSceneTest, ConstructionReadsNameMessageAndScreen) {
    EXPECT_STREQ(scene.sceneName, "vic1");
    EXPECT_STREQ(scene.characterSetName, "xgirl");
    EXPECT_STREQ(scene.messageText, kOwnMessage);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(scene.screenWidth, GetDeviceCaps(screen, HORZRES));
    // At most the screen height, since a taskbar can only raise the floor.
    EXPECT_LE(scene.floorY, GetDeviceCaps(screen, VERTRES));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(scene.GetCaptureSprite(), nullptr);
    EXPECT_FALSE(scene.finished);
}

// Indices outside 0..count-1 give null. With a repeated id, FindSprite returns the earliest sprite
// in the list (index 0, not 2).
TEST_F(MessageSceneTest, SpriteListLookups) {
    scene.AddSprite(new ScriptedSprite(1, 0, nullptr, 7));
    scene.AddSprite(new ScriptedSprite(1, 0, nullptr, 9));
    scene.AddSprite(new ScriptedSprite(1, 0, nullptr, 7));
    EXPECT_EQ(scene.GetSpriteCount(), 3);
    EXPECT_EQ(scene.GetSprite(-1), nullptr);
    EXPECT_EQ(scene.GetSprite(3), nullptr);
    EXPECT_EQ(scene.GetSprite(1)->id, 9);
    EXPECT_EQ(scene.FindSprite(7), scene.GetSprite(0));
    EXPECT_EQ(scene.FindSprite(9), scene.GetSprite(1));
    EXPECT_EQ(scene.FindSprite(8), nullptr);
}

// A packed delta holds a signed dx in the low 16 bits and a signed dy in the high 16. The scene
// ticks each sprite and moves it by its delta, hidden ones included: 0x00020003 moves by (+3, +2)
// to 103, 202.
TEST_F(MessageSceneTest, TickMovesEverySpriteByItsSignedDelta) {
    ScriptedSprite* left = new ScriptedSprite(kSpriteFinished, 0x0000FFF8);  // dx -8
    ScriptedSprite* up = new ScriptedSprite(5, int(0xFFFF0000));             // dy -1
    ScriptedSprite* hidden = new ScriptedSprite(kSpriteFinished, 0x00020003);
    hidden->Hide();
    scene.AddSprite(left);
    scene.AddSprite(up);
    scene.AddSprite(hidden);
    // Only the sprite in state 5 is not kSpriteFinished, so the scene keeps playing.
    EXPECT_EQ(scene.Tick(), 0);
    EXPECT_FALSE(scene.finished) << "one sprite is still playing";
    for (ScriptedSprite* s : {left, up, hidden}) {
        EXPECT_EQ(s->ticks, 1);
    }
    EXPECT_EQ(left->screenRect.left, 92);
    EXPECT_EQ(left->screenRect.top, 200);
    EXPECT_EQ(left->screenRect.right, 212);
    EXPECT_EQ(up->screenRect.left, 100);
    EXPECT_EQ(up->screenRect.top, 199);
    EXPECT_EQ(up->screenRect.bottom, 349);
    EXPECT_EQ(hidden->screenRect.left, 103);
    EXPECT_EQ(hidden->screenRect.top, 202);
    // The scene has not finished and no callback is set, so nothing is recorded.
    EXPECT_TRUE(events.empty());
}

// When every sprite is already finished, the tick finishes the scene instead of ticking. It hides
// the sprites, reports each one with kSceneSpriteChanged and the host as user data in list order,
// then opens the card.
TEST_F(MessageSceneTest, FinishesOnceWhenEverySpriteIsFinished) {
    ScriptedSprite* first = new ScriptedSprite(kSpriteFinished, 0x0000FFF8);
    ScriptedSprite* second = new ScriptedSprite(kSpriteFinished, 0);
    scene.AddSprite(first);
    scene.AddSprite(second);
    scene.SetCallback(RecordEvent);
    bool checkedAtCard = false;
    // The closer runs this check before closing the card the scene opens, so it sees the state at
    // the moment the card is up.
    CardCloser closer([&] {
        // By the time the card is up the sprites are hidden and reported.
        EXPECT_FALSE(first->shown);
        EXPECT_FALSE(second->shown);
        EXPECT_EQ(events.size(), 2u);
        EXPECT_TRUE(scene.finished);
        checkedAtCard = true;
    });
    scene.Tick();
    EXPECT_EQ(closer.cardsClosed, 1);
    EXPECT_TRUE(checkedAtCard);
    // No tick count and no move: finishing replaces the sprites' tick entirely.
    EXPECT_EQ(first->ticks, 0) << "a finishing scene does not tick its sprites";
    EXPECT_EQ(first->screenRect.left, 100);
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(events[i].userData, &host);
        EXPECT_EQ(events[i].event, kSceneSpriteChanged);
        EXPECT_EQ(events[i].data, scene.GetSprite(i));
    }

    // Once finished, further Tick or Finish calls neither reopen the card nor report again.
    scene.Tick();
    scene.Finish();
    EXPECT_EQ(closer.cardsClosed, 1) << "the card opens once";
    EXPECT_EQ(events.size(), 2u) << "the sprites are reported once";
}

TEST_F(MessageSceneTest, FinishedOnlyWhenTheFinishedRunCoversTheList) {
    ScriptedSprite* playing = new ScriptedSprite(3, 0);
    scene.AddSprite(playing);
    scene.AddSprite(new ScriptedSprite(kSpriteFinished, 0));
    CardCloser closer;
    scene.Tick();
    EXPECT_EQ(closer.cardsClosed, 0);
    // Writing the field directly, not through SetState, is enough for the next tick to see it.
    playing->state = kSpriteFinished;
    scene.Tick();
    EXPECT_EQ(closer.cardsClosed, 1);
}

// An empty list counts as every sprite finished.
TEST_F(MessageSceneTest, ASceneWithoutSpritesFinishesOnItsFirstTick) {
    CardCloser closer;
    scene.Tick();
    EXPECT_TRUE(scene.finished);
    EXPECT_EQ(closer.cardsClosed, 1);
}

// Finish works while a sprite is still playing. Without a callback it hides the sprites and opens
// the card, but records no events.
TEST_F(MessageSceneTest, FinishWithoutACallbackHidesAndOpensTheCard) {
    ScriptedSprite* sprite = new ScriptedSprite(2, 0);
    scene.AddSprite(sprite);
    CardCloser closer;
    scene.Finish();
    EXPECT_FALSE(sprite->shown);
    EXPECT_EQ(closer.cardsClosed, 1);
    EXPECT_TRUE(events.empty());
}

TEST(Scene, DestructionDeletesEverySpriteOnce) {
    int deaths = 0;
    {
        // Null window, host and path; the null path gives UNKNOWN.
        MessageScene scene(GetModuleHandleA(nullptr), nullptr, nullptr, "vic1", nullptr);
        EXPECT_STREQ(scene.characterSetName, "UNKNOWN");
        for (int i = 0; i < 3; i++) {
            // AddSprite takes ownership; the scene's destructor deletes each added sprite, so the
            // count reaches 3.
            scene.AddSprite(new ScriptedSprite(1, 0, &deaths));
        }
    }
    EXPECT_EQ(deaths, 3);
}

TEST(Scene, LongSceneNamesAreCut) {
    std::string longName(100, 'n');
    MessageScene scene(GetModuleHandleA(nullptr), nullptr, nullptr, longName.c_str(), nullptr);
    // A 100-character name is cut to exactly kMaxSceneNameLength characters.
    EXPECT_EQ(strlen(scene.sceneName), size_t(kMaxSceneNameLength));
}

}  // namespace

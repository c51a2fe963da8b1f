#include "app/application.h"

#include "gfx/palette.h"
#include "stage/stage.h"

namespace {

constexpr UINT_PTR kStageTimer = 1;
constexpr UINT kTickMs = 100;

// CARDLING_STAGE=snapshot chooses the stage that paints a picture of the
// desktop behind the sprites, where the layered one would show.
BOOL SnapshotStageWanted() {
    char value[16] = {};
    DWORD length = GetEnvironmentVariableA("CARDLING_STAGE", value, sizeof value);
    return length > 0 && length < sizeof value && lstrcmpiA(value, "snapshot") == 0;
}

}  // namespace

Application::Application(HINSTANCE instance, const char*) : instance(instance) {
    CreateHostWindow();
    InitSharedPalette(instance, hostWindow);
    SetTimer(hostWindow, kStageTimer, kTickMs, nullptr);
    StageHost host;
    host.instance = instance;
    host.window = hostWindow;
    host.playMusic = [](void* context, const char* name) {
        static_cast<Application*>(context)->PlayMusic(name);
    };
    host.context = this;
    host.snapshotWanted = SnapshotStageWanted();
    stage = new Stage(host);
    PlayMusic(nullptr);
}

Application::~Application() {
    // A notification still owed for an aborted tune will never be read now:
    // stop the current tune for real, so its temporary file goes too.
    staleNotifyCount = 0;
    StopMusic();
    KillTimer(hostWindow, kStageTimer);
    delete stage;
    stage = nullptr;
    DeleteSharedPalette();
}

BOOL Application::CreateHostWindow() {
    // No window of the user's: as a tool window it stays out of the taskbar
    // and Alt+Tab, and without a system menu Wine hands it to no window
    // manager, which would list it each time a wipe shows it.
    hostWindow = CreateWindowExA(WS_EX_TOOLWINDOW, "trail", "Cardling", WS_POPUP, 100, 100, 100, 100, nullptr, nullptr,
                                 instance, nullptr);
    if (!hostWindow)
        return FALSE;
    SetClassWord(hostWindow, 0, static_cast<WORD>(reinterpret_cast<UINT_PTR>(hostWindow)));
    SetWindowLongPtrA(hostWindow, 0, reinterpret_cast<LONG_PTR>(this));
    return TRUE;
}

void Application::Tick() {
    if (stage)
        stage->Tick();
}

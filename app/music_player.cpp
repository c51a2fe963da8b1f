// The tune: a MIDI resource copied to a temporary file and played once by the
// sequencer, which notifies the host window when it ends. The file's path is
// held as UTF-8 and meets the system in UTF-16: a temporary folder under a
// user name the ANSI code page can't spell still holds the tune.
#include "app/application.h"

#include <mmsystem.h>

#include "card/utf8_paths.h"

namespace {

constexpr const char* kDefaultTune = "IDM_MUSIC";

void CloseDevice(UINT device) {
    mciSendCommandW(device, MCI_CLOSE, 0, 0);
}

void DeleteUtf8File(const char* path) {
    wchar_t wide[MAX_PATH];
    if (WideFromUtf8(path, wide, MAX_PATH))
        DeleteFileW(wide);
}

// A file of its own in the temporary folder, holding the bytes, its path in
// `path` as UTF-8; FALSE (and no file left) when it can't be made.
BOOL WriteTempFile(const void* bytes, DWORD size, char (&path)[kUtf8PathSize]) {
    path[0] = '\0';
    wchar_t folder[MAX_PATH];
    wchar_t wide[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH || !GetTempFileNameW(folder, L"", 0, wide))
        return FALSE;
    HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    BOOL ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, size, &written, nullptr) && written == size;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (ok && Utf8FromWide(wide, path, kUtf8PathSize))
        return TRUE;
    DeleteFileW(wide);
    path[0] = '\0';
    return FALSE;
}

// Ends the tune on hand whatever notifications are owed: device closed, file gone.
void CloseTune(Application& app) {
    if (!app.musicFile[0]) {
        return;
    }
    if (app.musicDevice != kNoMusicDevice) {
        CloseDevice(app.musicDevice);
        app.musicDevice = kNoMusicDevice;
    }
    DeleteUtf8File(app.musicFile);
    app.musicFile[0] = '\0';
}

}  // namespace

void Application::PlayMusic(const char* name) {
    // Closing a device that plays with notification makes it post one more
    // notification, for the aborted play; that one must not end the new tune.
    // A tune whose device never opened owes nothing.
    if (musicFile[0] && musicDevice != kNoMusicDevice) {
        staleNotifyCount += 1;
    }
    CloseTune(*this);

    HRSRC found = FindResourceA(instance, name ? name : kDefaultTune, "MIDI");
    if (!found) {
        return;
    }
    HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        return;
    }
    BOOL written = WriteTempFile(bytes, SizeofResource(instance, found), musicFile);
    FreeResource(loaded);
    if (written) {
        OpenAndPlayMidi(hostWindow, musicFile);
    }
}

void Application::StopMusic() {
    if (staleNotifyCount > 0) {
        staleNotifyCount -= 1;
        return;
    }
    CloseTune(*this);
}

UINT Application::OpenAndPlayMidi(HWND window, const char* path) {
    wchar_t widePath[MAX_PATH];
    if (!WideFromUtf8(path, widePath, MAX_PATH))
        return MCIERR_FILE_NOT_FOUND;
    // Wine's sequencer opens its file through the ANSI code page, whatever
    // the name it is given; the short name (ASCII there) opens everywhere,
    // and where a volume keeps no short names the long one comes back.
    wchar_t shortPath[MAX_PATH];
    DWORD shortLength = GetShortPathNameW(widePath, shortPath, MAX_PATH);
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = L"sequencer";
    open.lpstrElementName = shortLength > 0 && shortLength < MAX_PATH ? shortPath : widePath;
    MCIERROR error = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error) {
        return error;
    }
    musicDevice = open.wDeviceID;

    MCI_STATUS_PARMS status = {};
    status.dwItem = MCI_SEQ_STATUS_PORT;
    error = mciSendCommandW(musicDevice, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
    // Only the MIDI mapper plays the tune as written; any other port stays silent.
    if (error || LOWORD(status.dwReturn) != LOWORD(MIDI_MAPPER)) {
        CloseDevice(musicDevice);
        musicDevice = kNoMusicDevice;
        return error;
    }

    MCI_PLAY_PARMS play = {};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    error = mciSendCommandW(musicDevice, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    if (error) {
        CloseDevice(musicDevice);
        musicDevice = kNoMusicDevice;
    }
    return error;
}

// Runs the built card executable in its copy modes, as a relaunch does.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string g_cardExe;

std::string ToWindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
    return path;
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::wstring Widen(const std::string& text) {
    int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(units > 0 ? units : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], units);
    wide.pop_back();
    return wide;
}

std::vector<char> ReadAll(const std::wstring& path) {
    std::vector<char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof(block), &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), block, block + got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

template <typename Path>
bool WaitUntilGone(const Path& path, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (!Exists(path))
            return true;
        Sleep(50);
    }
    return !Exists(path);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// Ends every process whose program lies in `folder`. Under Wine a process
// killed while it starts another can leave that one hanging in its start-up,
// holding its executable, and such a process has no image path yet: it is
// known by its program's file name alone.
void EndProgramsRunningFrom(const std::string& folder) {
    std::vector<std::wstring> names = ListFolder(Widen(folder));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (!process)
            continue;
        char image[MAX_PATH];
        DWORD size = sizeof(image);
        bool ours = QueryFullProcessImageNameA(process, 0, image, &size) &&
                    _strnicmp(image, folder.c_str(), folder.size()) == 0;
        for (const std::wstring& name : names)
            ours = ours || _wcsicmp(entry.szExeFile, name.c_str()) == 0;
        if (ours) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

class Process {
public:
    explicit Process(const std::string& program, const std::string& arguments, const char* currentFolder = nullptr)
        : Process(Widen(program), Widen(arguments), currentFolder ? Widen(currentFolder).c_str() : nullptr) {}
    Process(const std::wstring& program, const std::wstring& arguments, const wchar_t* currentFolder = nullptr) {
        std::wstring line = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        started =
            CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, currentFolder, &si, &info);
        if (started)
            CloseHandle(info.hThread);
    }
    ~Process() {
        if (started) {
            TerminateProcess(info.hProcess, 1);
            CloseHandle(info.hProcess);
        }
    }
    bool Started() const { return started; }
    // Exit code, or -1 when still running after `ms`.
    long WaitExit(DWORD ms) {
        if (WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return static_cast<long>(code);
    }
    void Kill() {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }

private:
    PROCESS_INFORMATION info = {};
    BOOL started = FALSE;
};

class CopyModes : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        folder = std::string(temp) + "copy modes " + std::to_string(GetCurrentProcessId()) + " " +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        // Process ids come round again in a new Wine session: an earlier run
        // may have left this folder behind.
        TearDown();
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        temporary = folder + "relaunch copy.tmp";
        ASSERT_TRUE(CopyFileA(g_cardExe.c_str(), temporary.c_str(), FALSE)) << g_cardExe;
        target = folder + "My Card.exe";
        WriteAll(target, "the card as it was before");
    }
    void TearDown() override {
        // A relaunched copy may still be ending, or hang in its start-up: it
        // would keep this test's output open after the test is done (a Wine
        // process inherits its starter's standard streams) and its file here.
        EndProgramsRunningFrom(folder);
        for (const std::wstring& name : ListFolder(Widen(folder)))
            DeleteFileW((Widen(folder) + name).c_str());
        RemoveDirectoryA(folder.c_str());
    }

    // Runs the temporary copy with `arguments` to its end: the target becomes
    // the program, the relaunched target in delete mode removes the temporary
    // copy, and nothing else is left beside the target.
    void ExpectWholeCopy(const std::string& arguments, const char* currentFolder = nullptr) {
        std::vector<char> expected = ReadAll(temporary);
        Process copy(temporary, arguments, currentFolder);
        ASSERT_TRUE(copy.Started());
        EXPECT_EQ(copy.WaitExit(20000), 0);
        EXPECT_EQ(ReadAll(target), expected);
        EXPECT_TRUE(WaitUntilGone(temporary, 20000));
        EXPECT_EQ(ListFolder(Widen(folder)), std::vector<std::wstring>{L"My Card.exe"});
    }

    std::string folder, temporary, target;
};

TEST_F(CopyModes, CopyReplacesTargetAndRelaunchDeletesTheTemporaryFile) {
    ExpectWholeCopy("-1 " + target);
}

TEST_F(CopyModes, CopyWaitsWhileTheTargetIsInUseAndKillingItChangesNothing) {
    // An open handle without write sharing stands for the running executable.
    HANDLE running = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    {
        Process copy(temporary, "-1 " + target);
        ASSERT_TRUE(copy.Started());
        EXPECT_EQ(copy.WaitExit(1500), -1) << "the copy must wait for the target";
        copy.Kill();
    }
    CloseHandle(running);
    std::vector<char> bytes = ReadAll(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the card as it was before");
    EXPECT_TRUE(Exists(temporary));
}

TEST_F(CopyModes, CopyFinishesOnceTheTargetIsReleased) {
    std::vector<char> expected = ReadAll(temporary);
    HANDLE running = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    Process copy(temporary, "-1 " + target);
    ASSERT_TRUE(copy.Started());
    EXPECT_EQ(copy.WaitExit(800), -1);
    CloseHandle(running);
    EXPECT_EQ(copy.WaitExit(20000), 0);
    EXPECT_EQ(ReadAll(target), expected);
    EXPECT_TRUE(WaitUntilGone(temporary, 20000));
}

TEST_F(CopyModes, ErrorsThatWaitingCantMendEndTheCopyAtOnce) {
    const std::string targets[] = {folder + "missing folder\\My Card.exe", folder + "in?valid.exe"};
    for (const std::string& unreachable : targets) {
        DWORD start = GetTickCount();
        Process copy(temporary, "-1 " + unreachable);
        ASSERT_TRUE(copy.Started());
        EXPECT_EQ(copy.WaitExit(10000), 0) << unreachable;
        EXPECT_LT(GetTickCount() - start, 10000u) << unreachable;
    }
    std::vector<std::wstring> names = ListFolder(Widen(folder));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"My Card.exe", L"relaunch copy.tmp"}));
}

TEST_F(CopyModes, ForwardSlashesSeparateTheTargetsFolders) {
    std::string slashed = target;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // Started in a folder on another file system: a copy staged in the
    // current folder could not be moved over the target.
    ExpectWholeCopy("-1 " + slashed, "Z:\\dev\\shm");
}

// A copy started, then killed at points spread over the time a whole copy
// takes.
TEST_F(CopyModes, KillingACopyAtAnyPointLeavesTheTargetWholeAndNoOldStagingFile) {
    std::vector<char> before = ReadAll(target);
    std::vector<char> expected = ReadAll(temporary);
    // What a copy killed in an earlier session left: its staging file, named
    // after a process that has ended.
    WriteAll(target + ".7ffffff0-0.partial", "half a copy");
    // A whole copy elsewhere, timed; its relaunch deletes its temporary copy.
    std::string timing = folder + "timing.tmp";
    ASSERT_TRUE(CopyFileA(g_cardExe.c_str(), timing.c_str(), FALSE));
    DWORD start = GetTickCount();
    {
        Process timed(timing, "-1 " + folder + "timing.exe");
        ASSERT_EQ(timed.WaitExit(20000), 0);
    }
    DWORD whole = GetTickCount() - start;
    WaitUntilGone(timing, 20000);
    std::vector<std::string> copies;
    for (DWORD step = 0; step < 6; ++step) {
        // Each run its own temporary copy: one that finishes relaunches the
        // target, which deletes it.
        std::string copyPath = folder + "copy " + std::to_string(step) + ".tmp";
        ASSERT_TRUE(CopyFileA(g_cardExe.c_str(), copyPath.c_str(), FALSE));
        copies.push_back(copyPath);
        Process copy(copyPath, "-1 " + target);
        ASSERT_TRUE(copy.Started());
        Sleep(whole * step / 5);
        copy.Kill();
        std::vector<char> now = ReadAll(target);
        EXPECT_TRUE(now == before || now == expected) << "killed at step " << step << ": " << now.size() << " bytes";
    }
    // The timed copy's relaunch may still be ending after it deleted its
    // temporary copy, and a running program's file can't be deleted.
    EndProgramsRunningFrom(folder);
    DeleteFileA((folder + "timing.exe").c_str());
    for (const std::string& copyPath : copies) {
        if (!WaitUntilGone(copyPath, 3000))
            DeleteFileA(copyPath.c_str());
    }
    // The next copy removes the staging files the killed ones left.
    ExpectWholeCopy("-1 " + target);
}

// Names a card may be saved under in any country. This test runs under a
// code page (1255) that holds none of them, so that only a program that
// takes its paths and command line wide can find them.
const wchar_t* const kNamesInAnyScript[] = {
    L"\u041E\u0442\u043A\u0440\u044B\u0442\u043A\u0430",  // Открытка
    L"\u30AB\u30FC\u30C9",                                // カード
    L"No\u00EBl \u20AC",
};

// Removes a folder and the files in it.
void RemoveFolder(const std::wstring& folder) {
    for (const std::wstring& name : ListFolder(folder))
        DeleteFileW((folder + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

bool AnsiCodePageHolds(const wchar_t* text) {
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lost);
    return !lost;
}

// The temporary copy and its target both in a folder of that name: the copy
// finds its own path, replaces the target and the relaunched target deletes
// the copy.
TEST_F(CopyModes, PathsInAnyScriptGoAllTheWayRound) {
    std::vector<char> expected = ReadAll(temporary);
    for (const wchar_t* const& name : kNamesInAnyScript) {
        SCOPED_TRACE(&name - kNamesInAnyScript);
        ASSERT_FALSE(AnsiCodePageHolds(name)) << "code page " << GetACP();
        std::wstring inner = Widen(folder) + name + L"\\";
        RemoveFolder(inner);  // left by an earlier run
        ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
        std::wstring copy = inner + name + L" relaunch.tmp";
        std::wstring wideTarget = inner + name + L".exe";
        ASSERT_TRUE(CopyFileW(Widen(g_cardExe).c_str(), copy.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(Widen(target).c_str(), wideTarget.c_str(), FALSE));
        {
            Process run(copy, L"-1 " + wideTarget);
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.WaitExit(20000), 0);
        }
        EXPECT_EQ(ReadAll(wideTarget), expected);
        EXPECT_TRUE(WaitUntilGone(copy, 20000));
        // The relaunched target may still be ending after it deleted the copy.
        EndProgramsRunningFrom(folder);
        EXPECT_EQ(ListFolder(inner), std::vector<std::wstring>{wideTarget.substr(inner.size())});
        RemoveFolder(inner);
    }
}

TEST_F(CopyModes, ModeWithoutPathEndsAtOnceAndTouchesNothing) {
    for (const char* arguments : {"-1", "-2", "-1 ", "-2 "}) {
        Process run(temporary, arguments);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.WaitExit(5000), 0) << arguments;
    }
    EXPECT_EQ(ListFolder(Widen(folder)).size(), 2u);
    std::vector<char> bytes = ReadAll(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the card as it was before");
}

TEST_F(CopyModes, DeleteOfAMissingFileEndsPromptly) {
    DWORD start = GetTickCount();
    Process run(temporary, "-2 " + folder + "no such file.tmp");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(5000), 0);
    EXPECT_LT(GetTickCount() - start, 5000u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: app_copy_modes_test CARDLING.EXE\n");
        return 2;
    }
    g_cardExe = ToWindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}

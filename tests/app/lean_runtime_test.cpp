// Linked as the card is (its flags, its runtime replacement, the static
// runtime), using standard facilities that fail through every throw helper:
// the link itself shows that none of them brings the runtime's own helpers in
// next to the replacement. Run, each failure must end the process as an
// uncaught exception would.
#include <windows.h>

#include <bits/functexcept.h>
#include <stdio.h>

#include <bitset>
#include <string>
#include <vector>

namespace {

struct Failure {
    const char* name;
    void (*cause)();
};

volatile size_t huge = size_t(-1) / 2;

const Failure failures[] = {
    {"std::stoi of a word",
     [] {
         std::stoi("card");
     }},
    {"std::stoi out of range",
     [] {
         std::stoi("99999999999");
     }},
    {"vector::at past the end",
     [] {
         std::vector<int>(2).at(huge);
     }},
    {"string::substr past the end",
     [] {
         std::string("card").substr(huge);
     }},
    {"string::reserve beyond max_size",
     [] {
         std::string().reserve(huge * 2 + 1);
     }},
    {"string from a null pointer",
     [] {
         std::string(static_cast<const char*>(nullptr));
     }},
    {"bitset::to_ulong overflow",
     [] {
         std::bitset<64>().set().to_ulong();
     }},
    {"allocator beyond max_size",
     [] {
         static_cast<void>(std::allocator<int>().allocate(huge));
     }},
    {"bad_exception",
     [] {
         std::__throw_bad_exception();
     }},
    {"bad_cast",
     [] {
         std::__throw_bad_cast();
     }},
    {"bad_typeid",
     [] {
         std::__throw_bad_typeid();
     }},
    {"domain_error",
     [] {
         std::__throw_domain_error("");
     }},
    {"runtime_error",
     [] {
         std::__throw_runtime_error("");
     }},
    {"range_error",
     [] {
         std::__throw_range_error("");
     }},
    {"underflow_error",
     [] {
         std::__throw_underflow_error("");
     }},
    {"bad_array_new_length",
     [] {
         std::__throw_bad_array_new_length();
     }},
};

// Runs this program on failure `index` and returns its exit code.
DWORD RunFailure(size_t index) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[MAX_PATH + 32];
    snprintf(command, sizeof(command), "\"%s\" %u", self, unsigned(index));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;  // no abort message on our stream
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        failures[atoi(argv[1])].cause();
        return 0;
    }
    int wrong = 0;
    for (size_t i = 0; i < sizeof(failures) / sizeof(failures[0]); i++) {
        DWORD code = RunFailure(i);
        // abort() ends the process with exit code 3.
        if (code != 3) {
            printf("FAIL: %s ended with %lu, not by abort\n", failures[i].name, code);
            wrong++;
        }
    }
    return wrong ? 1 : 0;
}

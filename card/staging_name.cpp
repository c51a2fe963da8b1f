#include "card/staging_name.h"

#include <cstring>

namespace {

constexpr char kStagingEnd[] = ".partial";
// A 32-bit number in hexadecimal.
constexpr size_t kMaxHexDigits = 8;

// Reads lower-case hexadecimal digits, as printf's %x writes them; the end
// of them, or null without any or with too many.
const char* ParseHex(const char* text, uint32_t* value) {
    const char* start = text;
    *value = 0;
    for (;; ++text) {
        char c = *text;
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        if (static_cast<size_t>(text - start) == kMaxHexDigits)
            return nullptr;
        *value = *value << 4 | static_cast<uint32_t>(digit);
    }
    return text == start ? nullptr : text;
}

// Writes `value` as printf's %x does (no leading zeros); the end of it.
char* WriteHex(uint32_t value, char* at) {
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        *at++ = "0123456789abcdef"[value >> shift & 0xF];
    return at;
}

}  // namespace

void StagingSuffix(uint32_t processId, uint32_t counter, char (&suffix)[kStagingSuffixSize]) {
    char* at = suffix;
    *at++ = '.';
    at = WriteHex(processId, at);
    *at++ = '-';
    at = WriteHex(counter, at);
    std::memcpy(at, kStagingEnd, sizeof kStagingEnd);
}

bool ParseStagingName(const char* name, const char* target, uint32_t* processId) {
    size_t targetLength = std::strlen(target);
    if (targetLength == 0 || std::strncmp(name, target, targetLength) != 0)
        return false;
    const char* at = name + targetLength;
    uint32_t id = 0, counter = 0;
    if (*at != '.' || !(at = ParseHex(at + 1, &id)) || *at != '-' || !(at = ParseHex(at + 1, &counter)))
        return false;
    if (std::strcmp(at, kStagingEnd) != 0)
        return false;
    *processId = id;
    return true;
}

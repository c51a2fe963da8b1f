#include "card/staging_name.h"

#include <cstdio>

namespace {

constexpr char kStagingEnd[] = ".partial";
// A 32-bit number in hexadecimal.
constexpr size_t kMaxHexDigits = 8;

// Reads lower-case hexadecimal digits at `text[at]`, as printf's %x writes
// them; the position after them, or npos without any or with too many.
size_t ParseHex(const std::string& text, size_t at, uint32_t* value) {
    size_t start = at;
    *value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        if (at - start == kMaxHexDigits)
            return std::string::npos;
        *value = *value << 4 | static_cast<uint32_t>(digit);
    }
    return at == start ? std::string::npos : at;
}

}  // namespace

std::string StagingSuffix(uint32_t processId, uint32_t counter) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%x-%x%s", static_cast<unsigned>(processId), static_cast<unsigned>(counter),
                  kStagingEnd);
    return suffix;
}

bool ParseStagingName(const std::string& name, const std::string& target, uint32_t* processId) {
    if (target.empty() || name.compare(0, target.size(), target) != 0)
        return false;
    size_t at = target.size();
    if (at >= name.size() || name[at] != '.')
        return false;
    uint32_t id = 0, counter = 0;
    at = ParseHex(name, at + 1, &id);
    if (at == std::string::npos || at >= name.size() || name[at] != '-')
        return false;
    at = ParseHex(name, at + 1, &counter);
    if (at == std::string::npos || name.compare(at, std::string::npos, kStagingEnd) != 0)
        return false;
    *processId = id;
    return true;
}

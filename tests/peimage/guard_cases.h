// Card-like executables for the rewriter's tests and seeds, and one crafted
// file for each guard of the rewriter, each meeting that guard alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peimage/pe_builder.h"

extern const std::string kGreeting;

// The card's kinds of resource, its greeting among them.
std::vector<BuiltResource> CardResources(const std::string& greeting);

uint32_t At(const std::vector<uint8_t>& file, size_t at);
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at, uint32_t value);

struct GuardCase {
    const char* reason;  // the rewriter's exact refusal
    std::vector<uint8_t> file;
    uint32_t greetingSize;  // 0: refused on opening; else on writing a greeting this long
};
std::vector<GuardCase> GuardCases();

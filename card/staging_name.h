// The names of the safe writer's staging files, shared by its Windows and
// POSIX implementations so that both take the same files for stale ones. A
// staging file is named TARGET.<process id>-<n>.partial, both numbers in
// lower-case hexadecimal as the writer prints them; the process id lets a
// later write tell the file of a killed writer from that of a running one.
// Plain string code, no Windows types.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest suffix and its NUL.
constexpr size_t kStagingSuffixSize = 32;

// What a writer appends to its target's path: ".<process id>-<n>.partial".
void StagingSuffix(uint32_t processId, uint32_t counter, char (&suffix)[kStagingSuffixSize]);

// True when `name` is a staging file name of the target named `target` (both
// names without their folder, byte for byte as the file system spells them);
// `processId` then holds the writer's process id.
bool ParseStagingName(const char* name, const char* target, uint32_t* processId);

// The names of the safe writer's staging files, shared by its Windows and
// POSIX implementations so that both take the same files for stale ones. A
// staging file is named TARGET.<process id>-<n>.partial, both numbers in
// lower-case hexadecimal as the writer prints them; the process id lets a
// later write tell the file of a killed writer from that of a running one.
// Plain string code, no Windows types.
#pragma once

#include <cstdint>
#include <string>

// What a writer appends to its target's path: ".<process id>-<n>.partial".
std::string StagingSuffix(uint32_t processId, uint32_t counter);

// True when `name` is a staging file name of the target named `target` (both
// names without their folder, byte for byte as the file system spells them);
// `processId` then holds the writer's process id.
bool ParseStagingName(const std::string& name, const std::string& target, uint32_t* processId);

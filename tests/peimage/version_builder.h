// Version resources (VS_VERSIONINFO trees) built node by node, for the tests
// and the fuzzer's seeds of the version reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One node as the resource compiler writes it: header, key, value and
// children, each child starting on a 4-byte boundary of the resource.
std::vector<uint8_t> VersionNode(const std::u16string& key, const std::vector<uint8_t>& value, uint16_t valueLength,
                                 uint16_t type, const std::vector<std::vector<uint8_t>>& children = {});

// A text value, its length counted in characters with the NUL, as windres
// and rc write it.
std::vector<uint8_t> VersionString(const std::u16string& key, const std::u16string& text);

// A string table of one language and code page ("040904B0").
std::vector<uint8_t> VersionTable(const std::u16string& language, const std::vector<std::vector<uint8_t>>& strings);

// A whole version resource: fixed file information, the string tables and a
// translation.
std::vector<uint8_t> VersionInfo(const std::vector<std::vector<uint8_t>>& tables);

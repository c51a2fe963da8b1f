// The version resource (RT_VERSION 1, a VS_VERSIONINFO tree): what Windows
// shows in a file's properties, and where a card says which message
// encodings it reads. Every node is a 6-byte header (length, value length,
// type: 1 for text), a NUL-terminated UTF-16 key, its value and its children,
// each of the last three starting on a 4-byte boundary. No Windows types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t kVersionResourceType = 16;
constexpr uint16_t kVersionResourceId = 1;

// The key under which a card lists the encodings its greeting may be stored
// in, separated by spaces: "windows-1252 utf-8" for a card that reads the
// UTF-8 form. res/cardling.rc writes it.
constexpr char16_t kMessageEncodingsKey[] = u"MessageEncodings";

// The text of `key` in the first string table of the version resource `data`
// that holds it. False when there is none, or the tree is malformed on the
// way to it.
bool FindVersionString(const uint8_t* data, size_t size, const std::u16string& key, std::u16string* value);

// True when the version resource `data` lists "utf-8" under
// kMessageEncodingsKey: the card reads greetings stored as UTF-8 behind the
// mark. Cards made before that have no such value.
bool ReadsUtf8Messages(const uint8_t* data, size_t size);

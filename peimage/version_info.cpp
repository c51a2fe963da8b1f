#include "peimage/version_info.h"

namespace {

constexpr size_t kHeaderSize = 6;
constexpr uint16_t kTextType = 1;

// One node of the tree, as offsets into the resource data; every part lies
// inside the node's own length.
struct VersionNode {
    size_t end = 0;
    std::u16string key;
    size_t value = 0;
    size_t valueBytes = 0;
    size_t children = 0;
};

uint16_t ReadU16(const uint8_t* data, size_t at) {
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

size_t AlignUp4(size_t at) {
    return (at + 3) & ~size_t{3};
}

// Reads the node at `at`, which must end by `limit`.
bool ReadNode(const uint8_t* data, size_t limit, size_t at, VersionNode* node) {
    if (at > limit || limit - at < kHeaderSize)
        return false;
    size_t length = ReadU16(data, at);
    size_t valueLength = ReadU16(data, at + 2);
    uint16_t type = ReadU16(data, at + 4);
    if (length < kHeaderSize || length > limit - at)
        return false;
    node->end = at + length;
    node->key.clear();
    size_t cursor = at + kHeaderSize;
    for (;; cursor += 2) {
        if (node->end - cursor < 2)
            return false;
        char16_t c = ReadU16(data, cursor);
        if (c == 0)
            break;
        node->key += c;
    }
    node->value = AlignUp4(cursor + 2);
    // Some writers count a text value in bytes rather than characters: the
    // value never reaches past its node either way.
    size_t valueBytes = type == kTextType ? valueLength * 2 : valueLength;
    if (node->value > node->end)
        node->value = node->end;
    node->valueBytes = valueBytes < node->end - node->value ? valueBytes : node->end - node->value;
    node->children = AlignUp4(node->value + node->valueBytes);
    return true;
}

// Finds the child of `parent` named `key`.
bool FindChild(const uint8_t* data, const VersionNode& parent, const std::u16string& key, VersionNode* child) {
    for (size_t at = parent.children; at < parent.end;) {
        if (!ReadNode(data, parent.end, at, child))
            return false;
        if (child->key == key)
            return true;
        at = AlignUp4(child->end);
    }
    return false;
}

std::u16string TextValue(const uint8_t* data, const VersionNode& node) {
    std::u16string text;
    for (size_t at = node.value; at + 2 <= node.value + node.valueBytes; at += 2) {
        char16_t c = ReadU16(data, at);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

}  // namespace

bool FindVersionString(const uint8_t* data, size_t size, const std::u16string& key, std::u16string* value) {
    VersionNode root, strings;
    if (!ReadNode(data, size, 0, &root) || root.key != u"VS_VERSION_INFO" ||
        !FindChild(data, root, u"StringFileInfo", &strings))
        return false;
    VersionNode table, entry;
    for (size_t at = strings.children; at < strings.end; at = AlignUp4(table.end)) {
        if (!ReadNode(data, strings.end, at, &table))
            return false;
        if (FindChild(data, table, key, &entry)) {
            *value = TextValue(data, entry);
            return true;
        }
    }
    return false;
}

bool ReadsUtf8Messages(const uint8_t* data, size_t size) {
    std::u16string encodings;
    if (!FindVersionString(data, size, kMessageEncodingsKey, &encodings))
        return false;
    // A word of the space-separated list, not part of one.
    std::u16string padded = u" " + encodings + u" ";
    return padded.find(u" utf-8 ") != std::u16string::npos;
}

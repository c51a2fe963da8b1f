/*
 * Builds version-resource byte trees for tests, one node at a time, with children built first and
 * handed to their parent as finished byte vectors. Each node is a 6-byte header, its key as UTF-16
 * little-endian text with a NUL, padding, its value and its children. The header is written last,
 * once the node's total size is known. VersionInfo nests StringFileInfo and VarFileInfo under a
 * root node that carries a 52-byte fixed block.
 */
#include "tests/peimage/version_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pads with zero bytes to the next multiple of 4 of the node's own length, so key, value and each
// child start 4-byte aligned within the node.
void Pad4(Bytes* bytes) {
    while (bytes->size() % 4)
        bytes->push_back(0);
}

// Writes each UTF-16 unit low byte first and always appends a NUL unit, so "utf-8" takes 12 bytes.
void PutText(const std::u16string& text, Bytes* bytes) {
    for (char16_t c : text + u'\0') {
        bytes->push_back(static_cast<uint8_t>(c));
        bytes->push_back(static_cast<uint8_t>(c >> 8));
    }
}

}  // namespace

Bytes VersionNode(const std::u16string& key, const Bytes& value, uint16_t valueLength, uint16_t type,
                  const std::vector<Bytes>& children) {
    // Six zero bytes reserve the header (size, value length, type); they are filled in once the
    // node is complete.
    Bytes node(6, 0);
    PutText(key, &node);
    Pad4(&node);
    node.insert(node.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Pad4(&node);
        node.insert(node.end(), child.begin(), child.end());
    }
    // Only the low 16 bits of the size are kept. VersionString(u"ProductName", u"Cardling") gives
    // 6 + 24 key bytes, padded to 32, plus 18 value bytes, which is 50.
    node[0] = static_cast<uint8_t>(node.size());
    node[1] = static_cast<uint8_t>(node.size() >> 8);
    node[2] = static_cast<uint8_t>(valueLength);
    node[3] = static_cast<uint8_t>(valueLength >> 8);
    // Only the type's low byte is written; the high byte stays zero, which is enough for the 0 and
    // 1 passed here.
    node[4] = static_cast<uint8_t>(type);
    return node;
}

Bytes VersionString(const std::u16string& key, const std::u16string& text) {
    Bytes value;
    PutText(text, &value);
    // Value length counts characters with the NUL, so "Cardling" gives 9 while its value takes 18
    // bytes; type 1 marks text.
    return VersionNode(key, value, static_cast<uint16_t>(text.size() + 1), 1);
}

Bytes VersionTable(const std::u16string& language, const std::vector<Bytes>& strings) {
    return VersionNode(language, {}, 0, 1, strings);
}

Bytes VersionInfo(const std::vector<Bytes>& tables) {
    Bytes fixed(52, 0);
    fixed[0] = 0xBD, fixed[1] = 0x04, fixed[2] = 0xEF, fixed[3] = 0xFE;
    Bytes translation = {0x09, 0x04, 0xB0, 0x04};
    // The translation is a 4-byte binary value (type 0) whose length is given in bytes.
    Bytes variables = VersionNode(u"VarFileInfo", {}, 0, 1, {VersionNode(u"Translation", translation, 4, 0)});
    return VersionNode(u"VS_VERSION_INFO", fixed, 52, 0, {VersionNode(u"StringFileInfo", {}, 0, 1, tables), variables});
}

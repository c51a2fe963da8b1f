/*
 * Checks how the version reader decides whether a card reads its messages as UTF-8, and that a
 * damaged resource is refused without reading outside it. ReadsUtf8Messages answers from the
 * kMessageEncodingsKey string in any string table. FindVersionString is the lookup it rests on.
 * Test resources come from version_builder, so each case changes one thing in an otherwise
 * well-formed tree. The second test cuts and corrupts a good resource and relies on sanitizers to
 * flag any read outside the buffer.
 */
#include "peimage/version_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peimage/version_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lets each case be written as a byte vector; an empty vector passes whatever data() returns with
// size 0.
bool ReadsUtf8(const Bytes& version) {
    return ReadsUtf8Messages(version.data(), version.size());
}

struct PromiseCase {
    const char* name;
    Bytes version;
    bool utf8;
};

TEST(VersionInfo, ACardReadsUtf8OnlyWhereItsVersionSaysSo) {
    Bytes product = VersionString(u"ProductName", u"Cardling");
    Bytes bytesCounted = VersionString(kMessageEncodingsKey, u"utf-8");
    // Only the low byte of the value length changes, from 6 characters to 12 bytes; the high byte
    // is already zero.
    bytesCounted[2] = 12;  // the value's length in bytes, as some writers count it
    // "utf-8" must appear as a whole space-separated word of this key's value, in any table. The
    // tree's root must carry the version key, and a missing or empty resource reads as false.
    const PromiseCase cases[] = {
        {"both encodings",
         VersionInfo(
             {VersionTable(u"040904B0", {product, VersionString(kMessageEncodingsKey, u"windows-1252 utf-8")})}),
         true},
        {"utf-8 alone", VersionInfo({VersionTable(u"040904B0", {VersionString(kMessageEncodingsKey, u"utf-8")})}),
         true},
        {"in the second table",
         VersionInfo({VersionTable(u"040904E4", {product}),
                      VersionTable(u"040C04B0", {VersionString(kMessageEncodingsKey, u"utf-8")})}),
         true},
        {"length in bytes", VersionInfo({VersionTable(u"040904B0", {bytesCounted})}), true},
        {"windows-1252 only",
         VersionInfo({VersionTable(u"040904B0", {VersionString(kMessageEncodingsKey, u"windows-1252")})}), false},
        {"part of a word",
         VersionInfo({VersionTable(u"040904B0", {VersionString(kMessageEncodingsKey, u"not-utf-8 utf-8x")})}), false},
        {"another key", VersionInfo({VersionTable(u"040904B0", {VersionString(u"Comments", u"utf-8")})}), false},
        {"a card made before", VersionInfo({VersionTable(u"040904E4", {product})}), false},
        {"no string tables", VersionInfo({}), false},
        {"not a version resource",
         VersionNode(u"VS_VERSION", {}, 0, 0, {VersionString(kMessageEncodingsKey, u"utf-8")}), false},
        {"empty", {}, false},
    };
    for (const PromiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadsUtf8(c.version), c.utf8);
    }
}

// Cut short or with a length that reaches past its parent, the tree is
// refused before anything outside it is read (the sanitizers watch).
TEST(VersionInfo, NeverReadsPastTheResource) {
    Bytes full = VersionInfo({VersionTable(u"040904B0", {VersionString(kMessageEncodingsKey, u"windows-1252 utf-8")})});
    // The intact resource must pass first; otherwise every refusal below would prove nothing.
    ASSERT_TRUE(ReadsUtf8(full));
    // Every strict prefix, including the empty one, is refused, since each cuts off part of the
    // value the answer depends on.
    for (size_t size = 0; size < full.size(); ++size) {
        Bytes cut(full.begin(), full.begin() + size);
        // Asks the vector to drop spare capacity, so the cut ends as close to the end of its
        // allocation as possible and a read past it is more likely to be caught.
        cut.shrink_to_fit();
        EXPECT_FALSE(ReadsUtf8(cut)) << size;
    }
    // Every 16-bit field is 2-byte aligned in the builder's output, so overwriting each even pair
    // with 0xFFFF hits every size and length field in turn, plus text.
    for (size_t at = 0; at + 1 < full.size(); at += 2) {
        Bytes changed = full;
        changed[at] = 0xFF, changed[at + 1] = 0xFF;
        std::u16string value;
        // The result is ignored; this loop only asks that the lookup return without reading
        // outside the changed buffer.
        FindVersionString(changed.data(), changed.size(), kMessageEncodingsKey, &value);
    }
}

}  // namespace

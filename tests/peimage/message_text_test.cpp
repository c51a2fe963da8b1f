#include "peimage/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The literal's bytes, NULs inside it included.
template <size_t N>
std::vector<uint8_t> Bytes(const char (&text)[N]) {
    return std::vector<uint8_t>(text, text + N - 1);
}

std::u16string Decoded(const std::vector<uint8_t>& bytes) {
    return DecodeMessage(bytes.data(), bytes.size());
}

struct StoredCase {
    const char* name;
    std::u16string text;
    std::vector<uint8_t> stored;
};

// Every greeting that fits Windows-1252 is stored as earlier cards stored it;
// the rest as UTF-8 behind its mark. Each reads back as it was.
TEST(MessageText, StoresWindows1252WhenItFitsAndUtf8Otherwise) {
    const StoredCase cases[] = {
        {"ascii", u"Merry Christmas", Bytes("Merry Christmas")},
        {"latin", u"Joyeux No\u00EBl\r\n5 \u20AC", Bytes("Joyeux No\xEBl\r\n5 \x80")},
        {"cyrillic", u"\u0421 \u0420", Bytes("\xEF\xBB\xBF\xD0\xA1 \xD0\xA0")},
        {"japanese", u"\u3042\u20AC", Bytes("\xEF\xBB\xBF\xE3\x81\x82\xE2\x82\xAC")},
        {"astral", u"\U0001F384!", Bytes("\xEF\xBB\xBF\xF0\x9F\x8E\x84!")},
        // Its Windows-1252 bytes would read as the mark.
        {"mark look-alike", u"\u00EF\u00BB\u00BFa",
         Bytes("\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBF"
               "a")},
        {"mark look-alike later", u"a\u00EF\u00BB\u00BF", Bytes("a\xEF\xBB\xBF")},
        {"empty", u"", Bytes("")},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeMessage(c.text), c.stored);
        EXPECT_EQ(Decoded(c.stored), c.text);
    }
}

struct ReadCase {
    const char* name;
    std::vector<uint8_t> stored;
    std::u16string text;
};

TEST(MessageText, ReadsUpToTheFirstNulAndNeverMisreads) {
    const ReadCase cases[] = {
        {"nul ends", Bytes("Hi\0there"), u"Hi"},
        {"undefined 1252 byte", Bytes("a\x81z"), u"a\uFFFDz"},
        {"no mark: utf-8 bytes are 1252", Bytes("\xD0\xA1"), u"\u00D0\u00A1"},
        {"bad utf-8",
         Bytes("\xEF\xBB\xBF"
               "a\xC0\x80z\xE3\x81"),
         u"a\uFFFD\uFFFDz\uFFFD\uFFFD"},
        {"utf-8 surrogate", Bytes("\xEF\xBB\xBF\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"},
        {"mark alone", Bytes("\xEF\xBB\xBF"), u""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.stored), c.text);
    }
}

TEST(MessageText, ReadsAtMostTheLimitInUnitsNeverHalfAPair) {
    std::u16string full(kMaxMessageUnits, u'x');
    EXPECT_EQ(Decoded(EncodeMessage(full + u"y")), full);
    // A character outside the Basic Multilingual Plane that would end one
    // unit past the limit is left out whole.
    std::u16string almost(kMaxMessageUnits - 1, u'\u0416');
    EXPECT_EQ(Decoded(EncodeMessage(almost + u"\U0001F384")), almost);
    EXPECT_EQ(Decoded(EncodeMessage(almost + u"z")).size(), kMaxMessageUnits);
}

TEST(MessageText, StoresAnUnpairedSurrogateAsTheReplacementCharacter) {
    std::u16string lone = u"a";
    lone += static_cast<char16_t>(0xD83C);
    EXPECT_EQ(EncodeMessage(lone), Bytes("\xEF\xBB\xBF"
                                         "a\xEF\xBF\xBD"));
    EXPECT_FALSE(FitsWindows1252(lone));
    EXPECT_TRUE(FitsWindows1252(u"\u0178\u00FF"));
}

}  // namespace

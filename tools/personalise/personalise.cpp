/*
 * Builds new greetings, checks them and splices them into a card executable. A NewMessage holds
 * the text as UTF-16 for the length and content checks, and also the exact bytes to store;
 * MessageFromUtf8 and MessageFromStoredBytes fill both. ReadMessage takes the stored greeting from
 * the message resource. PersonaliseCopy replaces that resource and refuses UTF-8-marked bytes when
 * the card's version resource doesn't list them. It then writes the image to memory and reads the
 * resource back before it reports success.
 */
#include "tools/personalise/personalise.h"

#include <cstdio>
#include <cstring>

#include "peimage/exe_rewriter.h"
#include "peimage/message_resource.h"
#include "peimage/message_text.h"
#include "peimage/version_info.h"
#include "tools/personalise/utf8_text.h"

namespace {

const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// False, with the reason, for a text the card can't hold.
bool CheckText(const std::u16string& text, std::string* error) {
    // Checks run on the UTF-16 form, so the limit counts units: a surrogate pair counts two, and a
    // line break counts two once the caller has turned it into CR LF.
    if (text.empty()) {
        *error = "the message is empty";
        return false;
    }
    // A NUL would cut the greeting short, because ReadMessage stops at the first zero byte.
    if (text.find(u'\0') != std::u16string::npos) {
        *error = "the message contains a NUL character";
        return false;
    }
    if (text.size() > kMaxMessageUnits) {
        // 200 bytes hold the fixed text and both numbers; snprintf truncates rather than
        // overflows.
        char reason[200];
        std::snprintf(reason, sizeof reason,
                      "the message is %zu UTF-16 units long, over the card's limit of %zu (a line break counts two, "
                      "as does a character beyond U+FFFF)",
                      text.size(), kMaxMessageUnits);
        *error = reason;
        return false;
    }
    return true;
}

// True when the card's version resource promises that it reads greetings
// stored as UTF-8.
bool ReadsUtf8(const ExeRewriter& image) {
    uint32_t size = 0;
    // A card with no version resource counts as reading Windows-1252 only.
    const uint8_t* version =
        image.FindResourceData(ResourceIdKey(kVersionResourceType), ResourceIdKey(kVersionResourceId), &size);
    return version && ReadsUtf8Messages(version, size);
}

// Why a card that reads only Windows-1252 greetings can't take `message`.
std::string WhyNotForThisCard(const NewMessage& message) {
    // When no character needs UTF-8, the reason given is the mark itself, as when cp1252 input
    // starts with EF BB BF.
    std::string needs = FirstCharacterBeyondWindows1252(message.text);
    needs = needs.empty() ? "the message is stored as UTF-8 behind the mark EF BB BF"
                          : "the message needs UTF-8 for " + needs;
    return needs + ", which this card can't read: its version resource lists no utf-8 under MessageEncodings "
                   "(cards from version 1.1.0 on read it)";
}

}  // namespace

// Each CR LF pair, lone CR and lone LF becomes one lineBreak. The CR of a pair is skipped and its
// LF emits the break, so a\r\nb\rc becomes a\r\nb\r\nc with "\r\n". The reserve allows for one
// byte in eight to grow.
std::string WithLineBreaks(const std::string& text, const char* lineBreak) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\r' || text[i] == '\n')
            result += lineBreak;
        else
            result += text[i];
    }
    return result;
}

// At most one line end is removed, and CR LF goes as a pair: a\n\n becomes a\n, and a\r\n becomes
// a.
std::string WithoutFinalLineEnd(const std::string& text) {
    size_t size = text.size();
    if (size >= 2 && text.compare(size - 2, 2, "\r\n") == 0)
        return text.substr(0, size - 2);
    if (size >= 1 && (text[size - 1] == '\n' || text[size - 1] == '\r'))
        return text.substr(0, size - 1);
    return text;
}

bool MessageFromUtf8(const std::string& text, NewMessage* message, std::string* error) {
    // A failed conversion points to --encoding cp1252 for input that isn't valid UTF-8.
    if (!Utf8ToUtf16(text, &message->text, error)) {
        *error += " (Windows-1252 text needs --encoding cp1252)";
        return false;
    }
    if (!CheckText(message->text, error))
        return false;
    // The stored bytes come from the checked UTF-16 text, so text and stored describe the same
    // message.
    message->stored = EncodeMessage(message->text);
    return true;
}

bool MessageFromStoredBytes(const std::string& bytes, NewMessage* message, std::string* error) {
    message->text.clear();
    // Bytes that begin with the mark are decoded as UTF-8 after it, with sizeof kUtf8Mark as the
    // mark's length.
    if (IsUtf8Message(Bytes(bytes), bytes.size())) {
        if (!Utf8ToUtf16(bytes.substr(sizeof kUtf8Mark), &message->text, error)) {
            *error += " (after the UTF-8 mark EF BB BF that begins the message)";
            return false;
        }
    } else {
        // As the card reads them; a byte Windows-1252 leaves undefined is
        // stored all the same, and shows as a replacement character.
        for (char byte : bytes) {
            char16_t c = Windows1252Character(static_cast<uint8_t>(byte));
            // A zero from Windows1252Character for a nonzero byte marks an undefined code, which
            // becomes U+FFFD. A zero byte stays NUL, so CheckText refuses it.
            message->text += c || !byte ? c : u'\uFFFD';
        }
    }
    if (!CheckText(message->text, error))
        return false;
    // The bytes are stored exactly as given, mark included. The decoded text serves only the
    // checks.
    message->stored.assign(bytes.begin(), bytes.end());
    return true;
}

bool ReadMessage(ByteView file, std::string* message, std::string* error) {
    ExeRewriter image;
    if (!image.OpenForReading(file)) {
        *error = image.Error();
        return false;
    }
    uint32_t size = 0;
    const uint8_t* stored = image.FindResourceData(kMessageResourceType, ResourceIdKey(kMessageResourceId), &size);
    if (!stored) {
        *error = "the executable has no MSGTEXT 101 greeting";
        return false;
    }
    // The greeting ends at the first NUL or at the end of the resource, whichever comes first.
    const void* nul = std::memchr(stored, 0, size);
    size_t length = nul ? static_cast<const uint8_t*>(nul) - stored : size;
    message->assign(reinterpret_cast<const char*>(stored), length);
    return true;
}

bool PersonaliseCopy(ByteView file, const NewMessage& message, MemorySink* copy, std::string* error) {
    ExeRewriter image;
    if (!image.Open(file)) {
        *error = image.Error();
        return false;
    }
    const std::vector<uint8_t>& stored = message.stored;
    // Windows-1252 bytes suit any card; only UTF-8-marked bytes need the version check.
    if (IsUtf8Message(stored.data(), stored.size()) && !ReadsUtf8(image)) {
        *error = WhyNotForThisCard(message);
        return false;
    }
    const char* name = ResourceIdKey(kMessageResourceId);
    uint32_t size = static_cast<uint32_t>(stored.size());
    if (!image.ReplaceResourceData(kMessageResourceType, name, stored.data(), size)) {
        *error = "the executable has no MSGTEXT 101 greeting";
        return false;
    }
    if (!image.Write(*copy)) {
        *error = image.Error();
        return false;
    }
    // The written image is parsed again and its resource compared with the stored bytes. A copy
    // that doesn't hold exactly the new greeting never reaches the caller for saving.
    if (!ExeBytesHoldResource(copy->View(), kMessageResourceType, name, stored.data(), size)) {
        *error = "the copy does not read back with the new message";
        return false;
    }
    return true;
}

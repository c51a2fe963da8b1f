#include "tools/personalise/personalise.h"

#include <cstdio>
#include <cstring>

#include "peimage/exe_rewriter.h"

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

std::string WithoutFinalLineEnd(const std::string& text) {
    size_t size = text.size();
    if (size >= 2 && text.compare(size - 2, 2, "\r\n") == 0)
        return text.substr(0, size - 2);
    if (size >= 1 && (text[size - 1] == '\n' || text[size - 1] == '\r'))
        return text.substr(0, size - 1);
    return text;
}

bool CheckMessage(const std::string& message, std::string* error) {
    if (message.empty()) {
        *error = "the message is empty";
        return false;
    }
    if (message.find('\0') != std::string::npos) {
        *error = "the message contains a NUL character";
        return false;
    }
    if (message.size() > kMaxMessageBytes) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the message stores %zu bytes, over the limit of %zu (a line break stores two)", message.size(),
                      kMaxMessageBytes);
        *error = text;
        return false;
    }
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
    const void* nul = std::memchr(stored, 0, size);
    size_t length = nul ? static_cast<const uint8_t*>(nul) - stored : size;
    message->assign(reinterpret_cast<const char*>(stored), length);
    return true;
}

bool PersonaliseCopy(ByteView file, const std::string& message, MemorySink* copy, std::string* error) {
    if (!CheckMessage(message, error))
        return false;
    ExeRewriter image;
    if (!image.Open(file)) {
        *error = image.Error();
        return false;
    }
    const char* name = ResourceIdKey(kMessageResourceId);
    if (!image.ReplaceResourceData(kMessageResourceType, name, message.data(), static_cast<uint32_t>(message.size()))) {
        *error = "the executable has no MSGTEXT 101 greeting";
        return false;
    }
    if (!image.Write(*copy)) {
        *error = image.Error();
        return false;
    }
    if (!ExeBytesHoldResource(copy->View(), kMessageResourceType, name, message.data(),
                              static_cast<uint32_t>(message.size()))) {
        *error = "the copy does not read back with the new message";
        return false;
    }
    return true;
}

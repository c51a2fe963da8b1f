// libFuzzer over the executable rewriter core. The input is a file followed
// by two bytes that choose the new greeting's length. Whatever the rewriter
// accepts and writes must read back with the new greeting, and writing that
// copy again unchanged must give the same bytes. The version resource, where
// there is one, goes through the reader of its strings.

#include <cstdint>
#include <vector>

#include "peimage/exe_rewriter.h"
#include "peimage/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    uint32_t length = data[size - 1] | (data[size - 2] & 1) << 8;
    ByteView file{data, size - 2};
    const char* type = "MSGTEXT";
    const char* name = ResourceIdKey(101);

    // Looking up resources reads any PE32 file, also one that can't be
    // rewritten; reading the last byte found lets the sanitizer see a bad bound.
    ExeRewriter reader;
    uint32_t readSize = 0;
    const uint8_t* found = reader.OpenForReading(file) ? reader.FindResourceData(type, name, &readSize) : nullptr;
    if (found && readSize > 0) {
        volatile uint8_t last = found[readSize - 1];
        (void)last;
    }
    uint32_t versionSize = 0;
    const uint8_t* version =
        reader.FindResourceData(ResourceIdKey(kVersionResourceType), ResourceIdKey(kVersionResourceId), &versionSize);
    if (version)
        ReadsUtf8Messages(version, versionSize);

    ExeRewriter image;
    if (!image.Open(file))
        return 0;
    uint32_t storedSize = 0;
    image.FindResourceData(type, name, &storedSize);
    image.FindResourceData(ResourceIdKey(2), "IDB_PAL", nullptr);
    std::vector<uint8_t> greeting(length, 'g');
    bool replaced = image.ReplaceResourceData(type, name, greeting.data(), length);
    MemorySink copy;
    if (!image.Write(copy))
        return 0;

    ExeRewriter reread;
    if (!reread.Open(copy.View()))
        __builtin_trap();
    if (replaced && !ExeBytesHoldResource(copy.View(), type, name, greeting.data(), length))
        __builtin_trap();
    MemorySink again;
    if (!reread.Write(again) || again.Bytes() != copy.Bytes())
        __builtin_trap();
    return 0;
}

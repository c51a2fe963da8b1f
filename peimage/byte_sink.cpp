#include "peimage/byte_sink.h"

bool MemorySink::Write(const void* data, size_t count) {
    const uint8_t* start = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), start, start + count);
    return true;
}

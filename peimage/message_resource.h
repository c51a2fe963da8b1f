// The greeting every card carries: resource type "MSGTEXT", integer name 101,
// single-byte text without a terminator. Read by the show, rewritten by the
// save flow and the command-line personaliser.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char kMessageResourceType[] = "MSGTEXT";
constexpr uint16_t kMessageResourceId = 101;
// The longest greeting in stored bytes (a line break stores two, CR LF).
constexpr size_t kMaxMessageBytes = 255;

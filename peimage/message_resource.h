// The greeting every card carries: resource type "MSGTEXT", integer name 101,
// stored without a terminator in the form message_text.h describes. Read by
// the show, rewritten by the save flow and the command-line personaliser.
#pragma once

#include <cstdint>

constexpr char kMessageResourceType[] = "MSGTEXT";
constexpr uint16_t kMessageResourceId = 101;

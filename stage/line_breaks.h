// Where a line of the greeting may break besides at a space: between the
// characters of scripts that are written without spaces (Chinese, Japanese,
// Korean), except before the punctuation and marks that must not start a
// line and after the brackets that must not end one.
#pragma once

#include <cstddef>

// True when a line may end between text[at - 1] and text[at] (UTF-16).
// Never inside a surrogate pair; false at 0 and at `length`.
bool IsIdeographicBreak(const wchar_t* text, size_t length, size_t at);

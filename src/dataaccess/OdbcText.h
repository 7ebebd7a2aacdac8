#pragma once

#include <cstddef>

// Writes the UTF-16 units as UTF-8 to out, which must have room for three
// bytes per unit; returns the bytes written. A lone surrogate becomes U+FFFD,
// so the result is always valid UTF-8.
std::size_t utf16ToUtf8(const char16_t *in, std::size_t units, char *out);

// Compiled-in code page 936 tables, generated at build time (tools/Cp936TableGen.cpp).
// Each is a run of little-endian u16 words: magic, version 0x0200, range count, 0; then
// {first code, number of codes} per range in ascending order; then every range's values.
#pragma once

#include <cstdint>

namespace _tavin_vi {

extern const uint16_t kCp936PageToUnicode[];   // magic "MM": two-byte page code -> UTF-16
extern const uint32_t kCp936PageToUnicodeWords;
extern const uint16_t kCp936UnicodeToPage[];   // magic "WM": UTF-16 -> bytes (lead in the low byte)
extern const uint32_t kCp936UnicodeToPageWords;

}  // namespace _tavin_vi

// C-style routines over zero-terminated UTF-16 text (units are unsigned 16-bit).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace _tavin_vi {

int vi_wcslen(const unsigned short* s);
unsigned short* vi_wcscpy(unsigned short* dst, const unsigned short* src);
unsigned short* vi_wcscat(unsigned short* dst, const unsigned short* src);
// -1, 0 or 1, comparing units as unsigned values.
int vi_wcscmp(const unsigned short* a, const unsigned short* b);
// Case-insensitive for ASCII letters; returns the raw unit difference where they part.
int vi_wcsicmp(const unsigned short* a, const unsigned short* b);
int vi_wcsncmp(const unsigned short* a, const unsigned short* b, int n);
const unsigned short* vi_wcschr(const unsigned short* s, unsigned short c);
const unsigned short* vi_wcsrchr(const unsigned short* s, unsigned short c);
// Null for an empty haystack; the haystack itself for an empty needle.
const unsigned short* vi_wcsstr(const unsigned short* haystack, const unsigned short* needle);
unsigned short* vi_wcsupr(unsigned short* s);
unsigned short* vi_wcslwr(unsigned short* s);
char* vi_strlwr(char* s);
// Optional "-", then decimal digits; wraps in 32 bits.
int vi_wtoi(const unsigned short* s);

// printf over 8-bit text: the UTF-16 format goes through code page 0, is formatted by
// vsnprintf into 512 bytes (longer output is cut at 511 bytes) and comes back through
// code page 0 into out, which holds outUnits units including the terminator.
int vi_vswprintf(unsigned short* out, size_t outUnits, const unsigned short* format, va_list args);

}  // namespace _tavin_vi

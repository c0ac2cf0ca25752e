// UTF-8 <-> UTF-16 conversion used by CVCMMap. Surrogate pairs map to four-byte
// sequences both ways; malformed input and lone surrogates become U+FFFD.
#pragma once

namespace _tavin_vi::utf8 {

// Encodes up to unitCount units (all up to the terminator when negative), stopping at
// a zero unit. Returns the byte count, no terminator. A null out measures only.
int Encode(const unsigned short* units, int unitCount, char* out);
// Decodes byteCount bytes, stopping at a zero byte. Never reads past the count, but
// reads ASCII a word at a time, so it may look at bytes after a zero byte inside the
// count. Returns the unit count, no terminator. A null out measures only.
int Decode(const char* bytes, int byteCount, unsigned short* out);

}  // namespace _tavin_vi::utf8

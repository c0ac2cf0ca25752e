// Base64 text (RFC 4648 alphabet, "=" padding, no line breaks) of a zero-terminated string.
#pragma once

namespace _tavin_framework {

// Writes the Base64 text of text's bytes and a terminating zero into out, which the
// caller sizes: 4 x ceil(n / 3) + 1 bytes. A null argument writes nothing.
void Base64Encode(char* out, const char* text);

}  // namespace _tavin_framework

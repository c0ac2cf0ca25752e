// Base64 of the enciphered properties file: encoding in lines of 64 characters separated by
// CR LF, and a tolerant decoder that skips every byte outside the standard alphabet.
#pragma once

#include <string>
#include <string_view>

#include "net/codec/Bytes.h"

namespace net {

// Decodes the text. Bytes outside the alphabet ("=", spaces and line breaks included) are skipped;
// a final group of two characters gives one byte, of three two bytes, of one nothing.
// A text with any non-ASCII character gives empty data.
Bytes dataFromBase64String(std::string_view text);

// Standard Base64 with "=" padding; with separateLines, CR LF after every 64 characters
// except at the end.
std::string base64EncodedStringWithSeparateLines(ByteView data, bool separateLines);

inline std::string base64EncodedString(ByteView data) { return base64EncodedStringWithSeparateLines(data, true); }

}  // namespace net

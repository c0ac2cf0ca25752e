/*
 * Decodes Base64 text, skipping characters outside the alphabet (an "=" included) and giving empty
 * bytes for text with any byte from 0x80 up; encodes bytes with "=" padding, optionally in
 * CRLF-separated lines.
 */
#include "net/codec/Base64.h"

#include <algorithm>

#include "codec/Base64Alphabet.h"

namespace net {
namespace {

constexpr size_t kLineBytes = 48;   // 64 characters per line

}  // namespace

Bytes dataFromBase64String(std::string_view text) {
    return base64::decode(text, {.stopAtPadding = false, .refuseNonAscii = true}).value_or(Bytes{});
}

std::string base64EncodedStringWithSeparateLines(ByteView data, bool separateLines) {
    const size_t groups = (data.size() + 2) / 3;
    const size_t lines = (data.size() + kLineBytes - 1) / kLineBytes;
    std::string out;
    out.reserve(groups * 4 + (separateLines && lines > 1 ? (lines - 1) * 2 : 0));
    for (size_t i = 0; i < data.size(); i += 3) {
        // The step of 3 lands on each multiple of 48, so each line holds 64 characters: 100 bytes
        // get breaks before bytes 48 and 96.
        if (separateLines && i > 0 && i % kLineBytes == 0) out += "\r\n";
        base64::appendGroup(out, data.data() + i, std::min<size_t>(3, data.size() - i));
    }
    return out;
}

}  // namespace net

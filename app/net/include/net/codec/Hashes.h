// Digests of a text's UTF-8 bytes as lower-case hexadecimal (32, 40, 64 and 128 characters).
// Passwords travel to the content server as their md5().
#pragma once

#include <string>
#include <string_view>

namespace net {

std::string md5(std::string_view text);
std::string sha1(std::string_view text);
std::string sha256(std::string_view text);
std::string sha512(std::string_view text);

}  // namespace net

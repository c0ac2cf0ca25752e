// Random (version 4) UUIDs in the phone platform's text form.
#pragma once

#include <optional>
#include <string>

namespace crypto {

// A new random UUID as 36 characters, upper-case hexadecimal in groups 8-4-4-4-12
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"); nothing if the random generator failed.
std::optional<std::string> uuidString();

}  // namespace crypto

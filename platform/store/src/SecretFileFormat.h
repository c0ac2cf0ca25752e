// The text of the secrets file: one line per secret, "service TAB account TAB secret", each field
// percent-escaped (as URLs escape) so that any UTF-8 text fits on one line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace store::secret_file {

using Entries = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;

std::string encode(const Entries& entries);
// Nothing when a line does not have three fields, holds a character that escaping would have
// taken out, or a broken escape, or escapes to text that is not UTF-8.
std::optional<Entries> decode(std::string_view text);

}  // namespace store::secret_file

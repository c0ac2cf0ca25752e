// The addresses password recovery opens from what the server returned for an account: a
// "mailto:" address for the e-mail and a "tel:" address for the mobile number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace screens::account {

// "mailto:" and the address, when the text is one plain address (a dot-atom local part, "@" and
// a domain of letters, digits and hyphens); characters a mailto address may not carry raw are
// percent-encoded. Nothing for any other text, so a server text can add no header or body.
std::optional<std::string> mailtoAddress(std::string_view email);

// "tel:" and the number, when the text is a telephone number (an optional leading "+", then
// digits, "*", "#" and the separators "-", ".", "(", ")", with a digit or "*" among them); "#" is
// percent-encoded. Nothing for any other text.
std::optional<std::string> telAddress(std::string_view number);

}  // namespace screens::account

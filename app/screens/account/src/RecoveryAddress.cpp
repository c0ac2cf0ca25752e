/*
 * Turns server-given e-mail and phone texts into mailto: and tel: addresses, with nullopt for any
 * text that fails the checks. mailtoAddress needs one '@', a dot-atom local part and a
 * hostname-style domain within length limits. It then percent-encodes every character outside its
 * raw set. telAddress accepts an optional '+' followed by a short run of dial characters. The
 * anonymous helpers do the checking and encoding.
 */
#include "screens/account/RecoveryAddress.h"

#include <algorithm>
#include <cstdio>

namespace screens::account {
namespace {

// ASCII only: bytes above 0x7F are neither letters nor digits here.
bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The characters of a dot-atom's atoms.
bool isAtomCharacter(char c) {
    return isLetterOrDigit(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Non-empty parts between single dots, each made only of characters `allowed` accepts.
template <class Allowed>
bool isDottedRun(std::string_view text, Allowed allowed) {
    // Refuses an empty text, a leading or trailing dot, and two dots in a row, so every part
    // between dots is non-empty.
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return c == '.' || allowed(c); });
}

bool isDomain(std::string_view domain) {
    // 253 bounds the whole domain, whose labels hold only letters, digits and '-'.
    if (domain.size() > 253 || !isDottedRun(domain, [](char c) { return isLetterOrDigit(c) || c == '-'; })) return false;
    // Walks the labels: for "ab.c" the first runs from start 0 to end 2, the second from 3 to 4
    // (npos clamped to the size), and start 5 ends the loop; empty labels are already refused, so
    // end − 1 stays inside the label.
    for (size_t start = 0; start <= domain.size();) {
        const size_t end = std::min(domain.find('.', start), domain.size());
        // A label may not start or end with '-' or exceed 63 characters.
        if (domain[start] == '-' || domain[end - 1] == '-' || end - start > 63) return false;
        start = end + 1;
    }
    return true;
}

// Each character `keep` refuses becomes "%" and two upper-case hex digits.
template <class Keep>
std::string encoded(std::string_view text, Keep keep) {
    std::string out;
    for (const char c : text) {
        if (keep(c)) {
            out += c;
            continue;
        }
        char escape[4];
        // The cast keeps bytes above 0x7F positive, so 0xE4 prints as "%E4"; the four chars hold
        // '%', two digits and the terminator.
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        out += escape;
    }
    return out;
}

}  // namespace

std::optional<std::string> mailtoAddress(std::string_view email) {
    const size_t at = email.find('@');
    // Exactly one '@' and at most 254 characters in all.
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos || email.size() > 254)
        return std::nullopt;
    const std::string_view local = email.substr(0, at);
    const std::string_view domain = email.substr(at + 1);
    // The local part is at most 64 characters, made of atoms between single dots.
    if (local.size() > 64 || !isDottedRun(local, isAtomCharacter) || !isDomain(domain)) return std::nullopt;
    // Raw in a mailto address: the unreserved characters and ! $ ' ( ) * + , ; :
    const auto raw = [](char c) { return isLetterOrDigit(c) || std::string_view("-._~!$'()*+,;:").find(c) != std::string_view::npos; };
    return "mailto:" + encoded(local, raw) + "@" + encoded(domain, raw);
}

std::optional<std::string> telAddress(std::string_view number) {
    // A leading '+' is set aside and put back unencoded in front of the result.
    const std::string_view digits = number.starts_with('+') ? number.substr(1) : number;
    // Refused when empty, as with "+" alone, or longer than 32 characters after the '+'.
    if (digits.empty() || digits.size() > 32) return std::nullopt;
    const auto allowed = [](char c) { return (c >= '0' && c <= '9') || std::string_view("*#-.()").find(c) != std::string_view::npos; };
    if (!std::all_of(digits.begin(), digits.end(), allowed)) return std::nullopt;
    // At least one digit or '*' is required, so "--" or "()" alone is refused.
    if (std::none_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || c == '*'; }))
        return std::nullopt;
    // Only '#' is encoded: "+86-10#2" gives "tel:+86-10%232".
    return "tel:" + std::string(number.substr(0, number.size() - digits.size())) +
           encoded(digits, [](char c) { return c != '#'; });
}

}  // namespace screens::account

/*
 * Implements header lookup by ASCII case folding, the port and Host defaults of a target, and
 * request-head serialisation that adds a Host field unless the caller supplied one.
 */
#include "http/Message.h"

#include <algorithm>
#include <cctype>

namespace http {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void HeaderFields::set(std::string_view name, std::string_view value) {
    auto first = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
        return;
    }
    first->second = std::string(value);
    // Only fields after the replaced one are removed, so setting Accept over "Accept, accept"
    // leaves a single field where the first one was.
    fields_.erase(std::remove_if(first + 1, fields_.end(), [&](const Field& f) { return equalsIgnoringCase(f.first, name); }),
                  fields_.end());
}

void HeaderFields::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void HeaderFields::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return equalsIgnoringCase(f.first, name); }),
                  fields_.end());
}

std::optional<std::string> HeaderFields::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (equalsIgnoringCase(f.first, name)) return f.second;
    return std::nullopt;
}

std::vector<std::string> HeaderFields::getAll(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& f : fields_)
        if (equalsIgnoringCase(f.first, name)) values.push_back(f.second);
    return values;
}

uint16_t Target::effectivePort() const {
    if (port != 0) return port;
    // Port 0 takes the scheme's default: https gives 443, and any other scheme, even an unknown
    // one, gives 80.
    return isSecure() ? 443 : 80;
}

bool Target::isSecure() const { return equalsIgnoringCase(scheme, "https"); }

std::string Target::hostHeader() const {
    // Any colon is taken as an IPv6 literal: host ::1 with port 8080 gives [::1]:8080, while https
    // with port 443 drops the port.
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 0 && port != (isSecure() ? 443 : 80)) h += ":" + std::to_string(port);
    return h;
}

std::string RequestMessage::serializeHead(bool absoluteForm) const {
    std::string head = method_ + ' ';
    if (absoluteForm) head += target_.scheme + "://" + target_.hostHeader();
    head += target_.pathAndQuery.empty() ? "/" : target_.pathAndQuery;
    head += httpVersionOne_ ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
    if (!headers_.contains("Host")) head += "Host: " + target_.hostHeader() + "\r\n";
    // Names containing a colon are skipped too; a skipped field is silently left out, and
    // serialisation does not fail.
    for (const auto& [name, value] : headers_.fields()) {
        // A field with a line break would let a value smuggle in more headers.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) continue;
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    return head;
}

}  // namespace http

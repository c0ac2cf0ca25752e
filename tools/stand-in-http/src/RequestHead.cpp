#include "RequestHead.h"

#include <cctype>
#include <string_view>

namespace stand_in {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<size_t> HeadScanner::scan(const std::string& buffer) {
    // A line end or the blank line may straddle two reads: step back over what could begin one.
    for (size_t k = scanned_ >= 3 ? scanned_ - 3 : 0; k + 1 < buffer.size(); ++k) {
        if (buffer[k] != '\r' || buffer[k + 1] != '\n') continue;
        if (!lineEnd_) lineEnd_ = k;
        if (k + 3 < buffer.size() && buffer[k + 2] == '\r' && buffer[k + 3] == '\n') {
            scanned_ = buffer.size();
            return k + 4;
        }
    }
    scanned_ = buffer.size();
    return std::nullopt;
}

PreparedHead prepareHead(std::string buffer, size_t lineEnd, size_t headEnd) {
    PreparedHead prepared;
    std::string head;
    head.reserve(headEnd);
    const std::string_view line(buffer.data(), lineEnd);
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first != std::string_view::npos && last > first + 1 && last - first - 1 > kShortTargetLimit) {
        prepared.longTarget = std::string(line.substr(first + 1, last - first - 1));
        head.append(line.substr(0, first + 1)).append("/long-request-line").append(line.substr(last));
    } else {
        head.append(line);
    }
    head.append("\r\n");
    // Header lines up to the blank one; a Range line is taken out.
    for (size_t at = lineEnd + 2; at + 2 <= headEnd;) {
        size_t end = buffer.find("\r\n", at);
        if (end == std::string::npos || end + 2 > headEnd) end = headEnd - 2;
        const std::string_view header(buffer.data() + at, end - at);
        if (startsWithNoCase(header, "range:")) prepared.range = std::string(trimmed(header.substr(6)));
        else head.append(header).append("\r\n");
        at = end + 2;
    }
    prepared.bytes = std::move(head);
    prepared.bytes.append(buffer, headEnd, std::string::npos);
    return prepared;
}

}  // namespace stand_in

// Whole lines out of bytes that come in pieces (a socket's reads, a file's chunks). A line longer
// than the limit is passed over whole, up to and with its newline: no part of it is ever taken
// for a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace location {

class LineSplitter {
public:
    explicit LineSplitter(size_t mostLineBytes) : mostLineBytes_(mostLineBytes) {}

    // Calls `take(line)` for each line `bytes` ends, without its newline.
    template <class Take>
    void feed(std::string_view bytes, Take&& take) {
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!skipping_) {
                if (line_.size() + piece.size() > mostLineBytes_) {
                    line_.clear();
                    skipping_ = true;
                } else {
                    line_.append(piece);
                }
            }
            if (end == std::string_view::npos) return;
            if (!skipping_) take(std::string_view(line_));
            line_.clear();
            skipping_ = false;
            bytes.remove_prefix(end + 1);
        }
    }
    // The bytes are over: what came after the last newline is a line too, unless too long.
    template <class Take>
    void finish(Take&& take) {
        if (!skipping_) take(std::string_view(line_));
        line_.clear();
        skipping_ = false;
    }

private:
    size_t mostLineBytes_;
    std::string line_;
    bool skipping_ = false;
};

}  // namespace location

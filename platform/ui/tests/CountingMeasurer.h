// Measurers for the text entries' tests of what a key lays out: one counting the bytes of text it
// is handed, and fixed metrics in which the marks setting a stretch's directions take no room.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/TextMeasurer.h"

namespace ui::testing {

// Passes the work on to another measurer, counting the bytes of text it is handed to lay out.
class CountingMeasurer final : public TextMeasurer {
public:
    explicit CountingMeasurer(std::shared_ptr<const TextMeasurer> inner) : inner_(std::move(inner)) {}
    Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const override {
        bytes_ += utf8.size();
        return inner_->measure(utf8, font, request);
    }
    double lineHeight(const Font& font) const override { return inner_->lineHeight(font); }
    Rect caretRect(std::string_view utf8, TextPosition position, const Font& font, const TextLayoutRequest& request,
                   TextAlignment alignment) const override {
        bytes_ += utf8.size();
        return inner_->caretRect(utf8, position, font, request, alignment);
    }
    TextPosition positionAt(std::string_view utf8, Point point, const Font& font, const TextLayoutRequest& request,
                            TextAlignment alignment) const override {
        bytes_ += utf8.size();
        return inner_->positionAt(utf8, point, font, request, alignment);
    }
    std::vector<TextLine> lines(std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                                TextAlignment alignment) const override {
        bytes_ += utf8.size();
        return inner_->lines(utf8, font, request, alignment);
    }
    double heightOfLines(double linesHeight) const override { return inner_->heightOfLines(linesHeight); }
    size_t bytes() const { return bytes_; }

private:
    std::shared_ptr<const TextMeasurer> inner_;
    mutable size_t bytes_ = 0;
};

// The fixed metrics (FixedTextMeasurer), but that the marks setting a stretch's directions (left to
// right, right to left, Arabic letter) take no room, as in Pango's layout.
class UnmarkedFixedMeasurer final : public TextMeasurer {
public:
    Size measure(std::string_view utf8, const Font& font, const TextLayoutRequest& request) const override {
        std::string unmarked(utf8);
        for (const char* mark : {"\u200E", "\u200F", "\u061C"})
            for (size_t at; (at = unmarked.find(mark)) != std::string::npos;) unmarked.erase(at, std::strlen(mark));
        return fixed_.measure(unmarked, font, request);
    }
    double lineHeight(const Font& font) const override { return fixed_.lineHeight(font); }

private:
    FixedTextMeasurer fixed_;
};

}  // namespace ui::testing

#include "shell/widgets/LinkifyLabel.h"

#include <foundation/RegularExpression.h>

#include <array>
#include <string_view>

#include "ui/Context.h"
#include "ui/TextMeasurer.h"

namespace shell {
namespace {

// A mention or hashtag of letters (the class also takes "(", "|" and ")"), one of
// Chinese characters, or a web link.
constexpr std::string_view kMatchPattern =
    "((@|#)([A-Z0-9a-z(é|ë|ê|è|à|â|ä|á|ù|ü|û|ú|ì|ï|î|í)_]+))|(@|#)([一-龥]+)|(http(s)?://([A-Z0-9a-z._-]*(/)?)*)";
constexpr double kHeightAllowance = 30;

const foundation::RegularExpression& matchPattern() {
    static const auto pattern = *foundation::RegularExpression::make(kMatchPattern, foundation::RegularExpression::CaseInsensitive);
    return pattern;
}

const foundation::RegularExpression& lineBreakMarker() {
    static const auto marker =
        *foundation::RegularExpression::make(LinkifyLabel::kLineBreakMarker, foundation::RegularExpression::CaseInsensitive);
    return marker;
}

void replaceAll(std::string& text, std::string_view find, std::string_view replacement) {
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
        text.replace(at, find.size(), replacement);
}

// Length of the white space or line break that starts at `at`, 0 when none does.
size_t whiteSpaceAt(std::string_view text, size_t at) {
    const unsigned char c = text[at];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    static constexpr std::array<std::string_view, 8> kWide = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    const std::string_view rest = text.substr(at);
    for (std::string_view space : kWide)
        if (rest.starts_with(space)) return space.size();
    // U+2000 .. U+200A
    if (rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' && (unsigned char)rest[2] >= 0x80 &&
        (unsigned char)rest[2] <= 0x8A)
        return 3;
    return 0;
}

// Every piece between white-space characters; two in a row give an empty word.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t start = 0, at = 0;
    while (at < text.size()) {
        if (const size_t space = whiteSpaceAt(text, at)) {
            words.emplace_back(text.substr(start, at - start));
            at += space;
            start = at;
        } else {
            ++at;
        }
    }
    words.emplace_back(text.substr(start));
    return words;
}

// One run of text placed by the word walk.
struct Piece {
    std::string text;
    ui::Rect frame;
    bool isMatch = false;
};

// Walks the decoded words as the label draws them: a word that does not fit
// on the line starts the next one; in each word the first match is its own
// piece; a line-break marker in what follows it starts a new line.
struct WordWalk {
    std::vector<Piece> pieces;
    double y = 0;
};

WordWalk walkWords(const std::string& text, double width, const ui::Font& font, ui::LineBreakMode lineBreak) {
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    const double space = measurer.measure(" ", font, {width, 0, lineBreak}).width;
    WordWalk walk;
    double x = 0;
    const auto place = [&](const std::string& part, bool isMatch) {
        const ui::Size size = measurer.measure(part, font);
        walk.pieces.push_back({part, {x, walk.y, size.width, size.height}, isMatch});
        x += size.width;
    };
    for (const std::string& word : splitWords(LinkifyLabel::htmlToText(text))) {
        const ui::Size size = measurer.measure(word, font);
        if (x + size.width > width) {
            x = 0;
            walk.y += size.height;
        }
        const auto match = matchPattern().firstMatch(word);
        const std::string prefix = match ? match->before : std::string();
        const std::string suffix = match ? match->after : word;
        if (!prefix.empty()) place(prefix, false);
        if (match && !match->matched.empty()) place(match->matched, true);
        if (!suffix.empty()) {
            if (const auto lineBreak = lineBreakMarker().firstMatch(suffix)) {
                if (!lineBreak->before.empty()) place(lineBreak->before, false);
                walk.y += size.height;
                x = 0;
                if (!lineBreak->after.empty()) place(lineBreak->after, false);
            } else {
                place(suffix, false);
            }
        }
        x += space;
    }
    return walk;
}

}  // namespace

LinkifyLabel::LinkifyLabel(const ui::Rect& frame) : ui::Label(frame) {
    setBackgroundColor(ui::Color::clearColor());
    setUserInteractionEnabled(true);
    setNumberOfLines(0);
    setLineBreakMode(ui::LineBreakMode::WordWrap);
}

std::string LinkifyLabel::htmlToText(const std::string& text) {
    std::string decoded = text;
    replaceAll(decoded, "&amp;", "&");
    replaceAll(decoded, "&lt;", "<");
    replaceAll(decoded, "&gt;", ">");
    replaceAll(decoded, "&quot;", "");
    replaceAll(decoded, "&#039;", "'");
    replaceAll(decoded, "\n", kLineBreakMarker);
    replaceAll(decoded, "<3", "♥");
    return decoded;
}

float LinkifyLabel::height(const std::string& text, float width, const ui::Font& font, ui::LineBreakMode lineBreak) {
    return float(walkWords(text, width, font, lineBreak).y + kHeightAllowance);
}

void LinkifyLabel::draw(ui::Context& context, const ui::Rect& rect) {
    if (!fontLink_) fontLink_ = font();
    if (!fontHashtag_) fontHashtag_ = font();
    touchLocations_.clear();
    touchWords_.clear();
    // The drawing colour carries over from piece to piece, as a set colour does.
    ui::Color current = textColor();
    for (const Piece& piece : walkWords(text(), rect.width, font(), lineBreakMode()).pieces) {
        if (!piece.isMatch) {
            current = textColor();
        } else if (piece.text.starts_with("#") || piece.text.starts_with("@")) {
            current = colorHashtag_;
        } else if (piece.text.starts_with("http")) {
            current = colorLink_;
        }
        // Wide enough never to wrap: each piece is one run on one line.
        context.drawText(piece.text, {piece.frame.x, piece.frame.y, piece.frame.width + rect.width, piece.frame.height},
                         font(), current, ui::TextAlignment::Left, 1, ui::LineBreakMode::Clip);
        if (!piece.isMatch) continue;
        touchWords_.push_back(piece.text);
        touchLocations_.push_back(piece.frame);
    }
}

void LinkifyLabel::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    const ui::Point p = touches.front()->locationInView(this);
    auto delegate = delegate_.lock();
    if (!delegate) return;
    for (size_t i = 0; i < touchLocations_.size(); ++i) {
        if (!touchLocations_[i].contains(p)) continue;
        const std::string& word = touchWords_[i];
        if (word.starts_with("@"))
            delegate->twitterAccountClicked(word);
        else if (word.starts_with("#"))
            delegate->twitterHashtagClicked(word);
        else if (word.starts_with("http"))
            delegate->websiteClicked(word);
    }
}

}  // namespace shell

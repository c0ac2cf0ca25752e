#include "web/layout/WordBreaks.h"

#include <cstdint>

namespace ui::web {
namespace {

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Scripts written without spaces: a line may break on either side of such a character.
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF)      // radicals, CJK punctuation, kana, unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)   // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)   // vertical forms
           || (c >= 0xFF00 && c <= 0xFFEF)   // full-width forms
           || (c >= 0x20000 && c <= 0x3FFFF)  // supplementary ideographs
           || c == 0x2014 || c == 0x2026;     // dash and ellipsis as Chinese text uses them
}

// Letters, digits and ideographs, most of any text, are neither closers nor openers.
bool isPlain(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isCloser(char32_t c) {
    if (isPlain(c)) return false;
    constexpr std::u32string_view closers =
        U"，。、；：？！）》」』】〕〉”’…—．,.;:?!)]}%％〗〙〛ー々〻ゝゞヽヾ";
    return closers.find(c) != std::u32string_view::npos;
}

bool isOpener(char32_t c) {
    if (isPlain(c)) return false;
    constexpr std::u32string_view openers = U"（《「『【〔〈“‘([{〖〘〚＄$￥";
    return openers.find(c) != std::u32string_view::npos;
}

// Decodes one code point at `i`; a byte that does not start valid UTF-8 reads as itself.
char32_t next(std::string_view s, size_t& i) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > s.size() - i) {
        ++i;
        return b;
    }
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        const auto cont = static_cast<uint8_t>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    i += length;
    return c;
}

// Columns of `word`: two for each character of a script written without spaces, one for others.
size_t columnsOf(std::string_view word) {
    size_t columns = 0;
    for (size_t i = 0; i < word.size();) columns += breaksAround(next(word, i)) ? 2 : 1;
    return columns;
}

}  // namespace

void splitWords(std::string_view utf8, const std::function<void(std::string_view)>& onWord,
                const std::function<void(std::string_view)>& onSpace) {
    size_t wordStart = 0;
    bool breakAfterLast = false;   // the previous character allows a break after it
    bool afterOpener = false;      // the previous character holds on to this one
    auto flush = [&](size_t end) {
        if (end > wordStart) onWord(utf8.substr(wordStart, end - wordStart));
        wordStart = end;
    };
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const char32_t c = next(utf8, i);
        if (isSpace(c)) {
            flush(start);
            onSpace(utf8.substr(start, i - start));
            wordStart = i;
            breakAfterLast = afterOpener = false;
            continue;
        }
        if ((breaksAround(c) || breakAfterLast) && !isCloser(c) && !afterOpener) flush(start);
        afterOpener = isOpener(c);
        breakAfterLast = breaksAround(c) && !afterOpener;
    }
    flush(utf8.size());
}

void splitRuns(std::string_view utf8, size_t columns, const std::function<void(std::string_view)>& onWord,
               const std::function<void(std::string_view)>& onSpace) {
    const char* runStart = nullptr;   // the run: [runStart, runEnd) of utf8
    const char* runEnd = nullptr;
    size_t runColumns = 0;
    std::string_view pendingSpace;   // one space after the run, inside it if a word follows that fits
    auto flush = [&] {
        if (runStart) onWord(std::string_view(runStart, size_t(runEnd - runStart)));
        runStart = nullptr;
        runColumns = 0;
        if (!pendingSpace.empty()) onSpace(pendingSpace);
        pendingSpace = {};
    };
    splitWords(
        utf8,
        [&](std::string_view word) {
            const size_t wordColumns = columnsOf(word);
            if (runStart && runColumns + pendingSpace.size() + wordColumns <= columns) {
                runColumns += pendingSpace.size() + wordColumns;
                pendingSpace = {};
                runEnd = word.data() + word.size();
                return;
            }
            flush();
            runStart = word.data();
            runEnd = word.data() + word.size();
            runColumns = wordColumns;
        },
        [&](std::string_view space) {
            if (runStart && pendingSpace.empty() && space == " ") {
                pendingSpace = space;
                return;
            }
            flush();
            onSpace(space);
        });
    flush();
}

}  // namespace ui::web

// Where a line of page text may break. Spaces separate words as in any
// Latin text; Chinese and Japanese text breaks between any two characters,
// except before closing punctuation ("，" "。" "）" ...) and after opening
// punctuation ("（" "《" ...), which stay with their neighbour.
#pragma once

#include <functional>
#include <string_view>

namespace ui::web {

// Calls `onWord` for each unbreakable run and `onSpace` for each white-space
// character, in order; their texts concatenate to `utf8`. Bytes that are not
// UTF-8 go into the current word unchanged.
void splitWords(std::string_view utf8, const std::function<void(std::string_view)>& onWord,
                const std::function<void(std::string_view)>& onSpace);

// The same pieces joined into runs of whole words and the single spaces between them, each run
// as wide as `columns` Latin letters at most (a Chinese character takes two) unless one word
// alone is wider: fewer boxes, and lines that break only between runs. Other white space (line
// breaks, tabs, a second space) still comes through `onSpace`.
void splitRuns(std::string_view utf8, size_t columns, const std::function<void(std::string_view)>& onWord,
               const std::function<void(std::string_view)>& onSpace);

}  // namespace ui::web

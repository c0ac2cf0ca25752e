// Reading a Range header: the byte ranges it asks for, and those a body of a given size can give;
// the Content-Range that answers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stand_in {

// One range of the set: first-last, first- (to the end), or -N (the last N bytes).
struct AskedRange {
    std::optional<uint64_t> first;  // none: the last `last` bytes
    std::optional<uint64_t> last;   // with first: the last byte, none to the end
};

// The ranges of "bytes=..." (the unit in any case, spaces around commas); nullopt for another
// unit or any malformed range (one ending before it starts included), which makes the header
// one to ignore.
std::optional<std::vector<AskedRange>> parseByteRanges(std::string_view value);

struct ByteSpan {
    uint64_t first;
    uint64_t last;  // inclusive
};

// The ranges a body of `size` bytes can satisfy, cut to its end: a range starting at or past
// the end, and a suffix of no bytes, give nothing. In the order asked while they lie apart; once
// any two overlap or lie fewer than `partOverhead` bytes apart (a part's own head costs more than
// the gap it skips), all are merged into ascending spans. So a reply never sends a byte twice,
// and its part heads cost no more than the bytes they leave out.
std::vector<ByteSpan> satisfiableSpans(const std::vector<AskedRange>& asked, uint64_t size, uint64_t partOverhead = 0);

// The Content-Range of a part of a body of `size` bytes ("bytes 0-9/100"), or of a 416 when
// no span is given ("bytes */100").
std::string contentRangeOf(const std::optional<ByteSpan>& span, uint64_t size);

}  // namespace stand_in

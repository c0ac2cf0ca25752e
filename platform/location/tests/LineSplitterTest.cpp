// Lines out of pieces: every way of cutting a stream into pieces gives the same lines, and an
// over-long line is passed over whole, whatever part of it a piece holds.
#include "LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using location::LineSplitter;

namespace {

// The lines of `stream` fed in pieces cut at `cuts`, then finished.
std::vector<std::string> linesOf(const std::string& stream, std::vector<size_t> cuts, size_t most) {
    LineSplitter splitter(most);
    std::vector<std::string> lines;
    const auto take = [&](std::string_view line) { lines.emplace_back(line); };
    size_t from = 0;
    cuts.push_back(stream.size());
    for (size_t cut : cuts) {
        splitter.feed(std::string_view(stream).substr(from, cut - from), take);
        from = cut;
    }
    splitter.finish(take);
    return lines;
}

}  // namespace

TEST(LineSplitter, AnOverLongLineIsPassedOverWholeWhereverThePiecesAreCut) {
    const std::string tooLong = std::string(12, 'x') + "{fix}";   // 17 bytes, the limit is 8
    const std::string stream = "ab\n" + tooLong + "\nfits8byt\n\nlast";
    const std::vector<std::string> want{"ab", "fits8byt", "", "last"};
    // Every single cut and every pair of cuts, the stream whole and byte by byte.
    for (size_t a = 0; a <= stream.size(); ++a) {
        for (size_t b = a; b <= stream.size(); ++b) {
            SCOPED_TRACE(::testing::Message() << "cut at " << a << " and " << b);
            EXPECT_EQ(linesOf(stream, {a, b}, 8), want);
        }
    }
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(linesOf(stream, everyByte, 8), want);
    // An over-long last line without its newline is not a line either.
    EXPECT_EQ(linesOf("ab\n" + tooLong, {}, 8), (std::vector<std::string>{"ab"}));
}

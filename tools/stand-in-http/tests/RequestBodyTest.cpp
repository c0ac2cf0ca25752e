// Request bodies read as their bytes come: a known length, and chunks decoded whatever the split,
// with what follows the body left for the next request.
#include "RequestBody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the reader ends with: its state, the decoded body and the bytes left in the buffer.
struct BodyOutcome {
    stand_in::BodyReader::State state;
    std::string body;
    std::string rest;  // what follows the body
};

// Feeds the bytes `step` at a time, as a connection's reads would bring them.
BodyOutcome readInSteps(stand_in::BodyFraming framing, const std::string& bytes, size_t step, size_t maxBytes = 1000) {
    stand_in::BodyReader reader(framing, maxBytes);
    std::string buffer;
    stand_in::BodyReader::State state = stand_in::BodyReader::State::More;
    for (size_t at = 0; at < bytes.size() && state == stand_in::BodyReader::State::More; at += step) {
        buffer += bytes.substr(at, step);
        size_t used = 0;
        state = reader.read(buffer, used);
        buffer.erase(0, used);
    }
    // With no bytes the loop never runs; one read of the empty buffer lets a framing that needs no
    // bytes report its state.
    if (bytes.empty()) {
        size_t used = 0;
        state = reader.read(buffer, used);
    }
    return {state, reader.body(), buffer};
}

const stand_in::BodyFraming kChunked{stand_in::BodyFraming::Kind::Chunked, 0};

}  // namespace

// Every split from one byte at a time to all 19 at once. The rest is only a prefix of the next
// request, since feeding stops once the body is Done.
TEST(RequestBody, ABodyOfKnownLengthEndsThereWhateverTheSplit) {
    const std::string bytes = "0123456789GET /next";
    for (size_t step = 1; step <= bytes.size(); ++step) {
        const BodyOutcome got = readInSteps({stand_in::BodyFraming::Kind::Length, 10}, bytes, step);
        EXPECT_EQ(got.state, stand_in::BodyReader::State::Done) << step;
        EXPECT_EQ(got.body, "0123456789");
        EXPECT_TRUE(std::string("GET /next").starts_with(got.rest)) << step;
    }
    // Five of ten bytes: the reader waits for more.
    EXPECT_EQ(readInSteps({stand_in::BodyFraming::Kind::Length, 10}, "01234", 5).state, stand_in::BodyReader::State::More);
    EXPECT_EQ(readInSteps({}, "", 1).state, stand_in::BodyReader::State::Done);
}

TEST(RequestBody, ChunksAreDecodedWhateverTheSplit) {
    // A chunk extension (";name=value") and a size with a trailing space ("E ", 14 bytes) are
    // taken; the CR LFs within the third chunk are data, and the trailer line is not part of the
    // body.
    const std::string bytes = "4;name=value\r\nWiki\r\n5\r\npedia\r\nE \r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: t\r\n\r\nNEXT";
    for (size_t step = 1; step <= bytes.size(); ++step) {
        SCOPED_TRACE(step);
        const BodyOutcome got = readInSteps(kChunked, bytes, step);
        EXPECT_EQ(got.state, stand_in::BodyReader::State::Done);
        EXPECT_EQ(got.body, "Wikipedia in\r\n\r\nchunks.");
        EXPECT_TRUE(std::string("NEXT").starts_with(got.rest));
    }
}

TEST(RequestBody, BrokenOrOversizedChunksAreRefused) {
    using State = stand_in::BodyReader::State;
    struct Case {
        std::string bytes;
        State state;
    };
    // "3\r\nabc\r\n" is a whole chunk with the last one still to come, so More. A size that does
    // not fit a size_t is Malformed, while an extension longer than the 1000-byte limit is
    // TooLarge before its line ends.
    const Case cases[] = {
        {"0\r\n\r\n", State::Done},
        {"000\r\n\r\n", State::Done},
        {"3\r\nabc\r\n", State::More},
        {"zz\r\nabc\r\n0\r\n\r\n", State::Malformed},
        {"\r\nabc\r\n0\r\n\r\n", State::Malformed},
        {"-3\r\nabc\r\n0\r\n\r\n", State::Malformed},
        {"3\nabc\r\n0\r\n\r\n", State::Malformed},           // a bare LF
        {"3\r\nabcd\r\n0\r\n\r\n", State::Malformed},        // more data than the size
        {"3\r\nabc\r\n0\r\nT: v\n\r\n", State::Malformed},
        {"3e9\r\n", State::TooLarge},                        // 1001 bytes, over the 1000 allowed
        {"ffffffffffffffffffff\r\n", State::Malformed},      // no size_t
        {"1;" + std::string(2000, 'e') + "\r\n", State::TooLarge},
    };
    for (const Case& c : cases) {
        // Each case is fed one byte at a time, then all at once, so a state cannot depend on where
        // a read splits the bytes.
        for (size_t step : {size_t(1), c.bytes.size()}) {
            EXPECT_EQ(readInSteps(kChunked, c.bytes, step).state, c.state) << c.bytes.substr(0, 40) << " by " << step;
        }
    }
}

#include "ReceivedBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using http::ReceivedBody;

namespace {

// A body of n bytes whose every place tells its offset, so a byte lost, doubled or moved
// shows.
std::string patternedBody(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

}  // namespace

// Reads land in the room after the body; a read's body bytes are kept where they lie or
// squeezed behind the body past the framing before them, and the client takes pieces of
// any size from the front, with room made by growing, by moving little or not at all.
TEST(ReceivedBody, HandsOverEveryKeptByteOnceInOrder) {
    const std::string body = patternedBody(3 << 20);
    std::mt19937 random(5);
    std::uniform_int_distribution<size_t> readSize(1, 300000), framing(0, 12), takeSize(0, 200000);
    ReceivedBody received;
    std::string taken;
    size_t kept = 0;
    int waits = 0;
    while (taken.size() < body.size()) {
        if (kept < body.size()) {
            const size_t ask = readSize(random);
            if (char* room = received.room(ask)) {
                // The socket fills the room: framing, body bytes, framing.
                const size_t before = std::min(framing(random), ask / 2);
                const size_t count = std::min(ask - before, body.size() - kept);
                std::memset(room, '#', before);
                std::memcpy(room + before, body.data() + kept, count);
                received.keep(std::string_view(room + before, count));
                kept += count;
            } else {
                ++waits;
            }
        }
        std::vector<uint8_t> piece;
        if (random() % 2) {
            piece.resize(takeSize(random));
            piece.resize(received.take(piece.data(), piece.size()));
        } else {
            received.takeInto(piece, takeSize(random));
        }
        taken.append(piece.begin(), piece.end());
        ASSERT_EQ(received.size(), kept - taken.size());
    }
    EXPECT_EQ(taken, body);
    EXPECT_GT(waits, 0);  // room waited for the client at times
}

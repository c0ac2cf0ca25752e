#include <gtest/gtest.h>

#include "DataTestSupport.h"
#include "framework/data/vmap/BVMDBatchTracker.h"

using namespace _tavin_framework;
using datatest::Bytes;

namespace {

// A batch reply: lengths as announced (negative ones take no bytes), part i filled with i.
Bytes Reply(const std::vector<int32_t>& lengths) {
    Bytes b;
    datatest::PutU32(b, uint32_t(lengths.size()));
    for (int32_t l : lengths) {
        datatest::PutU32(b, uint32_t(l));
        datatest::PutU32(b, 0xDEADBEEF);
    }
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] > 0) b.insert(b.end(), size_t(lengths[i]), uint8_t(i));
    return b;
}

void Request(CBVMDBatchTracker& tracker, int count) {
    _tavin_vi::CVArray<CBVDBID> ids;
    for (int i = 0; i < count; ++i) {
        CBVDBID id;
        id.index[3] = uint32_t(i);
        ids.Add(id);
    }
    tracker.Reset();
    tracker.SetRequest(ids, count);
}

}  // namespace

TEST(BatchTracker, CompletesPartsInOrderForEveryWayTheReplyArrives) {
    const std::vector<int32_t> lengths = {5, -1, 0, 3, -2, 7};
    const Bytes reply = Reply(lengths);
    // Every prefix is a moment of the stream; the complete count only grows and matches the
    // parts that fit whole in what has arrived.
    CBVMDBatchTracker tracker;
    Request(tracker, 6);
    int seen = 0;
    for (size_t received = 0; received <= reply.size(); ++received) {
        SCOPED_TRACE(received);
        EXPECT_EQ(tracker.Parse(reply.data(), uint32_t(received)), int(received));
        int whole = 0;
        size_t end = 4 + 8 * lengths.size();
        if (received >= end) {
            for (int32_t l : lengths) {
                if (l > 0 && end + size_t(l) > received) break;
                end += l > 0 ? size_t(l) : 0;
                ++whole;
            }
        }
        EXPECT_EQ(tracker.GetCompleteCount(), whole);
        EXPECT_EQ(tracker.HasNewParts(), whole > seen);
        seen = whole;
    }
    EXPECT_EQ(tracker.GetCompleteCount(), 6);
    EXPECT_EQ(tracker.GetPartOffset(3), 4 + 8 * 6 + 5u);
    EXPECT_EQ(tracker.GetPartLength(4), -2);
    CBVDBID third;
    third.index[3] = 2;
    EXPECT_TRUE(tracker.IsComplete(third));
    EXPECT_TRUE(tracker.IsRequested(third));

    // Pieces of any size give the same end.
    for (size_t piece : {1u, 2u, 7u, 64u}) {
        Request(tracker, 6);
        for (size_t received = 0; received < reply.size();) {
            received = std::min(reply.size(), received + piece);
            tracker.Parse(reply.data(), uint32_t(received));
        }
        EXPECT_EQ(tracker.GetCompleteCount(), 6);
    }
}

TEST(BatchTracker, RepliesThatCannotCompleteAndEmptyParts) {
    CBVMDBatchTracker tracker;
    Request(tracker, 2);
    const Bytes tooMany = Reply({1, 1, 1});  // more parts than identifiers asked for
    tracker.Parse(tooMany.data(), uint32_t(tooMany.size()));
    tracker.Parse(tooMany.data(), uint32_t(tooMany.size()));
    EXPECT_EQ(tracker.GetAnnouncedCount(), 3);
    EXPECT_EQ(tracker.GetCompleteCount(), 0);
    EXPECT_FALSE(tracker.HasNewParts());

    Request(tracker, 2);
    const Bytes empty = Reply({0, 4});
    tracker.Parse(empty.data(), 4 + 16);  // the table only: the length-0 part is whole
    EXPECT_EQ(tracker.GetCompleteCount(), 1);

    Request(tracker, 2);
    Bytes negative = Reply({1});
    negative[3] = 0xFF;  // a negative count leaves it unknown
    tracker.Parse(negative.data(), uint32_t(negative.size()));
    EXPECT_EQ(tracker.GetAnnouncedCount(), 0);

    // Huge announced lengths sum without wrapping: the table alone, the parts never come.
    Request(tracker, 3);
    Bytes huge;
    datatest::PutU32(huge, 3);
    for (uint32_t length : {0x7FFFFFFFu, 0x7FFFFFFFu, 1u}) datatest::PutU32(huge, length), datatest::PutU32(huge, 0);
    huge.push_back(0);
    tracker.Parse(huge.data(), uint32_t(huge.size()));
    EXPECT_EQ(tracker.GetCompleteCount(), 0);
    EXPECT_FALSE(tracker.HasNewParts());
}

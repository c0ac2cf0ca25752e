// Texts of a parsed document: read without keeping anything, kept apart from the document, and
// shared by values on several threads.
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/testsupport/HeldBytes.h"

namespace foundation {
namespace {

using testsupport::heldBytes;

// A reply of rows as the parser leaves it: the rows, their keys and texts all in one block.
Value replyOfRows(int count) {
    ValueBlock* block = ValueBlock::open(1000);
    const ValueText title = block->add("title"), id = block->add("id");
    std::vector<Value> rows;
    for (int i = 0; i < count; ++i) {
        ValueDictionary::Member given[] = {{block->share(title), Value(block->add("row " + std::to_string(i)))},
                                           {block->share(id), Value(i)}};
        ValueDictionary row;
        row.assignMembers(std::begin(given), std::end(given), block);
        rows.emplace_back(std::move(row));
    }
    ValueArray list;
    list.assignItems(rows.data(), rows.data() + rows.size(), block);
    Value reply(std::move(list));
    block->close();
    return reply;
}

// Reading the texts of a reply, as a std::string or a view, leaves nothing behind: the reply
// grows by no copy of what was read.
TEST(ValueText, ReadingEveryTextOfAReplyKeepsNoCopy) {
    const Value reply = replyOfRows(2000);
    const int64_t before = heldBytes();
    size_t read = 0;
    for (const Value& row : reply.items()) {
        read += row["title"].string().size() + row["title"].stringView().size();
        for (const auto& [key, member] : row.members()) read += key.size();
    }
    EXPECT_GT(read, 0u);
    EXPECT_LT(heldBytes() - before, 1024) << "bytes kept by reading";
}

// A text or a row copied out of a reply holds only itself once the reply is gone, not the
// reply's whole storage.
TEST(ValueText, WhatIsKeptFromAReplyHoldsOnlyItself) {
    const int64_t before = heldBytes();
    Value keptText, keptRow;
    {
        const Value reply = replyOfRows(20000);
        ASSERT_GT(heldBytes() - before, 500000) << "a reply of some size";
        keptText = reply[7]["title"];
        keptRow = reply[9];
    }
    EXPECT_LT(heldBytes() - before, 4096) << "bytes held by a text and a row";
    EXPECT_EQ(keptText.string(), "row 7");
    EXPECT_EQ(keptRow["title"].string(), "row 9");
    EXPECT_EQ(keptRow["id"].intValue(), 9);
}

// Copies of one reply, handed to threads that read its texts and drop their copies in any
// order; the block goes with the last.
TEST(ValueText, CopiesOfABlocksTextsAreReadAndDroppedOnSeveralThreads) {
    Value reply = replyOfRows(50);

    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([copy = reply]() mutable {
            for (const Value& row : copy.items()) {
                for (const auto& [key, member] : row.members()) EXPECT_TRUE(key == "title" || key == "id");
                EXPECT_EQ(row["title"].string(), "row " + std::to_string(row["id"].intValue()));
            }
            copy = Value();
        });
    }
    reply = Value();
    for (auto& reader : readers) reader.join();
}

// Rows taken out of a reply (kept where they were parsed, in the reply's block) go to other
// threads, which read and drop them while this one drops the rest of the reply: the block is
// freed once, after the last of them.
TEST(ValueText, RowsMovedToOtherThreadsHoldTheirBlockUntilTheyGo) {
    Value reply = replyOfRows(8);
    std::vector<std::thread> takers;
    for (Value& row : *reply.mutableItems()) {
        takers.emplace_back([taken = std::move(row)]() mutable {
            const Value title = taken["title"];
            EXPECT_EQ(title.string(), "row " + std::to_string(taken["id"].intValue()));
            taken = Value();
            EXPECT_EQ(title.stringView().substr(0, 4), "row ");
        });
    }
    reply = Value();
    for (auto& taker : takers) taker.join();
}

}  // namespace
}  // namespace foundation

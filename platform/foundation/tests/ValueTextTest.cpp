// Texts of a parsed document shared by values on several threads.
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// Copies of one reply, handed to threads that read its texts (each asking for the same
// std::string first) and drop their copies in any order; the block goes with the last.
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

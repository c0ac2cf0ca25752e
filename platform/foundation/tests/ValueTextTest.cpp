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
TEST(ValueText, CopiesOfABlocksTextsAreReadAndDroppedOnSeveralThreads) {
    ValueBlock* block = ValueBlock::open(1000);
    std::vector<Value> rows;
    for (int i = 0; i < 50; ++i) {
        ValueDictionary::Member given[] = {{block->add("title"), Value(block->add("row " + std::to_string(i)))},
                                           {block->add("id"), Value(i)}};
        ValueDictionary row;
        row.assignMembers(std::begin(given), std::end(given), block);
        rows.emplace_back(std::move(row));
    }
    ValueArray list;
    list.assignItems(rows.data(), rows.data() + rows.size(), block);
    Value reply(std::move(list));
    block->close();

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

}  // namespace
}  // namespace foundation

#include "foundation/Value.h"

#include <gtest/gtest.h>

using foundation::Decimal;
using foundation::Value;

TEST(Decimal, RoundTripsThirtyEightDigitsExactly) {
    const char* cases[] = {
        "12345678901234567890123456789012345678",
        "-0.12345678901234567890123456789012345678",
        "1234567890123456789.0123456789012345678",
        "0.1",
        "-7",
        "0",
        "1200",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto d = Decimal::parse(text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), text);
        EXPECT_EQ(Decimal::parse(d->toString()), d);
    }
}

TEST(Decimal, NormalisesEquivalentTexts) {
    struct Case { const char* text; const char* plain; };
    const Case cases[] = {
        {"1.50", "1.5"}, {"1e2", "100"}, {"150e-2", "1.5"}, {"-0", "0"}, {"0.000", "0"},
        {"00012", "12"}, {"2.5E+3", "2500"}, {"1e-5", "0.00001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = Decimal::parse(c.text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), c.plain);
    }
}

TEST(Decimal, WritesTextAtTheDigitAndNotationBoundaries) {
    const std::string zeros34(34, '0');
    struct Case { std::string text; std::string written; };
    const Case cases[] = {
        {"18446744073709551615", "18446744073709551615"},  // the largest 64-bit mantissa
        {"18446744073709551616", "18446744073709551616"},  // the smallest beyond it
        {"1" + zeros34 + "1", "1" + zeros34 + "1"},        // zeros at the front of the low 19 digits
        {"-1e49", "-1" + std::string(49, '0')},            // 50 characters and a sign: still plain
        {"1e50", "1e50"},
        {"12e49", "1.2e50"},
        {"-1e-48", "-0." + std::string(47, '0') + "1"},
        {"1e-49", "1e-49"},
        {"-15e-50", "-1.5e-49"},
        {"1e-128", "1e-128"},
        {"-12345678901234567890123456789012345678e127", "-1.2345678901234567890123456789012345678e164"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::parse(c.text);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), c.written);
        EXPECT_LE(c.written.size(), size_t(Decimal::kMaxTextLength));
        EXPECT_EQ(Decimal::parse(d->toString()), d);
    }
}

TEST(Decimal, RefusesWhatItCannotKeepExactly) {
    const char* cases[] = {
        "123456789012345678901234567890123456789",  // 39 significant digits
        "1e200", "1e-200", "", "-", "1.", ".5", "1e", "+1", "1x", "0x10",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text).has_value());
    }
    // Zeros around the significant digits do not count toward the limit.
    EXPECT_TRUE(Decimal::parse("0.000000000012345678901234567890123456789012345678000").has_value());
}

TEST(Decimal, FromPartsMatchesTheParsedText) {
    struct Case { bool negative; uint64_t magnitude; long long exponent; const char* text; };
    for (const Case& c : {Case{false, 12500, -3, "12.5"}, Case{true, 0, 40, "0"}, Case{true, 18446744073709551615u, 0,
                                                                                     "-18446744073709551615"},
                          Case{false, 1000, 124, "1e127"}, Case{false, 1, -128, "1e-128"}}) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::fromParts(c.negative, c.magnitude, c.exponent);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d, Decimal::parse(c.text));
    }
    EXPECT_FALSE(Decimal::fromParts(false, 1, 128).has_value());
    EXPECT_FALSE(Decimal::fromParts(false, 10000, 125).has_value());  // trailing zeros move the exponent first
    EXPECT_FALSE(Decimal::fromParts(true, 7, -129).has_value());
}

TEST(Decimal, ConvertsAndCompares) {
    EXPECT_EQ(Decimal::parse("-12.9")->toInt64(), -12);
    EXPECT_EQ(Decimal::parse("99999999999999999999")->toInt64(), INT64_MAX);
    EXPECT_EQ(Decimal::parse("-99999999999999999999")->toInt64(), INT64_MIN);
    EXPECT_EQ(Decimal::fromInt64(INT64_MIN).toString(), "-9223372036854775808");
    EXPECT_DOUBLE_EQ(Decimal::parse("0.1")->toDouble(), 0.1);
    EXPECT_LT(compare(*Decimal::parse("0.99"), *Decimal::parse("1")), 0);
    EXPECT_GT(compare(*Decimal::parse("-0.5"), *Decimal::parse("-1")), 0);
    EXPECT_EQ(compare(*Decimal::parse("1.0"), Decimal::fromInt64(1)), 0);
}

TEST(Value, AccessorsAreTotal) {
    const Value reply = Value::dictionary({
        {"status", Value(*Decimal::parse("0"))},
        {"count", "21"},
        {"id", Value()},
        {"list", Value::array({1, "x"})},
        {"flag", true},
    });
    // Absent, null and wrong-typed members read as zero values.
    EXPECT_EQ(reply["missing"].intValue(), 0);
    EXPECT_EQ(reply["id"].intValue(), 0);
    EXPECT_EQ(reply["list"].intValue(), 0);
    EXPECT_EQ(reply["list"]["key"].string(), "");
    EXPECT_EQ(reply["status"][3].size(), 0u);
    EXPECT_TRUE(reply["id"].items().empty());
    EXPECT_FALSE(reply["missing"].boolValue());
    // Texts are read from their leading number, as the platform reads them.
    EXPECT_EQ(reply["count"].intValue(), 21);
    EXPECT_EQ(reply["list"][1].string(), "x");
    EXPECT_EQ(reply["list"][5].intValue(), 0);
    EXPECT_EQ(reply["flag"].intValue(), 1);
}

TEST(Value, TextConversionsFollowThePlatform) {
    struct Case { const char* text; int64_t integer; bool boolean; double number; };
    const Case cases[] = {
        {"42abc", 42, true, 42}, {"  -7", -7, true, -7}, {"abc", 0, false, 0},
        {"0", 0, false, 0}, {"YES", 0, true, 0}, {"t", 0, true, 0}, {"00.5", 0, false, 0.5},
        {"99999999999999999999", INT64_MAX, true, 1e20}, {"+3.5e1", 3, true, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v(c.text);
        EXPECT_EQ(v.integerValue(), c.integer);
        EXPECT_EQ(v.boolValue(), c.boolean);
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.number);
    }
    EXPECT_EQ(Value("99999999999").intValue(), INT32_MAX);
}

TEST(Value, BooleansAreNotNumbers) {
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_FALSE(Value(true).isNumber());
    EXPECT_TRUE(Value(1).isNumber());
    EXPECT_FALSE(Value(true) == Value(1));
    EXPECT_EQ(Value(true).description(), "1");
}

TEST(Value, EqualityIsDeepAndNumericAcrossNumberKinds) {
    EXPECT_EQ(Value(1), Value(*Decimal::parse("1.0")));
    EXPECT_EQ(Value(1.5), Value(*Decimal::parse("1.50")));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
    const Value a = Value::dictionary({{"a", Value::array({1, 2})}, {"b", "x"}});
    const Value b = Value::dictionary({{"b", "x"}, {"a", Value::array({1, 2})}});
    const Value c = Value::dictionary({{"a", Value::array({2, 1})}, {"b", "x"}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Value, CopiesAreIndependent) {
    Value original = Value::dictionary({{"list", Value::array({1})}});
    Value copy = original;
    copy.mutableMembers()->find("list")->append(2);
    EXPECT_EQ(original["list"].size(), 1u);
    EXPECT_EQ(copy["list"].size(), 2u);
}

TEST(Value, BuildersKeepInsertionOrderAndReplaceKeys) {
    Value v;
    v.set("userName", "u").set("password", "p").set("sys_type", "16").set("userName", "v");
    EXPECT_EQ(v.members().keys(), (std::vector<std::string>{"userName", "password", "sys_type"}));
    EXPECT_EQ(v["userName"].string(), "v");
    EXPECT_EQ(v.description(), R"({"userName":"v","password":"p","sys_type":"16"})");
    Value list;
    list.append(1).append(Value()).append("a\"b");
    EXPECT_EQ(list.description(), R"([1,<null>,"a\"b"])");
}

TEST(Value, LargeUnsignedBecomesExactDecimal) {
    const Value v(UINT64_MAX);
    EXPECT_EQ(v.kind(), Value::Kind::Decimal);
    EXPECT_EQ(v.description(), "18446744073709551615");
}

// A decimal is kept in the value itself while its mantissa fits 64 bits, with its sign and an
// exponent of one byte, and apart beyond that: on both sides of each limit it reads back exactly
// through copies, moves and assignments over values that hold the other form.
TEST(Value, KeepsDecimalsExactInlineAndApart) {
    const char* cases[] = {
        "18446744073709551615",                      // the largest mantissa kept inline
        "18446744073709551616",                      // one more: apart
        "-1844674407370955161.5",
        "-12345678901234567890123456789012345678",   // 38 digits
        "1e127", "-1e-128", "1.8446744073709551615e-109",
        "0.25", "-7", "0",
    };
    Value other = Value(*Decimal::parse("98765432109876543210987654321"));
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Decimal number = *Decimal::parse(text);
        Value value(number);
        ASSERT_EQ(value.kind(), Value::Kind::Decimal);
        EXPECT_EQ(value.decimalValue(), number);
        EXPECT_EQ(value.description(), number.toString());

        const Value copy = value;
        Value moved = std::move(value);
        EXPECT_EQ(moved.decimalValue(), number);
        EXPECT_EQ(copy.decimalValue(), number);
        other = copy;   // over a decimal of the other form, or of the same
        EXPECT_EQ(other.decimalValue(), number);
        other = Value::array({copy, moved});
        EXPECT_EQ(other[1].decimalValue(), number);
        other = std::move(moved);
        EXPECT_EQ(other, copy);
    }
}

namespace {

std::string keyNumber(int i) { return "k" + std::to_string(i); }

}  // namespace

// From kIndexedFrom members on, lookups go through a hash index that every change must keep
// right: sizes on both sides of it, members replaced, removed from the middle, added after.
TEST(ValueDictionary, FindsSetsAndRemovesOnBothSidesOfTheIndex) {
    for (int count : {3, 15, 16, 17, 100}) {
        SCOPED_TRACE(count);
        foundation::ValueDictionary members;
        for (int i = 0; i < count; ++i) members.set(keyNumber(i), i);
        members.set(keyNumber(count / 2), "replaced");
        for (int i = 0; i < count; i += 3) EXPECT_TRUE(members.remove(keyNumber(i)));
        EXPECT_FALSE(members.remove(keyNumber(0)));
        members.set("added", true);

        std::vector<std::string> order;
        for (int i = 0; i < count; ++i) {
            const Value* found = members.find(keyNumber(i));
            if (i % 3 == 0) {
                EXPECT_EQ(found, nullptr) << i;
                continue;
            }
            order.push_back(keyNumber(i));
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(*found, i == count / 2 ? Value("replaced") : Value(i));
        }
        order.push_back("added");
        EXPECT_EQ(members.keys(), order);
        EXPECT_TRUE(members.contains("added"));
        const foundation::ValueDictionary copy = members;
        EXPECT_EQ(copy, members);
        EXPECT_EQ(copy.keys(), order);
    }
}

// Members handed over at once (as the parser does) follow set()'s rule for a repeated key: its
// last value, in the place where the key first came; a small set and one with an index.
TEST(ValueDictionary, AssignedMembersKeepTheLastValueOfARepeatedKeyInItsFirstPlace) {
    using Member = foundation::ValueDictionary::Member;
    for (int distinct : {4, 40}) {
        SCOPED_TRACE(distinct);
        std::vector<Member> given;
        for (int i = 0; i < distinct; ++i) given.push_back({foundation::ValueText(keyNumber(i)), i});
        given.push_back({foundation::ValueText(keyNumber(0)), "first again"});
        given.push_back({foundation::ValueText(keyNumber(distinct - 1)), "last again"});
        given.push_back({foundation::ValueText(""), "empty key"});
        foundation::ValueDictionary members;
        members.assignMembers(given.data(), given.data() + given.size());

        ASSERT_EQ(members.size(), size_t(distinct) + 1);
        EXPECT_EQ(members.keys().front(), keyNumber(0));
        EXPECT_EQ(members.keys().back(), "");
        EXPECT_EQ(members.memberList()[0].value, Value("first again"));
        EXPECT_EQ(*members.find(keyNumber(distinct - 1)), Value("last again"));
        EXPECT_EQ(*members.find(keyNumber(1)), Value(1));
        EXPECT_EQ(*members.find(""), Value("empty key"));
    }
}

// A value appended to the array it comes from, as the array grows: the copy is made before the
// elements move.
TEST(ValueArray, AppendsOneOfItsOwnElementsWhileGrowing) {
    foundation::ValueArray items{Value::dictionary({{"id", 7}}), 1, 2, 3};
    for (int round = 0; round < 3; ++round) items.push_back(items[0]);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items.back()["id"].intValue(), 7);
    EXPECT_EQ(items.front()["id"].intValue(), 7);
}

// A value given a member of itself lets go of the rest only once the member is taken.
TEST(Value, TakesOneOfItsOwnMembers) {
    Value v = Value::dictionary({{"inner", Value::dictionary({{"a", "kept"}})}, {"other", Value::array({1})}});
    v = std::move(*v.mutableMembers()->find("inner"));
    EXPECT_EQ(v.description(), R"({"a":"kept"})");
    Value list = Value::array({Value::array({"x"}), 2});
    list = std::move((*list.mutableItems())[0]);
    EXPECT_EQ(list.description(), R"(["x"])");
}

// The texts and containers of a parsed document live in one block, freed with the last thing
// made in it: what outlives the rest still reads right (AddressSanitizer would report a text or
// a member read after its block was freed).
TEST(ValueBlock, WhatOutlivesTheRestOfItsBlockStillReads) {
    foundation::ValueBlock* block = foundation::ValueBlock::open(100);
    const std::string longText(70000, 'x');   // longer than a piece: stored apart
    Value kept;
    foundation::ValueText keptKey;
    {
        using Member = foundation::ValueDictionary::Member;
        Member given[] = {{block->add("name"), Value(block->add("\xe5\xbc\xa0\xe4\xb8\x89"))},
                          {block->add("long"), Value(block->add(longText))},
                          {block->add(""), Value(block->add(""))}};
        foundation::ValueDictionary members;
        members.assignMembers(std::begin(given), std::end(given), block);
        keptKey = block->share(members.memberList()[0].key);
        block->close();
        kept = *members.find("long");
        EXPECT_EQ(members.find("name")->string(), "\xe5\xbc\xa0\xe4\xb8\x89");
        EXPECT_EQ(members.find("")->string(), "");
    }
    EXPECT_EQ(kept.string(), longText);
    EXPECT_EQ(keptKey.view(), "name");
    kept = Value();
    EXPECT_EQ(keptKey.view(), "name");
}

// A tree nested far deeper than any reply is freed without a call per level: a walk that recursed
// would run out of stack here. Its levels take turns: arrays and dictionaries on the heap and in
// the blocks of two documents, with texts of both kinds and decimals kept apart, so the walk goes
// from block to block. What is kept from it still reads once it is gone (AddressSanitizer would
// report a block freed while the walk still read it).
TEST(Value, FreesATreeAHundredThousandLevelsDeepWithoutRecursion) {
    using Member = foundation::ValueDictionary::Member;
    constexpr int kLevels = 100000;
    foundation::ValueBlock* blocks[] = {foundation::ValueBlock::open(100), foundation::ValueBlock::open(100)};
    const Decimal apart = *Decimal::parse("123456789012345678901234567890");
    Value tree(blocks[1]->add("bottom"));
    foundation::ValueText keptKey;
    for (int level = 0; level < kLevels; ++level) {
        foundation::ValueBlock* block = blocks[level % 2];
        foundation::ValueBlock* other = blocks[1 - level % 2];
        Value outer;
        switch (level % 4) {
        case 0:
            outer = Value::array();
            outer.append(std::move(tree));
            outer.append(Value("a text of its own"));
            break;
        case 1:
            outer.set("big", Value(apart));
            outer.set("child", std::move(tree));
            break;
        case 2: {
            Value items[] = {Value(other->add("from the other block")), std::move(tree)};
            foundation::ValueArray made;
            made.assignItems(std::begin(items), std::end(items), block);
            outer = Value(std::move(made));
            break;
        }
        default: {
            Member given[] = {{block->add("level"), Value(level)}, {other->add("child"), std::move(tree)}};
            if (level == 3) keptKey = other->share(given[1].key);
            foundation::ValueDictionary made;
            made.assignMembers(std::begin(given), std::end(given), block);
            outer = Value(std::move(made));
        }
        }
        tree = std::move(outer);
    }
    for (foundation::ValueBlock* block : blocks) block->close();
    const Value kept = tree["child"][size_t{0}];   // a copy: a text of its own, apart from the blocks
    tree = Value();
    EXPECT_EQ(kept.string(), "from the other block");
    EXPECT_EQ(keptKey.view(), "child");
}

/*
 * Tests the JSON writer's exact output for each kind of value, key order, decimal notation, string
 * escaping, indentation, errors and nesting depth, then round trips through the parser. Each test
 * builds foundation::Value trees and writes them with stringWithObject, which refuses a bare
 * string at the top, or with stringWithFragment, which writes any value. Several tests reuse one
 * writer across calls, so its options and error trace carry from one call to the next. The last
 * tests check that parsed documents written back parse to equal values, and that JSONCoder passes
 * its options on and reports the errors raised while parsing or writing.
 */
#include "net/json/JSONTextWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "net/json/JSONCoder.h"
#include "net/json/JSONTextParser.h"

using foundation::Decimal;
using foundation::Value;
using net::JSONTextWriter;

// Dictionaries keep insertion order by default. setSortKeys(true) changes only the order of keys
// in the output, here putting a before b, and it stays set for later calls on the same writer.
TEST(JSONTextWriter, SortsKeysWhenAskedAndKeepsInsertionOrderOtherwise) {
    const Value members = Value::dictionary({{"b", 1}, {"a", "x"}});
    JSONTextWriter writer;
    EXPECT_EQ(writer.stringWithObject(members), R"({"b":1,"a":"x"})");
    writer.setSortKeys(true);
    EXPECT_EQ(writer.stringWithObject(members), R"({"a":"x","b":1})");
}

TEST(JSONTextWriter, WritesEachKindOfValue) {
    struct Case { Value value; const char* want; };
    // These scalars and null are written through stringWithFragment. The 38-digit decimal comes
    // out in full, which a double could not hold, so big decimals keep every digit.
    const Case cases[] = {
        {true, "true"},
        {false, "false"},
        {1, "1"},
        {-42, "-42"},
        {*Decimal::parse("12345678901234567890123456789012345678"), "12345678901234567890123456789012345678"},
        {*Decimal::parse("-0.001"), "-0.001"},
        {0.5, "0.5"},
        {Value(), "null"},
        {Value::array(), "[]"},
        {Value::dictionary(), "{}"},
    };
    JSONTextWriter writer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(writer.stringWithFragment(c.value), c.want);
    }
    // Values inside a dictionary are written as they are alone, with no spaces around the
    // separators by default.
    EXPECT_EQ(writer.stringWithObject(Value::dictionary({{"ok", true}, {"n", 1}})), R"({"ok":true,"n":1})");
}

TEST(JSONTextWriter, WritesDecimalsInPlainOrScientificNotation) {
    // Plain up to 50 characters and a sign, scientific beyond, as Decimal::toString.
    const Value items = Value::array({*Decimal::parse("-1e49"), *Decimal::parse("12e49"), *Decimal::parse("-15e-50"),
                                      *Decimal::parse("0.25"), *Decimal::parse("-18446744073709551616")});
    // Traced: -1e49 is 1 followed by 49 zeros, which is 50 digits plus the sign, so it stays
    // plain. 12e49 needs 51 digits, so it becomes 1.2e50. -15e-50 would need "0." and 48 zeros
    // before the 15, so it becomes -1.5e-49. The 20-digit value beyond 64 bits stays plain.
    EXPECT_EQ(JSONTextWriter().stringWithObject(items),
              "[-1" + std::string(49, '0') + ",1.2e50,-1.5e-49,0.25,-18446744073709551616]");
}

TEST(JSONTextWriter, WritesTextsBeyondTheKeptBufferWhole) {
    // A text over the buffer a thread keeps, then a small one, then the large one again.
    const std::string large(3 << 20, 'x');
    const Value big = Value::array({large, *Decimal::parse("0.5")});
    const std::string bigText = "[\"" + large + "\",0.5]";
    JSONTextWriter writer;
    EXPECT_EQ(writer.stringWithObject(big), bigText);
    EXPECT_EQ(writer.stringWithObject(Value::array({1})), "[1]");
    EXPECT_EQ(writer.stringWithObject(big), bigText);
}

TEST(JSONTextWriter, EscapesOnlyWhatJsonNeeds) {
    struct Case { std::string text; const char* want; };
    const Case cases[] = {
        {"line\nand\ttab", R"("line\nand\ttab")"},
        {std::string("\x01", 1), R"("\u0001")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"a/b", R"("a/b")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\r\b\f\x1f", R"("\r\b\f\u001f")"},
        {"\xe4\xb8\xad", "\"\xe4\xb8\xad\""},
        // Escapes past the first eight bytes, in the middle of a word and last.
        {"0123456789\"abcdefghijklmn\\o\n", R"("0123456789\"abcdefghijklmn\\o\n")"},
    };
    JSONTextWriter writer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(writer.stringWithFragment(Value(c.text)), c.want);
    }
    // A text far longer than the writer's first buffer, escapes all along it.
    std::string longText, longWant = "\"";
    // 2000 segments, each ending in a tab, give 2000 escapes spread over more than twenty thousand
    // bytes, so the escaping has to run correctly while the output grows.
    for (int i = 0; i < 2000; ++i) {
        longText += "segment " + std::to_string(i) + "\t";
        longWant += "segment " + std::to_string(i) + "\\t";
    }
    EXPECT_EQ(writer.stringWithFragment(Value(longText)), longWant + "\"");
}

TEST(JSONTextWriter, HumanReadableIndentsTwoSpacesPerLevel) {
    JSONTextWriter writer;
    // Human-readable mode puts each element on its own line, indents two spaces per level and
    // writes " : " between a key and its value. An empty array still stays as [] on one line.
    writer.setHumanReadable(true);
    EXPECT_EQ(writer.stringWithObject(Value::dictionary({{"a", Value::array({1})}})),
              "{\n  \"a\" : [\n    1\n  ]\n}");
    EXPECT_EQ(writer.stringWithObject(Value::dictionary({{"e", Value::array()}})), "{\n  \"e\" : []\n}");
}

TEST(JSONTextWriter, RefusesWhatJsonCannotHold) {
    JSONTextWriter writer;
    // A bare string at the top is refused, leaving exactly one error with code 4.
    // JSONRepresentation refuses it the same way.
    EXPECT_FALSE(writer.stringWithObject(Value("bare text")));
    ASSERT_EQ(writer.errorTrace().size(), 1u);
    EXPECT_EQ(writer.errorTrace().back().code, 4);
    EXPECT_EQ(writer.errorTrace().back().description, "Not valid type for JSON");
    EXPECT_FALSE(net::JSONRepresentation(Value("bare text")));

    // Infinity has no JSON form, so the trace holds two errors, both code 1, and the last names
    // key x. The size going from 1 to 2 rather than 3 shows that the trace restarts on each call.
    EXPECT_FALSE(writer.stringWithObject(Value::dictionary({{"x", std::numeric_limits<double>::infinity()}})));
    ASSERT_EQ(writer.errorTrace().size(), 2u);
    EXPECT_EQ(writer.errorTrace()[0].code, 1);
    EXPECT_EQ(writer.errorTrace()[1].code, 1);
    EXPECT_EQ(writer.errorTrace()[1].description, "Unsupported value for key x in object");
}

TEST(JSONTextWriter, LimitsNestingDepth) {
    Value deep = Value::array();
    // The loop wraps the empty array 511 times, giving 512 nested arrays, and the writer accepts
    // this. One more wrap gives 513 and is refused, so the default limit lies at 512.
    for (int i = 1; i < 512; ++i) deep = Value::array({deep});
    JSONTextWriter writer;
    EXPECT_TRUE(writer.stringWithObject(deep));
    EXPECT_FALSE(writer.stringWithObject(Value::array({deep})));
    EXPECT_EQ(writer.errorTrace().front().description, "Nested too deep");
}

TEST(JSONTextWriter, RoundTripsWhatTheParserReads) {
    const std::string text =
        R"({"status":0,"list":[{"id":7,"title":"\u4e2d\u6587","up":0.10,"flag":true,"none":null}],"big":1e-30})";
    auto value = net::JSONValue(text);
    ASSERT_TRUE(value);
    auto written = net::JSONRepresentation(*value);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "{\"status\":0,\"list\":[{\"id\":7,\"title\":\"\xe4\xb8\xad\xe6\x96\x87\",\"up\":0.1,"
                        "\"flag\":true,\"none\":null}],\"big\":0.000000000000000000000000000001}");
    EXPECT_EQ(net::JSONValue(*written), value);
}

// Parsed documents written back read as they came, in the writer's own form: texts on both
// sides of the lengths the parser's storage treats apart (a piece of their own from 16 KB, a
// length kept outside the text from 64 KB), escapes, empty keys and texts, keys repeated along a
// list, decimals kept in a value and apart. Written again after the first reading is gone.
TEST(JSONTextWriter, WritesParsedDocumentsBackAsTheyCame) {
    std::string longTexts = "[";
    for (size_t length : {size_t{16383}, size_t{16384}, size_t{65534}, size_t{65535}, size_t{65536}, size_t{200000}})
        longTexts += "\"" + std::string(length - 2, 'x') + "\xc3\xa9\"," + std::to_string(length) + ",";
    longTexts += "\"end\"]";
    std::string list = R"({"count":300,"list":[)";
    // The list has 300 objects with the same keys in the same order, and each "up" value is a
    // decimal such as 0.5 or 299.5.
    for (int i = 0; i < 300; ++i)
        list += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"title":"t)" + std::to_string(i) +
                R"(","up":)" + std::to_string(i) + ".5}";
    list += "]}";
    const std::string documents[] = {
        longTexts,
        list,
        R"({"":"","a\"b":"line\nand\ttab\u0001 q\"b\\ \u4e2d","e":[],"o":{},"n":null,"f":false})",
        R"([18446744073709551615,18446744073709551616,-12345678901234567890123456789012345678,1e-128,-0.25,0])",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document.substr(0, 60));
        std::optional<Value> value = net::JSONTextParser().objectWithString(document);
        ASSERT_TRUE(value);
        const std::optional<std::string> written = JSONTextWriter().stringWithObject(*value);
        ASSERT_TRUE(written);
        const std::optional<Value> again = net::JSONTextParser().objectWithString(*written);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *value);
        // kept outlives the parsed value, which is reset before kept is written. Its output must
        // therefore not rely on storage held by the first reading, and the reparsed value must
        // also write to the same text.
        const Value kept = *value;
        value.reset();
        EXPECT_EQ(JSONTextWriter().stringWithObject(kept), written);
        EXPECT_EQ(JSONTextWriter().stringWithObject(*again), written);
    }
    // Texts without escapes come back byte for byte.
    EXPECT_EQ(JSONTextWriter().stringWithObject(*net::JSONTextParser().objectWithString(longTexts)), longTexts);
    // The list was built without spaces and with keys in insertion order, which is the writer's
    // own form, so it comes back unchanged.
    EXPECT_EQ(JSONTextWriter().stringWithObject(*net::JSONTextParser().objectWithString(list)), list);
}

TEST(JSONCoder, ForwardsOptionsAndHandsOutTheWorkersError) {
    net::JSONCoder coder;
    // With a maximum depth of 2, parsing [[[1]]] fails: the error handed out and the first entry
    // of the trace are different errors. Writing three nested arrays with the same limit hands out
    // "Nested too deep" directly.
    coder.setMaxDepth(2);
    EXPECT_EQ(coder.maxDepth(), 2u);
    net::Error error;
    EXPECT_FALSE(coder.objectWithString("[[[1]]]", &error));
    EXPECT_EQ(error.description, "Expected value while parsing array");
    ASSERT_FALSE(coder.errorTrace().empty());
    EXPECT_EQ(coder.errorTrace().front().description, "Nested too deep");
    EXPECT_FALSE(coder.stringWithObject(Value::array({Value::array({Value::array()})}), &error));
    EXPECT_EQ(error.description, "Nested too deep");

    coder.setSortKeys(true);
    // Sorting and indentation set on the coder show in its output. objectWithString refuses a bare
    // number with code 4, while fragmentWithString accepts it, which mirrors the writer's object
    // and fragment calls.
    coder.setHumanReadable(true);
    EXPECT_EQ(coder.stringWithObject(Value::dictionary({{"b", 1}, {"a", 2}})), "{\n  \"a\" : 2,\n  \"b\" : 1\n}");
    EXPECT_EQ(coder.stringWithFragment(Value(3), &error), "3");
    EXPECT_FALSE(coder.objectWithString("3", &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(coder.fragmentWithString("3", &error), Value(3));
}

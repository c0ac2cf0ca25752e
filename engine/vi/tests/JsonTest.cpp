/*
 * Tests of the engine's JSON codec: numbers, words, strings and escapes read by its own grammar,
 * malformed or too deeply nested text refused, object members looked up, and trees printed
 * compactly so that printed text parses back to the same values. Each test first asserts that the
 * engine has started. Tree owns one parsed root and frees it when the test scope ends. Print turns
 * a node into a std::string and gives the codec's buffer back to CVMem.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ViTestSupport.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;

namespace {

// Holds the root of one parse, which is null when the text was refused, and deletes it at the end
// of the test's scope.
struct Tree {
    explicit Tree(const std::string& text) : root(VJson_Parse(text.c_str())) {}
    ~Tree() { VJson_Delete(root); }
    VJson* root;
};

std::string Print(VJson* node) {
    char* text = VJson_Print(node);
    // A failed print shows as the text <null> in the expectation message, instead of a string
    // being built from a null pointer.
    std::string out = text ? text : "<null>";
    CVMem::Deallocate(text);
    return out;
}

class JsonTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no case runs against an engine that did not
    // start.
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

TEST_F(JsonTest, NumbersFollowTheEngineGrammar) {
    struct Case {
        const char* text;
        double value;
        int valueint;
    } cases[] = {
        {"1.5e2", 150, 150},  {"0123", 123, 123},           {"-", -0.0, 0},        {"1.e5", 1, 1},
        {"-0.5", -0.5, 0},    {"2E+3", 2000, 2000},          {"7e", 7, 7},          {"0x1A", 0, 0},
        {"1e400", HUGE_VAL, INT32_MAX}, {"-3000000000", -3e9, INT32_MIN}, {"0.1", 0.1, 0},
    };
    // Each case is read as a whole document: parsing stops where the number's grammar ends and the
    // rest is ignored, so 1.e5 gives 1 and 7e gives 7. valueint truncates toward zero, so -0.5
    // gives 0, and it clamps out-of-range values, so 1e400 gives INT32_MAX.
    for (const Case& c : cases) {
        Tree tree(c.text);
        ASSERT_NE(tree.root, nullptr) << c.text;
        EXPECT_EQ(tree.root->type, unsigned(VJson_Number)) << c.text;
        EXPECT_EQ(tree.root->valuedouble, c.value) << c.text;
        EXPECT_EQ(tree.root->valueint, c.valueint) << c.text;
    }
    EXPECT_EQ(Tree("[1.]").root, nullptr);  // the number ends before the point
    EXPECT_EQ(Tree("[00]").root, nullptr);  // one leading zero only
}

TEST_F(JsonTest, WordsCompareOnlyTheirOwnBytes) {
    // A word matches on its own letters only, and the text after it is left unread at the top
    // level. A word cut short, a plus sign or empty text are refused.
    EXPECT_EQ(Tree("nullify").root->type, unsigned(VJson_NULL));
    Tree t("truex");
    EXPECT_EQ(t.root->type, unsigned(VJson_True));
    EXPECT_EQ(t.root->valueint, 1);
    EXPECT_EQ(Tree("falsey").root->type, unsigned(VJson_False));
    EXPECT_EQ(Tree("nul").root, nullptr);
    EXPECT_EQ(Tree("+1").root, nullptr);
    EXPECT_EQ(Tree("").root, nullptr);
}

TEST_F(JsonTest, StringsKeepDoubleByteCharactersAndEscapes) {
    // A lead byte carries the quotation mark after it; the string ends at the real quote.
    Tree pair("\"\x81\"x\"");
    ASSERT_NE(pair.root, nullptr);
    EXPECT_STREQ(pair.root->valuestring, "\x81\"x");

    EXPECT_STREQ(Tree("\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"").root->valuestring, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_STREQ(Tree("\"\\q\"").root->valuestring, "\\q");
    EXPECT_STREQ(Tree("\"ab\\u0000cd\"").root->valuestring, "ab");
    EXPECT_STREQ(Tree("\"raw\x01\"").root->valuestring, "raw\x01");
}

TEST_F(JsonTest, UnicodeEscapesBecomeCodePageText) {
    // The codec's text is code page 936: a \u escape is stored in that code page, so the
    // record reads the same character back. A character the code page lacks keeps its escape.
    EXPECT_STREQ(Tree("\"\\u4e2d\"").root->valuestring, "\xD6\xD0");
    EXPECT_STREQ(Tree("\"\\u00e9\"").root->valuestring, "\xA8\xA6");
    EXPECT_STREQ(Tree("\"\\u0041\"").root->valuestring, "A");
    EXPECT_STREQ(Tree("\"\\ud83d\\ude00\"").root->valuestring, "\\ud83d\\ude00");
}

TEST_F(JsonTest, MalformedTextFailsWithoutReadingPastTheEnd) {
    const char* bad[] = {"\"\\u12", "\"\\u12\"", "\"\\u", "\"abc", "\"\x81", "[1,", "{\"a\"", "{\"a\":}",
                         "{a:1}", "[1 2]", "{\"a\":1,}", "\"\\"};
    for (const char* text : bad) {
        // Copied to an exact-size heap block so an over-read shows under AddressSanitizer.
        const size_t n = std::strlen(text) + 1;
        char* exact = new char[n];
        std::memcpy(exact, text, n);
        // Every entry either ends inside a string, escape, array or object, or breaks the grammar,
        // and each must give a null root.
        EXPECT_EQ(VJson_Parse(exact), nullptr) << text;
        delete[] exact;
    }
}

TEST_F(JsonTest, NestingIsLimited) {
    // Exactly VJson_MaxDepth nested arrays parse. 200000 open brackets, and 100000 unclosed
    // objects, must both be refused with a null root.
    const std::string ok = std::string(VJson_MaxDepth, '[') + std::string(VJson_MaxDepth, ']');
    EXPECT_NE(Tree(ok).root, nullptr);
    const std::string deep(200000, '[');
    EXPECT_EQ(Tree(deep).root, nullptr);
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(Tree(objects).root, nullptr);
}

TEST_F(JsonTest, ObjectLookupIgnoresCaseAndTakesTheFirst) {
    // Member names compare without regard to case and the first match wins, so both key and KEY
    // find 1. Array indexes outside 0 to size-1, negative ones included, give null.
    Tree t("{\"Key\":1,\"KEY\":2,\"other\":[10,20]}");
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(VJson_GetObjectItem(t.root, "key")->valueint, 1);
    EXPECT_EQ(VJson_GetObjectItem(t.root, "KEY")->valueint, 1);
    EXPECT_EQ(VJson_GetObjectItem(t.root, "missing"), nullptr);
    EXPECT_EQ(VJson_GetObjectItem(nullptr, "key"), nullptr);
    VJson* other = VJson_GetObjectItem(t.root, "OTHER");
    EXPECT_EQ(VJson_GetArraySize(other), 2);
    EXPECT_EQ(VJson_GetArrayItem(other, 1)->valueint, 20);
    EXPECT_EQ(VJson_GetArrayItem(other, 2), nullptr);
    EXPECT_EQ(VJson_GetArrayItem(other, -1), nullptr);
}

TEST_F(JsonTest, NumbersPrintSoThatTheyReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-7, "-7"},
        {2147483648.0, "2147483648"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {0.1234567, "0.1234567"},
        {1e-16, "1e-16"},
        {1e13, "10000000000000"},
        {HUGE_VAL, "1e999"},
        {std::nan(""), "null"},
    };
    // HUGE_VAL prints as 1e999, which parses back to infinity just as 1e400 does above. NaN has no
    // JSON number, so it prints as null.
    for (const Case& c : cases) {
        VJson* node = VJson_CreateNumber(c.value);
        EXPECT_EQ(Print(node), c.text) << c.value;
        VJson_Delete(node);
    }
    // Any finite double, handle bits included, survives print and parse.
    const unsigned long bitsList[] = {12345ul, 0x7FEFFFFFFFFFFFFFul, 0xC00921FB54442D18ul, 1ul};
    // Each 64-bit pattern is copied into a double, printed and parsed, and the bits are compared
    // with memcmp, so even the lowest bit must survive. Patterns 1 and 12345 have all exponent
    // bits zero, so they are subnormals.
    for (unsigned long bits : bitsList) {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        VJson* node = VJson_CreateNumber(value);
        Tree back(Print(node));
        VJson_Delete(node);
        ASSERT_NE(back.root, nullptr);
        EXPECT_EQ(std::memcmp(&back.root->valuedouble, &value, sizeof(value)), 0) << bits;
    }
}

TEST_F(JsonTest, StringsPrintAsValidJson) {
    VJson* node = VJson_CreateString("q\"b\\n\nc\x01\x81\"\x81\\");
    EXPECT_EQ(Print(node), "\"q\\\"b\\\\n\\nc\\u0001\x81\"\x81\\\"");
    VJson_Delete(node);
    node = VJson_CreateString("");
    EXPECT_EQ(Print(node), "\"\"");
    VJson_Delete(node);
}

TEST_F(JsonTest, PrintIsCompact) {
    VJson* object = VJson_CreateObject();
    VJson_AddItemToObject(object, "k", VJson_CreateArray());
    EXPECT_EQ(Print(object), "{\"k\":[]}");
    const double numbers[] = {1, 2.5};
    VJson_AddItemToObject(object, "n", VJson_CreateDoubleArray(numbers, 2));
    const char* texts[] = {"a", "b"};
    VJson_AddItemToObject(object, "s", VJson_CreateStringArray(texts, 2));
    VJson_AddItemToObject(object, "t", VJson_CreateTrue());
    VJson_AddItemToObject(object, "f", VJson_CreateFalse());
    VJson* stray = VJson_CreateFalse();
    // A null name leaves the item unattached, so the test still owns stray and must delete it
    // itself.
    VJson_AddItemToObject(object, nullptr, stray);  // ignored
    VJson_Delete(stray);
    EXPECT_EQ(Print(object), "{\"k\":[],\"n\":[1,2.5],\"s\":[\"a\",\"b\"],\"t\":true,\"f\":false}");
    VJson_Delete(object);
    // A count of zero gives an empty array, not null.
    VJson* empty = VJson_CreateDoubleArray(numbers, 0);
    EXPECT_EQ(Print(empty), "[]");
    VJson_Delete(empty);
}

TEST_F(JsonTest, ParsedTextPrintsAndParsesToTheSameText) {
    // Whitespace between tokens is dropped and the text after the root value is never read, so the
    // printed output has neither. The second round checks that printing is stable.
    const char* text = " { \"a\" : [ 1 , -2.25 , \"x\\ty\" , null , true , false , { } , [ ] ] , \"b\":{\"c\":\"\xB0\xA1\"} } trailing";
    Tree first(text);
    ASSERT_NE(first.root, nullptr);
    const std::string printed = Print(first.root);
    EXPECT_EQ(printed, "{\"a\":[1,-2.25,\"x\\ty\",null,true,false,{},[]],\"b\":{\"c\":\"\xB0\xA1\"}}");
    Tree second(printed);
    EXPECT_EQ(Print(second.root), printed);
}

}  // namespace

/*
 * Exercises JSONTextParser. objectWithString and fragmentWithString return an optional Value:
 * empty on failure, with the reasons left in errorTrace. The trace lists errors innermost first,
 * and each entry links through `underlying` to the one it wraps. Each parse replaces the trace, so
 * a single parser can be reused across cases. The later tests check a limit on nesting depth,
 * exact decimal numbers, UTF-8 checking, and how parsed dictionaries keep, share and index their
 * keys and then take changes.
 */
#include "net/json/JSONTextParser.h"

#include "net/json/JSONCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using foundation::Decimal;
using foundation::Value;
using net::JSONTextParser;

namespace {

// Builds `depth` empty arrays, each inside the next: nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

}  // namespace

TEST(JSONTextParser, ParsesObjectsArraysAndWhiteSpace) {
    JSONTextParser parser;
    auto object = parser.objectWithString(" \t\n{\"a\" : 1}\r\n ");
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->isDictionary());
    // Numbers come back as Decimal values, not as integers, even when they have no fraction.
    EXPECT_EQ((*object)["a"].kind(), Value::Kind::Decimal);
    EXPECT_EQ((*object)["a"], Value(1));

    auto empty = parser.objectWithString("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isArray());
    EXPECT_EQ(empty->size(), 0u);

    auto mixed = parser.objectWithString(R"([true, false, null, "t", {"k": [1]}])");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, Value::array({true, false, Value(), "t", Value::dictionary({{"k", Value::array({1})}})}));
    // A parse that succeeds leaves the trace empty.
    EXPECT_TRUE(parser.errorTrace().empty());
}

// The parser is lenient: an array or object with no comma between members is read anyway, and a
// repeated key counts once, with its last value.
TEST(JSONTextParser, AcceptsMissingSeparatorsAndKeepsLastOfRepeatedKeys) {
    JSONTextParser parser;
    auto array = parser.objectWithString("[1 2]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->size(), 2u);
    auto object = parser.objectWithString(R"({"a":1 "b":2 "a":3})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->size(), 2u);
    EXPECT_EQ((*object)["a"], Value(3));
}

TEST(JSONTextParser, FragmentsParseOnlyAsFragments) {
    JSONTextParser parser;
    // A bare string is a valid fragment, but objectWithString takes only a top-level array or
    // object, so this fails with the single error code 4.
    EXPECT_FALSE(parser.objectWithString("\"x\""));
    ASSERT_EQ(parser.errorTrace().size(), 1u);
    EXPECT_EQ(parser.errorTrace().back().code, 4);
    EXPECT_EQ(parser.errorTrace().back().description, "Valid fragment, but not JSON");

    auto text = parser.fragmentWithString("\"x\"");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "x");
    EXPECT_TRUE(parser.errorTrace().empty());   // a new parse clears the trace
}

// Each input is paired with the code and text of its innermost error, which is the trace's front
// entry. Wrapping errors may follow it in the trace.
TEST(JSONTextParser, ReportsTheExactErrorOfEachFault) {
    struct Case { std::string input; int code; const char* innermost; };
    const Case cases[] = {
        {"[1,]", 9, "Trailing comma disallowed in array"},
        {R"({"a":1,})", 9, "Trailing comma disallowed in object"},
        {"[01]", 2, "Leading 0 disallowed in number"},
        {"[-]", 2, "No digits after initial minus"},
        {"[1.]", 2, "No digits after decimal point"},
        {"[1e]", 2, "No digits after exponent"},
        {"[1E+]", 2, "No digits after exponent"},
        {"[+1]", 2, "Leading + disallowed in number"},
        {"[tru]", 3, "Expected 'true'"},
        {"[fals]", 3, "Expected 'false'"},
        {"[nul]", 3, "Expected 'null'"},
        {"[x]", 3, "Unrecognised leading character"},
        {"{1:2}", 3, "Object key string expected"},
        {R"({"a" 1})", 3, "Expected ':' separating key and value"},
        {"[", 11, "End of input while parsing array"},
        {"[1", 11, "End of input while parsing array"},
        {"{", 11, "End of input while parsing object"},
        {"", 11, "Unexpected end of string"},
        {"[\"abc", 5, "Unescaped control character '0x0'"},
        {"[\"a\x01\"]", 5, "Unescaped control character '0x1'"},
        {"[\"a\x1f\"]", 5, "Unescaped control character '0x1f'"},
        {"[\"abc\\n", 11, "Unexpected EOF while parsing string"},
        {R"(["\q"])", 8, "Illegal escape sequence '0x71'"},
        {R"(["\ude00"])", 6, "Invalid high character in surrogate pair"},
        {R"(["\ud83dx"])", 6, "Missing low character in surrogate pair"},
        {R"(["\ud83d\u0041"])", 6, "Invalid low surrogate char"},
        {R"(["\u12"])", 6, "Missing hex digit in quad"},
        {"[1] x", 10, "Garbage after JSON"},
        {"[1e999999]", 2, "Failed creating decimal instance"},
    };
    // The same parser is reused for every case, because each parse replaces the trace left by the
    // one before.
    JSONTextParser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_FALSE(parser.objectWithString(c.input));
        ASSERT_FALSE(parser.errorTrace().empty());
        EXPECT_EQ(parser.errorTrace().front().code, c.code);
        EXPECT_EQ(parser.errorTrace().front().description, c.innermost);
    }
}

TEST(JSONTextParser, ChainsErrorsInnermostFirst) {
    JSONTextParser parser;
    EXPECT_FALSE(parser.objectWithString(R"({"k": ["\u12"]})"));
    const auto& trace = parser.errorTrace();
    const char* want[] = {"Missing hex digit in quad", "Missing hex quad", "Broken unicode character",
                          "Expected value while parsing array", "Object value expected for key: k"};
    ASSERT_EQ(trace.size(), std::size(want));
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trace[i].description, want[i]);
        EXPECT_EQ(trace[i].domain, net::kJSONErrorDomain);
        if (i == 0) {
            EXPECT_EQ(trace[i].underlying, nullptr);
        } else {
            ASSERT_NE(trace[i].underlying, nullptr);
            EXPECT_EQ(trace[i].underlying->description, want[i - 1]);
        }
    }
}

TEST(JSONTextParser, NoTextIsAnError) {
    JSONTextParser parser;
    // An absent input (nullopt) differs from an empty string: it fails with code 12, while ""
    // fails with code 11.
    EXPECT_FALSE(parser.objectWithString(std::nullopt));
    ASSERT_EQ(parser.errorTrace().size(), 1u);
    EXPECT_EQ(parser.errorTrace().front().code, 12);
    EXPECT_EQ(parser.errorTrace().front().description, "Input was 'nil'");
}

// Depth counts enclosing containers: 512 nested arrays pass, and one more fails with code 7.
TEST(JSONTextParser, Allows512NestedArraysAndRefuses513) {
    JSONTextParser parser;
    EXPECT_TRUE(parser.objectWithString(nested(512)));
    EXPECT_FALSE(parser.objectWithString(nested(513)));
    EXPECT_EQ(parser.errorTrace().front().code, 7);
    EXPECT_EQ(parser.errorTrace().front().description, "Nested too deep");

    // Setting the maximum depth to 0 turns the check off, so 600 levels parse.
    parser.setMaxDepth(0);   // no limit
    EXPECT_TRUE(parser.objectWithString(nested(600)));
}

// Without a depth limit, a document nested far deeper than a reader that recursed could take
// on its stack is read, and freed, all the same.
TEST(JSONTextParser, WithoutADepthLimitReadsAndFreesAHundredThousandLevels) {
    // Every level is an object with two members, whose "child" array holds the next level. The
    // innermost level is an empty object.
    constexpr int kLevels = 100000;
    std::string text;
    for (int i = 0; i < kLevels; ++i) text += R"({"level":1,"child":[)";
    text += "{}";
    for (int i = 0; i < kLevels; ++i) text += "]}";
    JSONTextParser parser;
    parser.setMaxDepth(0);
    auto value = parser.objectWithString(text);
    ASSERT_TRUE(value);
    int levels = 0;
    // The loop counts each two-member object and steps into the first element of its "child". The
    // innermost {} has size 0 and stops the walk, so exactly kLevels are counted. The parsed value
    // is freed when `value` leaves scope.
    for (const Value* at = &*value; at->size() == 2; at = &(*at)["child"][size_t{0}]) ++levels;
    EXPECT_EQ(levels, kLevels);
}

TEST(JSONTextParser, DecodesEscapesAndSurrogatePairs) {
    JSONTextParser parser;
    auto value = parser.objectWithString(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d", "\ud83d\ude00", "\u0041"])");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)[size_t{0}].string(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ((*value)[size_t{1}].string(), "\xc3\xa9\xe4\xb8\xad");
    // A high and low surrogate pair decodes to a single four-byte UTF-8 sequence.
    EXPECT_EQ((*value)[size_t{2}].string(), "\xf0\x9f\x98\x80");
    EXPECT_EQ((*value)[size_t{3}].string(), "A");
}

TEST(JSONTextParser, KeepsDecimalNumbersExactly) {
    JSONTextParser parser;
    // Numbers keep their exact decimal value. The 38-digit integer is unchanged, "-1.5e-3" becomes
    // "-0.0015", "-0" prints as "0" and "1E2" as "100".
    auto value = parser.objectWithString("[0.1, 12345678901234567890123456789012345678, -1.5e-3, -0, 1E2]");
    ASSERT_TRUE(value);
    const char* want[] = {"0.1", "12345678901234567890123456789012345678", "-0.0015", "0", "100"};
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i]);
        EXPECT_EQ((*value)[i].kind(), Value::Kind::Decimal);
        EXPECT_EQ((*value)[i].decimalValue().toString(), want[i]);
    }
}

TEST(JSONTextParser, RejectsInvalidUtf8InStrings) {
    const std::string cases[] = {
        "[\"\xff\"]",               // never valid
        "[\"\xc0\xaf\"]",           // overlong "/"
        "[\"\xed\xa0\x80\"]",       // encoded surrogate
        "[\"\xe4\xb8\"]",           // cut short before the quote
        "[\"\xf4\x90\x80\x80\"]",   // above U+10FFFF
        "[\"abc\xe4\xb8",           // cut short by the end of the text
    };
    JSONTextParser parser;
    for (const auto& input : cases) {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_FALSE(parser.objectWithString(input));
        ASSERT_FALSE(parser.errorTrace().empty());
        EXPECT_EQ(parser.errorTrace().front().code, 6);
        EXPECT_EQ(parser.errorTrace().front().description, "Invalid UTF-8 sequence in string");
    }
    // Valid multi-byte UTF-8 passes through byte for byte.
    auto chinese = parser.objectWithString("[\"\xe4\xb8\xad\xe6\x96\x87\"]");
    ASSERT_TRUE(chinese);
    EXPECT_EQ((*chinese)[size_t{0}].string(), "\xe4\xb8\xad\xe6\x96\x87");
}

// Strings are scanned eight bytes at a time: whatever interrupts a run (an escape, a multi-byte
// character, a control byte, a broken sequence) is found at every position of a word.
TEST(JSONTextParser, FindsWhatInterruptsAStringAtEveryOffset) {
    struct Case {
        const char* inserted;
        const char* decoded;   // null: the parse fails with `code`
        int code;
    };
    // The first three insertions must decode to their own text. A control byte must fail with code
    // 5, and a byte that cannot start UTF-8 must fail with code 6.
    const Case cases[] = {
        {"\\n", "\n", 0}, {"\\\"", "\"", 0}, {"\xe4\xb8\xad", "\xe4\xb8\xad", 0},
        {"\x01", nullptr, 5}, {"\xff", nullptr, 6},
    };
    JSONTextParser parser;
    for (const Case& c : cases) {
        // Offsets 0 to 16 put the insertion at every byte of the first two eight-byte words and at
        // the start of a third. The ten trailing 'b's keep the run going past the insertion.
        for (size_t offset = 0; offset < 17; ++offset) {
            SCOPED_TRACE(testing::PrintToString(c.inserted) + " at " + std::to_string(offset));
            // For example, offset 9 with "\\n" gives nine 'a's, the escape, then ten 'b's, and the
            // string should decode to "aaaaaaaaa\nbbbbbbbbbb".
            const std::string before(offset, 'a'), after(10, 'b');
            const auto value = parser.objectWithString("[\"" + before + c.inserted + after + "\"]");
            if (!c.decoded) {
                ASSERT_FALSE(value);
                EXPECT_EQ(parser.errorTrace().front().code, c.code);
                continue;
            }
            ASSERT_TRUE(value);
            EXPECT_EQ((*value)[size_t{0}].string(), before + c.decoded + after);
        }
    }
}

// Reading a reply never fails. A null, a missing key or a text where a list is expected reads as
// 0, an empty list or an empty string, chained lookups on absent parts do the same, and the
// numeric text "12" reads as 12.
TEST(JSONTextParser, ReplyValuesReadTotally) {
    auto reply = net::JSONValue(R"({"status": null, "list": "none", "count": "12"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"].intValue(), 0);
    EXPECT_EQ((*reply)["missing"].intValue(), 0);
    EXPECT_EQ((*reply)["list"].size(), 0u);
    EXPECT_EQ((*reply)["list"][3]["id"].string(), "");
    EXPECT_EQ((*reply)["count"].intValue(), 12);
}

// A repeated key keeps its last value in the place where it first came, however the keys are
// spelled (an escape reads as the same key) and however many members the object has (from 16
// on, the object keeps an index of its keys).
TEST(JSONTextParser, RepeatedKeysKeepTheirLastValueInTheirFirstPlace) {
    struct Case {
        int others;   // distinct members besides "a" and "b"
        const char* repeated;
    };
    for (const Case& c : {Case{0, R"("a":3)"}, Case{2, R"("\u0061":3)"}, Case{30, R"("a":3)"}, Case{30, R"("\u0061":3)"}}) {
        SCOPED_TRACE(std::to_string(c.others) + " " + c.repeated);
        std::string text = R"({"a":1,"b":2)";
        std::vector<std::string> keys = {"a", "b"};
        for (int i = 0; i < c.others; ++i) {
            text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
            keys.push_back("m" + std::to_string(i));
        }
        text += std::string(",") + c.repeated + "}";
        JSONTextParser parser;
        const auto object = parser.objectWithString(text);
        ASSERT_TRUE(object);
        // The first "a" keeps its place ahead of "b", even though its value comes from the last
        // occurrence.
        EXPECT_EQ(object->members().keys(), keys);
        EXPECT_EQ((*object)["a"], Value(3));
        EXPECT_EQ((*object)["b"], Value(2));
    }
}

// Every key reads back as itself however many different ones a document has (more than the
// parser keeps at hand to share), and the keys that come again in every dictionary of a list
// share one text.
TEST(JSONTextParser, ReadsEveryKeyBackAndSharesTheKeysOfAList) {
    // Six hundred rows, each with "id" and a key of its own, give 601 distinct keys.
    std::string text = "[";
    for (int i = 0; i < 600; ++i) {
        if (i) text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"key" + std::to_string(i) + "\":\"v" + std::to_string(i) + "\"}";
    }
    text += "]";
    JSONTextParser parser;
    const auto many = parser.objectWithString(text);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), 600u);
    for (size_t i = 0; i < many->size(); ++i) {
        const Value& row = (*many)[i];
        ASSERT_EQ(row["id"].intValue(), int(i));
        ASSERT_EQ(row["key" + std::to_string(i)].string(), "v" + std::to_string(i));
        // Each row keeps its keys in document order: "id" first, then its own key.
        ASSERT_EQ(row.members().keys(), (std::vector<std::string>{"id", "key" + std::to_string(i)}));
    }

    const auto list = parser.objectWithString(R"([{"id":1,"title":"a","up":5},{"id":2,"title":"b","up":6}])");
    ASSERT_TRUE(list);
    const auto first = (*list)[size_t{0}].members().memberList(), second = (*list)[size_t{1}].members().memberList();
    // Keys that recur in every dictionary of the list share one stored text across rows, member by
    // member.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i].key.sameStorage(second[i].key)) << i;
}

// A reply's values change like any others (its members and elements are kept in the reply's
// block until they need more room), copies stay apart, and a part taken out lives on after the
// rest of the reply is gone.
TEST(JSONTextParser, ParsedValuesChangeCopyAndOutliveTheirReply) {
    JSONTextParser parser;
    auto reply = parser.objectWithString(
        R"({"status":0,"list":[{"id":1,"title":"一","up":5},{"id":2,"title":"二"}],"message":"成功"})");
    ASSERT_TRUE(reply);
    // This copy is taken before any change, and the check below shows the changes to `reply` never
    // reach it.
    const Value before = *reply;

    // remove reports whether the key was present.
    EXPECT_TRUE(reply->mutableMembers()->remove("status"));
    // mutableItems gives access to the array's elements in place. The check below guards against a
    // null result.
    foundation::ValueArray* rows = reply->mutableMembers()->find("list")->mutableItems();
    ASSERT_NE(rows, nullptr);
    (*rows)[0].set("up", 6);
    (*rows)[1].set("author", "资源中心");
    rows->push_back(Value::dictionary({{"id", 3}}));
    EXPECT_EQ(reply->description(),
              R"({"list":[{"id":1,"title":"一","up":6},{"id":2,"title":"二","author":"资源中心"},{"id":3}],"message":"成功"})");
    EXPECT_EQ(before.description(), R"({"status":0,"list":[{"id":1,"title":"一","up":5},{"id":2,"title":"二"}],"message":"成功"})");

    // Moving a row out and then dropping the reply shows that the row, and a value copied from it,
    // own what they read.
    Value taken = std::move((*rows)[1]);
    const Value title = taken["title"];
    reply.reset();
    EXPECT_EQ(taken["author"].string(), "资源中心");
    EXPECT_EQ(taken["title"].string(), "二");
    EXPECT_EQ(title, Value("二"));
}

// A parsed object of many members keeps a hash index of its keys in the document's storage, with
// room left by a repeated key: members set afterwards go into that room and then, once it is full,
// to storage of its own; each step finds every member and keeps their order.
TEST(JSONTextParser, ParsedObjectWithAnIndexTakesNewMembersInItsRoomAndBeyond) {
    // Forty distinct keys, and then two of them again: 42 members are parsed but only 40 remain,
    // leaving room for two more.
    std::string text = "{";
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
        keys.push_back("key" + std::to_string(i));
        text += "\"" + keys.back() + "\":" + std::to_string(i) + ",";
    }
    text += R"("key3":"again","key7":"again"})";   // two members' room left over
    auto object = JSONTextParser().objectWithString(text);
    ASSERT_TRUE(object);
    foundation::ValueDictionary& members = *object->mutableMembers();
    const auto expectAll = [&] {
        ASSERT_EQ(members.keys(), keys);
        for (size_t i = 0; i < keys.size(); ++i) {
            const Value* found = members.find(keys[i]);
            ASSERT_NE(found, nullptr) << keys[i];
            // key3 and key7 now hold the text "again", whose intValue reads as 0.
            EXPECT_EQ(found->intValue(), i == 3 || i == 7 ? 0 : int(i)) << keys[i];
        }
        // A key that is absent finds nothing.
        EXPECT_EQ(members.find("key40x"), nullptr);
    };
    expectAll();
    // The first two additions fill the room left by the repeated keys. The third has to move the
    // members to storage of their own. After each step every key is checked.
    for (const char* added : {"added0", "added1", "added2"}) {
        SCOPED_TRACE(added);
        members.set(added, int(keys.size()));
        keys.push_back(added);
        expectAll();
    }
    // Once key0 is removed, the key at index i is the one whose value is i + 1. For example,
    // added0 was set to 40 and now sits at index 39. Resetting key3 and key7 keeps their places,
    // so the order stays the same.
    EXPECT_TRUE(members.remove("key0"));
    keys.erase(keys.begin());
    members.set("key7", 7);
    members.set("key3", 3);
    EXPECT_EQ(members.keys(), keys);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(members.find(keys[i])->intValue(), int(i + 1)) << keys[i];
}

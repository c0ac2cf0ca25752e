/*
 * Tests CVBundle: parsing JSON objects with InitWithString, serialising with SerializeToString,
 * typed setters and getters, key order and copying. Most checks compare the serialised text
 * through Json, which narrows each UTF-16 unit to a byte and so only suits ASCII output. The
 * fixture asserts the engine has started before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ViTestSupport.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_vi;
using vitest::U16;

namespace {

CVString S(const char* ascii) { return CVString(ascii); }

std::string Json(const CVBundle& bundle) {
    CVString out;
    bundle.SerializeToString(out);
    std::u16string units = U16(out);
    return std::string(units.begin(), units.end());  // the tests serialise ASCII only
}

// A character whose code page 936 form has the given trail byte.
unsigned short CharacterWithTrail(unsigned char trail) {
    // Scans 0x4E00 to 0x9FA4 and returns the first unit whose two-byte form has the given second
    // byte, or 0 when none does.
    for (unsigned short unit = 0x4E00; unit < 0x9FA5; ++unit) {
        char bytes[4] = {};
        if (CVCMMap::WideCharToMultiByte(0, &unit, 1, bytes) == 2 && static_cast<unsigned char>(bytes[1]) == trail)
            return unit;
    }
    return 0;
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

// A failed parse returns 0 and leaves the stored keys, and a successful one merges, so keep
// survives every call below.
TEST_F(BundleTest, InitWithStringAcceptsOnlyObjects) {
    CVBundle b;
    b.SetInt(S("keep"), 3);
    EXPECT_EQ(b.InitWithString(S("{}")), 1);
    EXPECT_EQ(b.InitWithString(S("[1,2]")), 0);
    EXPECT_EQ(b.InitWithString(S("{\"x\":")), 0);
    EXPECT_EQ(b.InitWithString(S("")), 0);
    EXPECT_EQ(Json(b), "{\"keep\":3}");

    // Keys the text does not name keep their values.
    EXPECT_EQ(b.InitWithString(S("{\"other\":true}")), 1);
    EXPECT_EQ(b.GetInt(S("keep")), 3);
    EXPECT_EQ(b.GetBool(S("other")), 1);
}

TEST_F(BundleTest, MembersThatYieldNothingAreSkipped) {
    CVBundle b;
    // Parsing succeeds, yet null, empty, mixed, boolean and nested arrays and the empty key store
    // nothing.
    EXPECT_EQ(b.InitWithString(S("{\"n\":null,\"e\":[],\"m\":[1,\"a\"],\"t\":[true,false],\"x\":[[1]],\"\":5}")), 1);
    EXPECT_EQ(Json(b), "{}");
    EXPECT_FALSE(b.ContainsKey(S("n")));
    EXPECT_FALSE(b.ContainsKey(S("")));

    // With a repeated key, the later value wins.
    EXPECT_EQ(b.InitWithString(S("{\"d\":1,\"d\":2}")), 1);
    EXPECT_EQ(b.GetInt(S("d")), 2);
}

TEST_F(BundleTest, ArraysFromJsonWriteBack) {
    CVBundle b;
    // Numeric, string and object arrays are kept; the 1 in the number array is written back as 1,
    // beside 2.5.
    ASSERT_EQ(b.InitWithString(S("{\"n\":[1,2.5],\"s\":[\"a\",\"b\"],\"o\":[{\"k\":1},{\"k\":2}]}")), 1);
    const CVArray<CVBundle, CVBundle&>* objects = b.GetBundleArray(S("o"));
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->GetSize(), 2);
    EXPECT_EQ((*objects)[1].GetInt(S("k")), 2);

    CVBundle back;
    ASSERT_EQ(back.InitWithString(CVString(Json(b).c_str())), 1);
    EXPECT_EQ(Json(back), Json(b));
    const std::string text = Json(b);
    EXPECT_NE(text.find("\"n\":[1,2.5]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"s\":[\"a\",\"b\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"o\":[{\"k\":1},{\"k\":2}]"), std::string::npos) << text;
}

TEST_F(BundleTest, RoundTripKeepsEveryTypeAndValue) {
    CVBundle inner;
    inner.SetString(S("name"), S("inner"));
    CVArray<CVBundle, CVBundle&> list;
    list.Add(inner);
    list.Add(inner);

    CVBundle b;
    b.SetBool(S("flag"), 1);
    b.SetDouble(S("precise"), 0.1234567890123);
    b.SetHandle(S("handle"), 12345ul);
    // A 64-bit handle with its top bits set must come back exactly.
    b.SetHandle(S("bigHandle"), 0xC00921FB54442D18ul);
    b.SetString(S("text"), S("hello \"there\"\n"));
    b.SetBundle(S("nested"), inner);
    b.SetBundleArray(S("list"), list);
    // Parsing on top of the set values adds nums and strs and keeps every earlier key.
    ASSERT_EQ(b.InitWithString(S("{\"nums\":[0.1,3],\"strs\":[\"x\"]}")), 1);

    CVBundle copy(b);  // copies keep every tag too
    CVBundle back;
    ASSERT_EQ(back.InitWithString(CVString(Json(copy).c_str())), 1);
    EXPECT_EQ(back.GetBool(S("flag")), 1);
    EXPECT_EQ(back.GetDouble(S("precise")), 0.1234567890123);
    EXPECT_EQ(back.GetHandle(S("handle")), 12345ul);
    EXPECT_EQ(back.GetHandle(S("bigHandle")), 0xC00921FB54442D18ul);
    ASSERT_NE(back.GetString(S("text")), nullptr);
    EXPECT_EQ(U16(*back.GetString(S("text"))), u"hello \"there\"\n");
    ASSERT_NE(back.GetBundle(S("nested")), nullptr);
    EXPECT_EQ(U16(*back.GetBundle(S("nested"))->GetString(S("name"))), u"inner");
    ASSERT_NE(back.GetBundleArray(S("list")), nullptr);
    EXPECT_EQ(back.GetBundleArray(S("list"))->GetSize(), 2);
    // Serialising the parsed copy gives the same text as the original.
    EXPECT_EQ(Json(back), Json(b));
}

TEST_F(BundleTest, SettersAndGettersOfTheStoredType) {
    CVBundle b;
    // GetBool returns the stored 5, while the JSON shows true.
    b.SetBool(S("b"), 5);
    EXPECT_EQ(b.GetBool(S("b")), 5);
    EXPECT_EQ(Json(b), "{\"b\":true}");
    b.SetInt(S("i"), 7);
    EXPECT_EQ(b.GetDouble(S("i")), 7.0);
    b.SetDouble(S("d"), -2.9);
    // A double read as int truncates toward zero: -2.9 gives -2, and 1e300 below clamps to
    // INT32_MAX.
    EXPECT_EQ(b.GetInt(S("d")), -2);
    b.SetFloat(S("f"), 0.5f);
    EXPECT_EQ(b.GetFloat(S("f")), 0.5f);
    b.SetDouble(S("huge"), 1e300);
    EXPECT_EQ(b.GetInt(S("huge")), INT32_MAX);
    EXPECT_EQ(b.GetInt(S("absent")), 0);
    EXPECT_EQ(b.GetString(S("absent")), nullptr);

    b.Remove(S("b"));
    EXPECT_FALSE(b.ContainsKey(S("b")));
    // Removing a key a second time is allowed.
    b.Remove(S("b"));
    b.Clear();
    EXPECT_EQ(Json(b), "{}");
}

// Each getter returns 0 or null when the key holds another type.
TEST_F(BundleTest, GettersOfAnotherTypeGiveZero) {
    CVBundle b;
    b.SetBool(S("bool"), 9);
    b.SetString(S("text"), S("t"));
    b.SetDouble(S("num"), 4.5);
    EXPECT_EQ(b.GetDouble(S("bool")), 0.0);  // would read past a 4-byte payload
    EXPECT_EQ(b.GetHandle(S("bool")), 0ul);
    EXPECT_EQ(b.GetInt(S("text")), 0);
    EXPECT_EQ(b.GetBundle(S("text")), nullptr);
    EXPECT_EQ(b.GetBundleArray(S("text")), nullptr);
    EXPECT_EQ(b.GetString(S("num")), nullptr);
    EXPECT_EQ(b.GetBool(S("num")), 0);
}

TEST_F(BundleTest, KeysAreCaseSensitiveAndOrderedByTheMap) {
    CVBundle b;
    b.SetInt(S("Key"), 1);
    b.SetInt(S("key"), 2);
    EXPECT_EQ(b.GetInt(S("Key")), 1);
    EXPECT_EQ(b.GetInt(S("key")), 2);

    // 'a' and 'r' share bucket 12 of 17 (newest first), 'b' is in bucket 13.
    CVBundle order;
    order.SetInt(S("a"), 1);
    order.SetInt(S("r"), 2);
    order.SetInt(S("b"), 3);
    EXPECT_EQ(Json(order), "{\"r\":2,\"a\":1,\"b\":3}");
}

// Code page 936 has trail bytes 0x40-0xFE, so the backslash is the one that can occur (the
// codec's own tests cover a quotation mark after a lead byte).
TEST_F(BundleTest, TrailBytesEqualToBackslashPassThrough) {
    // The scan must find such a character, or the test cannot run.
    const unsigned short unit = CharacterWithTrail('\\');
    ASSERT_NE(unit, 0);
    const unsigned short text[] = {'<', unit, '>', 0};
    CVBundle b;
    b.SetString(S("t"), CVString(text));
    CVString json;
    b.SerializeToString(json);
    CVBundle back;
    // The round trip must return the same unit, so the backslash trail byte may not be read as the
    // start of an escape.
    ASSERT_EQ(back.InitWithString(json), 1);
    ASSERT_NE(back.GetString(S("t")), nullptr);
    EXPECT_EQ(U16(*back.GetString(S("t"))), U16(CVString(text)));
}

TEST_F(BundleTest, CopiesDoNotShare) {
    CVBundle a;
    a.SetString(S("s"), S("one"));
    CVBundle b;
    b = a;
    // Self-assignment must keep the value.
    const CVBundle& same = b;  // assigned to itself through another name
    b = same;
    // Changing a afterwards leaves b's string as it was, so the assignment did not share it.
    a.SetString(S("s"), S("two"));
    EXPECT_EQ(U16(*b.GetString(S("s"))), u"one");
    EXPECT_EQ(U16(*a.GetString(S("s"))), u"two");
}

}  // namespace

// ID3 tags as HLS timed metadata carries them, and damaged ones.
#include <gtest/gtest.h>

#include <string>

#include "Id3Tag.h"

namespace media {
namespace {

// Seven bits per byte with the top bit clear, most significant first. For example, 200 becomes 0,
// 0, 1, 0x48, since 200 = 1×128 + 72.
std::string syncSafe(uint32_t v) {
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
// Four bytes, big-endian, with no bits skipped.
std::string plain32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A frame is its four-character id, its body size, two flag bytes (status zero, then
// `formatFlags`) and the body. The size counts only the body and is syncsafe in version 4 but
// plain in version 3.
std::string frame(int version, const std::string& id, const std::string& body, char formatFlags = 0) {
    return id + (version == 4 ? syncSafe(uint32_t(body.size())) : plain32(uint32_t(body.size()))) +
           std::string{'\0', formatFlags} + body;
}

std::string tag(int version, const std::string& frames, char flags = 0) {
    // A ten-byte header: "ID3", the major version, a zero revision, the flags and the syncsafe
    // size of what follows.
    return std::string("ID3") + char(version) + '\0' + flags + syncSafe(uint32_t(frames.size())) + frames;
}

std::string geob(const std::string& mime, const std::string& object) {
    // Text encoding byte 3, then MIME type, file name and description, each ended by a NUL, then
    // the object's bytes.
    return std::string("\x03") + mime + '\0' + "f.json" + '\0' + "cue" + '\0' + object;
}

MetadataItems parse(const std::string& bytes, double time = 0) {
    // The time given here is stamped on every item the tags yield.
    return parseId3Tags({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, time);
}

TEST(Id3Tag, ReadsAJsonObjectInAGeneralEncapsulatedObject) {
    const auto items = parse(tag(4, frame(4, "GEOB", geob("application/json", R"({"url":"http://ads/1","ad-list":[1,2]})"))), 2.5);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, kMetadataID3KeyGeneralEncapsulatedObject);
    EXPECT_EQ(items[0].keySpace, kMetadataKeySpaceID3);
    EXPECT_EQ(items[0].time, 2.5);
    ASSERT_TRUE(items[0].value.isDictionary());
    EXPECT_EQ(items[0].value["url"].string(), "http://ads/1");
    EXPECT_EQ(items[0].value["ad-list"].size(), 2u);
}

TEST(Id3Tag, OtherObjectsKeepTheirBytes) {
    struct Case {
        const char* mime;
        std::string object;
    };
    // The octet-stream object starts with a NUL, so its length is given explicitly.
    const Case cases[] = {{"application/json", "{not json"}, {"application/octet-stream", std::string("\x00\x01", 2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        const auto items = parse(tag(4, frame(4, "GEOB", geob(c.mime, c.object))));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].value.string(), c.object);
    }
}

TEST(Id3Tag, ReadsTextFramesInEveryEncoding) {
    struct Case {
        std::string body;
        const char* text;
    };
    const Case cases[] = {
        {std::string("\x00", 1) + "caf\xE9", "café"},                                  // Latin-1
        {std::string("\x01\xFF\xFE", 3) + std::string("h\0i\0", 4), "hi"},              // UTF-16, little-endian mark
        {std::string("\x01\xFE\xFF", 3) + std::string("\0h\0i", 4), "hi"},              // UTF-16, big-endian mark
        {std::string("\x02", 1) + std::string("\x8B\xB2", 2), "讲"},                   // UTF-16BE without a mark
        {std::string("\x03", 1) + "第一讲" + std::string("\0", 1), "第一讲"},           // UTF-8, terminated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto items = parse(tag(4, frame(4, "TIT2", c.body)));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].key, "TIT2");
        EXPECT_EQ(items[0].value.string(), c.text);
    }
    // TXXX carries a description ("label") before its value, and only the value is kept.
    const auto user = parse(tag(4, frame(4, "TXXX", std::string("\x03", 1) + "label" + '\0' + "value")));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].value.string(), "value");
}

TEST(Id3Tag, ReadsVersion3SizesExtendedHeadersAndUnsynchronisation) {
    // Version 3 frame sizes are plain numbers: 200 bytes would be a different syncsafe value.
    const std::string longText(199, 'x');
    // The body is one encoding byte plus 199 characters, 200 bytes in all.
    const auto v3 = parse(tag(3, frame(3, "TIT2", std::string("\x00", 1) + longText)));
    ASSERT_EQ(v3.size(), 1u);
    EXPECT_EQ(v3[0].value.string(), longText);

    // Header flag 0x40 says an extended header comes first. Its size field of 6 covers only the
    // six bytes after it.
    const std::string extended = plain32(6) + std::string(6, '\0');   // version 3 counts without its size field
    const auto withExtended = parse(tag(3, extended + frame(3, "TPE1", std::string("\x00", 1) + "a"), '\x40'));
    ASSERT_EQ(withExtended.size(), 1u);
    EXPECT_EQ(withExtended[0].value.string(), "a");

    // 0xFF 0x00 pairs lose their 0x00 when the tag is unsynchronised.
    const auto unsynchronised = parse(tag(4, frame(4, "PRIV", std::string("o\0\xFF\x00\xE0", 5)), '\x80'));
    ASSERT_EQ(unsynchronised.size(), 1u);
    EXPECT_EQ(unsynchronised[0].value.string(), "\xFF\xE0");
}

TEST(Id3Tag, SkipsCompressedFramesAndReadsFollowingTags) {
    // In version 4, format flag 0x08 marks the frame compressed. It yields nothing, but the frame
    // after it is still read.
    const std::string frames = frame(4, "TIT2", std::string("\x03", 1) + "zipped", '\x08') +
                               frame(4, "TALB", std::string("\x03", 1) + "kept");
    // A second tag directly after the first is read too, giving TALB then TIT3.
    const auto items = parse(tag(4, frames) + tag(4, frame(4, "TIT3", std::string("\x03", 1) + "second")));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, "TALB");
    EXPECT_EQ(items[1].value.string(), "second");
}

TEST(Id3Tag, DamagedTagsYieldWhatCameBeforeAndNeverReadPastTheEnd) {
    const std::string good = tag(4, frame(4, "TIT2", std::string("\x03", 1) + "ok"));
    struct Case {
        const char* what;
        std::string bytes;
        size_t items;
    };
    // A tag claiming 500 bytes keeps only the good tag before it. A size byte of 0x80 is not
    // syncsafe. Twenty zero bytes of padding stop the frame walk after one item. A version 2 tag
    // of size zero is passed over to the good tag. An extended header claiming 50 bytes in a
    // six-byte tag yields nothing.
    const Case cases[] = {
        {"tag size past the end", good + "ID3\x04\x00\x00" + syncSafe(500) + "short", 1},
        {"size not syncsafe", std::string("ID3\x04\x00\x00\x00\x00\x00\x80", 10) + "TIT2", 0},
        {"frame size past the tag", tag(4, "TIT2" + syncSafe(100) + std::string(2, '\0') + "x"), 0},
        {"padding ends the frames", tag(4, frame(4, "TIT2", std::string("\x03", 1) + "a") + std::string(20, '\0')), 1},
        {"empty text frame", tag(4, frame(4, "TIT2", "")), 1},
        {"truncated header", "ID3\x04", 0},
        {"version 2 is passed over", std::string("ID3\x02\x00\x00", 6) + syncSafe(0) + good, 1},
        {"object without its strings", tag(4, frame(4, "GEOB", std::string("\x01", 1) + "application/json")), 1},
        {"extended header past the tag", tag(4, syncSafe(50) + "xx", '\x40'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.bytes).size(), c.items);
    }
}

}  // namespace
}  // namespace media

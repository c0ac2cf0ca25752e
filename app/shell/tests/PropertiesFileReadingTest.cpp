// The enciphered properties file, its keys and file name, the device identifier, and the AES and
// hexadecimal helpers under it.
#include "shell/util/PropertiesFileReading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>

#include "TempFolder.h"
#include "shell/util/AESEncryptor.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using foundation::Files;

// Each test gets an empty home of its own, so the properties file starts absent in that folder's
// caches. The cipher keys set through setCipherKeys outlive a test, so TearDown puts the defaults
// back with {}; otherwise a test that installs other keys would move every later test to another
// file name.
class PropertiesFileReadingTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::AppFolders::setShared(home.path()); }
    void TearDown() override { PropertiesFileReading::setCipherKeys({}); }

    // The name is derived from the cipher keys, so this path follows any setCipherKeys call made
    // earlier in the test.
    fs::path file() const { return foundation::AppFolders::shared().caches() / PropertiesFileReading::getFileName(); }
    // The "<missing>" text keeps an absent file apart from an empty one, so a check against ""
    // proves that the file exists and is empty.
    std::string text() const { return Files::readFile(file()).value_or("<missing>"); }
    // The text is split on '\n' and the piece after the last break is always kept: "" gives one
    // empty line, "a\nb" gives two, and "a\n" gives "a" and "".
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::string all = text();
        size_t start = 0;
        for (size_t at; (at = all.find('\n', start)) != std::string::npos; start = at + 1)
            found.push_back(all.substr(start, at - start));
        found.push_back(all.substr(start));
        return found;
    }
    // The first part of a key's line, as the file writes it.
    static std::string lineKey(const std::string& key) {
        // The result is dereferenced unchecked, so encryption must succeed for any key the tests
        // use; false asks for Base64 without the "\r\n" breaks that true inserts.
        return *AESEncryptor::encryptBase64String(key, PropertiesFileReading::secKeykey(), false);
    }

    TempFolder home;
};

// The range 0x21..0x7E excludes the space, control characters and any byte of a multibyte
// character.
bool isPrintableAscii(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// Only lengths, positions of "%@" and character classes are checked here, never the key contents
// themselves.
TEST_F(PropertiesFileReadingTest, KeysAndFileNameHaveTheirForms) {
    const PropertiesFileKeys& keys = PropertiesFileReading::cipherKeys();
    EXPECT_EQ(keys.valueKeyFormat.size(), 32u);
    EXPECT_TRUE(keys.valueKeyFormat.ends_with("%@"));
    EXPECT_EQ(keys.lineKeyFormat.size(), 25u);
    EXPECT_TRUE(keys.lineKeyFormat.starts_with("%@"));
    for (const std::string& piece : {keys.valueKeyPiece, keys.lineKeyPiece}) {
        EXPECT_EQ(piece.size(), 3u);
        EXPECT_TRUE(std::ranges::all_of(piece, [](char c) { return c >= 'a' && c <= 'z'; }));
    }
    EXPECT_EQ(PropertiesFileReading::secKey().size(), 33u);
    EXPECT_TRUE(isPrintableAscii(PropertiesFileReading::secKey()));
    EXPECT_EQ(PropertiesFileReading::secKeykey().size(), 26u);
    EXPECT_TRUE(isPrintableAscii(PropertiesFileReading::secKeykey()));
    EXPECT_EQ(PropertiesFileReading::getFileName().size(), 41u);
    EXPECT_EQ(PropertiesFileReading::getFileName()[5], '.');
}

// Base64 can hold "/": whatever the line key, the name stays one file in the Caches folder. (The
// name comes from the key's characters after the piece, so the sample varies the format.)
TEST_F(PropertiesFileReadingTest, DerivedFileNameNeverHoldsASlash) {
    // The sample covers 26 × 5 = 130 line key formats; a '-' in a name is counted as a slash that
    // was replaced, so the sample must hold at least one such key for the test to mean anything.
    int replaced = 0;
    for (char first = 'a'; first <= 'z'; ++first) {
        for (char second = '0'; second <= '4'; ++second) {
            PropertiesFileKeys keys;
            // Positions 10 and 20 fall inside the 25-character format after its leading "%@";
            // changing them changes the line key and thus the name.
            keys.lineKeyFormat[10] = first;
            keys.lineKeyFormat[20] = second;
            PropertiesFileReading::setCipherKeys(keys);
            const std::string name = PropertiesFileReading::getFileName();
            SCOPED_TRACE(keys.lineKeyFormat + " -> " + name);
            EXPECT_EQ(name.find('/'), std::string::npos);
            EXPECT_EQ(name.size(), 41u);
            replaced += name.find('-') != std::string::npos;
        }
    }
    EXPECT_GT(replaced, 0) << "no key in the sample had a name with a slash to replace";
    // The last sampled keys are still installed here, and the add and read below run under them
    // until TearDown restores the defaults.
    EXPECT_EQ(PropertiesFileReading::getFileName().find('/'), std::string::npos);

    PropertiesFileReading::addKeyAndValue("k", "v");   // with the last key of the sample
    EXPECT_EQ(PropertiesFileReading::readKey("k"), "v");
    EXPECT_TRUE(Files::exists(file()));
}

TEST_F(PropertiesFileReadingTest, ValuesRoundTripAndAKeyWrittenTwiceKeepsOneLine) {
    // Reading a key from an absent file creates the file, empty, as the next check shows.
    EXPECT_FALSE(PropertiesFileReading::readKey("RefreshTableView_LastRefresh"));
    EXPECT_EQ(text(), "") << "reading makes the file, empty";

    PropertiesFileReading::addKeyAndValue("RefreshTableView_LastRefresh", "最后更新: 2014-06-14 09:30");
    PropertiesFileReading::addKeyAndValue("other", std::string(100, 'x'));   // long enough for line breaks in Base64
    PropertiesFileReading::addKeyAndValue("RefreshTableView_LastRefresh", "最后更新: 2014-06-15 18:05");
    EXPECT_EQ(PropertiesFileReading::readKey("RefreshTableView_LastRefresh"), "最后更新: 2014-06-15 18:05");
    EXPECT_EQ(PropertiesFileReading::readKey("other"), std::string(100, 'x'));
    EXPECT_FALSE(PropertiesFileReading::readKey("missing"));

    // The first add kept the empty line of the new file; the key written twice sits last, once.
    const auto written = lines();
    // Three lines: the empty one left from the file made by the first read, then "other", then the
    // key written twice. A second add drops the key's old line and appends the new one at the end.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], "");
    EXPECT_TRUE(written[1].starts_with(lineKey("other") + "\t"));
    EXPECT_TRUE(written[2].starts_with(lineKey("RefreshTableView_LastRefresh") + "\t"));
    // Neither of the stored texts can be found in the file, so the values are not stored in plain
    // text.
    EXPECT_EQ(text().find("2014"), std::string::npos) << "values are stored enciphered";
}

TEST_F(PropertiesFileReadingTest, TwoLinesOfOneKeyReadTheLaterAndAnAddReplacesTheEarlier) {
    PropertiesFileReading::addKeyAndValue("k", "early");
    // Each add appends the key's line last, so back() captures the line written for that value.
    const std::string earlyLine = lines().back();
    PropertiesFileReading::addKeyAndValue("k", "late");
    const std::string lateLine = lines().back();
    // A default error_code means the write succeeded; the file then holds two lines of the same
    // key, which an add never leaves behind on its own.
    ASSERT_TRUE(Files::writeFileAtomically(file(), earlyLine + "\n" + lateLine) == std::error_code());
    EXPECT_EQ(PropertiesFileReading::readKey("k"), "late");

    PropertiesFileReading::addKeyAndValue("k", "newest");
    const auto written = lines();
    // The add removed only the earlier of the two lines and kept lateLine, so one line of "k" is
    // replaced per add, not every line of it.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], lateLine);
    EXPECT_EQ(PropertiesFileReading::readKey("k"), "newest");
}

// Only a line whose first part is exactly the key's line key belongs to it.
TEST_F(PropertiesFileReadingTest, LinesOfOtherKeysAndOtherShapesAreLeftAlone) {
    const std::string mine = lineKey("k");
    // One line has a longer first part, one has three tab-separated parts and one has no tab; none
    // of them matches "k", so all three survive an add and a remove unchanged.
    const std::string kept = mine + "extra\tnot mine\n" + mine + "\ttoo\tmany parts\nno tab at all";
    ASSERT_TRUE(Files::writeFileAtomically(file(), kept) == std::error_code());
    EXPECT_FALSE(PropertiesFileReading::readKey("k"));
    PropertiesFileReading::addKeyAndValue("k", "v");
    EXPECT_EQ(text(), kept + "\n" + lines().back());
    PropertiesFileReading::removeKey("k");
    // Removal also takes away the "\n" that joined the added line to the kept text, so the file
    // returns byte for byte to what it was.
    EXPECT_EQ(text(), kept);
}

TEST_F(PropertiesFileReadingTest, RemovingTheLastKeyEmptiesTheFile) {
    PropertiesFileReading::addKeyAndValue("a", "1");
    PropertiesFileReading::addKeyAndValue("b", "2");
    PropertiesFileReading::removeKey("a");
    EXPECT_FALSE(PropertiesFileReading::readKey("a"));
    EXPECT_EQ(PropertiesFileReading::readKey("b"), "2");
    // Removing a key with no line leaves the other lines readable.
    PropertiesFileReading::removeKey("missing");
    EXPECT_EQ(PropertiesFileReading::readKey("b"), "2");
    PropertiesFileReading::removeKey("b");
    // After the last key goes the file still exists and is empty, since the result is "" and not
    // "<missing>".
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(PropertiesFileReading::readKey("b"));
}

TEST_F(PropertiesFileReadingTest, DeviceIdIsMadeOnceAndKeptAcrossRuns) {
    const std::string id = PropertiesFileReading::UUID();
    // A 36-character text, the usual size of a UUID in its hyphenated form.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(PropertiesFileReading::UUID(), id);

    // Another run: the same home copied elsewhere gives the same identifier.
    TempFolder moved;
    // Files::copy is expected to give a false result when the copy succeeds; the identifier is
    // then read from the copied file rather than made anew.
    ASSERT_FALSE(Files::copy(home.path(), moved.path()));
    foundation::AppFolders::setShared(moved.path());
    EXPECT_EQ(PropertiesFileReading::UUID(), id);

    TempFolder fresh;
    foundation::AppFolders::setShared(fresh.path());
    // A home with no properties file gets a newly made identifier.
    EXPECT_NE(PropertiesFileReading::UUID(), id);
}

TEST_F(PropertiesFileReadingTest, KeysComeFromTheSettings) {
    PropertiesFileReading::addKeyAndValue("k", "under the default keys");
    // The name is taken after the first add, under the default keys.
    const std::string defaultName = PropertiesFileReading::getFileName();

    PropertiesFileKeys other;
    other.valueKeyPiece = "abc";
    other.lineKeyFormat = "%@Zq8!Mn3#Bv6$Cx1&Lk9*Po2";
    PropertiesFileReading::setCipherKeys(other);
    // Other keys give another file name, so the value stored under the default keys is not seen;
    // both files remain side by side in the caches folder.
    EXPECT_NE(PropertiesFileReading::getFileName(), defaultName);
    EXPECT_FALSE(PropertiesFileReading::readKey("k"));
    PropertiesFileReading::addKeyAndValue("k", "under other keys");
    EXPECT_EQ(PropertiesFileReading::readKey("k"), "under other keys");

    PropertiesFileReading::setCipherKeys({});
    // Restoring the defaults reads the first file again, untouched by the add made under other
    // keys.
    EXPECT_EQ(PropertiesFileReading::readKey("k"), "under the default keys");
}

TEST_F(PropertiesFileReadingTest, LocalHostPathIsMadeAndEndsWithASlash) {
    // Calling localHostPath creates the folder as well as returning it, with a trailing "/" added
    // to the path.
    const std::string path = PropertiesFileReading::localHostPath();
    EXPECT_EQ(path, (foundation::AppFolders::shared().caches() / "localhost").string() + "/");
    EXPECT_TRUE(Files::isDirectory(path));
}

TEST(AESEncryptor, CipherTextGrowsToTheNextWholeBlock) {
    const crypto::Bytes key(32, 7);
    // The size grows to the next multiple of 16 and always by at least one byte: 0 and 15 give 16,
    // 16 and 17 give 32, and 48 gives 64.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 48u}) {
        SCOPED_TRACE(length);
        const crypto::Bytes plain(length, 'p');
        const auto enciphered = AESEncryptor::encryptData(plain, key);
        ASSERT_TRUE(enciphered);
        EXPECT_EQ(enciphered->size(), (length / 16 + 1) * 16);
        EXPECT_EQ(AESEncryptor::decryptData(*enciphered, key), plain);
    }
}

// A key shorter than 32 bytes is padded with zero bytes and a longer one is cut to its first 32;
// without an IV the result matches an IV of 16 zero bytes.
TEST(AESEncryptor, KeysAreThirtyTwoBytesAndTheIvSixteenZeroPadded) {
    const crypto::Bytes plain = {'s', 'e', 'c', 'r', 'e', 't'};
    const std::string shortKey = "short";
    crypto::Bytes padded(32, 0);
    std::copy(shortKey.begin(), shortKey.end(), padded.begin());
    EXPECT_EQ(AESEncryptor::encryptData(plain, crypto::bytesOf(shortKey)), AESEncryptor::encryptData(plain, padded));

    const std::string longKey(40, 'k');
    EXPECT_EQ(AESEncryptor::encryptData(plain, crypto::bytesOf(longKey)),
              AESEncryptor::encryptData(plain, crypto::bytesOf(std::string(32, 'k'))));

    const crypto::Bytes zeroIv(16, 0);
    EXPECT_EQ(AESEncryptor::encryptData(plain, padded), AESEncryptor::encryptData(plain, padded, crypto::ByteView(zeroIv)));
    const crypto::Bytes iv = AESEncryptor::generateIv();
    ASSERT_EQ(iv.size(), 16u);
    // A generated IV changes the cipher text, and two calls to generateIv give different values.
    EXPECT_NE(AESEncryptor::encryptData(plain, padded, crypto::ByteView(iv)), AESEncryptor::encryptData(plain, padded));
    EXPECT_NE(AESEncryptor::generateIv(), iv);
}

TEST(AESEncryptor, Base64TextRoundTripsAndBrokenTextGivesNothingAndALogLine) {
    const auto encoded = AESEncryptor::encryptBase64String("温馨提示", "key text", false);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(AESEncryptor::decryptBase64String(*encoded, "key text"), "温馨提示");

    const auto lined = AESEncryptor::encryptBase64String(std::string(60, 'x'), "key text", true);
    ASSERT_TRUE(lined);
    // With line breaks requested, 60 bytes of input yield text with "\r\n", and decryption still
    // accepts it.
    EXPECT_NE(lined->find("\r\n"), std::string::npos);
    EXPECT_EQ(AESEncryptor::decryptBase64String(*lined, "key text"), std::string(60, 'x'));

    std::vector<std::string> logged;
    const auto previous = foundation::log::setSink(
        [&](foundation::log::Level, std::string_view line) { logged.emplace_back(line); });
    EXPECT_FALSE(AESEncryptor::decryptBase64String("dGVzdA==", "key text"));   // 4 bytes: not whole blocks
    // The sink is restored before the ASSERT below, which could return early and leave a sink that
    // writes to the destroyed local vector.
    foundation::log::setSink(previous);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("[ERROR] failed to decrypt| CCCryptoStatus: "), std::string::npos);
}

TEST(AESEncryptor, HexadecimalBothWays) {
    // Output is lowercase, two digits for each byte, and a zero byte is written as "00".
    EXPECT_EQ(AESEncryptor::hexStringForData(crypto::Bytes{0x0a, 0xff, 0x00}), "0aff00");
    struct Case {
        const char* hex;
        crypto::Bytes bytes;
    };
    const Case cases[] = {
        {"0A1", {0x0a, 0x10}}, {"ff", {0xff}}, {"FF", {0xff}}, {"zz9", {0x00, 0x90}}, {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(AESEncryptor::dataForHexString(c.hex), c.bytes);
    }
}

}  // namespace
}  // namespace shell

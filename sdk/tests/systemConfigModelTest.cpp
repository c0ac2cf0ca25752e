// The SDK configuration property list: default on a fresh install, whole-file writes,
// unreadable files, and the property list text itself.
#include "ConfigSrc/systemConfigModel.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "ConfigSrc/PropertyList.h"
#include "SdkTestSupport.h"

using namespace sdk;

namespace {

// A fresh home is expected to hold the file with respackversion 0 as soon as the model is first
// obtained.
TEST(systemConfigModel, AFreshInstallWritesVersionZeroInAFolderKeptFromBackups) {
    sdktest::SdkHome home;
    systemConfigModel& config = systemConfigModel::getInstance();
    const std::filesystem::path file = home.documents() / "tavinplist/config_tavinmapsdk.plist";
    EXPECT_EQ(config.filePath(), file);
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto stored = ReadPropertyList(sdktest::SdkHome::read(file));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (PropertyDictionary{{"respackversion", 0.0}}));
    // The getter returns a float, not a string, despite its name.
    EXPECT_EQ(config.getStringValuebyKey("respackversion"), 0.0f);

    char mark = 0;
    const ssize_t length = ::getxattr(file.parent_path().c_str(), "user.com.apple.MobileBackup", &mark, 1);
    // The check is skipped where the file system rejects user extended attributes; otherwise the
    // folder must carry this attribute as one byte of value 1.
    if (length < 0 && errno == ENOTSUP) GTEST_SKIP() << "no user attributes on this file system";
    EXPECT_EQ(length, 1);
    EXPECT_EQ(mark, 1);
}

TEST(systemConfigModel, ValuesRoundTripAndEveryWriteReplacesTheWholeFile) {
    sdktest::SdkHome home;
    systemConfigModel& config = systemConfigModel::getInstance();
    // The value is stored as text and read back parsed as 1.0.
    config.setStringValue("1.000000", "respackversion");
    EXPECT_EQ(config.getStringValuebyKey("respackversion"), 1.0f);
    // A new model (the next run) reads the same file and does not reset it.
    systemConfigModel::releaseInstance();
    EXPECT_EQ(systemConfigModel::getInstance().getStringValuebyKey("respackversion"), 1.0f);

    systemConfigModel::getInstance().setStringValue("2.5 and some words", "other");
    // Only the leading number of the text counts, so this reads as 2.5.
    EXPECT_EQ(systemConfigModel::getInstance().getStringValuebyKey("other"), 2.5f);
    // Writing "other" rewrote the whole file, so respackversion is gone and reads 0.
    EXPECT_EQ(systemConfigModel::getInstance().getStringValuebyKey("respackversion"), 0.0f);
    systemConfigModel::getInstance().setStringValue("words", "other");
    // Text with no leading number reads 0.
    EXPECT_EQ(systemConfigModel::getInstance().getStringValuebyKey("other"), 0.0f);
}

TEST(systemConfigModel, AMissingOrUnreadableFileReadsAsZero) {
    sdktest::SdkHome home;
    systemConfigModel& config = systemConfigModel::getInstance();
    config.setStringValue("1.000000", "respackversion");
    // Empty, non-plist, truncated, date-typed and malformed-real texts each must read as 0.
    const char* const damaged[] = {"", "not a property list", "<plist><dict><key>respackversion</key>",
                                   "<plist><dict><key>respackversion</key><date>1</date></dict></plist>",
                                   "<plist><dict><key>respackversion</key><real>1x</real></dict></plist>"};
    for (const char* text : damaged) {
        sdktest::SdkHome::write(config.filePath(), text);
        EXPECT_EQ(config.getStringValuebyKey("respackversion"), 0.0f) << text;
    }
    // A missing file also reads as 0.
    std::filesystem::remove(config.filePath());
    EXPECT_EQ(config.getStringValuebyKey("respackversion"), 0.0f);
}

TEST(PropertyList, TextsAndNumbersRoundTripWithTheCharactersXmlReserves) {
    // Keys and values with XML-reserved characters, non-ASCII text, an empty string and a negative
    // real must survive writing and reading unchanged.
    const PropertyDictionary dictionary{{"a<b>&\"'", std::string("x & y < z \"q\" 'r' 明都")},
                                        {"empty", std::string()},
                                        {"real", 0.1},
                                        {"negative", -250.0}};
    const auto read = ReadPropertyList(WritePropertyList(dictionary));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, dictionary);
    EXPECT_EQ(ReadPropertyList("<plist version=\"1.0\"><dict/></plist>"), PropertyDictionary{});
    // An integer element reads as the double 3.0, and an empty string element reads as an empty
    // string.
    EXPECT_EQ(ReadPropertyList("<plist><dict><key>n</key><integer>3</integer><key>s</key><string/></dict></plist>"),
              (PropertyDictionary{{"n", 3.0}, {"s", std::string()}}));
    // An unknown entity makes the whole read fail.
    EXPECT_FALSE(ReadPropertyList("<plist><dict><key>n</key><string>&unknown;</string></dict></plist>"));
}

}  // namespace

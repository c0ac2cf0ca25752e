// The client identifier: random, made once, kept private, the same in the next run.
#include "DeviceSrc/QXSDKUDID.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "SdkTestSupport.h"

using namespace sdk;

namespace {

// Only the permission bits are returned. A failed stat is reported as a test failure and leaves
// the zeroed struct, so it returns 0.
mode_t permissions(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

// The first call creates the file inside the temporary home with mode 0600. It returns 32
// lower-case hex characters.
TEST(QXSDKUDID, IsMadeOnceAndKeptPrivateForLaterRuns) {
    sdktest::SdkHome home;
    const std::filesystem::path file = QXSDKHost::keychainFile();
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string first = QXSDKUDID::identifier();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_TRUE(file.string().rfind(home.home().string(), 0) == 0) << "kept in the application's data folder";
    EXPECT_EQ(file.string().find("Documents"), std::string::npos);

    // A later call, and a later run (which reads the file afresh), get the same one.
    EXPECT_EQ(QXSDKUDID::identifier(), first);
    // Passing the path explicitly reads the file afresh, as a new run would.
    EXPECT_EQ(QXSDKUDID::identifier(file), first);
    EXPECT_EQ(permissions(file), 0600u);
}

// Each iteration gets its own SdkHome, so the second identifier is made without the first one's
// file.
TEST(QXSDKUDID, FreshInstallsGetDifferentIdentifiers) {
    std::string identifiers[2];
    for (std::string& id : identifiers) {
        sdktest::SdkHome home;
        id = QXSDKUDID::identifier();
    }
    EXPECT_NE(identifiers[0], identifiers[1]);
}

// A regular file sits where the parent folder should be, so the file can never be written. Each
// call therefore makes a new identifier and keeps none.
TEST(QXSDKUDID, AFileThatCannotBeWrittenStillGivesAnIdentifierAndTheNextCallMakesAnother) {
    sdktest::SdkHome home;
    const std::filesystem::path blocked = home.home() / "not-a-folder" / "keychain";
    sdktest::SdkHome::write(home.home() / "not-a-folder", "a file where the folder should be");
    const std::string first = QXSDKUDID::identifier(blocked);
    const std::string second = QXSDKUDID::identifier(blocked);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(second.size(), 32u);
    EXPECT_NE(first, second);
}

}  // namespace

// The enciphered properties file on a full disk, a small file system of the test's own filled
// up: a value that cannot be stored says so and leaves the file as it was, it is stored once
// there is room again; the device identifier stays the same for the run though the file cannot
// take it, and is stored once it can.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <foundation/AppFolders.h>

#include <string>

#include "shell/util/PropertiesFileReading.h"

namespace shell {
namespace full_disk {

// A value of 16 KB per round under one key, as the refresh footer keeps its text; enciphered
// three times it takes about three times that in the file.
class PropertyWriter : public testkit::FullDiskWriter {
public:
    static constexpr const char* kKey = "RefreshTableView_LastRefresh";

    bool write(int round) override { return !PropertiesFileReading::addKeyAndValue(kKey, valueOf(round)); }
    bool retry(int round) override { return write(round); }
    int stored() override { return roundHolding(PropertiesFileReading::readKey(kKey), valueOf); }

private:
    static std::string valueOf(int round) {
        std::string text = "最后更新: round " + std::to_string(round) + " ";
        text.resize(16 << 10, char('a' + round));
        return text;
    }
};

class PropertiesFileFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
        foundation::AppFolders::setShared(disk_.path());
    }
    void TearDown() override { foundation::AppFolders::setShared(home_); }

    const std::filesystem::path home_ = foundation::AppFolders::shared().root();
    testkit::SmallDisk disk_;
};

TEST_F(PropertiesFileFullDisk, AValueIsStoredWholeOrSaysItWasNot) {
    PropertyWriter writer;
    for (const std::string& fault : testkit::fullDiskFaults(disk_, writer)) ADD_FAILURE() << fault;
}

TEST_F(PropertiesFileFullDisk, TheDeviceIdentifierStaysTheSameForTheRun) {
    ASSERT_FALSE(PropertiesFileReading::addKeyAndValue("other", std::string(16 << 10, 'x')));
    ASSERT_TRUE(disk_.fill(0));
    const std::string id = PropertiesFileReading::UUID();
    EXPECT_EQ(PropertiesFileReading::UUID(), id);
    disk_.release();
    EXPECT_EQ(PropertiesFileReading::UUID(), id);
    EXPECT_EQ(PropertiesFileReading::readKey("kUUIdKey00x1"), id);   // stored once there is room
}

}  // namespace full_disk
}  // namespace shell

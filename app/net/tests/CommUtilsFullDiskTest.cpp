// The login session on a full disk, a small file system of the test's own filled up: a login the
// secret store cannot take holds for the run all the same and says so; the store keeps the
// session it had whole (the user record, the token and the password digest of one login), and
// the session is stored once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <foundation/UserDefaults.h>
#include <store/SecretStore.h>

#include <memory>
#include <string>

#include "net/json/JSONTextParser.h"
#include "net/service/CommUtils.h"

namespace net {
namespace full_disk {

using foundation::Value;

// Round N's login: user "userN", its token and digest, and a record of 24 KB (the login reply).
std::string userOf(int round) { return "user" + std::to_string(round); }
std::string tokenOf(int round) { return "token-" + std::to_string(round); }
std::string digestOf(int round) { return std::string(32, char('a' + round)); }
Value recordOf(int round) {
    return Value::dictionary({{"status", 0},
                              {"user_name", userOf(round)},
                              {"token", tokenOf(round)},
                              {"about", std::string(24 << 10, char('a' + round))}});
}

// The login as the login screen keeps it.
class LoginWriter : public testkit::FullDiskWriter {
public:
    explicit LoginWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool write(int round) override {
        std::error_code unsaved = CommUtils::setLoginCredentials(userOf(round), digestOf(round));
        if (const auto failed = CommUtils::setUsertoken(tokenOf(round))) unsaved = failed;
        if (const auto failed = CommUtils::setuserInfo(recordOf(round))) unsaved = failed;
        // Stored or not, the running program is logged in as the user who just logged in.
        const auto user = CommUtils::getUserInfo();
        EXPECT_TRUE(user && (*user)["user_name"].string() == userOf(round)) << "round " << round;
        EXPECT_EQ(CommUtils::getUsertoken(), tokenOf(round));
        EXPECT_EQ(CommUtils::loginPasswordDigest(userOf(round)), digestOf(round));
        return !unsaved;
    }
    bool retry(int round) override { return write(round); }
    // The session the store's file holds, as the next start reads it: one login whole.
    int stored() override {
        const store::SecretStore secrets(folder_ / "secrets");
        const auto record = secrets.secret("userLoginInfo", "");
        if (!record) return kNothing;
        const auto parsed = JSONTextParser().objectWithString(*record);
        for (int round = 0; round < 10 && parsed; ++round) {
            if (*parsed != recordOf(round)) continue;
            const bool whole = secrets.secret("appUserLoginToken", "") == tokenOf(round) &&
                               secrets.accounts("loginuserPwd") == std::vector<std::string>{userOf(round)} &&
                               secrets.secret("loginuserPwd", userOf(round)) == digestOf(round);
            return whole ? round : kTorn;
        }
        return kTorn;
    }

private:
    std::filesystem::path folder_;
};

TEST(CommUtilsFullDisk, ALoginHoldsForTheRunAndTheStoreKeepsOneSessionWhole) {
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    const std::filesystem::path folder(disk.path());
    foundation::UserDefaults defaults(folder / "defaults.json");
    CommUtils::setUserDefaults(defaults);
    LoginWriter writer(folder);
    for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;

    // A logout the store cannot take holds for the run as well, and says so.
    ASSERT_TRUE(disk.fill(0));
    EXPECT_TRUE(CommUtils::setuserInfo(std::nullopt));
    EXPECT_FALSE(CommUtils::getUserInfo());
    EXPECT_FALSE(CommUtils::loginPasswordDigest(userOf(6)));
    EXPECT_NE(writer.stored(), LoginWriter::kTorn);
    disk.release();
    CommUtils::setUserDefaults(foundation::UserDefaults::standard());
}

}  // namespace full_disk
}  // namespace net

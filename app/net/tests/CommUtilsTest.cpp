/*
 * Tests CommUtils session storage and helpers against a virtual clock and a defaults file in a
 * temporary folder. The login token expires 300 seconds after its issue time. Secrets go to a
 * store beside the defaults, which keep only the login name and the issue time, and logout clears
 * the session. Further tests pin the relative time texts, the timestamp, weekday names, the
 * navigation height and the choice of network address.
 */
#include "net/service/CommUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <foundation/Clock.h>
#include <foundation/DateFormatter.h>
#include <foundation/GregorianCalendar.h>
#include <foundation/UserDefaults.h>
#include <store/SecretStore.h>

#include "TempDir.h"
#include "net/service/ContentServerSettings.h"

namespace {

using foundation::Date;
using foundation::Value;
using net::CommUtils;

// A session on a virtual clock and a store of its own, put back for the next test.
class CommUtilsTest : public ::testing::Test {
protected:
    // CommUtils keeps its clock and defaults in shared state, so each test installs its own and
    // TearDown puts the shared ones back for later tests.
    void SetUp() override {
        CommUtils::setClock(clock_);
        CommUtils::setUserDefaults(defaults_);
    }
    void TearDown() override {
        CommUtils::setClock(foundation::RealClock::shared());
        CommUtils::setUserDefaults(foundation::UserDefaults::standard());
    }
    Date now() const { return Date::now(clock_); }
    // The secret store the session uses: beside the test's defaults file.
    store::SecretStore secrets() const { return store::SecretStore(dir_ / "secrets"); }
    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared before defaults_ because members are initialized in declaration order, and
    // defaults_ needs dir_ for its path.
    TempDir dir_;
    // A start on a whole second keeps the timestamp test's expected texts exact.
    foundation::VirtualClock clock_{foundation::WallTime(std::chrono::seconds(1402000000))};
    foundation::UserDefaults defaults_{dir_ / "defaults.json"};
};

TEST_F(CommUtilsTest, StoredTokenIsSentForThreeHundredSecondsThenTheDefault) {
    CommUtils::setUsertoken("login-token");
    clock_.advance(299);
    // 299 seconds after issue the token is still sent; one more second makes it stale.
    EXPECT_EQ(CommUtils::getUsertoken(), "login-token");
    clock_.advance(1);
    EXPECT_EQ(CommUtils::getUsertoken(), net::ContentServerSettings::defaultToken());
    // The stale token is gone for good, not merely hidden.
    EXPECT_FALSE(secrets().secret("appUserLoginToken", ""));
    CommUtils::setUsertoken("next-login");
    EXPECT_EQ(CommUtils::getUsertoken(), "next-login");
}

TEST_F(CommUtilsTest, TokenWithoutUsableIssueTimeIsDropped) {
    // An absent issue time, a text and NaN each count as unusable.
    const Value issueTimes[] = {Value(), Value("yesterday"), Value(std::nan(""))};
    for (const Value& issued : issueTimes) {
        SCOPED_TRACE(issued.description());
        // setSecret returns an error only on failure, so false means the orphan token was stored.
        ASSERT_FALSE(secrets().setSecret("appUserLoginToken", "", "orphan"));
        defaults_.set("tokentime", issued);
        // Reading a token with an unusable issue time falls back to the default and also deletes
        // the stored token.
        EXPECT_EQ(CommUtils::getUsertoken(), net::ContentServerSettings::defaultToken());
        EXPECT_FALSE(secrets().secret("appUserLoginToken", ""));
    }
}

TEST_F(CommUtilsTest, MissingTokenIsStoredEmptyAndSentEmptyWhileFresh) {
    CommUtils::setUsertoken(std::nullopt);
    // The stored empty token still counts as fresh, so the empty text is sent rather than the
    // default.
    EXPECT_EQ(CommUtils::getUsertoken(), "");
}

TEST_F(CommUtilsTest, DefaultTokenIsASetting) {
    const std::string builtIn = net::ContentServerSettings::defaultToken();
    EXPECT_EQ(builtIn, "7k3p9q2w8m1x6v4b0n5c7z2r9t3y6u1h");
    // With no stored token, the configured default is what gets sent; the built-in one is set back
    // afterwards.
    net::ContentServerSettings::setDefaultToken("configured");
    EXPECT_EQ(CommUtils::getUsertoken(), "configured");
    net::ContentServerSettings::setDefaultToken(builtIn);
}

TEST_F(CommUtilsTest, SessionSecretsStayOutOfTheDefaultsAndLogoutClearsThem) {
    const Value record = Value::dictionary({{"status", 0}, {"token", "t0k3n"}, {"user_name", "张三"}});
    CommUtils::setuserInfo(record);
    CommUtils::setUsertoken("t0k3n");
    CommUtils::setLoginCredentials("zhangsan", "e14fcd72fc01736928c70c08a0328de5");
    ASSERT_TRUE(CommUtils::getUserInfo());
    EXPECT_EQ(*CommUtils::getUserInfo(), record);
    EXPECT_EQ(CommUtils::loginPasswordDigest("zhangsan"), "e14fcd72fc01736928c70c08a0328de5");
    EXPECT_FALSE(CommUtils::loginPasswordDigest("lisi"));

    // The defaults keep the name and the issue time only; the secrets file is the user's alone.
    const std::string kept = readFile(dir_ / "defaults.json");
    EXPECT_NE(kept.find("zhangsan"), std::string::npos);
    // The token, the digest and the user record's keys must not appear anywhere in the defaults
    // file.
    for (const char* secret : {"t0k3n", "e14fcd72fc01736928c70c08a0328de5", "user_name"}) EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
    EXPECT_EQ(CommUtils::secretsFile(), dir_ / "secrets");
    // The secrets file is readable and writable by its owner alone, with no group or other
    // permission bits.
    EXPECT_EQ(std::filesystem::status(CommUtils::secretsFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A login under another name keeps that name's digest only.
    CommUtils::setLoginCredentials("lisi", "1c64a3fae4c59e2d0982cad0bd12972c");
    // Credentials under a new name replace the old name's digest as well as the stored login name.
    EXPECT_FALSE(CommUtils::loginPasswordDigest("zhangsan"));
    EXPECT_EQ(defaults_.stringForKey("loginusername"), "lisi");

    // Passing no user record logs out: it clears the record, the token, the digest and the login
    // name, while the token issue time stays in the defaults.
    CommUtils::setuserInfo(std::nullopt);
    EXPECT_FALSE(CommUtils::getUserInfo());
    EXPECT_EQ(CommUtils::getUsertoken(), net::ContentServerSettings::defaultToken());
    EXPECT_FALSE(CommUtils::loginPasswordDigest("lisi"));
    EXPECT_TRUE(defaults_.objectForKey("loginusername").isNull());
    EXPECT_FALSE(defaults_.objectForKey("tokentime").isNull());
}

TEST_F(CommUtilsTest, UserRecordReadsBackOnlyAsObjectOrArray) {
    struct Case {
        const char* stored;
        bool readable;
    };
    const Case cases[] = {
        {"{\"user_name\":\"u\"}", true},
        {"[1]", true},
        {"{broken", false},
        {"\"just text\"", false},
        {"42", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each text goes straight into the store under the record's key, bypassing setuserInfo's
        // own check.
        ASSERT_FALSE(secrets().setSecret("userLoginInfo", "", c.stored));
        EXPECT_EQ(CommUtils::getUserInfo().has_value(), c.readable);
    }
    CommUtils::setuserInfo(Value("not a record"));   // the writer takes objects and arrays only
    EXPECT_FALSE(CommUtils::getUserInfo());
}

TEST_F(CommUtilsTest, RelativeTimeTexts) {
    const foundation::GregorianCalendar calendar;
    const Date startOfToday = calendar.startOfDay(now());
    const double sinceMidnight = now().secondsSince(startOfToday);
    // Two hours ago must still fall on the same day, so the clock must be more than three hours
    // past midnight.
    ASSERT_GT(sinceMidnight, 3 * 3600.0) << "the clock starts late enough in the day for every case";
    struct Case {
        Date date;
        std::string want;
    };
    const Case cases[] = {
        {now().addingSeconds(-59), "刚刚"},
        {now().addingSeconds(-61), "1分钟前"},
        {now().addingSeconds(-3599), "59分钟前"},
        {now().addingSeconds(30), "刚刚"},   // later today counts by its distance
        {now().addingSeconds(-7200), foundation::DateFormatter("今天HH:mm").format(now().addingSeconds(-7200))},
        {startOfToday.addingSeconds(-60), foundation::DateFormatter("MM-dd HH:mm").format(startOfToday.addingSeconds(-60))},
        {startOfToday, foundation::DateFormatter("MM-dd HH:mm").format(startOfToday)},
    };
    // Under a minute in either direction gives the same text, and minutes round down, so 3599
    // seconds shows 59. Older times earlier today show the day's time, while midnight itself or
    // anything before it shows month and day.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(CommUtils::timeStrFrom(c.date), c.want);
    }
    // One minute before midnight formats to 23:59, which confirms that case falls on the previous
    // day.
    EXPECT_EQ(foundation::DateFormatter("MM-dd HH:mm").format(startOfToday.addingSeconds(-60)).substr(6), "23:59");
}

TEST_F(CommUtilsTest, TimeStampWeekNameAndNavigationHeight) {
    // The clock starts on a whole second; after 0.6 s the stamp rounds up to the next second
    // rather than down.
    EXPECT_EQ(CommUtils::genTimeStamp(), "1402000000");
    clock_.advance(0.6);
    EXPECT_EQ(CommUtils::genTimeStamp(), "1402000001");

    const foundation::GregorianCalendar calendar;
    const Date sunday = calendar.date(2014, 6, 1, 12);   // 1 June 2014 was a Sunday
    EXPECT_EQ(CommUtils::weekNameFromDate(sunday), "星期日");
    EXPECT_EQ(CommUtils::weekNameFromDate(calendar.addingDays(sunday, 6)), "星期六");

    // The height depends on the system version: 64 at the start and 44 for 6.1.3.
    EXPECT_EQ(CommUtils::navHeight(), 64.0f);
    CommUtils::setSystemVersion("6.1.3");
    EXPECT_EQ(CommUtils::navHeight(), 44.0f);
    // Leaves the system version at 7.0 after the 6.x check.
    CommUtils::setSystemVersion("7.0");
}

TEST(CommUtilsAddresses, PreferredAddressFollowsFamilyAndInterfaceOrder) {
    using Map = CommUtils::AddressMap;
    struct Case {
        Map addresses;
        bool preferIPv4;
        std::string want;
    };
    // en0's IPv6 wins over pdp_ip0's IPv4 even when IPv4 is preferred, and the family preference
    // only chooses within one interface. A lone address of the other family is still returned,
    // eth0 is not considered, and no match gives 0.0.0.0.
    const Case cases[] = {
        {{{"pdp_ip0/ipv4", "10.1.2.3"}}, true, "10.1.2.3"},
        {{{"pdp_ip0/ipv4", "10.1.2.3"}}, false, "10.1.2.3"},
        {{{"en0/ipv4", "192.168.1.5"}, {"en0/ipv6", "fe80::1"}}, true, "192.168.1.5"},
        {{{"en0/ipv4", "192.168.1.5"}, {"en0/ipv6", "fe80::1"}}, false, "fe80::1"},
        {{{"en0/ipv6", "fe80::1"}, {"pdp_ip0/ipv4", "10.1.2.3"}}, true, "fe80::1"},
        {{{"eth0/ipv4", "172.16.0.2"}}, true, "0.0.0.0"},
        {{}, true, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(CommUtils::preferredAddress(c.addresses, c.preferIPv4), c.want);
    }
}

TEST(CommUtilsAddresses, ListedAddressesAreNamedByInterfaceAndFamily) {
    const auto addresses = CommUtils::getIPAddresses();
    // getIPAddresses gives no map when only loopback is up, and the test then skips.
    if (!addresses) GTEST_SKIP() << "no interface is up here besides loopback";
    for (const auto& [key, address] : *addresses) {
        SCOPED_TRACE(key);
        // Keys read as interface/family, and the loopback address is never listed.
        EXPECT_TRUE(key.ends_with("/ipv4") || key.ends_with("/ipv6"));
        EXPECT_FALSE(address.empty());
        EXPECT_NE(address, "127.0.0.1");
    }
}

}  // namespace

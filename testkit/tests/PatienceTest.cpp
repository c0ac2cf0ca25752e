#include <gtest/gtest.h>

#include "testkit/Patience.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets MIRAVEL_PATIENCE for the life of the object, then puts back what was there.
class PatienceFromTheEnvironment {
public:
    explicit PatienceFromTheEnvironment(const char* factor) {
        if (const char* was = std::getenv("MIRAVEL_PATIENCE")) before_ = was;
        ::setenv("MIRAVEL_PATIENCE", factor, 1);
    }
    ~PatienceFromTheEnvironment() {
        if (before_)
            ::setenv("MIRAVEL_PATIENCE", before_->c_str(), 1);
        else
            ::unsetenv("MIRAVEL_PATIENCE");
    }

private:
    std::optional<std::string> before_;
};

TEST(Patience, LoadCountsPerCoreFromTheLastMinuteAndNeverShortens) {
    struct Case { const char* loadavg; long cores; double want; };
    const Case cases[] = {
        {"104.00 80.50 60.25 9/1234 5678", 8, 13},      // the last minute's, not the others
        {"0.42 0.30 0.20 1/200 300", 8, 1},             // an idle machine leaves it as it is
        {"3.00 1.00 1.00 1/200 300", 2, 1.5},
        {"900.0 900.0 900.0 1/2 3", 1, testkit::kMostLoadFactor},
        {"", 8, 1},                                      // nothing to read (no /proc)
        {"nan 1 1 1/1 1", 8, 1},
        {"12.0 1 1 1/1 1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loadavg);
        EXPECT_DOUBLE_EQ(testkit::loadFactor(c.loadavg, c.cores), c.want);
    }
}

TEST(Patience, TheEnvironmentOnlyRaisesIt) {
    struct Case { const char* text; double want; };
    const Case cases[] = {{nullptr, 1}, {"", 1}, {"3", 3}, {"2.5", 2.5}, {"0.1", 1}, {"-4", 1}, {"many", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_DOUBLE_EQ(testkit::environmentFactor(c.text), c.want);
    }
}

// A script's `patience 600`, times the thread sanitizer's 5 and a load of 20 a core, would come to
// 60,000 s. Whatever raises it, a hung wait ends within the hour.
TEST(Patience, EndsWithinTheHourHoweverMuchIsAsked) {
    const PatienceFromTheEnvironment slowest("1000000");
    EXPECT_EQ(testkit::seconds(600), testkit::kMostSeconds);
    EXPECT_EQ(testkit::seconds(), testkit::kMostSeconds);
    EXPECT_EQ(testkit::milliseconds(600000), testkit::kMostSeconds * 1000);
    EXPECT_EQ(testkit::duration(600), std::chrono::seconds(3600));
}

}  // namespace

// The window host's opener: an address reaches the opener program as one argument, untouched
// by any shell, and the children are collected when they end.
#include "host/DesktopOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <testkit/Patience.h>

#include "ui/Application.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// A stand-in opener that writes its arguments, one per line, into a file beside it.
class RecordingOpener : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/opener-test-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        program_ = folder_ / "record-arguments";
        std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // What the program was given, once it has written it (it runs on its own).
    std::string recorded() const {
        const fs::path out = program_.string() + ".out";
        testkit::pollUntil([&] { return fs::exists(out); });
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        return text.str();
    }

    fs::path folder_;
    fs::path program_;
};

TEST_F(RecordingOpener, TheAddressArrivesAsOneArgumentWithNothingInterpreted) {
    DesktopOpener opener(program_.string());
    const std::string url = "mailto:a%40b.cn?subject=$(touch " + (folder_ / "ran").string() + ");`id` 'x' \"y\" *";
    ASSERT_TRUE(opener.open(url));
    EXPECT_EQ(recorded(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(folder_ / "ran"));
    testkit::pollUntil([&] {
        opener.reapFinished();
        return opener.runningCount() == 0;
    });
    EXPECT_EQ(opener.runningCount(), 0u);
}

TEST_F(RecordingOpener, AMissingProgramIsReportedAndApplicationUrlsReachTheOpenerSet) {
    DesktopOpener missing((folder_ / "no-such-program").string());
    EXPECT_FALSE(missing.open("tel:10086"));
    EXPECT_EQ(missing.runningCount(), 0u);

    Application& app = Application::shared();
    app.resetForTesting();
    std::vector<std::string> handed;
    app.setURLOpener([&handed](const std::string& url) { handed.push_back(url); });
    EXPECT_TRUE(app.openURL("tel:10086"));
    EXPECT_FALSE(app.openURL("javascript:alert(1)"));   // refused before any opener sees it
    EXPECT_EQ(handed, std::vector<std::string>{"tel:10086"});
    EXPECT_EQ(app.openedURLs(), handed);
    app.resetForTesting();
}

}  // namespace
}  // namespace ui

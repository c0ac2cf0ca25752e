// A writer killed by SIGKILL while it saves the version record or takes a new directory over
// leaves the old or the new file, whole, never a mix or none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <regex>

#include "ConfigTestSupport.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/config/BVDCVersion.h"

using namespace _tavin_framework;
using configtest::ScratchFolder;

namespace {

constexpr int kKills = 12;

// Runs step(round) for round 1, 2, ... in a child and acknowledges each finished round on a
// pipe; the parent looks at the file (check) again and again while the child works, kills the
// child after a different number of rounds each time and returns the last round acknowledged.
template <class Step, class Check>
int RunAndKill(int kill, Step step, Check check) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        for (int round = 1;; ++round) {
            step(round);
            if (write(fds[1], &round, sizeof round) != sizeof round) _exit(3);
        }
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    int acked = 0;
    const int wanted = 1 + (kill * 7) % 12;
    for (int round = 0; acked < wanted && !::testing::Test::HasFailure();) {
        check();
        const ssize_t n = read(fds[0], &round, sizeof round);
        if (n == sizeof round) acked = round;
        else if (n == 0 || (n < 0 && errno != EAGAIN)) break;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // Rounds the child finished after the last one read still count as done.
    fcntl(fds[0], F_SETFL, 0);
    for (int round = 0; read(fds[0], &round, sizeof round) == sizeof round;) acked = round;
    close(fds[0]);
    return acked;
}

int Number(const std::string& text, const char* key) {
    std::smatch m;
    const std::regex pattern(std::string("\"") + key + "\":(\\d+)");
    return std::regex_search(text, m, pattern) ? std::stoi(m[1]) : -1;
}

}  // namespace

TEST(ConfigCrashTest, AKilledVersionSaveLeavesTheOldOrTheNewFile) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder dir;
    CBVDCVersion version;
    ASSERT_EQ(version.Load(dir.Engine()), 1);
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const auto whole = [&] {
            const std::string text = configtest::ReadFile(dir.File("DVVersion.cfg"));
            const int d = Number(text, "d");
            EXPECT_EQ(text, "{\"d\":" + std::to_string(d) + ",\"note\":0,\"maps\":" + std::to_string(d) +
                                ",\"itss\":0,\"doms\":0,\"c\":0,\"v_rsc\":0,\"h\":0}" + '\0');
            return d;
        };
        const int acked = RunAndKill(
            kill,
            [&](int round) {
                version.local.d = round;
                version.local.maps = round;
                if (!version.Save()) _exit(2);
            },
            whole);
        const int d = whole();
        ASSERT_TRUE(d == acked || d == acked + 1) << "acked " << acked;
        // The next run starts from what the file holds.
        version.local.d = d;
    }
}

TEST(ConfigCrashTest, AKilledTakeOverLeavesTheOldOrTheNewDirectory) {
    ASSERT_TRUE(datatest::EngineStarted());
    ScratchFolder dir;
    const auto file = [](int dver) {
        return R"({"fver":1,"dver":)" + std::to_string(dver) + R"(,"cities":[{"i":)" + std::to_string(dver) +
               R"(,"n":"a","p":"a","h":"a","l":0,"x":0,"y":0,"v":0,"s":0,"bl":0,"bt":1,"br":1,"bb":0,"its":0,"dom":0,"cl":2}]})";
    };
    configtest::WriteFile(dir.File("DVDirectory.cfg"), file(0));
    int done = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        CBVDCDirectory directory;
        ASSERT_EQ(directory.Load(dir.Engine()), 1);
        const int base = done;
        const auto whole = [&] {
            const std::string text = configtest::ReadFile(dir.File("DVDirectory.cfg"));
            const int dver = Number(text, "dver");
            EXPECT_EQ(text, file(dver));
            return dver;
        };
        const int acked = RunAndKill(
            kill,
            [&](int round) {
                configtest::WriteFile(dir.File("DVDirectory.cfg_svc"), file(base + round));
                if (directory.TakeOver() != 1) _exit(2);
            },
            whole);
        const int dver = whole();
        ASSERT_TRUE(dver == base + acked || dver == base + acked + 1) << "acked " << acked;
        std::filesystem::remove(dir.File("DVDirectory.cfg_svc"));
        done = dver;
    }
}

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "TempFolder.h"
#include "foundation/Files.h"
#include "foundation/ReplacementFile.h"

namespace foundation {
namespace {

Value everyKind() {
    return Value::dictionary({
        {"null", nullptr},
        {"yes", true},
        {"int", int64_t{-42}},
        {"big", std::numeric_limits<int64_t>::max()},
        {"huge", std::numeric_limits<uint64_t>::max()},
        {"decimal", *Decimal::parse("12345678901234567890.123456789012345678")},
        {"tenth", *Decimal::parse("0.1")},
        {"double", 0.1},
        {"whole double", 2.0},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"text", "\xE4\xB8\xAD\xE6\x96\x87 \"quoted\""},
        {"list", Value::array({1, "two", nullptr, false, 3.5})},
        {"tag-like", Value::dictionary({{"$decimal", "not a number"}})},
        {"empty", Value::dictionary()},
    });
}

// Kind by kind, so a decimal that came back as a double fails even when equal in value.
void expectSameKinds(const Value& a, const Value& b) {
    ASSERT_EQ(a.kind(), b.kind()) << a.description() << " vs " << b.description();
    EXPECT_EQ(a, b);
    for (std::size_t i = 0; i < a.items().size(); ++i) expectSameKinds(a.items()[i], b.items()[i]);
    for (const auto& [key, member] : a.members()) {
        SCOPED_TRACE(key);
        expectSameKinds(member, b[key]);
    }
}

TEST(UserDefaults, EveryKindSurvivesARestart) {
    TempFolder temp;
    const auto file = temp.path() / "defaults.json";
    const Value values = everyKind();
    {
        UserDefaults defaults(file);
        for (const auto& [key, value] : values.members()) defaults.set(key, value);
        defaults.set("nan", std::nan(""));
    }
    UserDefaults reopened(file);
    for (const auto& [key, value] : values.members()) {
        SCOPED_TRACE(key);
        expectSameKinds(value, reopened.objectForKey(key));
    }
    EXPECT_TRUE(std::isnan(reopened.doubleForKey("nan")));
    EXPECT_TRUE(reopened.objectForKey("null").isNull());   // storing null removed the key
}

TEST(UserDefaults, TypedGettersAndRemoval) {
    TempFolder temp;
    UserDefaults defaults(temp.path() / "d.json");
    defaults.set("loginusername", "bob");
    defaults.set("treeMenu12", 1);
    defaults.set("number text", "17abc");
    defaults.set("flag", true);
    defaults.set("tokentime", 1400000000.5);

    EXPECT_EQ(defaults.stringForKey("loginusername"), "bob");
    EXPECT_EQ(defaults.stringForKey("treeMenu12"), "1");
    EXPECT_EQ(defaults.stringForKey("missing"), "");
    EXPECT_EQ(defaults.integerForKey("treeMenu12"), 1);
    EXPECT_EQ(defaults.integerForKey("number text"), 17);
    EXPECT_EQ(defaults.integerForKey("loginusername"), 0);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("tokentime"), 1400000000.5);

    defaults.remove("loginusername");
    defaults.remove("never there");
    EXPECT_TRUE(defaults.objectForKey("loginusername").isNull());
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(UserDefaults(temp.path() / "d.json").objectForKey("loginusername").isNull());
    EXPECT_EQ(UserDefaults(temp.path() / "d.json").integerForKey("treeMenu12"), 1);
}

// A damaged file is set aside for a look and the program starts with its defaults, whatever
// the damage: even a file nested so deep that reading it whole would overflow the stack.
TEST(UserDefaults, CorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string cases[] = {"{\"a\": [1, 2", "[\"a\"]", deep};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        TempFolder temp;
        const auto file = temp.path() / "d.json";
        ASSERT_FALSE(Files::writeFileAtomically(file, text));
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.objectForKey("a").isNull());
        EXPECT_EQ(Files::readFile(temp.path() / "d.json.corrupt"), text);
        defaults.set("b", "kept");
        EXPECT_EQ(UserDefaults(file).stringForKey("b"), "kept");
    }
}

TEST(UserDefaults, ReportsAFailedWriteAndRetriesOnSynchronize) {
    TempFolder temp;
    const auto folder = temp.path() / "prefs";
    UserDefaults defaults(folder / "d.json");   // folder does not exist yet
    defaults.set("k", "v");
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.stringForKey("k"), "v");   // still held in memory
    ASSERT_FALSE(Files::createDirectories(folder));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(folder / "d.json").stringForKey("k"), "v");
}

// The file's identity: an atomic write puts a new file (a new inode) in its place.
ino_t inodeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(UserDefaults, StoringWhatIsStoredWritesNothing) {
    TempFolder temp;
    const auto file = temp.path() / "d.json";
    {
        UserDefaults defaults(file);
        defaults.set("menu", Value::dictionary({{"title", "移动学习平台"}, {"ids", Value::array({1, 2})}}));
        defaults.set("count", int64_t{1});
    }
    UserDefaults defaults(file);   // what a file holds counts as written
    const ino_t written = inodeOf(file);
    ASSERT_NE(written, 0u);
    defaults.set("menu", Value::dictionary({{"title", "移动学习平台"}, {"ids", Value::array({1, 2})}}));
    defaults.set("count", int64_t{1});
    defaults.remove("absent");
    EXPECT_EQ(inodeOf(file), written);

    // Equal in value but of another kind is a change: the kind must survive a restart.
    defaults.set("count", 1.0);
    EXPECT_NE(inodeOf(file), written);
    EXPECT_EQ(UserDefaults(file).objectForKey("count").kind(), Value::Kind::Double);
    // Back to what was there before is a change as well.
    const ino_t rewritten = inodeOf(file);
    defaults.set("count", int64_t{1});
    EXPECT_NE(inodeOf(file), rewritten);
    EXPECT_EQ(UserDefaults(file).objectForKey("count").kind(), Value::Kind::Integer);
}

// Several keys in one write: stored and removed together, and nothing written when the file
// holds them already.
TEST(UserDefaults, SetValuesStoresAndRemovesKeysInOneWrite) {
    TempFolder temp;
    const auto file = temp.path() / "d.json";
    UserDefaults defaults(file);
    defaults.set("gone", "soon");
    const ValueDictionary batch{{"menu", "{}"}, {"treeMenu3", "1"}, {"treeMenu1", "0"}, {"gone", nullptr}};
    defaults.setValues(batch);
    {
        UserDefaults reread(file);
        EXPECT_EQ(reread.stringForKey("menu"), "{}");
        EXPECT_EQ(reread.stringForKey("treeMenu3"), "1");
        EXPECT_EQ(reread.stringForKey("treeMenu1"), "0");
        EXPECT_TRUE(reread.objectForKey("gone").isNull());
    }
    const ino_t written = inodeOf(file);
    defaults.setValues(batch);
    EXPECT_EQ(inodeOf(file), written);
}

// Runs body in a child process limited to writing files of at most 4 KiB,
// and returns its wait status.
template <typename Body>
int runWithFileSizeLimit(bool survive, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (survive) signal(SIGXFSZ, SIG_IGN);   // the write fails with EFBIG instead of killing us
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(UserDefaults, CrashMidWriteLeavesTheOldFile) {
    TempFolder temp;
    const auto file = temp.path() / "d.json";
    UserDefaults(file).set("appUserLoginToken", "old");
    const auto before = Files::readFile(file);

    // The child dies of SIGXFSZ while writing the temporary file.
    const int status = runWithFileSizeLimit(false, [&] {
        UserDefaults(file).set("appUserLoginToken", std::string(10000, 'n'));
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Files::readFile(file), before);
    EXPECT_EQ(Files::list(temp.path()).size(), 2u);   // the torn temporary file is left

    UserDefaults reopened(file);
    EXPECT_EQ(reopened.stringForKey("appUserLoginToken"), "old");
    EXPECT_EQ(Files::list(temp.path()), std::vector<std::string>{"d.json"});   // and cleaned up
}

// Another program on the same home writing the file as this one starts: its copy is not taken
// from under it.
TEST(UserDefaults, StartingLeavesTheCopyOfAWriteUnderWay) {
    TempFolder temp;
    const auto file = temp.path() / "d.json";
    ReplacementFile other(file);
    ASSERT_FALSE(other.write(R"({"k": "theirs"})"));
    const UserDefaults starting(file);
    ASSERT_FALSE(other.commit());
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "theirs");
}

TEST(UserDefaults, FailedWriteIsReportedAndLeavesTheOldFile) {
    TempFolder temp;
    const auto file = temp.path() / "d.json";
    UserDefaults(file).set("k", "old");

    const int status = runWithFileSizeLimit(true, [&] {
        UserDefaults defaults(file);
        defaults.set("k", std::string(10000, 'n'));
        const bool reported = static_cast<bool>(defaults.synchronize());
        return reported ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write was reported as success";
    EXPECT_EQ(UserDefaults(file).stringForKey("k"), "old");
    EXPECT_EQ(Files::list(temp.path()), std::vector<std::string>{"d.json"});
}

}  // namespace
}  // namespace foundation

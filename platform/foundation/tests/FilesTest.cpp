/*
 * Checks the Files helpers on a temporary folder: creating, sizing, copying, moving, listing and
 * removing files, atomic writes, version 4 UUIDs, temporary names, and the names childPath
 * refuses. It also checks that AppFolders makes its standard folders under a given home. Calls
 * returning std::error_code are false on success.
 */
#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <set>

#include "TempFolder.h"
#include "foundation/AppFolders.h"

namespace foundation {
namespace {

TEST(Files, CreatesMovesCopiesListsAndRemoves) {
    TempFolder temp;
    const Files::Path tree = temp.path() / "a" / "b";
    ASSERT_FALSE(Files::createDirectories(tree));
    // Creating folders that already exist is not an error.
    ASSERT_FALSE(Files::createDirectories(tree));   // already there: fine
    ASSERT_FALSE(Files::writeFileAtomically(tree / "one.txt", "12345"));
    EXPECT_TRUE(Files::exists(tree / "one.txt"));
    EXPECT_FALSE(Files::isDirectory(tree / "one.txt"));
    EXPECT_TRUE(Files::isDirectory(tree));
    EXPECT_EQ(Files::size(tree / "one.txt"), 5u);
    // A directory and a missing path both give no size.
    EXPECT_EQ(Files::size(tree), std::nullopt);
    EXPECT_EQ(Files::size(temp.path() / "missing"), std::nullopt);

    // Copying a folder copies its whole tree, as the read of c/b/one.txt shows.
    ASSERT_FALSE(Files::copy(temp.path() / "a", temp.path() / "c"));
    EXPECT_EQ(Files::readFile(temp.path() / "c" / "b" / "one.txt"), std::optional<std::string>("12345"));
    ASSERT_FALSE(Files::move(tree / "one.txt", temp.path() / "moved.txt"));
    EXPECT_FALSE(Files::exists(tree / "one.txt"));
    // The comparison fixes the order, here alphabetical.
    EXPECT_EQ(Files::list(temp.path()), (std::vector<std::string>{"a", "c", "moved.txt"}));
    // Listing a path that is a file gives an empty list.
    EXPECT_TRUE(Files::list(temp.path() / "moved.txt").empty());

    ASSERT_FALSE(Files::remove(temp.path() / "c"));
    EXPECT_FALSE(Files::exists(temp.path() / "c"));
    EXPECT_FALSE(Files::remove(temp.path() / "c"));   // already gone: fine
    EXPECT_EQ(Files::readFile(temp.path() / "c"), std::nullopt);
    // Moving a missing source reports an error.
    EXPECT_TRUE(Files::move(temp.path() / "nothing", temp.path() / "x"));
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempFolder temp;
    const Files::Path file = temp.path() / "prefs.json";
    ASSERT_FALSE(Files::writeFileAtomically(file, "old"));
    ASSERT_FALSE(Files::writeFileAtomically(file, std::string(100000, 'n')));
    EXPECT_EQ(Files::size(file), 100000u);
    // Only the final file is left, with no temporary beside it.
    EXPECT_EQ(Files::list(temp.path()), std::vector<std::string>{"prefs.json"});
    // A missing parent folder is an error; the folder is not created.
    EXPECT_TRUE(Files::writeFileAtomically(temp.path() / "no-such-folder" / "f", "x"));
}

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower-case hex.
bool isVersion4UuidText(const std::string& text) {
    // Position 14 holds the version digit 4, and position 19 holds the variant, one of 8, 9, a or
    // b.
    if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes must be at exactly 8, 13, 18 and 23. Every other character must be a lower-case
        // hex digit, so upper case is refused.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return false;
        if (!dash && std::string("0123456789abcdef").find(text[i]) == std::string::npos) return false;
    }
    return true;
}

TEST(Files, MakesRandomVersion4Uuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = Files::randomUuid();
        EXPECT_TRUE(isVersion4UuidText(uuid)) << uuid;
        seen.insert(uuid);
    }
    // 100 distinct values among 100 draws.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_TRUE(Files::temporaryName(".part").ends_with(".part"));
}

TEST(Files, ChildPathRefusesNamesThatLeaveTheFolder) {
    const Files::Path folder = "/home/app/Library/Caches";
    // Refused: empty, "." and "..", any separator, absolute paths, and an embedded NUL, which is
    // kept by building the string with length 3.
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                                  std::string("a/b"), std::string("/etc/passwd"), std::string("a\0b", 3)}) {
        EXPECT_EQ(Files::childPath(folder, bad), std::nullopt) << ::testing::PrintToString(bad);
    }
    // Dots are fine unless the whole name is "." or "..". Percent escapes are taken as they stand.
    for (const std::string good : {"image.png", "..hidden", "a..b", ".profile", "http%3A%2F%2Fx"})
        EXPECT_EQ(Files::childPath(folder, good), folder / good) << good;
}

TEST(AppFolders, CreatesStandardFoldersOnDemand) {
    TempFolder temp;
    const AppFolders folders(temp.path() / "home");
    // Constructing AppFolders creates nothing; each accessor creates its folder when called.
    EXPECT_FALSE(Files::exists(temp.path() / "home"));
    EXPECT_EQ(folders.documents(), temp.path() / "home" / "Documents");
    EXPECT_EQ(folders.caches(), temp.path() / "home" / "Library" / "Caches");
    EXPECT_EQ(folders.preferences(), temp.path() / "home" / "Library" / "Preferences");
    EXPECT_EQ(folders.temporary(), temp.path() / "home" / "tmp");
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"})
        EXPECT_TRUE(Files::isDirectory(temp.path() / "home" / sub)) << sub;

    // setShared changes the process-wide instance, which stays set for any test that runs later.
    AppFolders::setShared(temp.path() / "shared");
    EXPECT_EQ(AppFolders::shared().root(), temp.path() / "shared");
}

}  // namespace
}  // namespace foundation

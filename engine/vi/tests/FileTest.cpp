/*
 * These tests check CVFile's open modes, reading, writing and seeking, directory creation,
 * removal, renaming and extension listing, plus the folders, screen size and system version the
 * platform layer reports. Each FileTest gets a fresh temporary directory, which is removed
 * afterwards. Paths are passed as UTF-16 built from UTF-8, so non-ASCII names reach the file
 * system unchanged. The Platform tests change global platform info through V_SetPlatformInfo, and
 * that info stays in effect for later tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VPlatform.h"

using namespace _tavin_vi;
using vitest::U16;

namespace {

// A missing file leaves the stream failed, so the iterator range is empty and the result is "".
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on disk
// before the next line runs.
void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Paths reach the engine as UTF-16 built from UTF-8.
CVString P(const std::string& utf8) { return CVCMMap::Utf8ToUnicode(utf8.data(), int(utf8.size())); }

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory's
        // path.
        char pattern[] = "/tmp/vi-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // The path is single-quoted for the shell so that it is passed to rm as one argument.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

TEST_F(FileTest, OpenModeTable) {
    const std::string path = dir_ + "/f.bin";
    struct Case {
        uint32_t flags;
        bool existing;
        int opened;
        const char* contentAfter;  // null: no file
        bool writable;
    };
    // Each row reads as flags, whether "old" exists first, the Open result, the content or absence
    // afterwards, and whether a one-byte write succeeds. For example, 0x1002 creates a missing
    // file, 0x1004 empties an existing one, and 0 and 3 refuse an existing file and leave it
    // alone.
    const Case cases[] = {
        {1, true, 1, "old", false},      {0x101, true, 1, "old", false},  {0x8001, true, 1, "old", false},
        {1, false, 0, nullptr, false},   {2, false, 0, nullptr, false},   {4, true, 1, "old", true},
        {2, true, 1, "old", true},       {0x1002, false, 1, "", true},    {0x1004, true, 1, "", true},
        {0, true, 0, "old", false},      {3, true, 0, "old", false},      {0x1000, false, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " existing " << c.existing);
        // Each case starts from a known state: no file, or a fresh "old".
        unlink(path.c_str());
        if (c.existing) WriteAll(path, "old");
        CVFile f;
        EXPECT_EQ(f.Open(P(path), c.flags), c.opened);
        EXPECT_EQ(f.IsOpened(), c.opened == 1);
        if (c.opened) {
            // GetModeFlags hands back exactly the flags that Open was given.
            EXPECT_EQ(f.GetModeFlags(), c.flags);
            EXPECT_EQ(f.Write("x", 1), c.writable ? 1u : 0u);
            f.Close();
        }
        struct stat st;
        const bool exists = stat(path.c_str(), &st) == 0;
        EXPECT_EQ(exists, c.contentAfter != nullptr);
        // Content is checked only when the write was refused, because a successful write of "x"
        // changes the bytes.
        if (exists && c.contentAfter && !c.writable) {
            EXPECT_EQ(ReadAll(path), c.contentAfter);
        }
    }
}

TEST_F(FileTest, ReadWriteSeekAndLength) {
    CVFile f;
    // An unopened file reports -1 from Seek and a length of 0.
    EXPECT_EQ(f.Seek(0, 0), -1);
    EXPECT_EQ(f.GetLength(), 0u);
    ASSERT_EQ(f.Open(P(dir_ + "\\data.bin"), 0x1002), 1);  // "\" is read as "/"
    EXPECT_EQ(f.Write("hello world", 11), 11u);
    EXPECT_EQ(f.Write(nullptr, 3), 0u);
    // Origin 0 counts from the start. Origin 2 counts from the end, so Seek(-5, 2) on 11 bytes
    // gives 11 - 5 = 6. Origin 1 reports the current position.
    EXPECT_EQ(f.Seek(6, 0), 6);
    EXPECT_EQ(f.GetLength(), 11u);
    // buf is zeroed, so five bytes read in leave it terminated for EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);  // the position survived GetLength
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 5), 0u);
    EXPECT_EQ(f.Read(nullptr, 5), 0u);
    EXPECT_EQ(f.Seek(-5, 2), 6);
    EXPECT_EQ(f.SeekToEnd(), 11u);
    f.SeekToBegin();
    EXPECT_EQ(f.Seek(0, 1), 0);
    EXPECT_EQ(ReadAll(dir_ + "/data.bin"), "hello world");
}

TEST_F(FileTest, DirectoriesAndExistence) {
    const std::string nested = dir_ + "/a/b/c";
    // CreateDirectory makes every missing level of a/b/c. Repeating it with a trailing slash still
    // succeeds, and IsFileExist is true for a directory too.
    EXPECT_FALSE(CVFile::IsDirectoryExist(P(nested)));
    EXPECT_TRUE(CVFile::CreateDirectory(P(nested)));
    EXPECT_TRUE(CVFile::CreateDirectory(P(nested + "/")));  // existing: still true
    EXPECT_TRUE(CVFile::IsDirectoryExist(P(dir_ + "\\a\\b")));
    EXPECT_TRUE(CVFile::IsFileExist(P(nested)));
    EXPECT_FALSE(CVFile::IsFileExist(CVString()));
    EXPECT_FALSE(CVFile::CreateDirectory(CVString()));
    // A single 300-character name component cannot be created.
    EXPECT_FALSE(CVFile::CreateDirectory(P("/" + std::string(300, 'x'))));
}

TEST_F(FileTest, RemoveUsesTheSamePathEncodingAsOpen) {
    const std::string name = dir_ + "/文件.txt";  // non-ASCII: code page 0 would name another file
    CVFile f;
    ASSERT_EQ(f.Open(P(name), 0x1002), 1);
    f.Close();
    EXPECT_TRUE(CVFile::IsFileExist(P(name)));
    EXPECT_TRUE(CVFile::Remove(P(name)));
    EXPECT_FALSE(CVFile::IsFileExist(P(name)));
    // A second Remove of the same file fails because it is already gone.
    EXPECT_FALSE(CVFile::Remove(P(name)));
}

TEST_F(FileTest, RenameMovesIntoNewFoldersAndRefusesAnExistingTarget) {
    WriteAll(dir_ + "/src", "payload");
    // Rename creates the missing x/y folders for the target. An existing target is refused,
    // leaving both files intact, and a missing source fails.
    EXPECT_TRUE(CVFile::Rename(P(dir_ + "/src"), P(dir_ + "/x/y/dst")));
    EXPECT_EQ(ReadAll(dir_ + "/x/y/dst"), "payload");
    EXPECT_FALSE(CVFile::IsFileExist(P(dir_ + "/src")));
    WriteAll(dir_ + "/other", "keep");
    EXPECT_FALSE(CVFile::Rename(P(dir_ + "/other"), P(dir_ + "/x/y/dst")));
    EXPECT_EQ(ReadAll(dir_ + "/x/y/dst"), "payload");
    EXPECT_EQ(ReadAll(dir_ + "/other"), "keep");
    EXPECT_FALSE(CVFile::Rename(P(dir_ + "/missing"), P(dir_ + "/new")));
}

TEST_F(FileTest, EnumFilesMatchesTheExtension) {
    for (const char* name : {"a.txt", "atxt", "b.TXT", "c.txt"}) WriteAll(dir_ + "/" + name, "");
    mkdir((dir_ + "/d.txt").c_str(), 0755);
    CVArray<CVString> names;
    // Matching is case-sensitive and needs the dot. atxt and b.TXT are left out, while the
    // directory d.txt counts.
    EXPECT_EQ(CVFile::EnumFiles(P(dir_), CVString("txt"), names), 3);
    std::set<std::u16string> got;
    for (int i = 0; i < names.GetSize(); ++i) got.insert(U16(names[i]));
    EXPECT_EQ(got, (std::set<std::u16string>{u"a.txt", u"c.txt", u"d.txt"}));
    // ".txt" matches nothing, and names keeps the three entries from the call before.
    EXPECT_EQ(CVFile::EnumFiles(P(dir_), CVString(".txt"), names), 0);  // output not empty
    EXPECT_EQ(names.GetSize(), 3);
    CVArray<CVString> all;
    // An empty extension lists all five entries, so "." and ".." are not included.
    EXPECT_EQ(CVFile::EnumFiles(P(dir_ + "/"), CVString(), all), 5);
    CVArray<CVString> none;
    EXPECT_EQ(CVFile::EnumFiles(P(dir_ + "/missing"), CVString(), none), 0);
    EXPECT_EQ(CVFile::EnumFiles(P(dir_), CVString(std::string(32, 'e').c_str()), none), 0);
}

TEST(Platform, FoldersAndScreenComeFromTheHost) {
    VPlatformInfo info;
    info.resourceDir = "/opt/app/res";
    info.documentDir = "/home/u/Documents";
    info.cacheDir = "/home/u/Library/Caches";
    info.screenWidthPt = 320;
    info.screenHeightPt = 568;
    info.screenScale = 2;
    V_SetPlatformInfo(info);
    CVString dir;
    V_GetModuleFileDir(dir);
    // The module folder is resourceDir with a fixed bundle path added. Every folder gets a
    // trailing slash.
    EXPECT_EQ(U16(dir), u"/opt/app/res/vozori.bundle/files/");
    V_GetDocumentDir(dir);
    EXPECT_EQ(U16(dir), u"/home/u/Documents/");
    V_GetCacheDir(dir);
    EXPECT_EQ(U16(dir), u"/home/u/Library/Caches/");
    int w = 0, h = 0;
    V_GetScreenSize(w, h);
    // Size is points times scale: 320 × 2 = 640 and 568 × 2 = 1136.
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    info.screenScale = 0;  // no scale reported: 1.0
    V_SetPlatformInfo(info);
    float density = 0;
    V_GetScreenDensity(density);
    EXPECT_EQ(density, 1.0f);
}

TEST(Platform, TheSystemVersionIsTheOperatingSystemsNotTheKernels) {
    VPlatformInfo info;
    info.systemVersion = "7.1.2";
    V_SetPlatformInfo(info);
    CVString version;
    EXPECT_EQ(V_GetSystemVersion(version), 1);
    EXPECT_EQ(U16(version), u"7.1.2");

    // Without the host's word: VERSION_ID of os-release (quoted or not), not uname's release.
    V_SetPlatformInfo(VPlatformInfo());
    std::ifstream release("/etc/os-release");
    std::string line, expected;
    while (std::getline(release, line))
        if (line.rfind("VERSION_ID=", 0) == 0) expected = line.substr(11);
    // A value such as "x" or 'x' has its matching outer quotes stripped.
    if (expected.size() >= 2 && (expected[0] == '"' || expected[0] == '\'') && expected.back() == expected[0])
        expected = expected.substr(1, expected.size() - 2);
    ASSERT_FALSE(expected.empty()) << "this system names no VERSION_ID";
    V_GetSystemVersion(version);
    EXPECT_EQ(U16(version), std::u16string(expected.begin(), expected.end()));
    utsname kernel{};
    ASSERT_EQ(uname(&kernel), 0);
    EXPECT_NE(U16(version), U16(CVString(kernel.release)));
}

}  // namespace

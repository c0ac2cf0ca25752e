/*
 * Tests CBVDBMission's partial files and CBVDBMissionQueue. Save appends bytes to the folder's
 * <name><extension>_seg file and, with a final flag of 1, moves it to the matching _svc file;
 * GetPartialSize reads that file's length into received; PrepareForReply decides from a reply's
 * status and range start whether the partial file is kept or dropped; RemovePartial deletes it.
 * The queue test covers head and tail order, a paused type that GetNext skips, and removal by name
 * or type. Each test works in its own MissionFolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DataTestSupport.h"
#include "framework/data/mission/BVDBMission.h"

using _tavin_framework::CBVDBMission;
using _tavin_framework::CBVDBMissionQueue;
using _tavin_vi::CVString;

namespace {

// Folder names join the process id with a per-process counter, so two folders in one process never
// share a path; the destructor removes everything inside.
class MissionFolder {
public:
    MissionFolder() {
        path_ = std::filesystem::temp_directory_path() / ("mission-test-" + std::to_string(::getpid()) + "-" +
                                                           std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~MissionFolder() { std::filesystem::remove_all(path_); }
    CVString Dir() const { return CVString((path_.string() + "/").c_str()); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// The URL is compared only by the queue test; the file tests never read it.
CBVDBMission Mission(uint32_t type, const char* name, const char* url = "http://127.0.0.1/x") {
    CBVDBMission m;
    m.type = type;
    m.fileName = name;
    m.url = url;
    return m;
}

}  // namespace

TEST(Mission, PiecesGrowThePartialFileAndFinishingMovesIt) {
    ASSERT_TRUE(datatest::EngineStarted());
    MissionFolder folder;
    CBVDBMission city = Mission(8, "beijing");
    EXPECT_EQ(city.GetPartialSize(folder.Dir()), 0);  // no partial file: received unchanged
    EXPECT_EQ(city.received, 0u);
    // Save with a final flag of 0 appends: "abc" then "def" leave 6 bytes in beijing.dat_seg.
    ASSERT_EQ(city.Save(folder.Dir(), "abc", 3, 0), 1);
    ASSERT_EQ(city.Save(folder.Dir(), "def", 3, 0), 1);
    EXPECT_EQ(city.received, 0u);  // Save never counts
    ASSERT_EQ(city.GetPartialSize(folder.Dir()), 1);
    EXPECT_EQ(city.received, 6u);
    EXPECT_EQ(folder.Read("beijing.dat_seg"), "abcdef");

    // Finishing with no more bytes replaces an old finished file.
    std::ofstream(folder.File("beijing.dat_svc")) << "old";
    // A final flag of 1 with null data and length 0 moves the 6 held bytes into beijing.dat_svc
    // over the old 3-byte file.
    ASSERT_EQ(city.Save(folder.Dir(), nullptr, 0, 1), 1);
    EXPECT_FALSE(folder.Exists("beijing.dat_seg"));
    EXPECT_EQ(folder.Read("beijing.dat_svc"), "abcdef");

    // Offline traffic city 1: "1.dat_seg".
    CBVDBMission traffic = Mission(25, "1");
    ASSERT_EQ(traffic.Save(folder.Dir(), "x", 1, 0), 1);
    EXPECT_TRUE(folder.Exists("1.dat_seg"));
    EXPECT_EQ(traffic.RemovePartial(folder.Dir()), 1);
    EXPECT_FALSE(folder.Exists("1.dat_seg"));
}

TEST(Mission, TypesWithoutFilesAndEmptyNamesAreRefused) {
    MissionFolder folder;
    CBVDBMission none = Mission(7, "x");
    // Type 7 gives no file, so all three calls return 0 even with a name set.
    EXPECT_EQ(none.Save(folder.Dir(), "a", 1, 1), 0);
    EXPECT_EQ(none.GetPartialSize(folder.Dir()), 0);
    EXPECT_EQ(none.RemovePartial(folder.Dir()), 0);
    CBVDBMission unnamed = Mission(2, "");
    EXPECT_EQ(unnamed.Save(folder.Dir(), "a", 1, 0), 0);
    // An empty folder is refused even with a valid type and name.
    EXPECT_EQ(Mission(2, "DVDirectory").Save(CVString(), "a", 1, 0), 0);
    EXPECT_FALSE(unnamed.IsValid());
    EXPECT_TRUE(Mission(2, "DVDirectory").IsValid());
    EXPECT_FALSE(Mission(CBVDBMission::kNone, "DVDirectory").IsValid());
    EXPECT_STREQ(CBVDBMission::ExtensionOf(19), ".sty");
    EXPECT_STREQ(CBVDBMission::ExtensionOf(14), ".rs");
    EXPECT_STREQ(CBVDBMission::ExtensionOf(18), ".cfg");
}

TEST(Mission, RepliesToARangeEitherContinueOrRestartTheFile) {
    MissionFolder folder;
    struct Case {
        const char* name;
        int status;
        int64_t rangeStart;
        int accepted;
        bool restarted;
    };
    const Case cases[] = {
        {"206 continuing the file", 206, 4, 1, false},
        {"200 with the whole file", 200, -1, 1, true},
        {"206 from the first byte", 206, 0, 1, true},
        {"206 from elsewhere", 206, 2, 0, false},
        {"404", 404, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBVDBMission m = Mission(4, "mapstyle");
        // Removed before each case: a case that keeps the file would otherwise let the next Save
        // grow it to 8 bytes.
        m.RemovePartial(folder.Dir());
        ASSERT_EQ(m.Save(folder.Dir(), "head", 4, 0), 1);
        ASSERT_EQ(m.GetPartialSize(folder.Dir()), 1);
        // With 4 bytes held, a 206 starting at 4 continues; a 200 or a 206 from 0 restarts,
        // zeroing received and deleting mapstyle.sty_seg; a 206 from 2 or a 404 returns 0 and
        // changes nothing.
        EXPECT_EQ(m.PrepareForReply(folder.Dir(), c.status, c.rangeStart), c.accepted);
        EXPECT_EQ(m.received, c.restarted ? 0u : 4u);
        EXPECT_EQ(folder.Exists("mapstyle.sty_seg"), !c.restarted);
    }
}

TEST(MissionQueue, OrderPausingAndRemoval) {
    CBVDBMissionQueue queue;
    CBVDBMission out;
    EXPECT_EQ(queue.GetNext(out), 0);
    queue.AddTail(Mission(8, "a", "u1"));
    queue.AddTail(Mission(8, "b", "u2"));
    // AddHead puts the directory mission before the type-8 ones, so the first GetNext returns it.
    queue.AddHead(Mission(2, "DVDirectory", "u3"));
    queue.AddTail(Mission(8, "a", "u1"));  // duplicates are kept
    EXPECT_EQ(queue.ContainsUrl(CVString("u2")), 1);
    EXPECT_EQ(queue.ContainsUrl(CVString("u9")), 0);

    // Only missions of the paused type left: GetNext gives nothing and leaves them queued.
    ASSERT_EQ(queue.GetNext(out), 1);
    EXPECT_EQ(datatest::Narrow(out.fileName), "DVDirectory");
    queue.SetPausedType(8);
    EXPECT_EQ(queue.GetNext(out), 0);
    queue.SetPausedType(CBVDBMission::kNone);
    // Removing "b" again returns 0, as the first call took the only one.
    EXPECT_EQ(queue.Remove(CVString("b"), 8), 1);
    EXPECT_EQ(queue.Remove(CVString("b"), 8), 0);
    EXPECT_EQ(queue.RemoveType(8), 1);  // both "a" missions
    EXPECT_EQ(queue.GetNext(out), 0);

    _tavin_vi::CVArray<CBVDBMission> batch;
    // An empty batch adds nothing and returns 0.
    EXPECT_EQ(queue.AddTail(batch), 0);
    for (const char* name : {"x", "y", "z"}) batch.Add(Mission(5, name));
    EXPECT_EQ(queue.AddTail(batch), 1);
    EXPECT_EQ(queue.RemoveType(5), 1);
    EXPECT_EQ(queue.GetNext(out), 0);  // all three went
    queue.AddTail(Mission(5, "q"));
    queue.SetPausedType(5);
    queue.Clear();  // also forgets the paused type
    queue.AddTail(Mission(5, "r"));
    EXPECT_EQ(queue.GetNext(out), 1);
}

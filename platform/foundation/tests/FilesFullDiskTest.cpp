// Files brought onto a full disk from another file system, a small file system of the test's
// own filled up: a move or a copy that fails leaves the file it was to replace whole, the
// moved file stays where it was, and it is brought over once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <functional>
#include <string>

#include "TempFolder.h"
#include "foundation/Files.h"

namespace foundation {
namespace full_disk {

using Bring = std::function<std::error_code(const Files::Path& from, const Files::Path& to)>;

// A file of 64 KB a round, written in the system's temp folder and brought onto the disk.
class BroughtFile : public testkit::FullDiskWriter {
public:
    BroughtFile(Files::Path target, Bring bring) : target_(std::move(target)), bring_(std::move(bring)) {}

    bool write(int round) override {
        if (Files::writeFileAtomically(source_, contentOf(round))) return false;
        return retry(round);
    }
    bool retry(int) override { return !bring_(source_, target_); }
    int stored() override { return roundHolding(Files::readFile(target_), contentOf); }

private:
    static std::string contentOf(int round) {
        std::string text = "round " + std::to_string(round) + " ";
        text.resize(64 << 10, char('a' + round));
        return text;
    }

    TempFolder elsewhere_;
    Files::Path source_ = elsewhere_.path() / "brought";
    Files::Path target_;
    Bring bring_;
};

TEST(FilesFullDisk, AFileBroughtFromAnotherFileSystemReplacesTheOldOneOnlyWhole) {
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    struct Row {
        const char* name;
        Bring bring;
    };
    const Row rows[] = {{"move", &Files::move}, {"copy", &Files::copy}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Files::Path target = Files::Path(disk.path()) / row.name;
        BroughtFile writer(target, row.bring);
        for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
        // No half-made copy is left beside it.
        EXPECT_EQ(Files::list(disk.path()), std::vector<std::string>{row.name});
        ASSERT_FALSE(Files::remove(target));
    }
}

}  // namespace full_disk
}  // namespace foundation

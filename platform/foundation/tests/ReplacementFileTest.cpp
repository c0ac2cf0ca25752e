// The copies a replacement writes beside its target: one whose writer was killed goes with the
// next write of that file, while a copy whose writer is still at work, in this process or
// another, is left to finish.
#include "foundation/ReplacementFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "foundation/Files.h"

namespace foundation {
namespace {

// The names in `folder` shaped as a copy of `target` (".<target>.<uuid>.tmp").
std::vector<std::string> copiesOf(const Files::Path& folder, const std::string& target) {
    std::vector<std::string> copies;
    const std::string prefix = "." + target + ".";
    for (const std::string& name : Files::list(folder))
        if (name.starts_with(prefix) && name.ends_with(".tmp") && name.size() == prefix.size() + 36 + 4)
            copies.push_back(name);
    return copies;
}

// A child process that starts replacing `target`, tells the parent once part of the copy is
// written, and waits: killed, or told to go on and commit (its exit status is then 0 when the
// commit succeeded and the file holds what it wrote).
class ChildWriter {
public:
    explicit ChildWriter(const Files::Path& target) {
        if (::pipe(started_) != 0 || ::pipe(goOn_) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) {
            ::close(started_[1]);
            ::close(goOn_[0]);
            return;
        }
        ::close(started_[0]);
        ::close(goOn_[1]);
        ReplacementFile copy(target);
        const bool written = !copy.write(std::string(1 << 20, 'c'));
        const char mark = written ? 'w' : 'f';
        if (::write(started_[1], &mark, 1) != 1) ::_exit(2);
        char go = 0;
        if (::read(goOn_[0], &go, 1) != 1) ::_exit(3);
        if (copy.commit()) ::_exit(4);
        ::_exit(Files::size(target) == (1u << 20) ? 0 : 5);
    }
    ~ChildWriter() {
        if (pid_ > 0) kill();
    }

    // True once the child has written part of its copy.
    bool started() {
        char mark = 0;
        return pid_ > 0 && ::read(started_[0], &mark, 1) == 1 && mark == 'w';
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        waitForExit();
    }
    // The child's exit status after it was told to commit.
    int commit() {
        const char go = 'g';
        if (::write(goOn_[1], &go, 1) != 1) return -1;
        return waitForExit();
    }

private:
    int waitForExit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        ::close(started_[0]);
        ::close(goOn_[1]);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int started_[2] = {-1, -1};
    int goOn_[2] = {-1, -1};
    pid_t pid_ = -1;
};

struct NextWriter {
    const char* name;
    std::function<std::error_code(const Files::Path& target, const Files::Path& scratch)> write;
};

const NextWriter kNextWriters[] = {
    {"atomic write", [](const Files::Path& target, const Files::Path&) { return Files::writeFileAtomically(target, "new"); }},
    {"copy",
     [](const Files::Path& target, const Files::Path& scratch) {
         if (auto error = Files::writeFileAtomically(scratch / "source", "new")) return error;
         return Files::copy(scratch / "source", target);
     }},
    {"move",
     [](const Files::Path& target, const Files::Path& scratch) {
         if (auto error = Files::writeFileAtomically(scratch / "source", "new")) return error;
         return Files::move(scratch / "source", target);
     }},
};

TEST(ReplacementFile, ACopyWhoseWriterWasKilledGoesWithTheNextWriteOfTheFile) {
    for (const NextWriter& next : kNextWriters) {
        SCOPED_TRACE(next.name);
        TempFolder temp;
        const Files::Path target = temp.path() / "a";
        ASSERT_FALSE(Files::writeFileAtomically(target, "old"));
        {
            ChildWriter writer(target);
            ASSERT_TRUE(writer.started());
            writer.kill();
        }
        ASSERT_EQ(copiesOf(temp.path(), "a").size(), 1u);
        EXPECT_EQ(Files::readFile(target), "old");

        // Names that are not a copy of "a" stay: a copy of "a.b" (whose own writer cleans it) and
        // files of other shapes.
        const std::string others[] = {".a.b." + Files::randomUuid() + ".tmp", ".a.notes.tmp", "a.tmp"};
        for (const std::string& other : others) ASSERT_FALSE(Files::writeFileAtomically(temp.path() / other, "keep"));

        const Files::Path scratch = temp.path() / "scratch";
        ASSERT_FALSE(Files::createDirectories(scratch));
        ASSERT_FALSE(next.write(target, scratch));
        EXPECT_EQ(Files::readFile(target), "new");
        EXPECT_TRUE(copiesOf(temp.path(), "a").empty());
        for (const std::string& other : others) EXPECT_TRUE(Files::exists(temp.path() / other)) << other;
    }
}

TEST(ReplacementFile, ACopyStillBeingWrittenOutlivesOtherWritersOfTheSameFile) {
    TempFolder temp;
    const Files::Path target = temp.path() / "a";

    // In this process.
    ReplacementFile first(target);
    ASSERT_FALSE(first.write("first"));
    ASSERT_FALSE(Files::writeFileAtomically(target, "second"));
    ReplacementFile::removeLeftovers(target);
    ASSERT_FALSE(first.write(", whole"));
    ASSERT_FALSE(first.commit());
    EXPECT_EQ(Files::readFile(target), "first, whole");

    // In another.
    ChildWriter writer(target);
    ASSERT_TRUE(writer.started());
    ASSERT_FALSE(Files::writeFileAtomically(target, "second"));
    ReplacementFile::removeLeftovers(target);
    EXPECT_EQ(copiesOf(temp.path(), "a").size(), 1u);
    EXPECT_EQ(writer.commit(), 0);
    EXPECT_TRUE(copiesOf(temp.path(), "a").empty());
}

}  // namespace
}  // namespace foundation

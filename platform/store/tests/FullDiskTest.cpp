// The stores on a full disk, a small file system of the test's own filled up: the object store
// and the secret store each fail with an error, keep what they had stored whole, lose nothing
// they said they stored, and store it once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/ObjectContext.h"
#include "store/ObjectStore.h"
#include "store/SecretStore.h"

namespace store {
namespace full_disk {

namespace fs = std::filesystem;

// A round's text of length bytes: a value read back shows which round wrote it.
std::string textOf(int round, int seed, size_t length) {
    std::string text = "round " + std::to_string(round) + " item " + std::to_string(seed) + " ";
    text.resize(length, char('a' + (round + seed) % 26));
    return text;
}

// 32 notes of 1 KB, saved together; a failed save keeps its changes for the next.
class ObjectWriter : public testkit::FullDiskWriter {
public:
    static constexpr int kNotes = 32;

    explicit ObjectWriter(fs::path file) : file_(std::move(file)) { reopen(); }

    bool write(int round) override {
        if (!context_) return false;
        for (int i = 0; i < kNotes; ++i) {
            Attributes attributes{{"text", textOf(round, i, 1024)}};
            if (ids_.size() < kNotes) {
                const auto id = context_->insert("Note", attributes);
                if (!id) return false;
                ids_.push_back(*id);
            } else if (!context_->update(ids_[i], attributes)) {
                return false;
            }
        }
        return bool(context_->save());
    }
    bool retry(int) override { return context_ && bool(context_->save()); }
    int stored() override {
        reopen();
        if (!context_) return kNothing;
        auto notes = context_->objects("Note");
        if (!notes || notes.value().size() != kNotes) return notes && notes.value().empty() ? kNothing : kTorn;
        int round = kNothing;
        for (int i = 0; i < kNotes; ++i) {
            int found = kTorn;
            const foundation::Value* text = notes.value()[i].attributes.find("text");
            for (int r = 0; r < 10 && text; ++r)
                if (*text == foundation::Value(textOf(r, i, 1024))) found = r;
            if (found == kTorn || (round != kNothing && found != round)) return kTorn;
            round = found;
        }
        return round;
    }

private:
    // A restart: the context and its unsaved changes go, the file is opened anew.
    void reopen() {
        context_.reset();
        auto opened = ObjectStore::open(file_);
        if (!opened) return;
        context_ = std::make_unique<ObjectContext>(std::shared_ptr<ObjectStore>(std::move(opened.value())));
    }

    fs::path file_;
    std::unique_ptr<ObjectContext> context_;
    std::vector<ObjectId> ids_;
};

// A token of 24 KB: the file holds it whole, with the other secrets.
class SecretWriter : public testkit::FullDiskWriter {
public:
    explicit SecretWriter(fs::path file) : file_(std::move(file)) {}

    bool write(int round) override {
        return !SecretStore(file_).setSecret("content", "token", textOf(round, 0, 24 << 10));
    }
    // A refused secret is not kept: its owner sets it again.
    bool retry(int round) override { return write(round); }
    int stored() override {
        const auto secret = SecretStore(file_).secret("content", "token");
        if (!secret) return kNothing;
        for (int r = 0; r < 10; ++r)
            if (*secret == textOf(r, 0, 24 << 10)) return r;
        return kTorn;
    }

private:
    fs::path file_;
};

struct WriterCase {
    const char* name;
    std::function<std::unique_ptr<testkit::FullDiskWriter>(const fs::path& folder)> make;
};

void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class FullDiskWriterTest : public testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override {
        if (!disk_.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk_.whyNot();
    }
    testkit::SmallDisk disk_;
};

INSTANTIATE_TEST_SUITE_P(
    Writers, FullDiskWriterTest,
    testing::Values(
        WriterCase{"ObjectStore", [](const fs::path& folder) { return std::make_unique<ObjectWriter>(folder / "store.sqlite"); }},
        WriterCase{"SecretStore", [](const fs::path& folder) { return std::make_unique<SecretWriter>(folder / "secrets"); }}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST_P(FullDiskWriterTest, KeepsWhatItStoredAndStoresWhatItWasGivenOnceThereIsRoom) {
    const std::unique_ptr<testkit::FullDiskWriter> writer = GetParam().make(disk_.path());
    for (const std::string& fault : testkit::fullDiskFaults(disk_, *writer)) ADD_FAILURE() << fault;
}

}  // namespace full_disk
}  // namespace store

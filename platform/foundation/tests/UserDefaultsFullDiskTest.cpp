// User defaults on a full disk, a small file system of the test's own filled up: a change
// whose write fails is kept and reported by synchronize(), the file keeps its last state whole,
// and the change is written once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <memory>
#include <string>

#include "foundation/UserDefaults.h"

namespace foundation {
namespace full_disk {

// 32 keys of 1 KB set together, as a screen saves its state.
class DefaultsWriter : public testkit::FullDiskWriter {
public:
    static constexpr int kKeys = 32;

    explicit DefaultsWriter(std::filesystem::path file) : file_(std::move(file)) { restart(); }

    bool write(int round) override {
        ValueDictionary values;
        for (int i = 0; i < kKeys; ++i) values.set(keyOf(i), textOf(round, i));
        defaults_->setValues(values);
        return !defaults_->synchronize();
    }
    bool retry(int) override { return !defaults_->synchronize(); }
    int stored() override {
        restart();
        int round = kNothing;
        for (int i = 0; i < kKeys; ++i) {
            const std::string text = defaults_->stringForKey(keyOf(i));
            int found = kTorn;
            for (int r = 0; r < 10; ++r)
                if (text == textOf(r, i)) found = r;
            if (found == kTorn || (round != kNothing && found != round)) return kTorn;
            round = found;
        }
        return round;
    }

private:
    static std::string keyOf(int i) { return "key" + std::to_string(i); }
    static std::string textOf(int round, int key) {
        std::string text = "round " + std::to_string(round) + " key " + std::to_string(key) + " ";
        text.resize(1024, char('a' + (round + key) % 26));
        return text;
    }
    void restart() { defaults_ = std::make_unique<UserDefaults>(file_); }

    std::filesystem::path file_;
    std::unique_ptr<UserDefaults> defaults_;
};

TEST(UserDefaultsFullDisk, KeepsWhatItStoredAndStoresWhatItWasGivenOnceThereIsRoom) {
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    DefaultsWriter writer(std::filesystem::path(disk.path()) / "defaults.json");
    for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
}

}  // namespace full_disk
}  // namespace foundation

// The image view's local pictures on a full disk, a small file system of the test's own filled
// up: a picture that cannot be saved says so (no path), the one saved before stays whole, and
// it is saved once there is room again.
#include <gtest/gtest.h>

#include <testkit/FullDiskRounds.h>
#include <testkit/SmallDisk.h>

#include <foundation/AppFolders.h>

#include <string>

#include "shell/AsyncImageView.h"
#include "ui/Image.h"

namespace shell {
namespace full_disk {

// The user's photo, a picture of one colour per round.
class PhotoWriter : public testkit::FullDiskWriter {
public:
    bool write(int round) override { return !AsyncImageView::saveImage(photoOf(round)).empty(); }
    bool retry(int round) override { return write(round); }
    int stored() override {
        const auto path = foundation::AppFolders::shared().caches() / "localhost" / "kQuelmoUserPhoto.png";
        const ui::ImagePtr photo = ui::Image::fromFile(path.string());
        if (!photo) return std::filesystem::exists(path) ? kTorn : kNothing;
        for (int round = 0; round < 10; ++round)
            if (photo->pixel(0, 0) == photoOf(round)->pixel(0, 0)) return round;
        return kTorn;
    }

private:
    static ui::ImagePtr photoOf(int round) {
        return ui::Image::withColor(ui::Color::withRGB255(20 * round, 100, 50), {64, 64});
    }
};

TEST(ImageFilesFullDisk, KeepTheSavedPictureAndSaveAgainOnceThereIsRoom) {
    testkit::SmallDisk disk;
    if (!disk.ready()) GTEST_SKIP() << "no small file system of the test's own: " << disk.whyNot();
    const std::filesystem::path home = foundation::AppFolders::shared().root();
    foundation::AppFolders::setShared(disk.path());
    PhotoWriter writer;
    for (const std::string& fault : testkit::fullDiskFaults(disk, writer)) ADD_FAILURE() << fault;
    foundation::AppFolders::setShared(home);
}

}  // namespace full_disk
}  // namespace shell

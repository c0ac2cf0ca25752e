// The video screen: fetches a video resource's XML document, plays the stream its "m3u8" element
// names in a VideoView under the screen's own header, praises the resource once, opens the
// comment panel and the search page, follows the player into and out of full screen, and closes
// itself when the video ends.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <shell/BaseViewController.h>
#include <shell/OrientationRules.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "screens/video/VideoView.h"
#include "ui/Label.h"

namespace shell {
class ProgressHUD;
}

namespace screens::video {

// The address of a stream from the resource server's base and the document's "m3u8" path, joined
// as they stand; none for a path that could lead elsewhere (not beginning with one "/", or holding
// "@" or "\").
std::optional<std::string> streamAddress(const std::string& resourceBase, const std::string& path);

// Pushed by the lists, the related-resources screen and the footprint map. Main thread only.
// Several may stand in one navigation stack: each hears its own player and its own comment panel,
// a covered one pauses, the end of a video closes its own screen, and the tear-down posts to its
// own player and removes only the user defaults keys that player still owns.
class VideoViewController : public shell::BaseViewController, public shell::VideoViewControllerKind {
public:
    static constexpr int kVideoViewTag = 848485234;
    static constexpr int kPraiseTag = 10497265;   // the praise button, and the comment button after it
    static constexpr int kSearchTag = 90232822;
    static constexpr int kPlusOneTag = 19;

    VideoViewController() = default;
    ~VideoViewController() override;

    const std::shared_ptr<VideoView>& videov() const { return videov_; }
    int32_t dataId() const { return dataId_; }
    void setDataId(int32_t id) { dataId_ = id; }
    const std::string& resourseUrl() const { return resourseUrl_; }
    void setResourseUrl(std::string url) { resourseUrl_ = std::move(url); }
    const std::shared_ptr<ui::Label>& plabel() const { return plabel_; }
    int32_t praisecount() const { return praisecount_; }
    void setPraisecount(int32_t count) { praisecount_ = count; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override {
        return o == ui::InterfaceOrientation::LandscapeRight;
    }

    // Replies of the XML document and of the praise call.
    void requestFinish(const foundation::Value& reply);
    void praiseBtnClick();
    void praiseFinish(const foundation::Value& reply);
    void commentBtnclick();
    void commentLogin();
    void searchBtnClick();
    void tabbarHiddenOrShow(const foundation::Notification& notification);
    void videoEnd();
    void btnBack();

private:
    void buildHeader();
    bool isPraised() const;
    void showMessage(const std::string& text);

    std::shared_ptr<VideoView> videov_;
    std::string resourseUrl_;
    int32_t dataId_ = 0;
    std::shared_ptr<ui::Label> plabel_;
    std::shared_ptr<shell::ProgressHUD> hud_;
    int32_t praisecount_ = 0;

    foundation::ObserverToken commentLoginObserver_;
    foundation::ObserverToken toolBarObserver_;
    foundation::ObserverToken videoEndObserver_;
};

}  // namespace screens::video

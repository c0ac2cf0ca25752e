// The screen that opens a knowledge-map resource: downloads the resource's index document, then
// the mind map it points to on the resource server, maps it to models and shows it in a zooming
// scroll view, keeping only the node groups near the visible area on screen. Its bar offers back,
// search, praise and comments.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <shell/BaseViewController.h>

#include "ui/Label.h"
#include "ui/ScrollView.h"

namespace net {
class HTTPRequest;
}
namespace shell {
class ProgressHUD;
}

namespace knowledgemap {

class KnowledgeMapView;

// The resource server's base: the program's setting, else the content server's origin.
std::string resourceServerBase();

// The map address a mind-map path of an index document gives on the resource server `base`
// (scheme and host, no trailing "/"), or nothing when the path could lead elsewhere: it must
// begin with a single "/" and hold no "@", "\" or blanks, and the address must keep base's host.
std::optional<std::string> mindMapAddress(const std::string& base, std::string_view path);

// Pushed by the resource lists for a resource of type 5. The opener sets dataId and resourseUrl,
// then the title, which loads the view and starts the download. Main thread only.
class KnowledgeMapViewController : public shell::BaseViewController, public ui::ScrollViewDelegate {
public:
    // The praise and comment buttons' tag.
    static constexpr int kPraiseButtonTag = 10497265;
    static constexpr int kPlusOneTag = 19;
    static constexpr int kSearchButtonTag = 90232822;
    static constexpr int kMapViewTag = 100;

    KnowledgeMapViewController();
    ~KnowledgeMapViewController() override;

    void setCustomerTitle(const std::string& title);
    void setDataId(int32_t dataId) { dataId_ = dataId; }
    int32_t dataId() const { return dataId_; }
    void setResourseUrl(std::string url) { resourseUrl_ = std::move(url); }
    const std::string& resourseUrl() const { return resourseUrl_; }
    void setPraisecount(int32_t count) { praisecount_ = count; }
    int32_t praisecount() const { return praisecount_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ui::ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;

    void viewNeedChange();
    // Scrolls (animated) so that an unfolded node's control and its children (map coordinates)
    // are in sight: where they do not fit, the control and the children nearest it.
    void bringIntoSight(const ui::Rect& control, const ui::Rect& children);
    ui::Rect zoomRectForScale(float scale, ui::Point center) const;

    void btnBack();
    void searchBtnClick();
    void praiseBtnClick();
    void praiseFinish(const foundation::Value& reply);
    void commentBtnClick();
    void commentLogin();

    const std::shared_ptr<ui::ScrollView>& scrollKMapView() const { return scrollKMapView_; }
    const std::shared_ptr<KnowledgeMapView>& knowledgeMapView() const { return knowledgeMapView_; }
    const std::shared_ptr<shell::ProgressHUD>& hud() const { return hud_; }
    const std::shared_ptr<ui::Label>& plabel() const { return plabel_; }
    float scaleNum() const { return scaleNum_; }

private:
    void buildBar();
    std::shared_ptr<net::HTTPRequest> startDownload(const std::string& address, std::string& buffer, bool isIndex);
    void indexDidFinishLoading(const net::HTTPRequest& request);
    void mapDidFinishLoading(const net::HTTPRequest& request);
    // A download that failed or led nowhere: the indicator goes and the common notice shows.
    void downloadFailed();
    void showMap(const std::string& document);
    void showMessage(const std::string& text);
    std::string praiseKey() const;

    std::shared_ptr<net::HTTPRequest> connXml_;
    std::shared_ptr<net::HTTPRequest> connMap_;
    float scaleNum_ = 1.0f;
    std::shared_ptr<shell::ProgressHUD> hud_;
    std::shared_ptr<ui::Label> plabel_;
    int32_t praisecount_ = 0;
    int32_t dataId_ = 0;
    std::string downloadedData_;
    std::string resourseUrl_;
    std::string downloadedDataMap_;
    std::shared_ptr<ui::ScrollView> scrollKMapView_;
    std::shared_ptr<KnowledgeMapView> knowledgeMapView_;
    foundation::ObserverToken commentLoginObserver_;
    foundation::ObserverToken viewNeedChangeObserver_;
};

}  // namespace knowledgemap

// The news and e-book reader: the pages of a resource, listed in a small XML document on the
// resource server, shown one at a time in a web view, with previous and next, the contents page,
// praise, comments and search in the header.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <shell/BaseViewController.h>
#include <ui/Label.h>
#include <ui/WebView.h>

namespace shell {
class ProgressHUD;
}

namespace screens::reader {

// What a page list holds: the reading pages in order and the contents page.
struct PageList {
    std::vector<std::string> htmlPath;
    std::string documentPath;
    // False when the document has no "xhtml" element with a "chapters" child.
    bool found = false;
};

// Reads a page list. Only paths that begin with "/" are taken: the reader glues a path onto its
// base address, and anything else would change the host the page comes from.
PageList readPageList(const std::string& xml);

// A screen of its own, pushed by the openers with its setters called first. Main thread only;
// replies reach it through the content services, which hold it weakly. A page list or a page
// that cannot be had shows the common failure notice; without its page list the reader answers
// previous and next with that notice too, not with the first or last page.
class NewsDetailViewController : public shell::BaseViewController, public ui::WebViewDelegate {
public:
    static constexpr int kSearchTag = 90232822;
    static constexpr int kPraiseTag = 10497265;   // the praise button, and the comment button after it
    static constexpr int kPreviousTag = 908902642;
    static constexpr int kNextTag = 904729051;
    static constexpr int kFlyingPlusOneTag = 19;

    NewsDetailViewController();
    ~NewsDetailViewController() override;

    void setTypeId(int32_t typeId) { typeId_ = typeId; }
    int32_t typeId() const { return typeId_; }
    void setDataId(int32_t dataId) { dataId_ = dataId; }
    int32_t dataId() const { return dataId_; }
    void setPraisecount(int32_t count) { praisecount_ = count; }
    int32_t praisecount() const { return praisecount_; }
    void setResourseUrl(std::string url) { resourseUrl_ = std::move(url); }
    const std::string& resourseUrl() const { return resourseUrl_; }

    const std::vector<std::string>& htmlPath() const { return htmlPath_; }
    const std::string& documentPath() const { return documentPath_; }
    int32_t currentPage() const { return currentPage_; }
    ui::WebView* web() const { return web_.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Replies.
    void requestFinish(const foundation::Value& xmlText);
    void requestFail() override;
    void praiseFinish(const foundation::Value& reply);

    // Pages.
    void openHtml(const std::string& path);
    void documentClick(const std::string& address);
    void preBtnClick();
    void nextBtnClik();

    // Header buttons.
    void praiseBtnClick();
    void commentBtnClick();
    void commentLogin();
    void muluBtnClick();
    void searchBtnClick();
    void btnBack();

    void webViewDidFinishLoad(ui::WebView&) override;
    void didFailLoadWithError(ui::WebView&, const ui::WebError&) override;

private:
    void buildHeader();
    void buildRightGroup();
    void buildPageButtons();
    // Loads a page into the web view, the busy overlay up until it is shown or fails.
    void load(const std::optional<foundation::Url>& url);
    // A text-only message over the screen that hides itself; the loading HUD stays as it is.
    void showMessage(const std::string& text, double seconds, ui::View& over);
    void showLoading();
    void hideLoading();
    bool isPraised() const;

    int32_t typeId_ = 0;
    std::shared_ptr<ui::WebView> web_;
    std::vector<std::string> htmlPath_;
    std::string documentPath_;
    int32_t dataId_ = 0;
    std::string resourseUrl_;
    std::shared_ptr<shell::ProgressHUD> hud_;
    int32_t currentPage_ = 0;
    std::shared_ptr<ui::Label> plabel_;
    int32_t praisecount_ = 0;
    // The page list could not be had: previous and next report the failure, not an edge.
    bool pageListArrived_ = false;
    bool pageListFailed_ = false;

    foundation::ObserverToken commentLoginObserver_;
    foundation::ObserverToken documentClickObserver_;
};

}  // namespace screens::reader

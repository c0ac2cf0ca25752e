/*
 * Runs the footprint map screen: a colored header with back and mode icons, a map view below it,
 * and in résumé mode a row of person buttons. In search mode it loads search results and offers a
 * text search panel and a pushed date search. In résumé mode it loads places together with a
 * person list and reloads places when another person is chosen. Replies land in requestFinish or
 * requestFinishResume, which hide the loading HUD and hand the reply to readPlaces, while failures
 * clear resumeFollowsPlaces_. On destruction it cancels pending work and passes the places and map
 * to MapLeftovers, which lets them go over later display refreshes.
 */
#include "footprint/TridimensionalMapViewController.h"

#include <utility>

#include <foundation/Utf.h>
#include <net/service/CommUtils.h>
#include <net/service/TridimensionalMapService.h>

#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/ProgressHUD.h>

#include "MapViewSrc/QXMapViewManager.h"
#include "footprint/FootprintRequests.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace footprint {
namespace {

// Every request, and the destructor's cancel, goes through this one shared service instance.
net::TridimensionalMapService& service() { return net::TridimensionalMapService::sharedTridimensionalMapService(); }

// Where the chosen person's button stands: left of the header icons.
double chosenPersonX() { return ui::Screen::main().bounds().width - 159; }
// Buttons are 31 square and placed 36 apart, leaving a 5 gap; kPersonSlide is the duration handed
// to each slide animation.
constexpr double kPersonButtonSide = 31;
constexpr double kPersonButtonStep = kPersonButtonSide + 5;
constexpr double kPersonSlide = 0.3;

}  // namespace

TridimensionalMapViewController::TridimensionalMapViewController() = default;

// What the screen showed goes over the display refreshes after it: its map view, emptied a slice at
// a time, then the map view itself.
TridimensionalMapViewController::~TridimensionalMapViewController() {
    // Cancelled before anything is handed away, so no reply for this screen is delivered while it
    // is being torn down.
    service().cancelRequest(this);
    placing_.cancel();
    if (reading_) leftovers_.add(std::move(*reading_));
    leftovers_.add(std::move(sourceArray_));
    if (mymapview_) leftovers_.emptyMap(mymapview_);
    // Batches of kItemsPerBatch, each slice timed by sliceClock_.
    MapLeftovers::letGoOverTheRefreshesAfter(std::move(leftovers_), kItemsPerBatch, sliceClock_);
}

void TridimensionalMapViewController::setCustomerTitle(const std::string& title) {
    setTitle(title);
    const double w = ui::Screen::main().bounds().width;
    auto bar = ui::View::make({0, 0, w, net::CommUtils::navHeight()});
    bar->setBackgroundColor(ui::Color::clearColor());
    bar->setTag(kTitleBarTag);
    bar->setUserInteractionEnabled(false);   // laid over the header: its buttons keep their touches
    // The label is tagged below so changePerson can find it and rename it after a person switch.
    auto label = std::make_shared<ui::Label>(ui::Rect{50, shell::headerTop(20, 0), w - 50, 44});
    label->setText(title);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setFont(ui::Font::systemFont(20));
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTag(kTitleLabelTag);
    bar->addSubview(label);
    view().addSubview(bar);
}

// ---- life cycle ---------------------------------------------------------------------------------

void TridimensionalMapViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double w = ui::Screen::main().bounds().width;
    const double h = ui::Screen::main().bounds().height;
    const double nav = net::CommUtils::navHeight();
    // The header band covers 0 to nav, and the map added below starts at nav, so the two never
    // overlap.
    buildHeader();

    std::weak_ptr<TridimensionalMapViewController> weak = self<TridimensionalMapViewController>();
    // The observer holds only a weak pointer, so it never keeps the screen alive; a notice
    // arriving after the screen is gone does nothing. A matching bubble is found by comparing the
    // notice's sender with each annotation's view, and the first match gets its delete button.
    bubbleTouches_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kAddDeleteBtnNotification, nullptr, [weak](const foundation::Notification& note) {
            auto screen = weak.lock();
            if (!screen) return;
            // Only bubbles of this screen's own map.
            for (const auto& annotation : screen->mymapview_->annotations())
                if (auto bubble = std::dynamic_pointer_cast<CalloutAnnotationView>(screen->mymapview_->viewForAnnotation(annotation));
                    bubble && bubble.get() == note.sender)
                    return screen->addDeleteBtn(*bubble);
        });
    mymapview_ = sdk::TVQMapView::create({0, nav, w, h - nav});
    mymapview_->setUserInteractionEnabled(true);
    mymapview_->setDelegate(self<TridimensionalMapViewController>());
    view().addSubview(mymapview_);

    // Search mode's reply goes to requestFinish; the résumé path's reply also carries the person
    // list, so it goes to requestFinishResume.
    if (isSearchMode())
        service().requestTridimensionalData(&TridimensionalMapViewController::requestFinish,
                                            self<TridimensionalMapViewController>(), firstSearchRequest());
    else
        service().requestTridimensionalResumData(&TridimensionalMapViewController::requestFinishResume,
                                                 self<TridimensionalMapViewController>(), personPlacesRequest(""));
    showLoading();
}

void TridimensionalMapViewController::buildHeader() {
    auto self = this->self<TridimensionalMapViewController>();
    const double w = ui::Screen::main().bounds().width;
    const double nav = net::CommUtils::navHeight();
    auto band = ui::View::make({0, 0, w, nav});
    band->setBackgroundColor(ui::Color::withRGB(0.8862745098039215, 0.1411764705882353, 0.15294117647058825));
    view().addSubview(band);
    const double iconY = shell::headerTop(31, 11);
    if (isSearchMode()) {
        // Each icon is drawn small, and a clear 40-wide button of full header height lies over it
        // with the same action, giving a larger tap area.
        auto panel = shell::calling(self, &TridimensionalMapViewController::searchBtnClickView);
        shell::addImageButton(view(), {w - 41, iconY, 21, 21}, "搜索_图标", panel);
        shell::addClearButton(view(), {w - 40, 0, 40, nav}, panel);
        auto date = shell::calling(self, &TridimensionalMapViewController::searchBtnClick);
        shell::addImageButton(view(), {w - 86, iconY, 21, 21}, "three_dimensional_date_select_icon", date);
        shell::addClearButton(view(), {w - 85, 0, 40, nav}, date);
    } else {
        shell::addImageButton(view(), {w - 41, iconY, 21, 21}, "目录_图标",
                              shell::calling(self, &TridimensionalMapViewController::wordResume));
    }
    auto back = shell::calling(self, &TridimensionalMapViewController::btnBack);
    shell::addImageButton(view(), {10, nav == 64 ? 32.0 : 12.0, 19, 19}, "后退_图标", back);
    // Kept so showLoading can raise it above the HUD and the user can still leave while loading.
    backBtn_ = shell::addClearButton(view(), {10, nav == 64 ? 20.0 : 0.0, 44, 44}, back);
}

void TridimensionalMapViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The map view is told of appearing and disappearing in step with the screen.
    if (mymapview_) mymapview_->viewWillAppear();
}

void TridimensionalMapViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (gpan()) gpan()->setEnabled(false);   // pans belong to the map here
}

void TridimensionalMapViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (gpan()) gpan()->setMinimumNumberOfTouches(1);
    if (mymapview_) mymapview_->viewWillDisappear();
}

void TridimensionalMapViewController::btnBack() {
    // Does nothing when the screen is not in a navigation stack.
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void TridimensionalMapViewController::showLoading() {
    // Any earlier HUD is hidden at once, without animation, so only one spinner shows.
    if (hud_) hud_->hide(false);
    // Placed over the map when there is one, otherwise over the root view.
    hud_ = shell::ProgressHUD::withView(mymapview_ ? *mymapview_ : view());
    view().addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
    if (backBtn_) view().bringSubviewToFront(backBtn_.get());
}

void TridimensionalMapViewController::showNotice(const std::string& text) {
    shell::ProgressHUD::showText(view(), text, 1.0);
}

// ---- replies ------------------------------------------------------------------------------------

void TridimensionalMapViewController::requestFinish(foundation::Value reply) {
    if (hud_) hud_->hide(true);
    readPlaces(std::move(reply), true);
    // std::exchange reads and clears the flag in one step, so a flagged reply opens the text
    // résumé once only.
    if (std::exchange(resumeFollowsPlaces_, false)) wordResume();
}

void TridimensionalMapViewController::requestFinishResume(foundation::Value reply) {
    if (hud_) hud_->hide(true);
    // The old places are handed to leftovers before the new ones are read, and the moved-from
    // vector is cleared to leave it in a known empty state.
    leaveMap();
    leftovers_.add(std::move(sourceArray_));
    sourceArray_.clear();
    // The persons are read before the reply is moved into readPlaces.
    resumArray_ = personsOf(reply);
    readPlaces(std::move(reply), false);
    // The first person becomes current; an empty list leaves an empty Value.
    currentPersonResume_ = resumArray_.size() > 0 ? resumArray_[size_t(0)] : foundation::Value();
    placePersonButtons();
}

void TridimensionalMapViewController::requestFail() {
    if (hud_) hud_->hide(true);
    // Cleared so a later, unrelated reply does not open the résumé.
    resumeFollowsPlaces_ = false;
    BaseViewController::requestFail();
}

void TridimensionalMapViewController::replyTooLarge() {
    if (hud_) hud_->hide(true);
    resumeFollowsPlaces_ = false;
    failMsg(kTooManyPlacesMessage);
}

// ---- persons ------------------------------------------------------------------------------------

// One round button a person, the first person's at the chosen place and the others to its right:
// a chosen person moves to the front and the ones before it step back.
void TridimensionalMapViewController::placePersonButtons() {
    // Buttons of an earlier reply are removed first, so repeated replies never stack rows.
    for (const auto& button : buttonArray_) button->removeFromSuperview();
    buttonArray_.clear();
    const double y = net::CommUtils::navHeight() + 6;
    for (size_t i = 0; i < resumArray_.size(); ++i) {
        const std::string name = textOf(resumArray_[i]["name"]);
        auto button = std::make_shared<ui::Button>(
            ui::Rect{chosenPersonX() + kPersonButtonStep * double(i), y, kPersonButtonSide, kPersonButtonSide});
        button->setBackgroundColor(ui::Color::whiteColor());
        button->layer().setCornerRadius(kPersonButtonSide / 2);
        // The title is the name's first character as counted by utf16Substring.
        button->setTitle(foundation::utf::utf16Substring(name, 0, 1), ui::ControlStateNormal);
        button->setTitleColor(shell::headerRed(), ui::ControlStateNormal);
        button->titleLabel().setFont(ui::Font::boldSystemFont(14));
        // The tag encodes the index into resumArray_, and changePerson reads it back.
        button->setTag(kFirstPersonButtonTag + int(i));
        std::weak_ptr<TridimensionalMapViewController> weak = self<TridimensionalMapViewController>();
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto screen = weak.lock()) screen->changePerson(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        view().addSubview(button);
        buttonArray_.push_back(button);
    }
}

void TridimensionalMapViewController::changePerson(ui::Button& sender) {
    // With buttons at 216, 252 and 288, tapping the third moves the first two to 252 and 288, and
    // the third slides to 216.
    const double senderX = sender.frame().x;
    ui::View::animate(kPersonSlide, [&] {
        for (const auto& button : buttonArray_) {
            ui::Rect frame = button->frame();
            if (frame.x < senderX) {
                frame.x += kPersonButtonStep;
                button->setFrame(frame);
            }
        }
    });
    // Tapping the person already in front changes nothing further and starts no request.
    if (senderX == chosenPersonX()) return;
    ui::View::animate(kPersonSlide, [&] {
        ui::Rect frame = sender.frame();
        frame.x = chosenPersonX();
        sender.setFrame(frame);
    });
    // A button of an older reply may name a person this one lacks.
    const int index = sender.tag() - kFirstPersonButtonTag;
    if (index < 0 || size_t(index) >= resumArray_.size()) return;
    currentPersonResume_ = resumArray_[size_t(index)];
    if (auto* label = view().viewWithTagAs<ui::Label>(kTitleLabelTag))
        label->setText(textOf(currentPersonResume_["name"]) + "简历");
    // Routed to requestFinish rather than requestFinishResume, so the person list and its buttons
    // stay as they are.
    service().requestTridimensionalResumData(&TridimensionalMapViewController::requestFinish,
                                             self<TridimensionalMapViewController>(),
                                             personPlacesRequest(textOf(currentPersonResume_["id"])));
    // An open text résumé follows the switch once the places are in (the service carries one
    // call at a time: a second one now would cancel this one).
    resumeFollowsPlaces_ = mapSourceListView_ && mapSourceListView_->type() == MapSourceListView::kWordResumeList;
    showLoading();
}

// ---- searching ----------------------------------------------------------------------------------

void TridimensionalMapViewController::choseSearchCondition(const std::string& condition, int type) {
    // gotoSearch calls this with the typed text and either kTitleCondition or kPlaceCondition; the
    // HUD shows until the reply or a failure.
    service().requestTridimensionalData(&TridimensionalMapViewController::requestFinish,
                                        self<TridimensionalMapViewController>(), searchRequest(condition, type));
    showLoading();
}

void TridimensionalMapViewController::searchBtnClick() {
    ui::NavigationController* navigation = navigationController();
    auto screen = shell::ScreenRouter::shared().makeScreen(shell::screen_names::kSearch);
    if (!navigation || !screen) {
        BaseViewController::requestFail();   // a build without the date search
        return;
    }
    navigation->pushViewController(screen, true);
    // The delegate is set only when the routed screen is a ConditionPicker.
    if (auto* picker = dynamic_cast<shell::ConditionPicker*>(screen.get()))
        picker->setDelegate(self<TridimensionalMapViewController>());
}

void TridimensionalMapViewController::searchBtnClickView() {
    // Only one search panel at a time.
    if (view().viewWithTag(kSearchPanelTag)) return;
    auto self = this->self<TridimensionalMapViewController>();
    const double W = ui::Screen::main().bounds().width, H = ui::Screen::main().bounds().height;
    const bool pad = isPadIdiom();
    // The panel is three quarters of the screen wide, starts at W/8 so it is centered, and is a
    // quarter high; a 320-wide screen gives x 40 and width 240.
    const double P = 0.75 * W, panelHeight = H / 4;
    auto panel = ui::View::make({W / 8, pad ? H / 4 : H / 4 - 20, P, panelHeight});
    panel->setBackgroundColor(ui::Color::whiteColor());
    panel->setTag(kSearchPanelTag);

    auto header = std::make_shared<ui::Label>(ui::Rect{0, 0, P, pad ? 50.0 : 30.0});
    header->setText("搜索");
    header->setBackgroundColor(shell::headerRed());
    header->setTextColor(ui::Color::whiteColor());
    header->setTextAlignment(ui::TextAlignment::Center);
    if (pad) header->setFont(ui::Font::systemFont(20));
    panel->addSubview(header);

    // The image and the text field share one frame, so the image lies behind the typed text.
    const ui::Rect fieldFrame = pad ? ui::Rect{25, 75, P - 50, 50} : ui::Rect{25, 35, P - 50, 30};
    auto fieldBackground = std::make_shared<ui::ImageView>(fieldFrame);
    fieldBackground->setImage(ui::Image::named("内容输入框_03新闻评论"));
    panel->addSubview(fieldBackground);
    searchTextFielf_ = std::make_shared<ui::TextField>(fieldFrame);
    searchTextFielf_->setPlaceholder("请输入搜索内容");
    panel->addSubview(searchTextFielf_);

    // Builds one radio button with its label beside it and returns the button, whose taps go to
    // typeChange.
    auto radio = [&](const ui::Rect& frame, const ui::Rect& labelFrame, const char* text) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setImage(ui::Image::named("筛选_未选.png"), ui::ControlStateNormal);
        button->setImage(ui::Image::named("筛选_选中.png"), ui::ControlStateSelected);
        std::weak_ptr<TridimensionalMapViewController> weak = self;
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto screen = weak.lock()) screen->typeChange(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        panel->addSubview(button);
        auto label = std::make_shared<ui::Label>(labelFrame);
        label->setText(text);
        label->setFont(ui::Font::systemFont(pad ? 20 : 14));
        label->setBackgroundColor(ui::Color::clearColor());
        panel->addSubview(label);
        return button;
    };
    titleBtn_ = pad ? radio({P / 5 + 5, 155, 20, 20}, {P / 5 + 30, 150, 40, 30}, "标题")
                    : radio({P / 5, 72, 10, 10}, {P / 5 + 12, 70, 40, 15}, "标题");
    positionBtn_ = pad ? radio({3 * P / 5 + 10, 155, 20, 20}, {3 * P / 5 + 35, 150, 40, 30}, "地点")
                       : radio({3 * P / 5, 72, 10, 10}, {3 * P / 5 + 12, 70, 40, 15}, "地点");
    // Title starts selected, which matches gotoSearch falling back to place only when title is not
    // selected.
    titleBtn_->setSelected(true);

    // The buttons sit at the panel's bottom: 48 up on a pad, 30 up otherwise.
    const double buttonHeight = pad ? 40 : 30, buttonY = panelHeight - (pad ? 48 : 30);
    auto cancel = shell::addClearButton(*panel, {P / 5 - (pad ? 5 : 0), buttonY, P / 5, buttonHeight},
                                        shell::calling(self, &TridimensionalMapViewController::closeSearch));
    cancel->setBackgroundImage(ui::Image::named("取消_正常.png"), ui::ControlStateNormal);
    cancel->setTitle("取消", ui::ControlStateNormal);
    auto search = shell::addClearButton(*panel, {3 * P / 5, buttonY, P / 5, buttonHeight},
                                        shell::calling(self, &TridimensionalMapViewController::gotoSearch));
    search->setBackgroundImage(ui::Image::named("提交_正常.png"), ui::ControlStateNormal);
    search->setTitle("搜索", ui::ControlStateNormal);

    view().addSubview(panel);
    searchTextFielf_->becomeFirstResponder();
}

void TridimensionalMapViewController::typeChange(ui::Button& sender) {
    // Taps after the panel is closed are ignored.
    if (!titleBtn_ || !positionBtn_) return;
    // Exactly one of the two buttons ends up selected.
    const bool title = &sender == titleBtn_.get();
    titleBtn_->setSelected(title);
    positionBtn_->setSelected(!title);
}

void TridimensionalMapViewController::closeSearch() {
    if (searchTextFielf_) searchTextFielf_->resignFirstResponder();
    if (ui::View* panel = view().viewWithTag(kSearchPanelTag)) panel->removeFromSuperview();
    // Resetting these makes a later gotoSearch return at once and typeChange ignore taps.
    searchTextFielf_.reset();
    titleBtn_.reset();
    positionBtn_.reset();
}

void TridimensionalMapViewController::gotoSearch() {
    if (!searchTextFielf_) return;
    const std::string text = searchTextFielf_->text();
    if (text.empty()) {
        showNotice("请输入搜索内容!");
        return;
    }
    // The type is read before closeSearch resets the buttons; reading it afterwards would always
    // give kPlaceCondition.
    const int type = titleBtn_ && titleBtn_->isSelected() ? kTitleCondition : kPlaceCondition;
    closeSearch();
    choseSearchCondition(text, type);
}

}  // namespace footprint

// Password recovery: the account name goes out with call 924, and the e-mail and mobile of the
// reply are offered and opened as escaped "mailto:" and "tel:" addresses (a malformed one opens
// nothing), on the older systems' sheet and on the newer alert.
#include "screens/account/FindPasswordViewController.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <ui/AlertController.h>
#include <ui/Screen.h>
#include <ui/Window.h>

#include "AccountTestSupport.h"
#include "screens/account/RegViewController.h"

namespace screens::account {
namespace {

class FindPasswordTest : public testsupport::AccountTest {
protected:
    FindPasswordViewController* open() {
        return present<FindPasswordViewController>(shell::screen_names::kFindPassword);
    }
    // Asks for `account` and waits for the choice.
    void ask(FindPasswordViewController& form, const char* account) {
        const size_t before = callsOf(924).size();
        fill(*form.userName(), account);
        ASSERT_TRUE(driver_->tapTag(FindPasswordViewController::kSendTag));
        ASSERT_TRUE(waitForCalls(924, before + 1));
        driver_->settle();
    }
    const std::vector<std::string>& opened() const { return ui::Application::shared().openedURLs(); }
};

TEST_F(FindPasswordTest, ABlankNameShakesTheFieldAndSendsNothing) {
    FindPasswordViewController* form = open();
    ASSERT_TRUE(driver_->tapTag(FindPasswordViewController::kSendTag));
    EXPECT_TRUE(isShaking(*form->userName()));
    EXPECT_TRUE(form->userName()->isFirstResponder());
    EXPECT_EQ(driver_->visibleAlert(), nullptr);
    settle();
    EXPECT_TRUE(callsOf(924).empty());
}

TEST_F(FindPasswordTest, TheSheetOffersTheStoredHintsAndOpensThemEscaped) {
    FindPasswordViewController* form = open();
    ask(*form, "zhangsan");
    EXPECT_EQ(lastDataOf(924), foundation::Value::dictionary({{"account", "zhangsan"}}));
    ui::AlertPanel* sheet = driver_->visibleAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "温馨提示");
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"zh******@example.com", "138****5678", "取消"}));
    EXPECT_EQ(defaults_.stringForKey("findEmail"), "zh******@example.com");
    EXPECT_EQ(defaults_.stringForKey("findPhone"), "138****5678");

    ASSERT_TRUE(driver_->tapAlertButton("zh******@example.com"));
    driver_->settle();
    ask(*form, "zhangsan");
    ASSERT_TRUE(driver_->tapAlertButton("138****5678"));
    driver_->settle();
    ask(*form, "zhangsan");
    ASSERT_TRUE(driver_->tapAlertButton("取消"));
    EXPECT_EQ(opened(), (std::vector<std::string>{"mailto:zh******@example.com", "tel:138****5678"}));

    // The sheet reads what was stored last, and a malformed text opens nothing.
    defaults_.set("findEmail", "x@example.com?bcc=all@example.com");
    defaults_.set("findPhone", "10086;ext=1");
    ui::ActionSheet sheetAgain("温馨提示", {}, "取消", "");
    form->clickedButtonAtIndex(sheetAgain, 0);
    form->clickedButtonAtIndex(sheetAgain, 1);
    defaults_.set("findPhone", "+86 (10) 1");
    form->clickedButtonAtIndex(sheetAgain, 1);
    EXPECT_EQ(opened().size(), 2u);
}

TEST_F(FindPasswordTest, NewerSystemsOfferTheRepliedHintsOnAnAlert) {
    ui::Device device;
    device.systemVersion = "8.1";
    ui::Device::setCurrent(device);
    FindPasswordViewController* form = open();
    ask(*form, "lisi");
    auto* alert = dynamic_cast<ui::AlertController*>(form->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "请选择以下方式找回密码");
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->actions()[0]->title(), "li**@example.com");
    EXPECT_EQ(alert->actions()[2]->style(), ui::AlertActionStyle::Cancel);
    alert->actions()[1]->run();
    alert->actions()[0]->run();
    EXPECT_EQ(opened(), (std::vector<std::string>{"tel:139****4321", "mailto:li**@example.com"}));
}

TEST_F(FindPasswordTest, AnUnknownAccountShowsTheServersMessage) {
    FindPasswordViewController* form = open();
    ask(*form, "nobody");
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "用户不存在");
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(shows("加载中"));
}

namespace {

// The picture of a panel button's face, and the columns its title inks (blue on white).
struct ButtonFace {
    std::vector<uint32_t> pixels;
    int firstInk = -1, lastInk = -1, width = 0;
};

ButtonFace faceOf(const ui::Image& screen, const ui::View& button, double scale) {
    const ui::Rect r = button.convertRectTo(button.bounds(), nullptr);
    ButtonFace face;
    const int x0 = int(r.x * scale), y0 = int(r.y * scale), x1 = int(r.maxX() * scale), y1 = int(r.maxY() * scale);
    face.width = x1 - x0;
    for (int y = y0 + 2; y < y1 - 2; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = screen.rgbaAt(x, y);
            face.pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            if (p.b - p.r < 60) continue;
            if (face.firstInk < 0 || x - x0 < face.firstInk) face.firstInk = x - x0;
            face.lastInk = std::max(face.lastInk, x - x0);
        }
    return face;
}

}  // namespace

// An address too long for its button keeps its start and its domain, with the ellipsis between:
// two accounts whose addresses differ only at the end of the domain show different buttons, and
// the whole title stands inside its button, on the sheet and on the alert.
TEST_F(FindPasswordTest, ALongAddressKeepsItsStartAndItsDomainInsideItsButton) {
    const char* accounts[][2] = {{"xiaoming2014", "xiaoming.learning.notes@example.com"},
                                 {"xiaohong2014", "xiaohong.learning.notes@example.org"}};
    for (const auto& [account, email] : accounts) {
        auto* reg = present<RegViewController>(shell::screen_names::kReg);
        ASSERT_TRUE(reg);
        reg->userName()->setText(account);
        reg->userPwd()->setText("123456");
        reg->againPwd()->setText("123456");
        reg->email()->setText(email);
        const size_t before = callsOf(929).size();
        reg->loginBtnClick();
        ASSERT_TRUE(waitForCalls(929, before + 1));
        driver_->settle();
        dismissAlert();   // 注册成功
    }
    for (const char* system : {"7.0", "8.1"}) {
        SCOPED_TRACE(system);
        ui::Device device;
        device.systemVersion = system;
        ui::Device::setCurrent(device);
        std::vector<ButtonFace> faces;
        for (const auto& [account, email] : accounts) {
            FindPasswordViewController* form = open();
            ask(*form, account);
            ui::AlertPanel* panel = driver_->visibleAlert();
            ASSERT_NE(panel, nullptr);
            const ui::Button* button = panel->buttonWithTitle(panel->buttonTitles().front());
            ASSERT_NE(button, nullptr);
            const ui::ImagePtr screen = driver_->snapshot();
            if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
                EXPECT_TRUE(screen->writePng(std::string(dir) + "/long-address-" + system + "-" + account + ".png"));
            }
            faces.push_back(faceOf(*screen, *button, ui::Screen::main().scale()));
            EXPECT_GT(faces.back().firstInk, 2);   // no letter cut by the button's edge
            EXPECT_LT(faces.back().lastInk, faces.back().width - 3);
            ASSERT_TRUE(driver_->tapAlertButton("取消"));
            driver_->settle();
            form->btnBack();
            driver_->settle();
        }
        EXPECT_TRUE(faces[0].pixels != faces[1].pixels) << "the domains do not tell them apart";
    }
}

}  // namespace
}  // namespace screens::account

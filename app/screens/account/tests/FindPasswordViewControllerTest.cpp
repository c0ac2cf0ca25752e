// Password recovery: the account name goes out with call 924, and the e-mail and mobile of the
// reply are offered and opened as escaped "mailto:" and "tel:" addresses (a malformed one opens
// nothing), on the older systems' sheet and on the newer alert.
#include "screens/account/FindPasswordViewController.h"

#include <ui/AlertController.h>
#include <ui/Window.h>

#include "AccountTestSupport.h"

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

}  // namespace
}  // namespace screens::account

// Small builders the account screens share: captions and buttons with background images, and
// the notices of a login or logout the disk could not keep.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <ui/Button.h>
#include <ui/Label.h>

namespace screens::account {

// A login (or a new password) the disk could not keep holds until the program ends; the user
// hears so.
inline constexpr const char* kLoginNotKeptMessage = "登录信息无法保存，下次启动需重新登录";
// A logout the disk could not keep holds until the program ends; the user hears so.
inline constexpr const char* kLogoutNotKeptMessage = "注销状态无法保存，下次启动将自动登录";

// The answer to a password change: it says too when the new login could not be kept.
inline std::string passwordChangedMessage(bool kept) {
    const std::string changed = "密码修改成功";
    return kept ? changed : changed + "，" + kLoginNotKeptMessage;
}

// A clear, one-line label in the system font, added to `parent`.
std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame, const std::string& text, double fontSize,
                                    ui::TextAlignment alignment = ui::TextAlignment::Left,
                                    const ui::Color& color = ui::Color::blackColor());

// A button with its normal and highlighted background images and a white title, calling
// `action` on touch-up-inside, added to `parent`.
std::shared_ptr<ui::Button> addImageButton(ui::View& parent, const ui::Rect& frame, const std::string& normalImage,
                                           const std::string& highlightedImage, const std::string& title,
                                           double fontSize, std::function<void()> action);

}  // namespace screens::account

// The comment panel's editor: a bar and a text view that rise with the keyboard, the send
// controls that follow the text, and closing, which keeps what was typed until it is sent.
#include "shell/widgets/CommentViewController.h"

#include <foundation/RunLoop.h>

#include <net/service/CommUtils.h>

#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Toolbar.h"

namespace shell {
namespace {

constexpr const char* kCloseGlyph = "\xEE\x98\x87";   // U+E607 of the icon font
constexpr const char* kSendGlyph = "\xEE\x98\x86";    // U+E606
// Colour of an active glyph. The send glyph stays gray while the text is empty (see checkText).
const ui::Color kGlyphColor = ui::Color::withRGB255(62, 62, 62);

std::shared_ptr<ui::Button> glyphButton(const ui::Rect& frame, const char* glyph, const ui::Color& color) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(glyph, ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::named("icomoon", 20));
    button->setTitleColor(color, ui::ControlStateNormal);
    return button;
}

}  // namespace

// The editor counts as open while its container, found by tag, is among this view's subviews.
bool CommentViewController::isEditorOpen() const { return viewWithTag(kEditorContainerTag) != nullptr; }

// When the user has no comment of their own (cmid below 1), this opens an empty editor. Otherwise
// it shows the user's comment and copies it into the comment bar's label. isEdit_ stays false in
// both cases, so send() adds a comment.
void CommentViewController::replayBtnClick() {
    isEdit_ = false;
    if (mycommentdata_["cmid"].intValue() < 1) {
        openEditor("发表评论", "");
        return;
    }
    const std::string content = mycommentdata_["content"].description();
    mycomment_->setText(content);
    openEditor("我的评论", content);
}

// A row's edit button. The row is found from the button's tag. replayid_ records the edited
// comment, so openEditor keys the draft by it and send() modifies that comment.
void CommentViewController::replayBtnClick2(const ui::Button& sender) {
    const foundation::Value* row = rowOfButton(sender);
    if (!row) return;
    replayid_ = (*row)["cmid"].intValue();
    isEdit_ = true;
    openEditor("我的评论", (*row)["content"].description());
}

// Builds the bar and the text view at the bottom edge (y = H). keyboardShowNotify raises them when
// the keyboard shows. The send controls start disabled, and checkText at the end enables them from
// the initial text.
void CommentViewController::openEditor(const std::string& title, const std::string& text) {
    const double S = ui::Screen::main().bounds().width, H = bounds().height;
    std::weak_ptr<CommentViewController> weak = self();

    auto bar = ui::View::make({0, H, S, 105});
    bar->setBackgroundColor(ui::Color::withRGB255(238, 238, 238));
    bar->setTag(kEditorBarTag);
    auto strip = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, S, 50});
    strip->setBackgroundColor(ui::Color::clearColor());
    bar->addSubview(strip);
    auto heading = std::make_shared<ui::Label>(ui::Rect{0, 13, S, 25});
    heading->setBackgroundColor(ui::Color::clearColor());
    heading->setTextAlignment(ui::TextAlignment::Center);
    heading->setFont(ui::Font::systemFont(16));
    heading->setTextColor(ui::Color::blackColor());
    heading->setText(title);
    bar->addSubview(heading);
    auto close = glyphButton({15, 13, 30, 30}, kCloseGlyph, kGlyphColor);
    close->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->closeReplay(); }, ui::ControlEventTouchUpInside);
    bar->addSubview(close);
    auto glyph = glyphButton({S - 45, 13, 30, 30}, kSendGlyph, ui::Color::grayColor());
    glyph->setUserInteractionEnabled(false);
    glyph->setTag(kSendGlyphTag);
    bar->addSubview(glyph);
    auto area = std::make_shared<ui::Button>(ui::Rect{S - 60, 0, 50, 50});
    area->setBackgroundColor(ui::Color::clearColor());
    area->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->send(); }, ui::ControlEventTouchUpInside);
    area->setUserInteractionEnabled(false);
    area->setTag(kSendAreaTag);
    bar->addSubview(area);

    auto textView = std::make_shared<ui::TextView>(ui::Rect{10, H - 49, S - 20, 90});
    textView->setBackgroundColor(ui::Color::whiteColor());
    textView->setDelegate(self());
    textView->setReturnKeyType(ui::ReturnKeyType::Send);
    textView->setFont(ui::Font::systemFont(16));
    textView->layer().setBorderColor(ui::Color::withRGB255(238, 238, 238));
    textView->layer().setBorderWidth(1);
    textView->layer().setCornerRadius(5);
    textView->setClipsToBounds(true);
    textView->setTag(kTextViewTag);
    // Drafts are keyed by the edited comment id, or by kNewCommentTarget for a new comment.
    // editorOpenedWith_ lets keepDraft tell untouched text from a real draft.
    editorTarget_ = isEdit_ ? replayid_ : kNewCommentTarget;
    editorOpenedWith_ = text;
    const auto draft = drafts_.find(editorTarget_);
    textView->setText(draft != drafts_.end() ? draft->second : text);   // the caret at its end

    // The container covers the screen and holds the bar. The text view is added to this view
    // directly, so it is found by tag here, while the bar is found through the container.
    auto container = ui::View::make({0, 0, S, ui::Screen::main().bounds().height});
    container->setTag(kEditorContainerTag);
    if (net::CommUtils::navHeight() == 64) {   // system version 7 or later
        auto shade = std::make_shared<ui::Toolbar>(container->bounds());
        shade->setAlpha(0.5);
        container->addSubview(shade);
    } else {
        container->setBackgroundColor(ui::Color::clearColor());
    }
    container->addSubview(bar);
    addSubview(container);
    addSubview(textView);
    ui::View::animate(0, [textView] { textView->becomeFirstResponder(); });
    checkText();
}

void CommentViewController::keyboardShowNotify(const foundation::Notification& notification) {
    // Uses the keyboard's bounds height. A zero height, or no open editor, leaves the layout
    // alone.
    const double k = ui::Keyboard::rectFromValue(notification.userInfo[ui::kKeyboardBoundsUserInfoKey]).height;
    auto* container = viewWithTag(kEditorContainerTag);
    auto* bar = container ? container->viewWithTag(kEditorBarTag) : nullptr;
    auto* textView = viewWithTag(kTextViewTag);
    if (!bar || !textView || k <= 0) return;
    const double S = ui::Screen::main().bounds().width, H = bounds().height;
    ui::View::animate(0, [&] {
        // Example: with H = 568 and a 216-point keyboard, the 155-high bar goes to y = 197 and the
        // text view to 247. Its 90 points then sit inside the bar, just above the keyboard.
        bar->setFrame({0, H - k - 155, S, 155});
        textView->setFrame({10, H - k - 105, S - 20, 90});
    });
}

bool CommentViewController::shouldChangeTextInRange(ui::TextView& textView, ui::TextRange, const std::string& replacement) {
    if (replacement == "\n") {
        // The return key sends; while the text is empty it is disabled.
        if (!textView.text().empty()) send();
        return false;
    }
    std::weak_ptr<CommentViewController> weak = self();
    // Any other edit is accepted. checkText runs 0.1 seconds later, after the text view has
    // applied the edit, so the send controls match the new text.
    foundation::RunLoop::current().postDelayed(0.1, [weak] {
        if (auto s = weak.lock()) s->checkText();
    });
    return true;
}

// Enables and colours the send glyph, and enables the 50-point clear tap area laid over it,
// according to whether the text is empty. It does nothing while the editor is closed.
void CommentViewController::checkText() {
    auto* container = viewWithTag(kEditorContainerTag);
    auto* textView = viewWithTagAs<ui::TextView>(kTextViewTag);
    if (!container || !textView) return;
    const bool hasText = !textView->text().empty();
    if (auto* glyph = container->viewWithTagAs<ui::Button>(kSendGlyphTag)) {
        glyph->setEnabled(hasText);
        glyph->setUserInteractionEnabled(hasText);
        glyph->setTitleColor(hasText ? kGlyphColor : ui::Color::grayColor(), ui::ControlStateNormal);
    }
    if (auto* area = container->viewWithTagAs<ui::Button>(kSendAreaTag)) {
        area->setEnabled(hasText);
        area->setUserInteractionEnabled(hasText);
    }
}

// Refocuses the text view only while the editor is open. A host coming back on screen triggers it
// through the keyboard notification.
void CommentViewController::showKeyBoard() {
    if (!isEditorOpen()) return;
    if (auto* textView = viewWithTag(kTextViewTag)) textView->becomeFirstResponder();
}

void CommentViewController::closeReplay() {
    // Saves the typed text as a draft before closing, but only while the editor is still open.
    if (auto* textView = viewWithTagAs<ui::TextView>(kTextViewTag); textView && isEditorOpen()) keepDraft(textView->text());
    closeEditor();
}

void CommentViewController::keepDraft(const std::string& text) {
    // Once closeEditor has cleared the target, nothing is saved.
    if (editorTarget_ == kNoTarget) return;
    // Untouched, it is no draft: the editor starts again from what it shows then (a comment
    // deleted meanwhile is not brought back).
    if (text == editorOpenedWith_)
        drafts_.erase(editorTarget_);
    else
        drafts_[editorTarget_] = text;
}

// sentTarget_ was recorded by send(), so the draft of the sent text is dropped even if the editor
// has since moved to another target.
void CommentViewController::closeAfterSending() {
    drafts_.erase(sentTarget_);
    // The editor open by the time the reply came may be another target's: that one keeps its text.
    if (editorTarget_ == sentTarget_)
        closeEditor();
    else
        closeReplay();
}

// Clears the target first, so a later keepDraft records nothing. It slides the text view and bar
// below the bottom edge while fading them over 0.2 seconds, then removes the container and text
// view when the animation ends. The weak pointers let the completion skip views that are already
// gone.
void CommentViewController::closeEditor() {
    auto* container = viewWithTag(kEditorContainerTag);
    auto* bar = container ? container->viewWithTag(kEditorBarTag) : nullptr;
    if (!bar) return;
    editorTarget_ = kNoTarget;
    const double S = ui::Screen::main().bounds().width, H = bounds().height;
    std::weak_ptr<ui::View> weakContainer = container->shared_from_this();
    std::weak_ptr<ui::View> weakText;
    if (auto* textView = viewWithTag(kTextViewTag)) weakText = textView->shared_from_this();
    ui::View::animate(
        0.2,
        [&] {
            if (auto textView = weakText.lock()) {
                textView->resignFirstResponder();
                textView->setAlpha(0);
                textView->setFrame({10, H, S - 20, 90});
            }
            container->setAlpha(0);
            bar->setFrame({0, H, S, 205});
        },
        [weakContainer, weakText](bool) {
            if (auto c = weakContainer.lock()) c->removeFromSuperview();
            if (auto t = weakText.lock()) t->removeFromSuperview();
        });
}

}  // namespace shell

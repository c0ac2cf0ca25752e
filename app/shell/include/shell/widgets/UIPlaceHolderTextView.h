// A multi-line text entry that shows a grey hint while it is empty.
#pragma once

#include <foundation/NotificationCenter.h>

#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/TextView.h"

namespace shell {

// The hint is a label (tag 999) made at the first drawing with a non-empty
// hint, wrapped to the width less 16 points. It shows while the text is
// empty; every text change of any text view re-checks it. Main thread only.
class UIPlaceHolderTextView : public ui::TextView {
public:
    static constexpr int kHintTag = 999;

    UIPlaceHolderTextView(const ui::Rect& frame, const std::string& placeHolder);
    // As made from an interface file: the comment box's hint "评论限100字符以内".
    explicit UIPlaceHolderTextView(const ui::Rect& frame);

    void setText(const std::string& text) override;
    // Replaces the hint label's text only (not the stored hint, nor the label's size).
    void setPlaceHolderText(const std::string& text);
    // Shows or hides the hint for the present text.
    void textChanged();

    const std::string& placeHolder() const { return placeHolder_; }
    void setPlaceHolder(std::string hint) { placeHolder_ = std::move(hint); }
    // Kept for the owner; the hint is drawn in its own fixed grey.
    const ui::Color& placeHolderColor() const { return placeHolderColor_; }
    void setPlaceHolderColor(const ui::Color& color) { placeHolderColor_ = color; }
    // A free label for the owner.
    const std::string& tagName() const { return tagName_; }
    void setTagName(std::string name) { tagName_ = std::move(name); }
    const std::shared_ptr<ui::Label>& placeHolderLabel() const { return placeHolderLabel_; }
    void setPlaceHolderLabel(std::shared_ptr<ui::Label> label) { placeHolderLabel_ = std::move(label); }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    void makeHintLabel();

    std::string placeHolder_;
    ui::Color placeHolderColor_ = ui::Color::lightGrayColor();
    std::string tagName_;
    std::shared_ptr<ui::Label> placeHolderLabel_;
    foundation::ObserverToken textObserver_;
};

}  // namespace shell

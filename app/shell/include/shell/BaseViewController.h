// The base of every screen of the application: how a screen appears, the
// pan that moves the sliding menu, a toast, and the common failure alert.
#pragma once

#include <memory>
#include <string>

#include <net/service/ServiceDelegate.h>

#include "ui/GestureRecognizer.h"
#include "ui/Gestures.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace shell {

// Owned like any controller (by a navigation stack, container or presenter).
// Main thread only. A screen hands itself to the content-server services as their
// delegate, so a failed call shows the failure alert without more code.
class BaseViewController : public ui::ViewController,
                           public ui::GestureRecognizerDelegate,
                           public net::ServiceDelegate {
public:
    // The toast label inside the screen's view.
    static constexpr int kToastTag = 375918230;

    BaseViewController();
    ~BaseViewController() override;

    // The screen that most recently loaded or appeared; nullptr before any,
    // or once that screen is gone (the reference does not keep it alive).
    static std::shared_ptr<BaseViewController> sharedInstance();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The back button's action; screens with one override it.
    virtual void returnBtnClick() {}

    // A one-line toast sliding in from the right edge for about two seconds;
    // nothing new while one is showing.
    void showTextAnimation(const std::string& text);
    void removeTextAnimation();
    // The network-failure alert ("温馨提示", "对不起网络读写错误") for 1.2 s.
    // The content-server services call it when a request fails; a screen that
    // overrides it calls this one for the alert.
    void requestFail() override;
    // The same alert with another message.
    void failMsg(const std::string& message);

    // The action of gpan: forwards to the sliding container, ignoring moves
    // that are not right of where the pan began.
    void pangeTouch(ui::PanGestureRecognizer& recognizer);
    // Attaches gpan to the screen's view.
    void addGen();
    const std::shared_ptr<ui::PanGestureRecognizer>& gpan() const { return gpan_; }
    // Gives the table an empty, clear footer so no separators are drawn below the last row.
    static void setExtraCellLineHidden(ui::TableView& tableView);
    void setGpan(std::shared_ptr<ui::PanGestureRecognizer> pan) { gpan_ = std::move(pan); }

    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

private:
    void becomeCurrentScreen();

    std::shared_ptr<ui::PanGestureRecognizer> gpan_;
};

}  // namespace shell

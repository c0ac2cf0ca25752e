// The reader's tests: the stand-in server, the reader and document families in the shared router,
// the resource base pointed at the stand-in, and a reader pushed over a plain screen.
#pragma once

#include <shell/AppSettings.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>

#include <screens/document/DocumentRegistration.h>
#include <screens/reader/NewsDetailViewController.h>
#include <screens/reader/ReaderRegistration.h>

#include <memory>
#include <string>

#include "ui/Label.h"

namespace screens::reader::testing {

class ReaderTest : public shell::testsupport::ScreenTest {
protected:
    ReaderTest() {
        shell::addImageResources();
        shell::AppSettings settings = shell::AppSettings::current();
        settings.resourceServerUrl = base();
        shell::AppSettings::setCurrent(settings);
        registerScreens(shell::ScreenRouter::shared());
        screens::document::registerScreens(shell::ScreenRouter::shared());
        show(std::make_shared<shell::BaseViewController>());
    }
    ~ReaderTest() override { shell::ScreenRouter::shared().clear(); }

    // The resource server's base: the stand-in's address without the trailing "/".
    std::string base() const {
        std::string url = server_->baseUrl();
        url.pop_back();
        return url;
    }

    std::shared_ptr<NewsDetailViewController> open(const std::string& listPath, int typeId = 6, int dataId = 301,
                                                   int praisecount = 14) {
        auto reader = std::make_shared<NewsDetailViewController>();
        reader->setTitle("《唐诗三百首选读》");
        reader->setDataId(dataId);
        reader->setTypeId(typeId);
        reader->setPraisecount(praisecount);
        reader->setResourseUrl(base() + listPath);
        navigation_->pushViewController(reader, false);
        driver_->settle();
        return reader;
    }

    // Waits until the reader shows the page whose address ends with `suffix`.
    bool waitForPage(const NewsDetailViewController& reader, const std::string& suffix) {
        return waitFor([&] {
            const ui::WebView* web = reader.web();
            return web && !web->isLoading() && web->url() && web->url()->text().ends_with(suffix);
        });
    }

    // Taps the praise button: the first view with the shared tag (the comment button has it too).
    bool tapPraise(NewsDetailViewController& reader) {
        const ui::View* praise = reader.view().viewWithTag(NewsDetailViewController::kPraiseTag);
        return praise && driver_->tap(*praise);
    }

    // A visible view shows `text`.
    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
};

}  // namespace screens::reader::testing

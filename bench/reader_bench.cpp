// Time to the first drawn page from a tap in a list: the related-people list of a lecture on the
// stand-in content server (loopback), a tap on a person, then the reader's page list, the page
// itself, its layout and the first composed frame of the screen at scale 2. The list is loaded
// once; each iteration goes back and taps again. The target is under 100 ms. CPU time, beside
// the wall time from the tap to the frame, is the whole process's over the same span: the
// request thread and the in-process server work while the main thread waits.
#include <benchmark/benchmark.h>

#include <content_server/ContentServer.h>

#include <foundation/AppFolders.h>
#include <foundation/Clock.h>
#include <foundation/Files.h>
#include <foundation/MainLoop.h>
#include <foundation/UserDefaults.h>

#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>

#include <screens/people/PeopleRegistration.h>
#include <screens/people/XiangGuanPeopleViewController.h>
#include <screens/reader/NewsDetailViewController.h>
#include <screens/reader/ReaderRegistration.h>
#include <shell/AppSettings.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ui/Animation.h"
#include "ui/Driver.h"
#include "ui/HeadlessHost.h"
#include "ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

void tapToFirstDrawnPage(benchmark::State& state) {
    const auto home = std::filesystem::temp_directory_path() / ("reader-bench-" + foundation::Files::randomUuid());
    std::filesystem::create_directories(home);
    foundation::AppFolders::setShared(home);
    foundation::UserDefaults defaults(home / "defaults.json");
    net::CommUtils::setUserDefaults(defaults);

    std::string error;
    auto server = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    net::ContentServerSettings::setBaseUrl(server->baseUrl());
    shell::AppSettings settings = shell::AppSettings::current();
    settings.resourceServerUrl = server->baseUrl().substr(0, server->baseUrl().size() - 1);
    shell::AppSettings::setCurrent(settings);
    shell::addImageResources();
    screens::reader::registerScreens(shell::ScreenRouter::shared());
    screens::people::registerScreens(shell::ScreenRouter::shared());

    foundation::MainLoop mainLoop(foundation::RealClock::shared());
    foundation::RunLoop& loop = mainLoop.loop();
    {
        ui::Window window({0, 0, 320, 568});
        auto people = std::make_shared<screens::people::XiangGuanPeopleViewController>();
        people->setTypeId(3);
        people->setDataId(201);
        auto navigation = std::make_shared<shell::PanNavigationController>(people);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        ui::Driver driver(window, nullptr);
        ui::HeadlessHost host(window, 2);
        loop.runUntil([&] { return people->datas().size() == 12; });
        driver.settle();

        for (auto _ : state) {
            const auto start = Clock::now();
            // The first person's row: a finger down and up at once (the driver's tap waits between).
            window.beginTouch(1, {160, 64 + 40});
            window.endTouch(1, {160, 64 + 40});
            auto* reader = dynamic_cast<screens::reader::NewsDetailViewController*>(navigation->topViewController());
            if (!reader) std::abort();
            loop.runUntil([&] { return reader->web()->url() && !reader->web()->isLoading(); });
            const ui::ImagePtr frame = host.compose();
            const auto end = Clock::now();
            if (!frame || reader->web()->contentHeight() <= 0) std::abort();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());

            state.PauseTiming();
            navigation->popViewControllerAnimated(false);
            ui::finishAllAnimations();
            loop.runUntilIdle();
            state.ResumeTiming();
        }
    }
    loop.runUntilIdle();
    shell::ScreenRouter::shared().clear();
    net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
    server->stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

BENCHMARK(tapToFirstDrawnPage)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

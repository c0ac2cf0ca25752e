// What the SDK's host-service tests share: a temporary home folder (Documents, Library) and an
// application bundle folder, installed as the process's app folders and the SDK's host
// settings for the length of one test.
#pragma once

#include <foundation/AppFolders.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ConfigSrc/systemConfigModel.h"
#include "TempFolder.h"
#include "ToolsSrc/QXSDKHost.h"

namespace sdktest {

class SdkHome {
public:
    explicit SdkHome(sdk::QXSDKHostSettings settings = {}) {
        foundation::AppFolders::setShared(home());
        std::filesystem::create_directories(bundle());
        settings.mainBundlePath = bundle();
        sdk::QXSDKHost::setSettings(std::move(settings));
        sdk::systemConfigModel::releaseInstance();
    }
    ~SdkHome() {
        sdk::systemConfigModel::releaseInstance();
        sdk::QXSDKHost::setSettings({});
    }
    SdkHome(const SdkHome&) = delete;
    SdkHome& operator=(const SdkHome&) = delete;

    std::filesystem::path home() const { return folder_.path() / "home"; }
    std::filesystem::path bundle() const { return folder_.path() / "app"; }
    std::filesystem::path documents() const { return foundation::AppFolders::shared().documents(); }

    // A file of the application bundle (or anywhere under the temporary folder).
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TempFolder folder_;
};

}  // namespace sdktest

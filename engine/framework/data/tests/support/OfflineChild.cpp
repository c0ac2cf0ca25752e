// An offline city download in a process of its own, to be killed halfway: starts the loader
// over ROOT (cfg/, sty/, vmp/, tmp/, import/ below it, the city directory already there),
// adds the city, prints "held" once its progress reaches PERCENT and waits to be killed.
// Usage: framework_data_offline_child BASE_URL ROOT/ CITY_ID PERCENT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineRunner.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "framework/data/url/BVDBUrlComposer.h"

using _tavin_vi::CVString;

int main(int argc, char** argv) {
    if (argc != 5 || !datatest::QueryEngineStarted()) return 2;
    const std::string root = argv[2];
    int32_t city = int32_t(std::strtol(argv[3], nullptr, 10));
    const long percent = std::strtol(argv[4], nullptr, 10);
    _tavin_framework::tagMapServerHosts hosts;
    hosts.vectorMap = CVString(argv[1]);
    _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);

    datatest::MainQueue queue;
    datatest::DataMessages messages;
    const auto folder = [&](const char* name) { return CVString((root + name + "/").c_str()); };
    _tavin_framework::CBVDCConfig config;
    _tavin_vi::CVBuffer buffer;
    _tavin_framework::CBVMDDataVMP loader;
    if (!config.Init(folder("cfg"), folder("sty"), folder("vmp"), folder("tmp")) ||
        !loader.Init(folder("vmp"), folder("import"), &config, &buffer, 16) ||
        !loader.Command(_tavin_framework::CBVMDDataVMP::kAddCities, &city, nullptr))
        return 3;
    const bool held = queue.RunUntil([&] {
        for (const auto& [subCode, value] : messages.received)
            if (subCode == 8 && (value & 0xFFFF) >= percent) return true;
        return false;
    });
    if (!held) return 4;
    std::printf("held\n");
    std::fflush(stdout);
    queue.RunUntil([] { return false; });  // until killed
    return 5;
}

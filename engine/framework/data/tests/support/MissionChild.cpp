// A download that dies: fetches a mission into a folder and kills itself with SIGKILL once
// it holds at least the given number of bytes, as a process killed mid-download would.
// Usage: framework_data_mission_child URL FOLDER/ NAME KILL_AFTER_BYTES
#include <csignal>
#include <cstdlib>

#include "MissionDownload.h"
#include "vi/vos/VGlobalInit.h"

namespace {
uint32_t killAfter = 0;
}

int main(int argc, char** argv) {
    if (argc != 5 || _tavin_vi::V_GlobalInit() != 1 || _tavin_vi::CVHttpClient::GlobalInit() != 1) return 2;
    killAfter = uint32_t(std::strtoul(argv[4], nullptr, 10));
    _tavin_framework::CBVDBMission mission;
    mission.type = 8;
    mission.fileName = argv[3];
    mission.url = argv[1];
    datatest::MissionDownload download(mission, _tavin_vi::CVString(argv[2]));
    download.onSaved = [](uint32_t held) {
        if (held >= killAfter) raise(SIGKILL);
    };
    _tavin_vi::CVHttpClient client;
    if (client.Init(1, 204800) != 1) return 3;
    client.SetTimeOut(testkit::milliseconds());   // a slow reply on a loaded machine is no failure
    client.AttachHttpEventObserver(&download);
    if (!download.Start(client)) return 4;
    download.Wait();
    return 5;  // only reached when the download ended before the kill
}

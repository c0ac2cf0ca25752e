#include "framework/map/control/MapControlShared.h"

#include "framework/map/control/DatasetStores.h"
#include "framework/map/control/MapControl.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVThreadControlMan;

// The thread-control hub's gate of the map data thread.
constexpr int kDataThreadGate = 300;
// Pause between passes: a pass where any control was quiet, and a busy one.
constexpr uint32_t kIdlePauseMs = 100;
constexpr uint32_t kBusyPauseMs = 1;

}  // namespace

CMapControlShared& CMapControlShared::Get() {
    static CMapControlShared* const shared = _tavin_vi::VNew<CMapControlShared>(V_FILE_LINE);
    return *shared;
}

CMapControlShared::CMapControlShared() {
    listLock_.Create();
    wake_.Create(true);
}

CMapControlShared::MainThreadHold::MainThreadHold()
    : suspended_(CVThreadControlMan::GetInstance()->Suspend(kDataThreadGate)) {
    Get().listLock_.Lock();
}

CMapControlShared::MainThreadHold::~MainThreadHold() {
    Get().listLock_.Unlock();
    if (suspended_) CVThreadControlMan::GetInstance()->Resume(kDataThreadGate, 0);
}

void CMapControlShared::AddLive(CVMapControl* control) { live_.AddTail(control); }

bool CMapControlShared::RemoveLive(CVMapControl* control, bool* nowEmpty) {
    bool found = false;
    for (auto* node = live_.GetHeadPosition(); node; node = node->pNext) {
        if (node->data != control) continue;
        live_.RemoveAt(node);
        found = true;
        break;
    }
    *nowEmpty = live_.IsEmpty();
    return found;
}

void CMapControlShared::StartDataThread() {
    if (dataThread_.GetHandle()) return;
    running_.store(1);
    wake_.ResetEvent();
    if (!dataThread_.CreateThread(&CMapControlShared::DataThreadMain, this)) running_.store(0);
}

void CMapControlShared::StopDataThread() {
    if (!dataThread_.GetHandle()) return;
    running_.store(0);
    wake_.SetEvent();
    // A thread parked at its gate (the application in the background) could never see
    // the stop: let it through, and park the gate again for the next thread.
    _tavin_vi::CVThreadControl* gate = CVThreadControlMan::GetInstance()->Gate(kDataThreadGate);
    const bool parked = gate->IsSuspended();
    if (parked) gate->Resume(0);
    dataThread_.Close();
    if (!parked) return;
    // The thread may have ended before it reached the gate and left a resume pending.
    gate->SetRunning(0);
    gate->Suspend();
}

void* CMapControlShared::DataThreadMain(void* shared) {
    static_cast<CMapControlShared*>(shared)->RunDataThread();
    return nullptr;
}

void CMapControlShared::RunDataThread() {
    _tavin_vi::CVThread::SetName("Rirez-MapData");
    CMapStatus status;
    while (running_.load()) {
        CVThreadControlMan::GetInstance()->CheckPoint(kDataThreadGate);
        if (!running_.load()) break;
        bool idle = false;
        listLock_.Lock();
        const bool haveEngine = dataEngine_.load() != nullptr;
        ForEachLive([&](CVMapControl* control) {
            if (control->RunDataPass(status, haveEngine)) idle = true;
        });
        listLock_.Unlock();
        CommitDueStores();
        wake_.Wait(idle ? kIdlePauseMs : kBusyPauseMs);
    }
}

// Outside the list lock: a commit waits for the disk, and the main thread must not wait
// behind it.
void CMapControlShared::CommitDueStores() {
    IVMapDataengineInterface* engine = dataEngine_.load();
    // A started engine is not started again while this thread runs, so its datasets stay.
    if (engine && engineInitialised_.load()) CommitDueDatasetStores(*engine);
}

}  // namespace _tavin_framework

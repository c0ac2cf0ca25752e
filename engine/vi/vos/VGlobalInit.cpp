/*
 * Brings the engine base up once through a reference count held by one static CVGlobalStart. The
 * first successful Start runs the set-up steps in order under a process-wide mutex. Every later
 * Start only increments the count. A failed start leaves the count at 0, so the next caller runs
 * every step again.
 */
#include "vi/vos/VGlobalInit.h"

#include <mutex>

#include "vi/vos/VErrorInfo.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VThread.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_vi {
namespace {

// Serialises starts: the "vos_lock" of the layer, made once for the process.
std::mutex& StartLock() {
    // A function-local static, built on first use, so it exists before any start needs it.
    static std::mutex lock;
    return lock;
}

int InitFileLayer() { return 1; }  // the file layer keeps no state

}  // namespace

// The engine's real steps: code pages first, then the message service.
const CVGlobalStart::Steps CVGlobalStart::kEngineSteps = {&CVCMMap::Init, &CVMsg::GlobalInit};

int CVGlobalStart::Count() {
    std::lock_guard<std::mutex> hold(StartLock());
    return count_;
}

int CVGlobalStart::Start(const Steps& steps) {
    std::lock_guard<std::mutex> hold(StartLock());
    // Once started, later calls only count; the steps they pass are ignored.
    if (count_ > 0) {
        ++count_;
        return 1;
    }
    CVErrorInfo::Init();
    // The first failing step stops the chain with a result of 0; steps that already succeeded are
    // not undone, and they run again on the next try.
    if (!steps.codePages() || !InitFileLayer() || !steps.messages()) return 0;
    // Called only to create the thread-control hub; its result is not used.
    CVThreadControlMan::GetInstance();
    count_ = 1;
    return 1;
}

int V_GlobalInit() {
    // One instance for the process, so every V_GlobalInit caller shares a single count.
    static CVGlobalStart start;
    return start.Start(CVGlobalStart::kEngineSteps);
}

int V_InitThreadLock() {
    static CVMutex threadLock;
    static std::once_flag once;
    // call_once makes concurrent first callers create the lock exactly once; the result is 1 in
    // every case.
    std::call_once(once, [] { threadLock.Create(); });
    return 1;
}

}  // namespace _tavin_vi

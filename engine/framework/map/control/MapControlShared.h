// What all map controls of the process share: the list of live controls with its lock,
// the first control, the map-data and style components, and the one data thread that keeps
// every live control's layers supplied.
#pragma once

#include <atomic>

#include "vi/vos/VBundle.h"
#include "vi/vos/VSize.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CVMapControl;
class IVMapDataengineInterface;
class IVStyleInterface;

// What a map control's initialisation bundle says of the engine: the data folders, the
// view size, the display density and the cache limits. Missing keys read as empty, 0 or
// 0.0.
struct tagMapEngineParams {
    _tavin_vi::CVString cfgDataRoot;   // "cfgdataroot"
    _tavin_vi::CVString vmpDataRoot;   // "vmpdataroot"
    _tavin_vi::CVString tmpDataRoot;   // "tmpdataroot"
    _tavin_vi::CVString tmpDataPast;   // "tmpdatapast"
    _tavin_vi::CVString importRoot;    // "importroot"
    _tavin_vi::CVString styleResPath;  // "stylerespath": the style pack's folder
    _tavin_vi::CVSize viewSize;        // "viewsize" {"cx", "cy"}
    int ndpi = 0;                      // "ndpi"
    float fdpi = 0;                    // "fdpi"
    int mapTmpMax = 0;                 // "maptmpmax", "domtmpmax", "itstmpmax": cache limits
    int domTmpMax = 0;
    int itsTmpMax = 0;

    static tagMapEngineParams FromBundle(const _tavin_vi::CVBundle& params);
};

// Made on first use and never destroyed (the data thread may outlive static teardown's
// start). The list and the first control are guarded by the list lock; the components are
// set on the main thread and read by the data thread, which is also the engine's periodic
// thread for its stores.
class CMapControlShared {
public:
    static CMapControlShared& Get();
    // Made by Get only.
    CMapControlShared();

    // Holds the list lock for a caller on the main thread. The data thread is first asked
    // to park at its next check point (gate 300 of the thread-control hub), so the wait is
    // short; the gate goes back to running afterwards only when this hold suspended it, so
    // a gate parked by the application's background stays parked.
    class MainThreadHold {
    public:
        MainThreadHold();
        ~MainThreadHold();
        MainThreadHold(const MainThreadHold&) = delete;
        MainThreadHold& operator=(const MainThreadHold&) = delete;

    private:
        int suspended_;
    };

    // The list lock alone (the data thread, and main-thread paths that must not touch the
    // gate). Recursive.
    _tavin_vi::CVMutex& ListLock() { return listLock_; }

    // The list; under the list lock.
    void AddLive(CVMapControl* control);
    // True when control was listed; *nowEmpty says whether it was the last.
    bool RemoveLive(CVMapControl* control, bool* nowEmpty);
    int GetLiveCount() const { return live_.GetCount(); }
    template <class Visit>
    void ForEachLive(Visit visit) {
        for (auto* node = live_.GetHeadPosition(); node; node = node->pNext) visit(node->data);
    }

    // Under the list lock or on the main thread.
    CVMapControl* GetFirstControl() const { return first_; }
    void SetFirstControl(CVMapControl* control) { first_ = control; }

    IVMapDataengineInterface* GetDataEngine() const { return dataEngine_.load(); }
    IVStyleInterface* GetStyle() const { return style_.load(); }
    void SetDataEngine(IVMapDataengineInterface* engine) { dataEngine_.store(engine); }
    void SetStyle(IVStyleInterface* style) { style_.store(style); }
    // Makes the map-data and style components that are missing (each factory registered
    // first) and switches the style engine on. 0, or the registry's failure code with
    // nothing made kept.
    uint32_t MakeComponents();
    // Releases both components (the last live control is gone).
    void ReleaseComponents();
    // The first start of the engine: the map-data component's Init and, when that
    // succeeded, the style pack, its styles and mode, the display density and the empty
    // tile images. Later calls start nothing and answer the kept result; 0 also when the
    // style pack cannot be read (the style engine is then emptied). Main thread.
    int StartEngine(const tagMapEngineParams& params);

    // Starts the data thread when none runs. Main thread.
    void StartDataThread();
    // Stops the data thread and waits until it has ended; a thread parked at gate 300 is
    // let through for it and the gate parked again afterwards. Main thread, without the
    // list lock.
    void StopDataThread();
    bool HasDataThread() const { return dataThread_.GetHandle() != nullptr; }

private:
    static void* DataThreadMain(void* shared);
    void RunDataThread();
    // Every pass: the stores of the engine's datasets commit the batches that have waited
    // their age, so a batch that nothing follows reaches the disk.
    void CommitDueStores();

    _tavin_vi::CVMutex listLock_;
    _tavin_vi::CVList<CVMapControl*, CVMapControl*> live_;
    CVMapControl* first_ = nullptr;
    std::atomic<IVMapDataengineInterface*> dataEngine_{nullptr};
    std::atomic<IVStyleInterface*> style_{nullptr};
    std::atomic<int> engineInitialised_{0};

    _tavin_vi::CVThread dataThread_;
    std::atomic<int> running_{0};
    // Ends the data thread's pause between passes early when it is to stop.
    _tavin_vi::CVEvent wake_;
};

}  // namespace _tavin_framework

// The style engine: the one style component that every map control shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/map/style/StyleInterface.h"
#include "framework/map/style/StyleTable.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// Component "tavin_map_style_0" answering "tavin_map_style_engine". It holds the current
// style table, which every getter reads under one lock (the map control opens its pack and
// sets its mode), and reloads the pack on a thread of its own ("Rirez-MapStyle") when
// message 65289 with wparam 13 says an update has arrived: the update is merged into the
// pack, a new table is read beside the current one, and the loader posts 65289/13 with
// lparam 1 (state 1; 14 for state 2), on which the map control calls SwapLoaded on the main
// thread. A table swapped out while a read scope is open lives until the last scope closes.
//
// The reload runs again for a later update once the table it made has been swapped in; a
// reload that fails leaves the current table and starts nothing more. The destructor waits
// for a running reload.
class CVStyle : public IVStyleInterface, public _tavin_vi::CVMsgObserver {
public:
    static constexpr const char* kComponentName = "tavin_map_style_0";
    static constexpr const char* kInterfaceName = "tavin_map_style_engine";
    static constexpr uint32_t kUpdateMessage = 65289;
    static constexpr int64_t kStyleUpdate = 13;

    // The registry's factory: a new engine for kInterfaceName, else kVComNoInterface.
    static uint32_t CreateInstance(const _tavin_vi::CVString& interfaceName, IVInterface** out);

    CVStyle();
    CVStyle(const CVStyle&) = delete;
    CVStyle& operator=(const CVStyle&) = delete;
    ~CVStyle() override;

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;

    void SetState(uint32_t state) override { state_ = state; }
    int OpenPack(const _tavin_vi::CVString& path, const _tavin_vi::CVString& name) override;
    int SetMode(const _tavin_vi::CVString& path, int dpi, int modeIndex, float scale) override;
    int SwapLoaded() override;
    void ClearLevels() override;
    tagStyleRecord* GetStyle(uint32_t id, int level, uint32_t kind, int fileIndex) override;
    void GetBackgroundColour(int fileIndex, float rgba[4]) override;
    int GetEmptyHeatMapImage(uint8_t** bytes, uint32_t* length) override;
    int GetSatelliteEmptyImage(uint8_t** bytes, uint32_t* length) override;
    void GetPowerOfTwoSize(uint32_t width, uint32_t height, uint32_t* width2, uint32_t* height2) override;
    int GetImage(tagImageRes& image) override;
    int GetBitmap(tagImageRes& image) override;
    int LoadStyles() override;
    void FreeStyles() override;
    tagImageRes* GetPointImage(int position) override;
    const tagLineStyle* GetLineStyle(uint32_t id) override;
    void BeginRead() override;
    void EndRead() override;

    // Main thread: message 65289 (see the class comment). 0 always: the observers attached
    // after the engine hear the message too.
    int Update(void* param, uint32_t msgId, int64_t wparam, int64_t lparam) override;

    // True while the loader runs (images and the empty tiles answer 0 meanwhile).
    bool IsBusy() const { return busy_.load() != 0; }
    // Waits for the loader to end. For tests and shutdown.
    void JoinLoader();

private:
    static void* LoaderEntry(void* self);
    void Load();
    CStyleTable& Current();  // made on demand; under the lock
    int ReadPackEntry(const char* name, uint8_t** bytes, uint32_t* length);
    void Retire(std::shared_ptr<CStyleTable> table);

    std::shared_ptr<CStyleTable> current_;
    std::shared_ptr<CStyleTable> loaded_;
    std::vector<std::shared_ptr<CStyleTable>> retired_;  // swapped out while read scopes were open
    int readers_ = 0;                                     // open read scopes
    int dpi_ = 0;
    int modeIndex_ = 0;
    float scale_ = 1.0f;
    _tavin_vi::CVString stylePath_;
    _tavin_vi::CVThread loader_;
    std::atomic<uint32_t> busy_{0};
    // The tables and everything read through them. A blocking lock: the engine's CVMutex
    // polls every 10 ms when taken, which starves the main thread behind data-thread readers.
    std::recursive_mutex lock_;
    std::atomic<int> references_{0};
    std::atomic<uint32_t> state_{0};
};

}  // namespace _tavin_framework

// The vector-map loader's side that the dataset relies on: the local city file reader and the
// two local lookups (does a city file hold this block, what is its entity). The downloads of
// whole files (the update check, configuration records, offline cities) and the commands that
// drive them are not built yet: this loader downloads nothing and answers those commands 0.
#pragma once

#include <cstdint>

#include "framework/data/vmap/BVMDFrame.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;

// The lookups run on the data thread and take the frame lock without waiting: a reader busy
// elsewhere is skipped, and the dataset falls through to the temporary store.
class CBVMDDataVMP {
public:
    static constexpr int kDataKindVector = 1;

    CBVMDDataVMP();
    CBVMDDataVMP(const CBVMDDataVMP&) = delete;
    CBVMDDataVMP& operator=(const CBVMDDataVMP&) = delete;

    // 0 for an empty vmpRoot or importRoot, or a null configuration or buffer. Makes vmpRoot
    // when missing and readies the city file reader over it. 1.
    int Init(const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& importRoot, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, int capacity);
    void Reset();

    // Levels up to 10 are served by the national file (mode 1), finer ones by city files
    // (mode 0). The open city file of that mode is tried first, then the finished offline
    // cities covering rect. kind must be 1.
    int HasLocalBlock(int level, const _tavin_vi::CVRect& rect, const CBVDBID& id, int kind);
    // A new entity (VNew) the caller owns, or null.
    CBVDBEntiy* ReadLocalBlock(int level, const _tavin_vi::CVRect& rect, int kind);
    // Ids 100, 101, 102, 108 and 200-216: nothing to do without offline downloads; 0.
    int Command(int id, void* param, void* out);

    // The reader, for the offline city downloads and for tests; take FrameLock around it.
    CBVMDFrame& Frame() { return frame_; }
    _tavin_vi::CVMutex& FrameLock() { return frameLock_; }

private:
    // Tries the open file, then the offline cities; probe answers for one file (under the
    // frame lock). False when no file answered.
    template <class Probe>
    bool FirstLocalFile(int level, const _tavin_vi::CVRect& rect, Probe probe);
    // The finished offline city files covering rect at level, in list order. None yet: the
    // offline city records are not kept.
    int FinishedCityFiles(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<_tavin_vi::CVString>& names);

    _tavin_vi::CVMutex frameLock_;
    CBVMDFrame frame_;
};

}  // namespace _tavin_framework

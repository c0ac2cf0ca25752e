/*
 * Answers the loader's two local lookups: the level picks the file mode, the open city file is
 * tried first, then the finished offline city files, and each file is asked through the frame
 * reader by a caller-supplied probe. Every frame access in a lookup goes through a try of the
 * frame lock that does not wait, so a reader busy on another thread makes the lookup answer no
 * rather than block. Init and Reset take the frame lock and wait for it.
 */
#include "framework/data/vmap/BVMDDataVMP.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// Levels up to 10 come from the national file.
int ModeOfLevel(int level) { return level <= 10 ? 1 : 0; }

// Holds the frame lock when it was free.
class TryLock {
public:
    // Lock(0) does not wait; held_ records whether it succeeded, so the destructor unlocks only a
    // lock this object took.
    explicit TryLock(_tavin_vi::CVMutex& mutex) : mutex_(mutex), held_(mutex.Lock(0) == 1) {}
    ~TryLock() {
        if (held_) mutex_.Unlock();
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool Held() const { return held_; }

private:
    _tavin_vi::CVMutex& mutex_;
    bool held_;
};

}  // namespace

CBVMDDataVMP::CBVMDDataVMP() { frameLock_.Create(); }

int CBVMDDataVMP::Init(const CVString& vmpRoot, const CVString& importRoot, CBVDCConfig* config,
                       _tavin_vi::CVBuffer* buffer, int capacity) {
    // Any of these failures returns before the frame is touched, leaving it as it was.
    if (vmpRoot.IsEmpty() || importRoot.IsEmpty() || !config || !buffer) return 0;
    if (!_tavin_vi::CVFile::IsDirectoryExist(vmpRoot)) _tavin_vi::CVFile::CreateDirectory(vmpRoot);
    CBVDBScopedLock hold(&frameLock_);
    // The frame's enabled flag follows its own Init result, so after a failed Init its OpenFile
    // refuses every file.
    const int ready = frame_.Init(vmpRoot, capacity, buffer, config);
    frame_.SetEnabled(ready);
    return ready;
}

void CBVMDDataVMP::Reset() {
    CBVDBScopedLock hold(&frameLock_);
    frame_.Reset();
}

template <class Probe>
bool CBVMDDataVMP::FirstLocalFile(int level, const _tavin_vi::CVRect& rect, Probe probe) {
    const int mode = ModeOfLevel(level);
    {
        // When another thread holds the frame, the open file is skipped and the offline cities are
        // still tried.
        TryLock hold(frameLock_);
        if (hold.Held() && frame_.IsOpened() && !frame_.GetName().IsEmpty() && frame_.GetMode() == mode) {
            // The probe gets a copy rather than a reference to the frame's own name, which the
            // probe's Open can empty and rewrite.
            const CVString open = frame_.GetName();
            if (probe(open, mode)) return true;
        }
    }
    _tavin_vi::CVArray<CVString> names;
    FinishedCityFiles(level, rect, names);
    // Each file takes the lock afresh and drops it before the next, so a busy lock skips only that
    // one file.
    for (int i = 0; i < names.GetSize(); ++i) {
        TryLock hold(frameLock_);
        if (hold.Held() && probe(names[i], mode)) return true;
    }
    return false;
}

// Always empties names and returns 0, so at present FirstLocalFile only ever asks the open file.
int CBVMDDataVMP::FinishedCityFiles(int, const _tavin_vi::CVRect&, _tavin_vi::CVArray<CVString>& names) {
    names.RemoveAll();
    return 0;
}

int CBVMDDataVMP::HasLocalBlock(int level, const _tavin_vi::CVRect& rect, const CBVDBID&, int kind) {
    // Any other kind answers 0 without touching the frame.
    if (kind != kDataKindVector) return 0;
    return FirstLocalFile(level, rect,
                          [&](const CVString& name, int mode) { return frame_.ContainsBlock(name, mode, level, rect) == 1; })
               ? 1
               : 0;
}

CBVDBEntiy* CBVMDDataVMP::ReadLocalBlock(int level, const _tavin_vi::CVRect& rect, int kind) {
    if (kind != kDataKindVector) return nullptr;
    CBVDBEntiy* entity = nullptr;
    // The probe stops the walk at the first file that yields an entity; entity keeps that result
    // for the caller.
    FirstLocalFile(level, rect, [&](const CVString& name, int mode) {
        entity = frame_.ReadEntity(name, mode, level, rect);
        return entity != nullptr;
    });
    return entity;
}

// Every loader command answers 0.
int CBVMDDataVMP::Command(int, void*, void*) { return 0; }

}  // namespace _tavin_framework

// The storage a container of decoded objects owns: one counted block made for a read and
// single objects added one by one later (made here or taken over). Clearing destroys both.
#pragma once

#include <cstdint>

#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

template <class T>
class CBVDBOwnedBlocks {
public:
    CBVDBOwnedBlocks() = default;
    CBVDBOwnedBlocks(const CBVDBOwnedBlocks&) = delete;
    CBVDBOwnedBlocks& operator=(const CBVDBOwnedBlocks&) = delete;
    ~CBVDBOwnedBlocks() { Clear(); }

    bool HasBlock() const { return block_ != nullptr; }
    // Replaces the block by count new objects; null when memory runs out.
    T* NewBlock(uint32_t count) {
        _tavin_vi::VDelete(block_);
        block_ = _tavin_vi::VNewArray<T>(count, V_FILE_LINE);
        return block_;
    }
    // One more object of its own; null when memory runs out.
    T* NewSingle() {
        T* single = _tavin_vi::VNew<T>(V_FILE_LINE);
        if (single && singles_.Add(single) < 0) {
            _tavin_vi::VDelete(single);
            return nullptr;
        }
        return single;
    }
    // Takes over an object made elsewhere (by VNew); false when memory runs out (the caller
    // keeps it).
    bool Adopt(T* single) {
        return single && singles_.Add(single) >= 0;
    }
    void Clear() {
        _tavin_vi::VDelete(block_);
        block_ = nullptr;
        for (int i = 0; i < singles_.GetSize(); ++i) _tavin_vi::VDelete(singles_[i]);
        singles_.RemoveAll();
    }

private:
    T* block_ = nullptr;
    _tavin_vi::CVArray<T*> singles_;
};

}  // namespace _tavin_framework

// Growable byte buffer: exact-size storage that callers fill and account for themselves.
#pragma once

#include <cstdint>

namespace _tavin_vi {

// Owned by one thread. Sizes that do not fit in 32 bits fail (null/0), they never wrap.
class CVBuffer {
public:
    CVBuffer() = default;
    ~CVBuffer();
    CVBuffer(const CVBuffer&) = delete;
    CVBuffer& operator=(const CVBuffer&) = delete;

    // Storage of at least size bytes; old content is dropped when it must grow. Used = 0.
    uint8_t* GetBuffer(uint32_t size);
    bool Allocate(uint32_t size) { return GetBuffer(size) != nullptr; }
    // Room for need more bytes after the used ones (keeping them); extra is slack added
    // when it must grow. The used length is not changed.
    uint8_t* GetAppendBuffer(uint32_t need, uint32_t extra);

    uint8_t* GetData() const { return data_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetSize() const { return used_; }
    void SetSize(uint32_t used) { used_ = used; }
    void Free();

private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
};

}  // namespace _tavin_vi

// The engine's dynamic array and linked list.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "vi/vos/VMem.h"

namespace _tavin_vi {

// Growable array. Elements are moved bitwise when storage grows, so TYPE must survive
// a memcpy (CVString does: it holds one pointer). Storage never shrinks except by
// SetSize(0). Indices are not range-checked except where stated. Not thread-safe.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CVArray {
public:
    CVArray() = default;
    CVArray(const CVArray&) = delete;
    CVArray& operator=(const CVArray&) = delete;
    // SetSize(0) destroys the live elements and frees the storage.
    virtual ~CVArray() { SetSize(0); }

    int GetSize() const { return size_; }
    int GetMaxSize() const { return maxSize_; }
    TYPE* GetData() { return data_; }
    const TYPE* GetData() const { return data_; }
    TYPE& operator[](int i) { return data_[i]; }
    const TYPE& operator[](int i) const { return data_[i]; }
    TYPE& ElementAt(int i) { return data_[i]; }
    const TYPE& GetAt(int i) const { return data_[i]; }

    // false when the storage cannot be had (too large or exhausted); nothing changes then.
    bool SetSize(int newSize, int growBy = -1);
    // Growing pads with default elements up to i; when growth fails the array and e's slot are
    // left unchanged.
    bool SetAtGrow(int i, ARG_TYPE e) {
        if (i >= size_ && !SetSize(i + 1, -1)) return false;
        data_[i] = e;
        return true;
    }
    void SetAt(int i, ARG_TYPE e) { data_[i] = e; }
    // Returns the new index, or -1 when storage cannot grow.
    int Add(ARG_TYPE e) {
        TYPE copy(e);  // e may live inside this array; not const, as ARG_TYPE may be TYPE&
        const int i = size_;
        return SetAtGrow(i, copy) ? i : -1;
    }
    // Returns the old size, which is the index where the appended elements begin.
    int Append(const CVArray& other) {
        const int old = size_;
        if (!SetSize(size_ + other.size_)) return old;
        for (int i = 0; i < other.size_; ++i) data_[old + i] = other.data_[i];
        return old;
    }
    // Copying onto itself does nothing, and a failed resize leaves the contents unchanged.
    void Copy(const CVArray& other) {
        if (this == &other || !SetSize(other.size_)) return;
        for (int i = 0; i < other.size_; ++i) data_[i] = other.data_[i];
    }
    void InsertAt(int i, ARG_TYPE e, int count = 1);
    void RemoveAt(int i, int count = 1);
    void RemoveAll() { SetSize(0); }

private:
    // The bytes are zeroed before construction, so members that a constructor leaves unset start
    // at zero.
    static void Construct(TYPE* p, int n) {
        std::memset(static_cast<void*>(p), 0, size_t(n) * sizeof(TYPE));
        for (int i = 0; i < n; ++i) new (p + i) TYPE();
    }
    static void Destroy(TYPE* p, int n) {
        for (int i = 0; i < n; ++i) p[i].~TYPE();
    }

    TYPE* data_ = nullptr;
    int size_ = 0;
    int maxSize_ = 0;
    int growBy_ = 0;
};

template <class TYPE, class ARG_TYPE>
bool CVArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy) {
    // A negative size is treated as 0, and a growBy of -1 keeps the current step.
    if (newSize < 0) newSize = 0;
    if (growBy != -1) growBy_ = growBy;
    // Size 0 releases the storage completely, so the capacity goes back to 0 as well.
    if (newSize == 0) {
        if (data_) {
            Destroy(data_, size_);
            CVMem::Deallocate(data_);
            data_ = nullptr;
        }
        size_ = maxSize_ = 0;
        return true;
    }
    // The largest element count whose byte size still fits the 32-bit Allocate.
    const uint64_t limit = UINT32_MAX / sizeof(TYPE);
    if (!data_) {
        if (uint64_t(newSize) > limit) return false;
        // The first allocation is exactly newSize elements, with no spare room.
        data_ = static_cast<TYPE*>(CVMem::Allocate(uint32_t(newSize * sizeof(TYPE)), V_FILE_LINE));
        if (!data_) return false;
        Construct(data_, newSize);
        size_ = maxSize_ = newSize;
        return true;
    }
    // Within capacity nothing is allocated: only the tail is constructed or destroyed.
    if (newSize <= maxSize_) {
        if (newSize > size_)
            Construct(data_ + size_, newSize - size_);
        else
            Destroy(data_ + newSize, size_ - newSize);
        size_ = newSize;
        return true;
    }
    // A step of 0 means automatic growth of size/8, kept between 4 and 1024. With size and
    // capacity 100 and newSize 101, the step is 12, so the new capacity is 112.
    int step = growBy_;
    if (step == 0) {
        step = size_ / 8;
        step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
    }
    const int64_t wanted = int64_t(maxSize_) + step;
    const int64_t newMax = newSize > wanted ? newSize : wanted;
    if (newMax > INT32_MAX || uint64_t(newMax) > limit) return false;
    auto* grown = static_cast<TYPE*>(CVMem::Allocate(uint32_t(uint64_t(newMax) * sizeof(TYPE)), V_FILE_LINE));
    if (!grown) return false;
    // The old elements move bitwise into the new block, and the old block is freed without
    // destructors because those objects now live in grown.
    std::memcpy(static_cast<void*>(grown), static_cast<const void*>(data_), size_t(size_) * sizeof(TYPE));
    Construct(grown + size_, newSize - size_);
    CVMem::Deallocate(data_);
    data_ = grown;
    size_ = newSize;
    maxSize_ = int(newMax);
    return true;
}

// e is copied first, since it may refer to an element the move will shift. Example: with size 3,
// InsertAt(1, x, 2) grows the array to 5, drops the two padded slots, moves elements 1 and 2 up to
// 3 and 4, then writes x into slots 1 and 2. With i past the end, the gap is padded with defaults.
template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::InsertAt(int i, ARG_TYPE e, int count) {
    if (count <= 0) return;
    const TYPE copy(e);
    if (i < size_) {
        const int old = size_;
        if (!SetSize(size_ + count, -1)) return;
        Destroy(data_ + old, count);
        std::memmove(static_cast<void*>(data_ + i + count), static_cast<const void*>(data_ + i),
                     size_t(old - i) * sizeof(TYPE));
        Construct(data_ + i, count);
    } else if (!SetSize(i + count, -1)) {
        return;
    }
    for (int k = 0; k < count; ++k) data_[i + k] = copy;
}

template <class TYPE, class ARG_TYPE>
void CVArray<TYPE, ARG_TYPE>::RemoveAt(int i, int count) {
    // A start outside the array is ignored, and a count that runs past the end is cut to the end.
    if (i < 0 || count <= 0 || i >= size_) return;
    if (count > size_ - i) count = size_ - i;
    // The removed elements are destroyed before the tail slides down over them; the capacity is
    // kept.
    Destroy(data_ + i, count);
    std::memmove(static_cast<void*>(data_ + i), static_cast<const void*>(data_ + i + count),
                 size_t(size_ - i - count) * sizeof(TYPE));
    size_ -= count;
}

// Block allocator shared by the list and the maps: blocks of blockSize slots, each
// block [u32 total size][previous block][slots]; slots are handed out in address order.
class CVPlex {
public:
    // Allocates a block and returns its first slot; null on exhaustion.
    static void* Create(CVPlex*& head, uint32_t count, uint32_t slotSize);
    static void FreeChain(CVPlex*& head);

private:
    // The block's byte size including its header, and the link to the block made before it.
    uint32_t totalSize_;
    CVPlex* previous_;
};

// Doubly linked list whose nodes come from blocks of blockSize. Nodes are handed out
// as POSITION-like pointers; removing the last node frees every block. Not thread-safe.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CVList {
public:
    // The node that holds a list element; the free list reuses pNext to chain unused nodes.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    // A block size of zero or less falls back to 10.
    explicit CVList(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 10) {}
    CVList(const CVList&) = delete;
    CVList& operator=(const CVList&) = delete;
    virtual ~CVList() { RemoveAll(); }

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    CNode* GetHeadPosition() const { return head_; }
    CNode* GetTailPosition() const { return tail_; }
    TYPE& GetHead() { return head_->data; }
    TYPE& GetTail() { return tail_->data; }

    CNode* AddHead(ARG_TYPE e) { return InsertBefore(head_, e); }
    CNode* AddTail(ARG_TYPE e) { return InsertAfter(tail_, e); }
    // A null node inserts at the head (InsertBefore) or tail (InsertAfter).
    CNode* InsertBefore(CNode* node, ARG_TYPE e);
    CNode* InsertAfter(CNode* node, ARG_TYPE e);
    void RemoveAt(CNode* node);
    void RemoveAll();

private:
    // When the free list is empty, a new block's slots are threaded on in reverse, so the free
    // list starts at slots[0] and nodes are handed out in address order.
    CNode* NewNode(CNode* prev, CNode* next);

    CNode* head_ = nullptr;
    CNode* tail_ = nullptr;
    int count_ = 0;
    CNode* free_ = nullptr;
    CVPlex* blocks_ = nullptr;
    int blockSize_;
};

template <class TYPE, class ARG_TYPE>
typename CVList<TYPE, ARG_TYPE>::CNode* CVList<TYPE, ARG_TYPE>::NewNode(CNode* prev, CNode* next) {
    if (!free_) {
        auto* slots = static_cast<CNode*>(CVPlex::Create(blocks_, uint32_t(blockSize_), sizeof(CNode)));
        if (!slots) return nullptr;
        for (int i = blockSize_ - 1; i >= 0; --i) {
            slots[i].pNext = free_;
            free_ = &slots[i];
        }
    }
    CNode* node = free_;
    free_ = free_->pNext;
    node->pPrev = prev;
    node->pNext = next;
    // The data is zeroed and then constructed, in the same way as CVArray::Construct.
    std::memset(static_cast<void*>(&node->data), 0, sizeof(TYPE));
    new (&node->data) TYPE();
    ++count_;
    return node;
}

template <class TYPE, class ARG_TYPE>
typename CVList<TYPE, ARG_TYPE>::CNode* CVList<TYPE, ARG_TYPE>::InsertBefore(CNode* node, ARG_TYPE e) {
    if (!node) node = head_;
    const TYPE copy(e);
    // On an empty list head_ is null, so the new node has no neighbours and becomes both head and
    // tail.
    CNode* fresh = NewNode(node ? node->pPrev : nullptr, node);
    if (!fresh) return nullptr;
    fresh->data = copy;
    if (!node) {
        head_ = tail_ = fresh;
        return fresh;
    }
    (node->pPrev ? node->pPrev->pNext : head_) = fresh;
    node->pPrev = fresh;
    return fresh;
}

template <class TYPE, class ARG_TYPE>
typename CVList<TYPE, ARG_TYPE>::CNode* CVList<TYPE, ARG_TYPE>::InsertAfter(CNode* node, ARG_TYPE e) {
    if (!node) node = tail_;
    const TYPE copy(e);
    CNode* fresh = NewNode(node, node ? node->pNext : nullptr);
    if (!fresh) return nullptr;
    fresh->data = copy;
    if (!node) {
        head_ = tail_ = fresh;
        return fresh;
    }
    (node->pNext ? node->pNext->pPrev : tail_) = fresh;
    node->pNext = fresh;
    return fresh;
}

template <class TYPE, class ARG_TYPE>
void CVList<TYPE, ARG_TYPE>::RemoveAt(CNode* node) {
    if (!node) return;
    (node->pPrev ? node->pPrev->pNext : head_) = node->pNext;
    (node->pNext ? node->pNext->pPrev : tail_) = node->pPrev;
    // The node's slot goes back to the free list; its memory is kept until the list is empty.
    node->data.~TYPE();
    node->pNext = free_;
    free_ = node;
    // Removing the last node frees every block and also resets the free list.
    if (--count_ == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CVList<TYPE, ARG_TYPE>::RemoveAll() {
    // Only nodes in the live chain are destroyed, since free nodes already were; free_ is cleared
    // because its nodes lie in the blocks freed next.
    for (CNode* n = head_; n; n = n->pNext) n->data.~TYPE();
    head_ = tail_ = nullptr;
    count_ = 0;
    free_ = nullptr;
    CVPlex::FreeChain(blocks_);
}

}  // namespace _tavin_vi

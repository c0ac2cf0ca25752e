// The engine's five simple hash maps. Buckets are fixed (17 unless InitHashTable sets
// another size before the first insertion) and never rehash. Iteration runs by
// ascending bucket and, within a bucket, newest first. Not thread-safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vbase/VWcs.h"

namespace _tavin_vi {

// Before-start position handed out by GetStartPosition.
inline void* const kVMapBeforeStart = reinterpret_cast<void*>(~uintptr_t(0));

// Shared core of the five maps. Traits give the stored key and value types, how a key
// is passed in, its hash, and key equality.
template <class Traits>
class CVMapCore {
public:
    using Key = typename Traits::Key;        // stored
    using KeyArg = typename Traits::KeyArg;  // passed in
    using Value = typename Traits::Value;

    explicit CVMapCore(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 10) {}
    CVMapCore(const CVMapCore&) = delete;
    CVMapCore& operator=(const CVMapCore&) = delete;
    virtual ~CVMapCore() { RemoveAll(); }

    int GetCount() const { return int(count_); }
    bool IsEmpty() const { return count_ == 0; }
    uint32_t GetHashTableSize() const { return tableSize_; }

    // Meant for an empty map: drops the bucket table and records the new size.
    void InitHashTable(uint32_t size, bool allocateNow = true) {
        VDelete(table_);
        table_ = nullptr;
        tableSize_ = size ? size : 1;
        if (allocateNow) table_ = VNewArray<Assoc*>(tableSize_, V_FILE_LINE);
    }

    bool Lookup(KeyArg key, Value& value) const {
        if (!Traits::IsValid(key)) return false;
        uint32_t bucket;
        const Assoc* a = Find(key, bucket);
        if (!a) return false;
        value = a->value;
        return true;
    }

    // The value slot of key, created (empty) when absent. Null only on exhaustion.
    Value* Slot(KeyArg key) {
        uint32_t bucket;
        if (Assoc* a = Find(key, bucket)) return &a->value;
        if (!table_) {
            table_ = VNewArray<Assoc*>(tableSize_, V_FILE_LINE);
            if (!table_) return nullptr;
        }
        Assoc* a = NewAssoc();
        if (!a) return nullptr;
        a->key = Traits::Store(key);
        a->bucket = bucket;
        a->next = table_[bucket];
        table_[bucket] = a;
        return &a->value;
    }
    // The value slot of key. When memory runs out there is no slot: a scratch value of the
    // calling thread is handed out instead, so what is written through it is dropped (as
    // SetAt drops it) and a read gives an empty value.
    Value& operator[](KeyArg key) {
        if (Value* slot = Slot(key)) return *slot;
        static thread_local Value spare;
        spare = Value();
        return spare;
    }
    void SetAt(KeyArg key, const Value& value) {
        if (!Traits::IsValid(key)) return;
        if (Value* slot = Slot(key)) *slot = value;
    }

    bool RemoveKey(KeyArg key) {
        if (!table_ || !Traits::IsValid(key)) return false;
        Assoc** link = &table_[Bucket(key)];
        for (; *link; link = &(*link)->next) {
            Assoc* a = *link;
            if (!Traits::Equal(a->key, key)) continue;
            *link = a->next;
            FreeAssoc(a);
            return true;
        }
        return false;
    }

    void RemoveAll() {
        if (table_) {
            for (uint32_t b = 0; b < tableSize_; ++b)
                for (Assoc* a = table_[b]; a; a = a->next) Destroy(a);
            VDelete(table_);
            table_ = nullptr;
        }
        count_ = 0;
        free_ = nullptr;
        CVPlex::FreeChain(blocks_);
    }

    void* GetStartPosition() const { return count_ ? kVMapBeforeStart : nullptr; }

    void GetNextAssoc(void*& position, Key& key, Value& value) const {
        const Assoc* a = static_cast<const Assoc*>(position);
        if (position == kVMapBeforeStart) a = FirstFrom(0);
        key = a->key;
        value = a->value;
        position = a->next ? a->next : const_cast<Assoc*>(FirstFrom(a->bucket + 1));
    }

private:
    struct Assoc {
        Assoc* next;
        uint32_t bucket;
        Key key;
        Value value;
    };

    uint32_t Bucket(KeyArg key) const { return Traits::Hash(key) % tableSize_; }

    Assoc* Find(KeyArg key, uint32_t& bucket) const {
        bucket = Bucket(key);
        if (!table_) return nullptr;
        for (Assoc* a = table_[bucket]; a; a = a->next)
            if (Traits::Equal(a->key, key)) return a;
        return nullptr;
    }

    const Assoc* FirstFrom(uint32_t bucket) const {
        for (; bucket < tableSize_; ++bucket)
            if (table_[bucket]) return table_[bucket];
        return nullptr;
    }

    Assoc* NewAssoc() {
        if (!free_) {
            auto* slots = static_cast<Assoc*>(CVPlex::Create(blocks_, uint32_t(blockSize_), sizeof(Assoc)));
            if (!slots) return nullptr;
            for (int i = blockSize_ - 1; i >= 0; --i) {
                slots[i].next = free_;
                free_ = &slots[i];
            }
        }
        Assoc* a = free_;
        free_ = free_->next;
        std::memset(static_cast<void*>(a), 0, sizeof(Assoc));
        new (&a->key) Key();
        new (&a->value) Value();
        ++count_;
        return a;
    }

    static void Destroy(Assoc* a) {
        a->key.~Key();
        a->value.~Value();
    }

    void FreeAssoc(Assoc* a) {
        Destroy(a);
        a->next = free_;
        free_ = a;
        if (--count_ == 0) RemoveAll();
    }

    Assoc** table_ = nullptr;
    uint32_t tableSize_ = 17;
    uint32_t count_ = 0;
    Assoc* free_ = nullptr;
    int blockSize_;
    CVPlex* blocks_ = nullptr;
};

namespace map_traits {

template <class K, class V, uint32_t (*HashFn)(K)>
struct Plain {
    using Key = K;
    using KeyArg = K;
    using Value = V;
    static bool IsValid(K) { return true; }
    static uint32_t Hash(K key) { return HashFn(key); }
    static bool Equal(K stored, K key) { return stored == key; }
    static K Store(K key) { return key; }
};

inline uint32_t HashShift(uint32_t key) { return key >> 4; }
inline uint32_t HashWord(unsigned short key) { return uint32_t(key) >> 4; }
inline uint32_t HashPtr(void* key) { return uint32_t((reinterpret_cast<uintptr_t>(key) >> 4) & 0x0FFFFFFF); }

// String keys are passed as zero-terminated UTF-16 and held as CVString. A null key is
// not a key: SetAt ignores it and Lookup finds nothing.
template <class V>
struct String {
    using Key = CVString;
    using KeyArg = const unsigned short*;
    using Value = V;
    static bool IsValid(const unsigned short* key) { return key != nullptr; }
    static uint32_t Hash(const unsigned short* key) {
        uint32_t h = 0;
        if (key)
            for (; *key; ++key) h = h * 33u + *key;
        return h;
    }
    static bool Equal(const CVString& stored, const unsigned short* key) {
        static const unsigned short kEmpty[1] = {0};
        const unsigned short* s = stored.GetBuffer();
        return vi_wcscmp(s ? s : kEmpty, key ? key : kEmpty) == 0;
    }
    static CVString Store(const unsigned short* key) { return CVString(key); }
};

}  // namespace map_traits

class CVMapWordToPtr : public CVMapCore<map_traits::Plain<unsigned short, void*, map_traits::HashWord>> {
public:
    using CVMapCore::CVMapCore;
};
class CVMapPtrToPtr : public CVMapCore<map_traits::Plain<void*, void*, map_traits::HashPtr>> {
public:
    using CVMapCore::CVMapCore;
};
class CVMapULongToULong : public CVMapCore<map_traits::Plain<uint32_t, uint32_t, map_traits::HashShift>> {
public:
    using CVMapCore::CVMapCore;
};
class CVMapStringToPtr : public CVMapCore<map_traits::String<void*>> {
public:
    using CVMapCore::CVMapCore;
};
class CVMapStringToString : public CVMapCore<map_traits::String<CVString>> {
public:
    using CVMapCore::CVMapCore;
};

}  // namespace _tavin_vi

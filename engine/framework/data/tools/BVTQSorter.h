// In-place quicksort over fixed-width records, without recursion or allocation. Two front
// ends share one routine and differ only in the comparison callback.
#pragma once

#include <cstdint>

namespace _tavin_framework {

// Callbacks return < 0 when a sorts before b, 0 when equal, > 0 when after. Not stable.
using BVTQCompareWithContext = int (*)(const void* a, const void* b, void* context);
using BVTQCompare = int (*)(const void* a, const void* b);

// Tile identifiers and other records compared with a context.
class CBVMTQSorter {
public:
    virtual ~CBVMTQSorter() = default;
    // Nothing happens for count < 2 or width 0.
    void Sort(void* base, uint32_t count, uint32_t width, void* context, BVTQCompareWithContext compare);
    // Selection sort of the records low..high (inclusive), from the end.
    void ShortSort(char* low, char* high, uint32_t width, void* context, BVTQCompareWithContext compare);
};

// Object pointers of the point-label sets.
class CBVBTQSorter {
public:
    virtual ~CBVBTQSorter() = default;
    void Sort(void* base, uint32_t count, uint32_t width, BVTQCompare compare);
    void ShortSort(char* low, char* high, uint32_t width, BVTQCompare compare);
};

}  // namespace _tavin_framework

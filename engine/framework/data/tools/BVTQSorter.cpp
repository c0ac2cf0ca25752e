/*
 * Sorts fixed-width records in place, swapping them byte by byte. Ranges of up to 8 records get a
 * selection sort; larger ranges get a quicksort around the middle record that keeps pending ranges
 * on fixed arrays instead of recursing. Both sorter classes forward to the same two templates, and
 * the context sorter wraps its callback and context in a lambda so the templates always call a
 * two-argument comparison.
 */
#include "framework/data/tools/BVTQSorter.h"

#include <cstddef>

namespace _tavin_framework {
namespace {

// Swapping one byte at a time needs no buffer for any width. Equal addresses return at once,
// because the partition and the selection sort can swap a record with itself.
void SwapRecords(char* a, char* b, uint32_t width) {
    if (a == b) return;
    for (uint32_t i = 0; i < width; ++i) {
        const char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

template <class Compare>
void ShortSortRecords(char* low, char* high, uint32_t width, Compare compare) {
    // Each pass moves the largest record of low..high to high and shrinks the range by one record;
    // strict > keeps the first of several equal largest records.
    while (high > low) {
        char* largest = low;
        for (char* p = low + width; p <= high; p += width)
            if (compare(p, largest) > 0) largest = p;
        SwapRecords(largest, high, width);
        high -= width;
    }
}

// Records of 8 or fewer go to the selection sort; larger ranges are split around their
// middle record, the larger side waits on a stack of 30 and the smaller is worked on, which
// keeps the stack shallow for any 32-bit count.
template <class Compare>
void SortRecords(void* base, uint32_t count, uint32_t width, Compare compare) {
    if (count < 2 || width == 0) return;
    char* low = static_cast<char*>(base);
    char* high = low + size_t(count - 1) * width;
    char* lowStack[30];
    char* highStack[30];
    int depth = 0;
    for (;;) {
        // The record count comes from the byte span: low and high 84 bytes apart at width 12 give
        // 8 records, which go to the selection sort.
        const size_t size = size_t(high - low) / width + 1;
        if (size < 9) {
            ShortSortRecords(low, high, width, compare);
        } else {
            // The middle record becomes the pivot at low, e.g. record 4 of 9.
            SwapRecords(low + (size / 2) * width, low, width);
            char* lowCursor = low;
            char* highCursor = high + width;
            for (;;) {
                do
                    lowCursor += width;
                while (lowCursor <= high && compare(lowCursor, low) <= 0);
                do
                    highCursor -= width;
                while (highCursor > low && compare(highCursor, low) >= 0);
                // Crossed cursors end the scan. The pivot then goes to highCursor, leaving
                // low..highCursor-width and lowCursor..high still to sort.
                if (highCursor < lowCursor) break;
                SwapRecords(lowCursor, highCursor, width);
            }
            SwapRecords(low, highCursor, width);
            bool next = false;
            // The two sides are compared by byte span. A side is pushed or continued only when it
            // holds at least 2 records, and when neither side continues, a range is popped.
            if ((highCursor - low) - 1 >= high - lowCursor) {
                if (low + width < highCursor) {
                    lowStack[depth] = low;
                    highStack[depth++] = highCursor - width;
                }
                if (lowCursor < high) {
                    low = lowCursor;
                    next = true;
                }
            } else {
                if (lowCursor < high) {
                    lowStack[depth] = lowCursor;
                    highStack[depth++] = high;
                }
                if (low + width < highCursor) {
                    high = highCursor - width;
                    next = true;
                }
            }
            if (next) continue;
        }
        if (depth == 0) return;
        --depth;
        low = lowStack[depth];
        high = highStack[depth];
    }
}

}  // namespace

void CBVMTQSorter::Sort(void* base, uint32_t count, uint32_t width, void* context, BVTQCompareWithContext compare) {
    SortRecords(base, count, width, [&](const void* a, const void* b) { return compare(a, b, context); });
}

void CBVMTQSorter::ShortSort(char* low, char* high, uint32_t width, void* context, BVTQCompareWithContext compare) {
    ShortSortRecords(low, high, width, [&](const void* a, const void* b) { return compare(a, b, context); });
}

void CBVBTQSorter::Sort(void* base, uint32_t count, uint32_t width, BVTQCompare compare) {
    SortRecords(base, count, width, compare);
}

void CBVBTQSorter::ShortSort(char* low, char* high, uint32_t width, BVTQCompare compare) {
    ShortSortRecords(low, high, width, compare);
}

}  // namespace _tavin_framework

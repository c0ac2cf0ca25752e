/*
 * Decodes a stored value's bytes into a fixed-size type or into UTF-16 text for the typed getters.
 */
#include "vi/com/datastorage/VDataStorageValue.h"

#include <cstdint>
#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_framework {

int ReadFixedValue(const unsigned char* data, int length, void* out, int size) {
    if (length < size) return 0;
    std::memcpy(out, data, size_t(size));
    return 1;
}

int ReadTextValue(const unsigned char* data, int length, _tavin_vi::CVString& value) {
    // Whole units and a zero one: the read stops at the value's end.
    const uint32_t unitBytes = (uint32_t(length) + 1) / 2 * 2 + 2;
    // For example, 5 bytes round up to 6 and gain 2 for the terminator, giving 8. The odd last
    // byte shares its unit with a zeroed byte, and the last unit stays zero.
    auto* units = static_cast<unsigned short*>(_tavin_vi::CVMem::Allocate(unitBytes, V_FILE_LINE));
    if (!units) return 0;
    std::memset(units, 0, unitBytes);
    std::memcpy(units, data, size_t(length));
    value = units;
    _tavin_vi::CVMem::Deallocate(units);
    return 1;
}

}  // namespace _tavin_framework

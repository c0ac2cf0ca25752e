// For targets that fuzz several decoders of one module: the input's first byte picks the
// decoder (its value modulo their number), which reads the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace fuzzing {

using Reader = void (*)(std::string_view bytes);

inline void runPickedReader(const uint8_t* data, size_t size, std::initializer_list<Reader> readers) {
    if (size < 1) return;
    readers.begin()[data[0] % readers.size()](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
}

}  // namespace fuzzing

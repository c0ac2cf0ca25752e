// Bytes from the system's cryptographically secure generator.
#pragma once

#include <optional>

#include "crypto/Bytes.h"

namespace crypto {

// count unpredictable bytes, or nothing if the generator could not be seeded.
std::optional<Bytes> randomBytes(size_t count);

}  // namespace crypto

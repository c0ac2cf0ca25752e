/*
 * Fills a buffer of the asked size from RAND_bytes, refusing counts beyond int range.
 */
#include "crypto/Random.h"

#include <openssl/rand.h>

#include <climits>

namespace crypto {

std::optional<Bytes> randomBytes(size_t count) {
    if (count > static_cast<size_t>(INT_MAX)) return std::nullopt;
    Bytes out(count);
    // A count of zero gives an empty buffer without calling the generator.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

}  // namespace crypto

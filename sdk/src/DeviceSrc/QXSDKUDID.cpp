/*
 * Returns the SDK's client identifier from the secret store, and makes and stores a fresh random
 * one when none is kept there.
 */
#include "DeviceSrc/QXSDKUDID.h"

#include <crypto/Random.h>
#include <store/SecretStore.h>

namespace sdk {
namespace {

// The item's value, as the keychain item kept it.
constexpr const char* kValueAttribute = "v_Data";

std::string randomIdentifier() {
    // The 16 random bytes become 32 hex characters, high nibble first: a byte of 167 gives "a"
    // (167 >> 4 = 10) then "7" (167 & 15).
    const auto bytes = crypto::randomBytes(16);
    if (!bytes) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : *bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace

std::string QXSDKUDID::identifier(const std::filesystem::path& keychainFile) {
    store::SecretStore items(keychainFile);
    // A kept value that is empty counts as absent and is replaced by a fresh one.
    if (auto kept = items.secret(kKeychainItem, kValueAttribute); kept && !kept->empty()) return *kept;
    std::string made = randomIdentifier();
    if (!made.empty()) (void)items.setSecret(kKeychainItem, kValueAttribute, made);
    return made;
}

}  // namespace sdk

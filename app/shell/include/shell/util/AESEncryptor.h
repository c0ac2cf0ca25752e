// AES as the properties file uses it: AES-256 in CBC mode with PKCS#7 padding, keys taken from
// texts, Base64 text in and out; plus hexadecimal helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <crypto/Bytes.h>

namespace shell {

// Stateless; any thread. A key is the first 32 bytes of the key data, padded with zero bytes
// when shorter; the IV the first 16 bytes of the IV data (zero-padded), or 16 zero bytes when
// none is given. A failed operation logs its status and gives nothing.
class AESEncryptor {
public:
    static std::optional<crypto::Bytes> encryptData(crypto::ByteView data, crypto::ByteView key,
                                                    std::optional<crypto::ByteView> iv = std::nullopt);
    static std::optional<crypto::Bytes> decryptData(crypto::ByteView data, crypto::ByteView key,
                                                    std::optional<crypto::ByteView> iv = std::nullopt);

    // Base64 of the text's UTF-8 bytes enciphered with the key text (no IV); with separateLines,
    // CR LF after every 64 characters.
    static std::optional<std::string> encryptBase64String(std::string_view text, std::string_view keyString,
                                                          bool separateLines);
    // The deciphered bytes as UTF-8 text; nothing when they do not decipher or are not UTF-8.
    static std::optional<std::string> decryptBase64String(std::string_view base64, std::string_view keyString);

    // 16 bytes from the system's secure random source.
    static crypto::Bytes generateIv();

    // Two lower-case hexadecimal digits a byte.
    static std::string hexStringForData(crypto::ByteView data);
    // Bytes from hexadecimal text read two characters at a time, high digit first, case ignored;
    // a character that is not a hexadecimal digit counts as 0, and an odd last digit is the high
    // half of a last byte.
    static crypto::Bytes dataForHexString(std::string_view hex);
};

}  // namespace shell

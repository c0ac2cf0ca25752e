// The POI uid scrambler: a 600-byte table from a key and the BSD additive random
// generator, an XOR of data with it in 16-bit steps, and the result as lower-case hex.
// It obfuscates; it protects nothing. The key and offsets are fixed, not secret, and
// decide the tokens: changing them changes every token.
#pragma once

#include <cstdint>

namespace _tavin_vi {

constexpr int kFcryptTableBytes = 600;  // 150 32-bit words; the XOR reads 256 16-bit entries

// The generator state of type 3: 31 words, front and rear three apart.
struct fcrypt_random_data {
    int32_t type = 3;
    int32_t state[31] = {};
    int32_t* front = nullptr;
    int32_t* rear = nullptr;
    int32_t* end = nullptr;
};

// Sum of the bytes as little-endian 16-bit words, plus the last byte of an odd length.
uint32_t fcrypt_checksum(const void* bytes, int length);
// Seeds (a seed of 0 counts as 1) and throws away 310 outputs. 0, or -1 for a missing
// state or a type above 4.
int fcrypt_srandom(uint32_t seed, fcrypt_random_data* state);
// The next output (31 bits). 0, or -1 for a missing argument.
int fcrypt_random(fcrypt_random_data* state, int32_t* out);

// Fills the table: word i = generator output i (seeded with the key's checksum) plus
// table offset i. Nothing for a missing table or an empty key.
void fcrypt_init(uint8_t* table, const char* key);
// A new table (free with CVMem::Deallocate), null for a missing or empty key or when
// memory runs out.
uint8_t* fcrypt_new_table(const char* key);

// XORs n bytes with the table (in and out may be one buffer): the last 16-bit word
// first, keyed by the length, then the others keyed by it. n, or -1 for a missing table
// or buffer or a capacity below n.
int fcrypt_xor(const uint8_t* table, const uint8_t* in, int n, uint8_t* out, int capacity);
// The n bytes, then their checksum rotated by 16 bits, all XORed: n + 4, or -1 for a
// missing table or buffer or a capacity below n + 4.
int fcrypt_encrypt(const uint8_t* table, const uint8_t* data, int n, uint8_t* out, int capacity);
// The encrypted bytes as lower-case hex and a terminator: 2(n + 4) characters; -1 for a
// missing argument or no room for the terminator, -3 for n of 1025 or more or text that
// would not fit, -2 when the encryption fails.
int fcrypt_encrypt_hex(const uint8_t* table, const uint8_t* data, int n, char* text, int capacity);

// The "ud" token of a picked POI from its two values: 24 hex characters and a terminator
// in out. The length, or -1 when the table cannot be made or out cannot hold the token
// and its terminator. At most 512 bytes of out are written.
int MakePoiUidToken(char* out, int capacity, uint32_t a, uint32_t b);

}  // namespace _tavin_vi

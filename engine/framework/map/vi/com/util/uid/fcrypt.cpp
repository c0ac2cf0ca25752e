/*
 * Turns a text key into a 600-byte table and uses it to turn small binary values into lower-case
 * hex tokens. A key's 16-bit checksum seeds an additive random generator, and each generator
 * output plus a fixed offset becomes one table word. fcrypt_encrypt appends a rotated checksum to
 * the data, and fcrypt_xor XORs everything with table entries chosen from the length and the
 * data's last word. MakePoiUidToken builds a fresh table on each call, packs its two values into 8
 * bytes and returns the 24-character hex text.
 */
#include "framework/map/vi/com/util/uid/fcrypt.h"

#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

// The module's fixed key, as the map's tokens have always been made with it.
constexpr char kPoiUidKey[] = "bddhs.8873.50.99";

// Added word by word to the generator's output: the first 32 bits of the fractional
// parts of the cube roots of the first 150 primes.
constexpr uint32_t kTableOffsets[150] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1,
    0x923F82A4, 0xAB1C5ED5, 0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3,
    0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174, 0xE49B69C1, 0xEFBE4786,
    0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147,
    0x06CA6351, 0x14292967, 0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13,
    0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85, 0xA2BFE8A1, 0xA81A664B,
    0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A,
    0x5B9CCA4F, 0x682E6FF3, 0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208,
    0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2, 0xCA273ECE, 0xD186B8C7,
    0xEADA7DD6, 0xF57D4F7F, 0x06F067AA, 0x0A637DC5, 0x113F9804, 0x1B710B35,
    0x28DB77F5, 0x32CAAB7B, 0x3C9EBE0A, 0x431D67C4, 0x4CC5D4BE, 0x597F299C,
    0x5FCB6FAB, 0x6C44198C, 0x7BA0EA2D, 0x7EABF2D0, 0x8DBE8D03, 0x90BB1721,
    0x99A2AD45, 0x9F86E289, 0xA84C4472, 0xB3DF34FC, 0xB99BB8D7, 0xBC76CBAB,
    0xC226A69A, 0xD304F19A, 0xDE1BE20A, 0xE39BB437, 0xEE84927C, 0xF3EDD277,
    0xFBFDFE53, 0x0BEE2C7A, 0x0E90181C, 0x25F57204, 0x2DA45582, 0x3A52C34C,
    0x41DC0172, 0x495796FC, 0x4BD31FC6, 0x533CDE21, 0x5F7ABFE3, 0x66C206B3,
    0x6DFCC6BC, 0x7062F20F, 0x778D5127, 0x7EABA3CC, 0x8363ECCC, 0x85BE1C25,
    0x93C04028, 0x9F4A205F, 0xA1953565, 0xA627BB0F, 0xACFA8089, 0xB3C29B23,
    0xB602F6FA, 0xC36CEE0A, 0xC7DC81EE, 0xCE7B8471, 0xD740288C, 0xE21DBA7A,
    0xEABBFF66, 0xF56A9E60, 0xFDE41D72, 0x0434D097, 0x0A7CB752, 0x0EA7D22D,
    0x16F2987F, 0x1D20CDCD, 0x213AF85A, 0x2964505C, 0x2D738E11, 0x3B8CEA0E,
    0x4584E6AE, 0x515F4356, 0x5356112D, 0x5D1BC3ED, 0x5F0DA9F8, 0x62EF0BE4,
    0x64DE896E, 0x6E801BA3, 0x7BDB3595, 0x7FA53778, 0x818916BA, 0x854E959F,
};

// Added to the token's first value with end-around carry: 2^32 / golden ratio.
constexpr uint32_t kTokenOffset = 0x9E3779B9;

// The generator keeps 31 words, its front pointer runs 3 words ahead of its rear, and seeding
// throws away 10 × 31 = 310 outputs.
constexpr int kDegree = 31;
constexpr int kSeparation = 3;
constexpr int kDiscardRounds = 10;

uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Entry i of the table read as 16-bit little-endian values.
uint16_t TableEntry(const uint8_t* table, uint32_t i) { return ReadLe16(table + 2 * (i & 255)); }

}  // namespace

// Adds the bytes in pairs, low byte first, and adds a trailing odd byte alone. For example, 01 02
// 03 gives 0x0201 + 0x03 = 0x0204. A length of 0 or less gives 0.
uint32_t fcrypt_checksum(const void* bytes, int length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) sum += ReadLe16(p + i);
    if (i < length) sum += p[i];
    return sum;
}

// Only types 0 to 4 are accepted. The type does not change the layout, which is always 31 words.
int fcrypt_srandom(uint32_t seed, fcrypt_random_data* state) {
    if (!state || state->type > 4 || state->type < 0) return -1;
    int32_t* s = state->state;
    // A seed of 0 is replaced because the multiplicative step below would keep producing 0 from
    // it.
    s[0] = int32_t(seed != 0 ? seed : 1);
    int64_t word = s[0];
    for (int i = 1; i < kDegree; ++i) {
        // 16807 * word mod (2^31 - 1) without overflow (Schrage).
        const int64_t hi = word / 127773;
        const int64_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        s[i] = int32_t(word);
    }
    // Front starts 3 words ahead of rear. fcrypt_random keeps that gap as both pointers wrap
    // around the 31 words.
    state->front = &s[kSeparation];
    state->rear = &s[0];
    state->end = &s[kDegree];
    int32_t discard = 0;
    // Discarding the first 310 outputs mixes the seed into every word before any output is used.
    for (int i = 0; i < kDiscardRounds * kDegree; ++i) fcrypt_random(state, &discard);
    return 0;
}

int fcrypt_random(fcrypt_random_data* state, int32_t* out) {
    if (!state || !out || !state->front) return -1;
    uint32_t* front = reinterpret_cast<uint32_t*>(state->front);
    *front += uint32_t(*state->rear);
    *out = int32_t(*front >> 1);
    // When front passes the end it wraps to word 0 and rear simply advances. Otherwise rear
    // advances and wraps by itself. Either way the two pointers stay 3 apart modulo 31.
    if (++state->front >= state->end) {
        state->front = state->state;
        ++state->rear;
    } else if (++state->rear >= state->end) {
        state->rear = state->state;
    }
    return 0;
}

void fcrypt_init(uint8_t* table, const char* key) {
    if (!table || !key || !key[0]) return;
    fcrypt_random_data generator;
    fcrypt_srandom(fcrypt_checksum(key, int(std::strlen(key))), &generator);
    // Produces 600 / 4 = 150 words, one for each entry of kTableOffsets.
    for (int i = 0; i < kFcryptTableBytes / 4; ++i) {
        int32_t value = 0;
        fcrypt_random(&generator, &value);
        // The unsigned addition wraps modulo 2^32. Each word is stored low byte first.
        const uint32_t word = uint32_t(value) + kTableOffsets[i];
        for (int b = 0; b < 4; ++b) table[4 * i + b] = uint8_t(word >> (8 * b));
    }
}

uint8_t* fcrypt_new_table(const char* key) {
    if (!key || !key[0]) return nullptr;
    // The table is left unfilled and null is returned when allocation fails.
    auto* table = static_cast<uint8_t*>(CVMem::Allocate(kFcryptTableBytes, V_FILE_LINE));
    if (table) fcrypt_init(table, key);
    return table;
}

int fcrypt_xor(const uint8_t* table, const uint8_t* in, int n, uint8_t* out, int capacity) {
    // An empty input is accepted with null buffers and returns 0.
    if (!table || n < 0 || capacity < n || (n > 0 && (!in || !out))) return -1;
    uint32_t k = uint32_t(n);
    int m = n;
    // The last word is read before out is written, which lets in and out be the same buffer. It is
    // XORed with entry n, then k = last + n keys the rest. For n = 6, bytes 4–5 use entry 6, bytes
    // 0–1 use entry last+6, and bytes 2–3 use entry last+7. For n = 1, the single byte uses the
    // low byte of entry 1.
    if (n >= 2) {
        // The last word is scrambled first and keys all the others.
        const uint16_t last = ReadLe16(in + n - 2);
        WriteLe16(out + n - 2, TableEntry(table, uint32_t(n)) ^ last);
        k = uint32_t(last) + uint32_t(n);
        m = n - 2;
    }
    int i = 0;
    for (; i + 1 < m; i += 2, ++k) WriteLe16(out + i, TableEntry(table, k) ^ ReadLe16(in + i));
    if (i < m) out[i] = uint8_t(TableEntry(table, k)) ^ in[i];
    return n;
}

int fcrypt_encrypt(const uint8_t* table, const uint8_t* data, int n, uint8_t* out, int capacity) {
    // memmove allows data and out to overlap. The checksum is always taken from the plain bytes.
    if (!table || n < 0 || (n > 0 && !data) || !out || capacity - 4 < n) return -1;
    std::memmove(out, data, size_t(n));
    const uint32_t sum = fcrypt_checksum(data, n);
    // Swaps the checksum's halves, so 0x00012345 becomes 0x23450001. It is appended low byte
    // first, and all n + 4 bytes are then XORed in place.
    const uint32_t rotated = sum >> 16 | sum << 16;
    for (int b = 0; b < 4; ++b) out[n + b] = uint8_t(rotated >> (8 * b));
    return fcrypt_xor(table, out, n + 4, out, n + 4) < 0 ? -1 : n + 4;
}

int fcrypt_encrypt_hex(const uint8_t* table, const uint8_t* data, int n, char* text, int capacity) {
    if (!table || !data || !text || n < 0) return -1;
    const int length = 2 * (n + 4);
    // n must stay below 1025 so that n + 4 fits in the 1040-byte work buffer. The -3 checks run
    // before any encryption.
    if (n >= 1025 || length > capacity) return -3;
    uint8_t work[1040];
    if (fcrypt_encrypt(table, data, n, work, int(sizeof work)) != n + 4) return -2;
    // A text of exactly 2(n + 4) characters is refused only after encrypting, because the
    // terminator needs one more byte.
    if (length == capacity) return -1;  // no room for the terminator
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < n + 4; ++i) {
        text[2 * i] = kHex[work[i] >> 4];
        text[2 * i + 1] = kHex[work[i] & 15];
    }
    text[length] = 0;
    return length;
}

// The table is rebuilt from the key and freed on every call, so no state survives between tokens.
int MakePoiUidToken(char* out, int capacity, uint32_t a, uint32_t b) {
    if (!out) return -1;
    uint8_t* table = fcrypt_new_table(kPoiUidKey);
    if (!table) return -1;
    const uint64_t sum = uint64_t(kTokenOffset) + a;
    // The end-around carry folds the overflow bit back in. For a = 0x70000000 the sum is
    // 0x10E3779B9, sum / 0xFFFFFFFF is 1, and the low 32 bits of the result give 0x0E3779BA.
    const uint32_t shifted = uint32_t(sum + sum / 0xFFFFFFFFu);  // end-around carry
    uint8_t data[8];
    // b goes in bytes 0–3 and the shifted value in bytes 4–7, both low byte first. Eight bytes
    // become 12 encrypted bytes, which give 24 hex characters.
    for (int i = 0; i < 4; ++i) {
        data[i] = uint8_t(b >> (8 * i));
        data[4 + i] = uint8_t(shifted >> (8 * i));
    }
    char text[512] = {};
    const int length = fcrypt_encrypt_hex(table, data, 8, text, int(sizeof text));
    CVMem::Deallocate(table);
    if (length < 0 || length >= capacity) return -1;
    // text was zero-filled, so copying min(capacity, 512) bytes carries the terminator and zero
    // padding after it.
    std::memcpy(out, text, size_t(capacity < int(sizeof text) ? capacity : int(sizeof text)));
    return length;
}

}  // namespace _tavin_vi

// MD5 after RFC 1321.
#include "vi/com/util/md5/MD5.h"

#include <bit>
#include <cstring>

namespace _tavin_vi {

namespace {

// Every shift used is from 4 to 23, so neither shift here is by 32.
inline unsigned int Rotate(unsigned int x, int n) { return (x << n) | (x >> (32 - n)); }
// F and G in their one-operation-shorter forms: (x & y) | (~x & z) and (x & z) | (y & ~z).
inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return z ^ (x & (y ^ z)); }
inline unsigned int G(unsigned int x, unsigned int y, unsigned int z) { return y ^ (z & (x ^ y)); }
inline unsigned int H(unsigned int x, unsigned int y, unsigned int z) { return x ^ y ^ z; }
// y ^ (x | ~z), the fourth mixing function.
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }

// Per step: shift amounts by round, and the sine table T[i] = floor(2^32 * |sin(i + 1)|).
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
const unsigned int kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Padding starts with a single 1 bit, which is the 0x80 byte, followed by zero bytes.
const unsigned char kPadding[64] = {0x80};

}  // namespace

void MD5::GetHexDigest(char* out, const unsigned char* data, unsigned int length) {
    // An empty message leaves out untouched; no digest is produced for it.
    if (!out || !data || length == 0) return;
    MD5_CTX context;
    unsigned char digest[16];
    MD5Init(&context);
    MD5Update(&context, data, length);
    MD5Final(digest, &context);
    // The digest as "%02X" would print it, lower-cased: one table look-up per digit.
    static const char kHexDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high nibble comes first, so the byte 0x3c gives "3c".
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 15];
    }
    out[32] = 0;
}

void MD5::MD5Init(MD5_CTX* context) {
    // The bit count starts at zero, and the state starts with the four initial words of the
    // algorithm.
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5::MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int length) {
    // Bytes already buffered, modulo 64; for example after 100 bytes count[0] is 800, and 800 >> 3
    // & 63 gives 36.
    unsigned int index = (context->count[0] >> 3) & 0x3F;
    // An unsigned wrap of the low word carries into the high word.
    if ((context->count[0] += length << 3) < (length << 3)) context->count[1]++;
    // Adds the top three bits of length, which are shifted out of length << 3.
    context->count[1] += length >> 29;
    const unsigned int partLength = 64 - index;
    unsigned int i = 0;
    // Once the buffer can be filled it is hashed; then whole 64-byte blocks are hashed straight
    // from the input.
    if (length >= partLength) {
        std::memcpy(&context->buffer[index], input, partLength);
        MD5Transform(context->state, context->buffer);
        for (i = partLength; i + 63 < length; i += 64) MD5Transform(context->state, &input[i]);
        index = 0;
    }
    // The remainder is buffered; when the buffer could not be filled, i is 0 and all of the input
    // is appended at index.
    std::memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5::MD5Final(unsigned char digest[16], MD5_CTX* context) {
    unsigned char bits[8];
    // The length is encoded before padding, because padding changes the count.
    Encode(bits, context->count, 8);
    const unsigned int index = (context->count[0] >> 3) & 0x3F;
    // Pads so the buffered length becomes 56 modulo 64, leaving 8 bytes for the length; for
    // example index 10 gives 46 bytes, and index 60 gives 60 bytes. At least one byte is always
    // added, so the 0x80 marker is always written.
    const unsigned int padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    // These 8 bytes complete the final block and trigger its transform.
    MD5Update(context, bits, 8);
    Encode(digest, context->state, 16);
    // The context is wiped, so it must be initialized again before reuse.
    std::memset(context, 0, sizeof(*context));
}

namespace {

// One round of 16 steps; unrolled so the word indexes and shifts become constants.
template <int Round, unsigned int (*Mix)(unsigned int, unsigned int, unsigned int)>
inline void RunRound(unsigned int& a, unsigned int& b, unsigned int& c, unsigned int& d, const unsigned int x[16]) {
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
        const int i = Round * 16 + k;
        // For example in round 1, k = 1 uses word (5 + 1) % 16 = 6.
        const int word = Round == 0 ? k : Round == 1 ? (5 * k + 1) % 16 : Round == 2 ? (3 * k + 5) % 16 : (7 * k) % 16;
        const unsigned int rotated = b + Rotate(a + Mix(b, c, d) + x[word] + kSine[i], kShift[Round][k % 4]);
        // Rotating the four registers takes the place of renaming them from step to step.
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
}

}  // namespace

void MD5::MD5Transform(unsigned int state[4], const unsigned char block[64]) {
    unsigned int x[16];
    // On a little-endian machine the block already is its words; a byte-wise Decode
    // there only shuffles bytes back into place.
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(x, block, sizeof(x));
    else
        Decode(x, block, 64);
    // The 64 steps work on copies, and each result is added back into the chaining state below.
    unsigned int a = state[0], b = state[1], c = state[2], d = state[3];
    RunRound<0, F>(a, b, c, d, x);
    RunRound<1, G>(a, b, c, d, x);
    RunRound<2, H>(a, b, c, d, x);
    RunRound<3, I>(a, b, c, d, x);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Clears the message words from the stack.
    std::memset(x, 0, sizeof(x));
}

void MD5::Encode(unsigned char* output, const unsigned int* input, unsigned int length) {
    // Little-endian, with the low byte first; length counts output bytes and is a multiple of 4.
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

void MD5::Decode(unsigned int* output, const unsigned char* input, unsigned int length) {
    // The inverse of Encode: length counts input bytes.
    for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
        output[i] = unsigned(input[j]) | (unsigned(input[j + 1]) << 8) | (unsigned(input[j + 2]) << 16) |
                    (unsigned(input[j + 3]) << 24);
}

}  // namespace _tavin_vi

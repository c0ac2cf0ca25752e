// MD5 digest (RFC 1321) as lower-case hexadecimal text.
#pragma once

namespace _tavin_vi {

struct MD5_CTX {
    unsigned int state[4];
    unsigned int count[2];  // message length in bits, low word first
    unsigned char buffer[64];
};

// Holds no state; make one on the stack and call GetHexDigest.
class MD5 {
public:
    virtual ~MD5() = default;

    // 32 hexadecimal characters and a terminator into out (33 bytes); nothing happens for
    // a null out or data or a zero length.
    void GetHexDigest(char* out, const unsigned char* data, unsigned int length);

    void MD5Init(MD5_CTX* context);
    void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int length);
    void MD5Final(unsigned char digest[16], MD5_CTX* context);
    void MD5Transform(unsigned int state[4], const unsigned char block[64]);
    void Encode(unsigned char* output, const unsigned int* input, unsigned int length);
    void Decode(unsigned int* output, const unsigned char* input, unsigned int length);
};

}  // namespace _tavin_vi

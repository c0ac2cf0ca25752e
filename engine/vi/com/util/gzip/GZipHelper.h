// Inflates a gzip byte block held in memory (members are concatenated); other bytes are
// given back unchanged.
#pragma once

#include "formats/InflateBound.h"

namespace _tavin_vi {

class GZipHelper {
public:
    // Output beyond this size is refused, so a small input cannot exhaust memory: the bound of
    // every inflater of the program.
    static constexpr unsigned int kMaxOutput = formats::kMostInflatedBytes;

    // 1 with a new buffer in *out (free with CVMem::Deallocate; a zero byte follows its
    // last data byte) and its length in *outLength. 0 for a null or empty input, a null
    // output pointer, a damaged gzip block (bad header, corrupt data, wrong CRC-32, input
    // ending early), output over kMaxOutput or exhausted memory; the outputs are then
    // untouched.
    static int Decompress(const unsigned char* input, unsigned int inputLength, unsigned char** out,
                          unsigned int* outLength);
};

}  // namespace _tavin_vi

/*
 * Opens the file, parses the header from its first kSize bytes, then compares the digest
 * BVDCFileDigest computes from byte 32 on with the header's 32-character check. Each stage that
 * fails maps to its own result.
 */
#include "framework/data/offline/BVMDCityFileCheck.h"

#include <cstring>

#include "framework/data/config/BVDCDigest.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

BVMDCityFileCheck BVMDCheckCityFile(const _tavin_vi::CVString& path, CBVMDInfo& header, uint32_t& length) {
    _tavin_vi::CVFile file;
    if (!file.Open(path, _tavin_vi::kVFileRead)) return BVMDCityFileCheck::kUnreadable;
    // length is set right after opening, so a file too short for a header still reports its
    // length.
    length = file.GetLength();
    uint8_t bytes[CBVMDInfo::kSize];
    if (length < CBVMDInfo::kSize || file.Read(bytes, CBVMDInfo::kSize) != CBVMDInfo::kSize ||
        !header.Parse(bytes, CBVMDInfo::kSize))
        return BVMDCityFileCheck::kUnreadable;
    char digest[33];
    if (!BVDCFileDigest(file, 32, digest) || std::memcmp(digest, header.check, 32) != 0)
        return BVMDCityFileCheck::kDigestMismatch;
    return BVMDCityFileCheck::kGood;
}

}  // namespace _tavin_framework

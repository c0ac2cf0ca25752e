// The check an offline city file passes before its record claims it: a header the reader
// takes, and data whose MD5 equals the check text the header carries.
#pragma once

#include <cstdint>

#include "framework/data/vmap/BVMDCityFile.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

enum class BVMDCityFileCheck {
    kUnreadable,      // cannot be opened, shorter than the header, or a header the reader refuses
    kDigestMismatch,  // a good header, but the data are not what it names
    kGood,
};

// Reads the file at path. header and length are filled from kDigestMismatch on. The digest
// covers the bytes from 32 on: whole up to 1 MiB, else three samples of 204800 bytes (start,
// middle, end), so a check reads at most 600 KiB.
BVMDCityFileCheck BVMDCheckCityFile(const _tavin_vi::CVString& path, CBVMDInfo& header, uint32_t& length);

}  // namespace _tavin_framework

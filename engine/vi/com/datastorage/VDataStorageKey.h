// The key a data store keeps for a caller's key: short keys as they are, long ones as
// their digest, so every stored key fits the 32-unit key field with its terminator.
#pragma once

#include "vi/com/datastorage/GridDataEntry.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A key of fewer than 32 units is copied. A longer one becomes the MD5 of its UTF-16LE
// bytes as 32 lower-case hexadecimal characters packed two per unit (first character
// in the low byte): 16 units. out is zero-terminated and zero-padded. false for an
// empty key.
bool MakeStoredKey(const _tavin_vi::CVString& key, unsigned short (&out)[kGridKeyUnits]);

}  // namespace _tavin_framework

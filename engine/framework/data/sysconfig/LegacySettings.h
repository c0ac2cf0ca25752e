// Taking over the settings file of an older client: a 316-byte binary record or a JSON
// object, written into the settings store and then deleted.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class IVSysConfigInterface;

// Binary record: 64-byte header whose first u32 (little-endian) is 1010, then the 252-byte
// record; the file must be exactly 316 bytes. Anything else is read whole as JSON text
// (code page 0) whose root must be an object.
//
// 1 when the file was taken over: its values are written through config's setters,
// "firststart" is set to 0, the store is committed and only then is the file deleted (a
// crash in between takes the file over again). 0 when it cannot be opened (nothing
// changes) or is neither form: then it is deleted with nothing written.
//
// Texts of the record are read up to their first zero byte, never past their field (20
// bytes "verno", 100 bytes "cityname"). In JSON a member counts only with its expected
// type (number or text); others are treated as absent. Numbers are truncated towards zero
// and held inside the int or unsigned range; "level", "rotation" and "overlook" are stored
// as floats divided by "floataccuracy" (1000 when absent or 0).
int TakeOverLegacySettings(IVSysConfigInterface& config, const _tavin_vi::CVString& path);

}  // namespace _tavin_framework

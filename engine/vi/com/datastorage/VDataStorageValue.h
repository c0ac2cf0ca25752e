// How the typed getters of a data store read a value's bytes: one rule for the store and
// for a copy of its values kept elsewhere.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Copies the value's first size bytes (the type's native bytes) to out: 1, or 0 with out
// untouched when the value is shorter.
int ReadFixedValue(const unsigned char* data, int length, void* out, int size);

// The value as UTF-16 text: its whole units, and a unit of its last byte when its length is
// odd (another writer's value, or a damaged one). 0 when no room could be had.
int ReadTextValue(const unsigned char* data, int length, _tavin_vi::CVString& value);

}  // namespace _tavin_framework

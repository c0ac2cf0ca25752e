// Code page 0 byte copies of engine strings, shared by the HTTP classes.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// A counted char array (free with VDelete) holding text as code page 0 bytes and a
// terminator, its length (without the terminator) in *length; null on exhaustion.
char* V_HttpTextBytes(const CVString& text, int* length);

// true when text holds a CR or LF unit.
bool V_HttpHasLineBreak(const CVString& text);

}  // namespace _tavin_vi

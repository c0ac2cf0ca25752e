/*
 * Converts engine text to code page 0 bytes by measuring with a null output, then converting into
 * an array one longer for the terminator, and tests text for line breaks.
 */
#include "vi/com/http/VHttpText.h"

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {

char* V_HttpTextBytes(const CVString& text, int* length) {
    const int count = CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), nullptr);
    char* bytes = VNewArray<char>(uint32_t(count) + 1u, V_FILE_LINE);
    if (!bytes) return nullptr;
    CVCMMap::WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), bytes);
    bytes[count] = 0;
    *length = count;
    return bytes;
}

bool V_HttpHasLineBreak(const CVString& text) { return text.Find(u'\r') >= 0 || text.Find(u'\n') >= 0; }

}  // namespace _tavin_vi

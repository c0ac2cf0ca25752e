// Engine JSON codec on arbitrary bytes: never crashes, and printing is stable: text printed
// from a parsed tree parses again and prints the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

using namespace _tavin_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = CVCMMap::Init();
    (void)tables;
    const std::string text(reinterpret_cast<const char*>(data), size);
    VJson* tree = VJson_Parse(text.c_str());
    if (!tree) return 0;
    char* printed = VJson_Print(tree);
    VJson_Delete(tree);
    if (!printed) std::abort();
    VJson* again = VJson_Parse(printed);
    if (!again) std::abort();
    char* reprinted = VJson_Print(again);
    VJson_Delete(again);
    if (!reprinted || std::strcmp(printed, reprinted) != 0) std::abort();
    CVMem::Deallocate(printed);
    CVMem::Deallocate(reprinted);
    return 0;
}

// The resource pack reader on arbitrary bytes, and what the style engine reads through it:
// every entry, the JSON style lists, a few images, and the merge with the bytes as the
// update of a small installed pack. A clean refusal or a read pack, never a read past the
// data. The reader opens files by path: the bytes go to an in-memory file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/map/style/PackImages.h"
#include "framework/map/style/ResPackMerge.h"
#include "framework/map/style/ResPackReader.h"
#include "framework/map/style/StyleLists.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

// A file descriptor's path, for readers that open files by name.
CVString PathOf(int fd) { return CVString(("/proc/self/fd/" + std::to_string(fd)).c_str()); }

int MemoryFile(const char* name, const uint8_t* data, size_t size) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd >= 0 && (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))) return -1;
    return fd;
}

// An installed pack of version 1 with one entry, for the merge.
const std::string& InstalledPack() {
    static const std::string pack = [] {
        const std::string index = R"({"ua":0,"files":[{"n":"line.sty","p":0,"l":2}]})";
        std::string bytes = std::string("RS") + std::string("\1\0\0\0\1\0\0\0", 8);
        for (int i = 0; i < 4; ++i) bytes += char(index.size() >> (8 * i));
        return bytes + std::string(32, '\0') + index + "[]";
    }();
    return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    static const int installed = MemoryFile("installed", reinterpret_cast<const uint8_t*>(InstalledPack().data()),
                                            InstalledPack().size());
    static const std::string output = "/dev/shm/map_respack_fuzz-" + std::to_string(getpid());
    const int fd = MemoryFile("pack", data, size);
    if (!started || fd < 0 || installed < 0) return 0;

    CResPackReader pack;
    if (pack.Read(PathOf(fd)) == CResPackReader::kReadOk) {
        std::vector<CVString> names;
        pack.ForEachEntry([&](const tagResPackEntry& entry) { names.push_back(entry.name); });
        for (const CVString& name : names) {
            uint32_t length = 0;
            if (uint8_t* bytes = pack.ReadWholeEntry(name, &length)) _tavin_vi::CVMem::Deallocate(bytes);
        }
        for (size_t i = 0; i < names.size() && i < 2; ++i) {
            tagImageRes image(names[i]);
            DecodePackImage(pack, image);
            DecodePackBitmap(pack, image);
        }
        CStyleLists lists;
        lists.Load(pack);
        lists.GetPointImage(1);
        lists.GetLineStyle(60);
    }
    MergeUpdate(PathOf(installed), PathOf(fd), CVString(output.c_str()));
    std::remove(output.c_str());
    close(fd);
    return 0;
}

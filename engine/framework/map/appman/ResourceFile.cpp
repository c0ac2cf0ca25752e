/*
 * Copies a bundled file over its installed copy by reading the whole file into memory and handing
 * the bytes to CAtomicFileWriter, whose Commit puts them in place.
 */
#include "framework/map/appman/ResourceFile.h"

#include "framework/map/base/AtomicFile.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

namespace {

bool ReadWhole(const _tavin_vi::CVString& path, _tavin_vi::CVBuffer& out) {
    _tavin_vi::CVFile file;
    if (!file.Open(path, _tavin_vi::kVFileRead)) return false;
    const uint32_t length = file.GetLength();
    // An empty source counts as read once a buffer can be had; no size is set for it.
    if (length == 0) return out.GetBuffer(1) != nullptr;
    uint8_t* data = out.GetBuffer(length);
    // A short read fails the copy, so a truncated source is never installed.
    if (!data || file.Read(data, length) != length) return false;
    out.SetSize(length);
    return true;
}

}  // namespace

bool CopyResourceFile(const _tavin_vi::CVString& source, const _tavin_vi::CVString& target) {
    _tavin_vi::CVBuffer bytes;
    if (!ReadWhole(source, bytes)) return false;
    CAtomicFileWriter writer;
    return writer.Open(target) && writer.Write(bytes.GetData(), bytes.GetSize()) && writer.Commit();
}

}  // namespace _tavin_framework

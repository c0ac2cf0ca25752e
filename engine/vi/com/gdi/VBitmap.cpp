/*
 * Holds one bitmap record: LoadFromPngData fills an empty holder from PNG bytes, GetSize reads the
 * record's dimensions, and Destroy deletes the record only when owned, always clearing the
 * pointer.
 */
#include "vi/com/gdi/VBitmap.h"

#include "vi/com/gdi/VOSPng.h"

namespace _tavin_vi {

bool CVBitmap::Destroy() {
    const bool deleted = bitmap_ && owns_ && GDI_DeleteBitmap(bitmap_);
    bitmap_ = nullptr;
    return deleted;
}

bool CVBitmap::LoadFromPngData(const void* bytes, unsigned int size) {
    if (bitmap_) return false;
    bitmap_ = DecodePngToBitmap(static_cast<const unsigned char*>(bytes), &size);
    return bitmap_ != nullptr;
}

CVSize CVBitmap::GetSize() const {
    GDI_BitmapInfo info;
    if (!GDI_GetBitmapInfo(bitmap_, &info)) return {};
    return {int(info.width), int(info.height)};
}

}  // namespace _tavin_vi

// A bitmap record wrapped as an object.
#pragma once

#include "vi/com/gdi/GDI_Bitmap.h"
#include "vi/vos/VSize.h"

namespace _tavin_vi {

class CVBitmap {
public:
    CVBitmap() = default;
    CVBitmap(const CVBitmap&) = delete;
    CVBitmap& operator=(const CVBitmap&) = delete;
    virtual ~CVBitmap() { Destroy(); }

    // true when a held record was deleted; the record is let go in any case.
    bool Destroy();
    // false when a record is already held or the data does not decode.
    bool LoadFromPngData(const void* bytes, unsigned int size);
    CVSize GetSize() const;

private:
    GDI_Bitmap* bitmap_ = nullptr;
    int owns_ = 1;
};

}  // namespace _tavin_vi

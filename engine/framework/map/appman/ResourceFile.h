// Copying one bundled resource file over its installed copy.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Replaces target with the bytes of source in one step: they are written to a file
// beside target, flushed to disk and renamed over it, so target is always either the
// old file or the whole new one. A source that cannot be read leaves target as it was.
// True when target holds the source's bytes.
bool CopyResourceFile(const _tavin_vi::CVString& source, const _tavin_vi::CVString& target);

}  // namespace _tavin_framework

// Folding a downloaded pack update into the installed resource pack.
#pragma once

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Makes outPath the pack that updatePath turns packPath into; the style engine passes
// "ResPack.rs", "ResPack.rs_svc" and "ResPack.rs_new" of its folder. 1 when the output is
// ready or there was nothing to do, else 0:
// - a complete update ("ua" 0), or one without an installed pack, becomes the output as
//   it is (renamed);
// - an incremental update of the same family and a newer version is written out with the
//   installed pack's entries it does not replace appended after its own data, then the
//   update is removed;
// - an update of another family or not newer than the pack is removed (0); one without
//   entries is removed (1).
// The output appears whole or not at all; the installed pack is never touched. An empty
// path, an update or pack that does not read (an absent pack aside), or a failed write
// gives 0 and leaves the update where it is.
int MergeUpdate(const _tavin_vi::CVString& packPath, const _tavin_vi::CVString& updatePath,
                const _tavin_vi::CVString& outPath);

}  // namespace _tavin_framework

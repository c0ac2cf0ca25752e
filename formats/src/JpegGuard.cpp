#include "formats/JpegGuard.h"

#include <algorithm>
#include <climits>

namespace formats {
namespace {

// libjpeg tells its progress before each piece of input it reads, a scan's start among them.
void onJpegProgress(j_common_ptr info) {
    const auto* bound = reinterpret_cast<const JpegScanBound*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > bound->mostScans) (*info->err->error_exit)(info);
}

}  // namespace

void boundJpegDecode(jpeg_decompress_struct& info, JpegScanBound& bound, uint64_t mostBytes) {
    info.mem->max_memory_to_use = long(std::min<uint64_t>(mostBytes, uint64_t(LONG_MAX)));
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    bound.mostScans = int(std::min<uint64_t>(kMostJpegScans, kMostJpegScanBlocks / std::max<uint64_t>(blocks, 1)));
    bound.manager = {};
    bound.manager.progress_monitor = onJpegProgress;
    info.progress = &bound.manager;
}

}  // namespace formats

#include "formats/JpegGuard.h"

#include <jerror.h>

#include <algorithm>
#include <climits>

namespace formats {
namespace {

// The reasons of this guard, as libjpeg's messages of codes past its own (format_message).
enum RefusalCode {
    kTooManyPixels = 1000,
    kArithmeticCoding,
    kPicturePastBytes,
    kScanPastBytes,
    kTooManyScans,
    kTooManyBlocksRead,
};
const char* const kRefusalTexts[] = {
    "a picture of %d x %d pixels, more than the %d a decode may take",
    "arithmetic coding, whose bytes tell nothing of the blocks they code",
    "%d bytes left cannot hold the picture's %d blocks: a bit each at least",
    "%d bytes left cannot hold scan %d: its %d blocks take a bit each",
    "more than %d scans",
    "scan %d would have the scans read more than %d M blocks in all",
};

int clampedInt(uint64_t n) { return int(std::min<uint64_t>(n, INT_MAX)); }

[[noreturn]] void refuse(j_decompress_ptr info, RefusalCode code, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0) {
    info->err->msg_code = code;
    info->err->msg_parm.i[0] = clampedInt(a);
    info->err->msg_parm.i[1] = clampedInt(b);
    info->err->msg_parm.i[2] = clampedInt(c);
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    __builtin_unreachable();   // error_exit never returns: the decoder jumps back
}

JpegDecodeBound& boundOf(j_common_ptr info) { return *reinterpret_cast<JpegDecodeBound*>(info->progress); }

// The scan whose header libjpeg has just read, before any of its data.
void checkScan(j_decompress_ptr info, JpegDecodeBound& bound) {
    bound.scan = info->input_scan_number;
    if (info->input_scan_number > kMostJpegScans) refuse(info, kTooManyScans, kMostJpegScans);
    uint64_t blocks = 0;
    for (int c = 0; c < info->comps_in_scan; ++c)
        blocks += uint64_t(info->cur_comp_info[c]->width_in_blocks) * info->cur_comp_info[c]->height_in_blocks;
    bound.blocksRead += blocks;
    if (bound.blocksRead > kMostJpegScanBlocks)
        refuse(info, kTooManyBlocksRead, uint64_t(info->input_scan_number), kMostJpegScanBlocks >> 20);
    const uint64_t bytesLeft = info->src->bytes_in_buffer;
    if (info->Ss == 0 && bytesLeft < blocks / kMostDcBlocksPerByte)
        refuse(info, kScanPastBytes, bytesLeft, uint64_t(info->input_scan_number), blocks);
}

// libjpeg calls it before each piece of input it reads (an MCU row, a scan's markers) and each
// call for rows: a new scan is checked before its first row.
void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    JpegDecodeBound& bound = boundOf(common);
    if (info->input_scan_number != bound.scan) checkScan(info, bound);
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) (*info->err->error_exit)(info);
    if (const auto decoderMessage = boundOf(info).decoderMessage) decoderMessage(info, level);
}

}  // namespace

void boundJpegDecode(jpeg_decompress_struct& info, JpegDecodeBound& bound, const JpegLimits& limits) {
    jpeg_error_mgr& err = *info.err;
    err.addon_message_table = kRefusalTexts;
    err.first_addon_message = kTooManyPixels;
    err.last_addon_message = kTooManyBlocksRead;
    bound = {};
    bound.manager.progress_monitor = onProgress;
    bound.decoderMessage = err.emit_message;
    err.emit_message = onMessage;
    info.progress = &bound.manager;
    if (uint64_t(info.image_width) * info.image_height > limits.mostPixels)
        refuse(&info, kTooManyPixels, info.image_width, info.image_height, limits.mostPixels);
    if (info.arith_code) refuse(&info, kArithmeticCoding);
    // Every component's DC is coded in some scan: the coefficients taken next are for all of them.
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    if (info.src->bytes_in_buffer < blocks / kMostDcBlocksPerByte)
        refuse(&info, kPicturePastBytes, info.src->bytes_in_buffer, blocks);
    info.mem->max_memory_to_use = long(std::min<uint64_t>(limits.mostBytes, uint64_t(LONG_MAX)));
    checkScan(&info, bound);
}

}  // namespace formats

// A resumed file download of the map data engine on arbitrary replies: a partial file on disk,
// a reply to "Range: bytes=<its size>-" with any status and Content-Range start, and the body
// in pieces, then the finished file read as an offline traffic file is (its header, its
// digest). The finished file is exactly the partial one continued, or the reply alone when
// the reply carries the whole file; a reply that would splice foreign bytes in is refused
// with the partial file as it was.
//
// Input: a byte whose low two bits pick the status (200, 206, 416, 404) and whose other bits
// size the pieces; a byte that picks the range start (the partial size, 0, one more, one
// less, none); a little-endian u16 partial size; the partial file; the reply's body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScratchFolder.h"
#include "framework/data/mission/BVDBMission.h"
#include "framework/data/traffic/BVIDOfflineFile.h"
#include "vi/vos/VGlobalInit.h"

using namespace _tavin_framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (!started || size < 4) return 0;
    const int statuses[] = {200, 206, 416, 404};
    const int status = statuses[data[0] & 3];
    const size_t pieceSize = size_t(data[0] >> 2) * 16 + 1;
    const size_t partialSize = std::min<size_t>(size_t(data[2]) | size_t(data[3]) << 8, size - 4);
    const std::string_view partial(reinterpret_cast<const char*>(data) + 4, partialSize);
    const std::string_view reply(reinterpret_cast<const char*>(data) + 4 + partialSize, size - 4 - partialSize);
    const int64_t starts[] = {int64_t(partialSize), 0, int64_t(partialSize) + 1, int64_t(partialSize) - 1, -1};
    const int64_t rangeStart = starts[data[1] % 5];

    const std::string folder = fuzzing::scratchFolder("map_resumed_download_fuzz");
    const _tavin_vi::CVString directory(folder.c_str());
    CBVDBMission mission;
    mission.type = 25;
    mission.fileName = "7";
    mission.url = "http://127.0.0.1/";
    const std::string partialPath = folder + "7.dat_seg", finishedPath = folder + "7.dat_svc";
    std::remove(finishedPath.c_str());
    std::remove(partialPath.c_str());
    if (!partial.empty()) fuzzing::writeScratchFile(partialPath, partial);
    mission.GetPartialSize(directory);
    if (mission.received != partialSize) std::abort();

    bool exists = false;
    if (!mission.PrepareForReply(directory, status, rangeStart)) {
        if (fuzzing::readScratchFile(partialPath, exists) != partial || exists != !partial.empty()) std::abort();
        return 0;
    }
    const bool continues = status == 206 && rangeStart == int64_t(partialSize);
    if (!continues && (status != 200 && !(status == 206 && rangeStart == 0))) std::abort();
    const std::string expected = (continues ? std::string(partial) : std::string()) + std::string(reply);
    for (size_t at = 0; at < reply.size(); at += pieceSize) {
        const std::string_view piece = reply.substr(at, pieceSize);
        if (!mission.Save(directory, piece.data(), uint32_t(piece.size()), 0)) std::abort();
    }
    if (!mission.Save(directory, nullptr, 0, 1)) {
        if (!expected.empty()) std::abort();   // only a file of no bytes at all has nothing to take over
        return 0;
    }
    if (fuzzing::readScratchFile(finishedPath, exists) != expected || !exists) std::abort();
    fuzzing::readScratchFile(partialPath, exists);
    if (exists) std::abort();

    _OfflineFileHeader_ header;
    if (header.Init(reinterpret_cast<const uint8_t*>(expected.data()), uint32_t(expected.size())) !=
        (expected.size() >= _OfflineFileHeader_::kSize ? 1 : 0))
        std::abort();
    (void)header.Name();
    (void)header.Md5();
    const _tavin_vi::CVString digest = BVIDOfflineFileDigest(_tavin_vi::CVString(finishedPath.c_str()));
    if (digest.GetLength() != (expected.size() > _OfflineFileHeader_::kSize ? 32 : 0)) std::abort();   // over the bytes after the header
    return 0;
}

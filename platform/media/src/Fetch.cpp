/*
 * Downloads one playlist or segment in full through FFmpeg's HTTP I/O, with an interrupt callback
 * that FFmpeg polls during its blocking reads. The callback aborts the transfer when the caller's
 * stop flag is set or when the StallWatch's deadline has passed. The read loop feeds the watch
 * with each chunk that arrives. Each failure becomes a MediaError whose code tells a cancel, an
 * HTTP status, an oversize body and a network failure apart.
 */
#include "Fetch.h"

#include <foundation/Url.h>

#include "FFmpeg.h"

namespace media {
namespace {

// What FFmpeg's blocking reads check, every tenth of a second or so.
struct Progress {
    const std::atomic<bool>& stop;
    StallWatch watch;
};

int interrupted(void* opaque) {
    auto* progress = static_cast<Progress*>(opaque);
    // Returning 1 makes the blocked FFmpeg call give up. The stop flag is checked first and leaves
    // the watch untouched.
    if (progress->stop) return 1;
    return progress->watch.check() ? 1 : 0;
}

const char* noun(FetchKind kind) { return kind == FetchKind::Playlist ? "playlist" : "segment"; }

MediaError failure(FetchKind kind, int code) {
    const std::string what = noun(kind);
    const std::string title = kind == FetchKind::Playlist ? "Cannot Open" : "Cannot Play";
    // The failed lambda in fetch passes AVERROR_EXIT for any stop, whatever FFmpeg itself
    // returned.
    if (code == AVERROR_EXIT) return MediaError::make(MediaErrorCode::Cancelled, title, "The " + what + " load was cancelled.");
    int status = 0;
    switch (code) {
        case AVERROR_HTTP_BAD_REQUEST: status = 400; break;
        case AVERROR_HTTP_UNAUTHORIZED: status = 401; break;
        case AVERROR_HTTP_FORBIDDEN: status = 403; break;
        case AVERROR_HTTP_NOT_FOUND: status = 404; break;
        case AVERROR_HTTP_OTHER_4XX: status = 400; break;
        case AVERROR_HTTP_SERVER_ERROR: status = 500; break;
        default: break;
    }
    if (status != 0)
        return MediaError::make(MediaErrorCode::ContentUnavailable, title,
                                "The media " + what + " is not available (HTTP " + std::to_string(status) + ").");
    if (code == AVERROR_INVALIDDATA)
        return MediaError::make(MediaErrorCode::DamagedContent, title, "The media " + what + " is too large.");
    // Everything else, including the ETIMEDOUT that a stall is mapped to, counts as a network
    // failure.
    return MediaError::make(MediaErrorCode::NetworkFailure, title, "The media " + what + " could not be loaded.");
}

}  // namespace

// What has come, as it comes: a trickle must not count as progress.
void StallWatch::received(size_t bytes) {
    // Bytes add up across calls until they reach kProgressBytes. With 4096, chunks of 3000 and
    // 2000 make 5000, which resets the count to 0 and moves the deadline to stallSeconds past now.
    // A lone 3000 leaves the deadline where it was.
    if ((sinceProgress_ += bytes) < kProgressBytes) return;
    sinceProgress_ = 0;
    deadline_ = clock_.now() + stallSeconds_;
}

bool StallWatch::check() {
    // Sticky: bytes that come later move the deadline but never clear stalled_.
    if (clock_.now() > deadline_) stalled_ = true;
    return stalled_;
}

FetchResult fetch(const std::string& url, FetchKind kind, size_t limit, const std::atomic<bool>& stop,
                  double stallSeconds, const foundation::Clock& clock) {
    const auto parsed = foundation::Url::parse(url);
    // Checked before FFmpeg is loaded, so a non-HTTP address fails with its own message even where
    // the libraries are missing.
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https"))
        return {{}, MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Open",
                                     std::string("The media ") + noun(kind) + " address is not an HTTP address.")};
    const FFmpeg* av = loadFFmpeg();
    if (!av) return {{}, ffmpegMissing()};

    AVDictionary* options = nullptr;
    av->av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
    // FFmpeg's own time-out reads the system's clock: on a clock moved by hand the stall is the
    // watch's alone.
    if (clock.advancesByItself())
        av->av_dict_set(&options, "rw_timeout", std::to_string(static_cast<int64_t>(stallSeconds * 1e6)).c_str(), 0);
    av->av_dict_set(&options, "tls_verify", "1", 0);
    av->av_dict_set(&options, "seekable", "0", 0);   // one plain GET, no range probing
    av->av_dict_set(&options, "icy", "0", 0);
    Progress progress{stop, StallWatch(clock, stallSeconds)};
    const AVIOInterruptCB interrupt{interrupted, &progress};
    // A stall is a network failure, a stop a cancel.
    const auto failed = [&](int code) {
        // A stop outranks a stall, and both outrank the code the aborted call returned, so the
        // caller sees Cancelled or a network failure.
        return failure(kind, stop ? AVERROR_EXIT : progress.watch.hasStalled() ? AVERROR(ETIMEDOUT) : code);
    };
    AVIOContext* io = nullptr;
    const int opened = av->avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
    av->av_dict_free(&options);
    if (opened < 0) return {{}, failed(opened)};

    FetchResult result;
    uint8_t buffer[64 * 1024];
    for (;;) {
        const int got = av->avio_read_partial(io, buffer, sizeof buffer);
        if (got == AVERROR_EOF || got == 0) break;
        if (got < 0) {
            result.error = failed(got);
            break;
        }
        // bytes.size() never exceeds limit, so this subtraction cannot wrap. With a limit of
        // 100000 and 70000 already held, a 40000-byte chunk exceeds the 30000 left and fails as
        // too large.
        if (static_cast<size_t>(got) > limit - result.bytes.size()) {
            result.error = failure(kind, AVERROR_INVALIDDATA);
            break;
        }
        result.bytes.insert(result.bytes.end(), buffer, buffer + got);
        progress.watch.received(static_cast<size_t>(got));
    }
    av->avio_closep(&io);
    // A failed fetch hands back no partial body, as FetchResult promises.
    if (result.error) result.bytes.clear();
    return result;
}

}  // namespace media

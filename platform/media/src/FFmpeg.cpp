/*
 * Loads the five FFmpeg libraries at run time when they are first needed and binds each function
 * the layer calls into one FFmpeg table. It also routes FFmpeg's error messages to the process
 * log. loadFFmpeg caches a single attempt for the whole process, and ffmpeg() is the shortcut for
 * code that can only run after that attempt succeeded.
 */
#include "FFmpeg.h"

#include <foundation/Log.h>
#include <foundation/SharedLibrary.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace media {
namespace {

// Errors only; the rest of FFmpeg's talk is left out.
constexpr int kLoggedLevel = AV_LOG_ERROR;

// For example, ("avcodec", N) gives "libavcodec.so.N".
std::string versioned(const char* library, int major) {
    return std::string("lib") + library + ".so." + std::to_string(major);
}

void logFromFfmpeg(void* object, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow less severe as their numbers grow, so anything above the error level,
    // such as warnings, is dropped.
    if (level > kLoggedLevel) return;
    char line[512];
    // A nonzero value asks av_log_format_line to put the context prefix in front of the text. The
    // 512-byte buffer cuts longer lines short.
    int prefix = 1;
    ffmpeg().av_log_format_line(object, level, format, arguments, line, sizeof line, &prefix);
    foundation::log::debug("ffmpeg: ", line);
}

std::optional<FFmpeg> load() {
    // The major versions of the headers: a library of another major version lays out its
    // structures differently.
    foundation::SharedLibrary avutil(versioned("avutil", LIBAVUTIL_VERSION_MAJOR));
    foundation::SharedLibrary avcodec(versioned("avcodec", LIBAVCODEC_VERSION_MAJOR));
    foundation::SharedLibrary avformat(versioned("avformat", LIBAVFORMAT_VERSION_MAJOR));
    foundation::SharedLibrary swresample(versioned("swresample", LIBSWRESAMPLE_VERSION_MAJOR));
    foundation::SharedLibrary swscale(versioned("swscale", LIBSWSCALE_VERSION_MAJOR));
    FFmpeg functions;
    const foundation::SharedLibrary* failed = nullptr;
#define MEDIA_FFMPEG_BIND(library, name) \
    if (!failed && !library.bind(functions.name, #name)) failed = &library;
    // Binds in list order and stops at the first function that is missing. It remembers that
    // function's library, so the log shows that library's error.
    MEDIA_FFMPEG_FUNCTIONS(MEDIA_FFMPEG_BIND)
#undef MEDIA_FFMPEG_BIND
    if (!failed) return functions;
    foundation::log::error("media: FFmpeg cannot be loaded: ", failed->error());
    return std::nullopt;
}

}  // namespace

const FFmpeg* loadFFmpeg() {
    // A function-local static is initialised once, even when several threads call at the same
    // time. A failed load is kept as well, so it is neither retried nor logged again.
    static const std::optional<FFmpeg> loaded = [] {
        std::optional<FFmpeg> functions = load();
        if (functions) {
            functions->av_log_set_level(kLoggedLevel);
            functions->av_log_set_callback(logFromFfmpeg);
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

MediaError ffmpegMissing() {
    return MediaError::make(MediaErrorCode::UnsupportedContent, "Cannot Open",
                            "The media libraries of this system cannot be loaded.");
}

const FFmpeg& ffmpeg() {
    const FFmpeg* functions = loadFFmpeg();
    // Reaching here with no libraries would mean a caller skipped the loadFFmpeg check that its
    // packet, frame or decoder implies.
    if (!functions) std::abort();   // nothing to decode can exist without the libraries
    return *functions;
}

}  // namespace media
